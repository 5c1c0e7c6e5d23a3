// vantor3d foley render CUE [--variant K] [--space SPACE] --out FILE.wav
//     one variant of a cue as a 44.1 kHz stereo 32-bit float WAV: dry as synthesised, or played
//     through the equaliser and reverb of an acoustic space (then followed by 1 s of reverb tail)
// vantor3d foley report
//     synthesises every pool and prints the synthesis report as JSON

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Audio/WavFile.h"
#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/FoleyGraph.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleySynthesis.h"

namespace vantor {
namespace {

constexpr double kSpaceTailSec = 1.0;

int usage() {
    std::fputs(
        "usage: vantor3d foley render CUE [--variant 0-3] [--space SPACE] --out FILE.wav\n"
        "       vantor3d foley report\n"
        "cues: softCloseLatch hydraulicDoor timberStep rainRoof steelHawserCreak watchEscapement\n"
        "      subBassThump uiGlassConfirm\n"
        "spaces: outdoorOpen studioIndoor muffledInterior concertArena\n",
        stderr);
    return 2;
}

int fail(const char* what, std::string_view value) {
    std::fprintf(stderr, "vantor3d foley: %s '%.*s' (try vantor3d foley --help)\n", what,
                 static_cast<int>(value.size()), value.data());
    return 2;
}

int report() {
    zentrel::SoundFab3FoleyPools pools;
    const zentrel::SoundFab3SynthesisReport r = zentrel::foley_synthesis::buildPools(pools);
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("poolCount", r.poolCount)
                                              .set("buffersPerPool", r.buffersPerPool)
                                              .set("totalBuffers", r.totalBuffers)
                                              .set("maxPeakAmplitude", r.maxPeakAmplitude)
                                              .set("hasNaNOrClip", r.hasNaNOrClip)
                                              .set("roundRobinVarianceNonZero", r.roundRobinVarianceNonZero));
    if (!json) {
        std::fputs("vantor3d foley report: the report has a value JSON cannot hold.\n", stderr);
        return 1;
    }
    std::printf("%s\n", json->c_str());
    return 0;
}

int render(CommandArgs args) {
    if (args.empty()) return usage();
    const auto cue = zentrel::soundFab3FoleyCueFromRawValue(args[0]);
    if (!cue) return fail("unknown cue", args[0]);
    std::uint32_t variant = 0;
    std::optional<zentrel::SoundFabAcousticSpace> space;
    std::optional<std::string_view> out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view option = args[i];
        if (option != "--variant" && option != "--space" && option != "--out")
            return fail("unknown option", option);
        if (i + 1 >= args.size()) return fail("missing value after", option);
        const std::string_view value = args[++i];
        if (option == "--variant") {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), variant);
            if (ec != std::errc{} || end != value.data() + value.size() ||
                variant >= zentrel::kFoleyVariantCount) {
                return fail("variant must be 0 to 3, not", value);
            }
        } else if (option == "--space") {
            space = zentrel::soundFabAcousticSpaceFromRawValue(value);
            if (!space) return fail("unknown acoustic space", value);
        } else {
            if (value.empty()) return fail("empty output path", value);
            out = value;
        }
    }
    if (!out) {
        std::fputs("vantor3d foley render: --out FILE.wav is required\n", stderr);
        return 2;
    }

    zentrel::SoundFab3FoleyPools pools;
    zentrel::foley_synthesis::buildPools(pools);
    const auto& pool = pools[*cue];
    if (variant >= pool.size()) {
        std::fputs("vantor3d foley render: that variant could not be synthesised\n", stderr);
        return 1;
    }
    const platform::SharedPcmBuffer& buffer = pool[variant];
    platform::WavFloatData wav{44100, 2, {}};
    if (space) {
        wav.interleaved = zentrel::renderThroughSpace(buffer, *space, kSpaceTailSec);
    } else {
        const float* left = buffer->floatChannelData(0);
        const float* right = buffer->floatChannelData(1);
        wav.interleaved.reserve(2 * std::size_t{buffer->frameLength()});
        for (std::uint32_t j = 0; j < buffer->frameLength(); ++j) {
            wav.interleaved.push_back(left[j]);
            wav.interleaved.push_back(right[j]);
        }
    }
    const std::string path(*out);
    if (!platform::writeWavFloat(path, wav)) {
        std::fprintf(stderr, "vantor3d foley render: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int runFoleyCommand(CommandArgs args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage();
    if (args[0] == "report") return args.size() == 1 ? report() : usage();
    if (args[0] == "render") return render(args.subspan(1));
    return fail("unknown foley command", args[0]);
}

}  // namespace vantor
