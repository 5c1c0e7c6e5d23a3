// vantor3d foley render CUE [--variant K] [--space SPACE] --out FILE.wav|-
//     one variant of a cue as a 44.1 kHz stereo 32-bit float WAV: dry as synthesised, or played
//     through the equaliser and reverb of an acoustic space (then followed by 1 s of reverb tail);
//     "-" writes the WAV to standard output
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
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/FoleyGraph.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleySynthesis.h"

namespace vantor {
namespace {

// Used only with --space; the dry path copies the buffer as it is and adds no tail.
constexpr double kSpaceTailSec = 1.0;

// Help text shared by the command and its render action, so both list the same names. The list is
// typed by hand: a cue or space added to the kit has to be added here too.
std::string foleyNames() {
    return "cues: softCloseLatch hydraulicDoor timberStep rainRoof steelHawserCreak watchEscapement\n"
           "      subBassThump uiGlassConfirm\n"
           "spaces: outdoorOpen studioIndoor muffledInterior concertArena\n";
}

// Synthesises into local pools only to obtain the summary; the sounds are dropped on return.
int report(const cli::Invocation& call) {
    zentrel::SoundFab3FoleyPools pools;
    const zentrel::SoundFab3SynthesisReport r = zentrel::foley_synthesis::buildPools(pools);
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("poolCount", r.poolCount)
                                              .set("buffersPerPool", r.buffersPerPool)
                                              .set("totalBuffers", r.totalBuffers)
                                              .set("maxPeakAmplitude", r.maxPeakAmplitude)
                                              .set("hasNaNOrClip", r.hasNaNOrClip)
                                              .set("roundRobinVarianceNonZero", r.roundRobinVarianceNonZero));
    // JSON has no form for NaN or infinity, so a measurement like that ends in a failure message
    // rather than a malformed report.
    if (!json) return call.failure("the report has a value JSON cannot hold");
    if (!standard_output::line(*json)) return call.failure(standard_output::lastError());
    return 0;
}

// Returns what usageError returns, so a caller can report a bad value and leave in one statement.
int quotedError(const cli::Invocation& call, std::string_view what, std::string_view value) {
    return call.usageError(std::string(what) + " '" + std::string(value) + "'");
}

// Checks every option before the pools are built, so a mistyped name fails without waiting for the
// synthesis. All the pools are then built, although only one buffer of one pool is used.
int render(const cli::Invocation& call) {
    // Index 0 relies on minArguments = 1 in this action's entry in kFoleyActions.
    const std::string_view cueName = call.arguments()[0];
    const auto cue = zentrel::soundFab3FoleyCueFromRawValue(cueName);
    if (!cue) return quotedError(call, "unknown cue", cueName);
    std::uint32_t variant = 0;
    if (const auto value = call.value("--variant")) {
        const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), variant);
        // from_chars stops at the first character it cannot use, so the end test is what refuses
        // "2x". A minus sign fails to parse because the type is unsigned, and "4" parses but fails
        // the range test. The message and the option help spell out 0 to 3, so they must change
        // along with kFoleyVariantCount.
        if (ec != std::errc{} || end != value->data() + value->size() ||
            variant >= zentrel::kFoleyVariantCount)
            return quotedError(call, "variant must be 0 to 3, not", *value);
    }
    // Stays empty without --space, which selects the dry copy further down.
    std::optional<zentrel::SoundFabAcousticSpace> space;
    if (const auto value = call.value("--space")) {
        space = zentrel::soundFabAcousticSpaceFromRawValue(*value);
        if (!space) return quotedError(call, "unknown acoustic space", *value);
    }
    const auto out = call.value("--out");
    if (!out) return call.usageError("--out FILE.wav is required");
    if (out->empty()) return call.usageError("--out needs a file name, or - for standard output");

    zentrel::SoundFab3FoleyPools pools;
    zentrel::foley_synthesis::buildPools(pools);
    const auto& pool = pools[*cue];
    // The earlier range test used the nominal count; this one uses what the pool really holds, so
    // the index below stays inside it.
    if (variant >= pool.size()) return call.failure("that variant could not be synthesised");
    const platform::SharedPcmBuffer& buffer = pool[variant];
    // Rate and channel count are fixed here and not read from the buffer, so they must agree with
    // what the synthesis produces.
    platform::WavFloatData wav{44100, 2, {}};
    if (space) {
        wav.interleaved = zentrel::renderThroughSpace(buffer, *space, kSpaceTailSec);
    } else {
        // The buffer keeps each channel apart while a WAV alternates them: left 1, 2 and right 3,
        // 4 are stored as 1, 3, 2, 4.
        const float* left = buffer->floatChannelData(0);
        const float* right = buffer->floatChannelData(1);
        wav.interleaved.reserve(2 * std::size_t{buffer->frameLength()});
        for (std::uint32_t j = 0; j < buffer->frameLength(); ++j) {
            wav.interleaved.push_back(left[j]);
            wav.interleaved.push_back(right[j]);
        }
    }
    // The whole file is encoded in memory first, so a sound that is too long is reported before
    // any byte reaches standard output. A file really called "-" can still be written as "./-".
    if (*out == "-") {
        const auto bytes = platform::encodeWavFloat(wav);
        if (!bytes) return call.failure("the sound is too long for a WAV file");
        if (!standard_output::write(*bytes)) return call.failure(standard_output::lastError());
        return 0;
    }
    const std::string path(*out);
    if (!platform::writeWavFloat(path, wav)) return call.failure("cannot write " + path);
    return 0;
}

constexpr cli::Option kRenderOptions[] = {
    {"--variant", "0-3", "which of the cue's four variants (default 0)"},
    {"--space", "SPACE", "play it through an acoustic space, with one second of reverb tail"},
    {"--out", "FILE.wav", "where to write the WAV; - for standard output"},
};

constexpr cli::Command kFoleyActions[] = {
    {
        .name = "render",
        .summary = "render one variant of a cue to a 44.1 kHz stereo float WAV",
        .arguments = "CUE",
        .minArguments = 1,
        .maxArguments = 1,
        .options = kRenderOptions,
        .example = "vantor3d foley render rainRoof --space muffledInterior --out rain.wav",
        .details = foleyNames,
        .run = render,
    },
    {
        .name = "report",
        .summary = "synthesise every pool and print the synthesis report as JSON",
        .example = "vantor3d foley report",
        .run = report,
    },
};

}  // namespace

// constinit makes the build fail if this ever needs run-time initialisation, so the table is ready
// before any static constructor runs.
constinit const cli::Command kFoleyCommand{
    .name = "foley",
    .summary = "render a foley cue to a WAV file, or print the synthesis report",
    .details = foleyNames,
    .actions = kFoleyActions,
};

}  // namespace vantor
