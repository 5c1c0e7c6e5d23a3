// vantor3d reel [--out FILE.mp4] [--snapshot IMAGE.png] [--size WxH] [--fps N] [--frames N]
//               [--accent R,G,B]
// Exports the vertical HEVC reel, as the reel sheet does, and prints its receipt as JSON. The export
// runs on its own thread and reports through the main queue, which this command drains; progress
// goes to standard error when that is a terminal; Ctrl-C cancels the export.

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "Platform/Core/MainQueue.h"
#include "Platform/Graphics2D/PngImageFile.h"
#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipExporter.h"

namespace vantor {
namespace {

// Set by the signal handler and polled in the wait loop of runReel. A volatile sig_atomic_t is a
// type that a handler may write without undefined behaviour. Nothing sets it back to 0, so an
// interrupt holds for the rest of the process.
volatile std::sig_atomic_t interrupted = 0;

// Only stores the flag, because locking, allocating or printing is not allowed inside a signal
// handler; runReel turns the flag into a stop request.
void onInterrupt(int) {
    interrupted = 1;
}

// Succeeds only when the whole text is one number: from_chars stops at the first character it
// cannot use, so comparing its end with the text's end refuses "60fps" and "29.97". Empty text, a
// leading plus or space, and a value too large for Int fail as well.
template <class Int>
bool parseWhole(std::string_view text, Int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

// The range test also refuses NaN, which from_chars accepts, because comparisons with NaN are
// false.
bool parseUnit(std::string_view text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && out >= 0 && out <= 1;
}

// "0.08,0.88,0.78": three numbers from 0 to 1.
std::optional<zentrel::AccentRGB> parseAccent(std::string_view text) {
    zentrel::AccentRGB rgb{};
    for (std::size_t k = 0; k < 3; ++k) {
        // The third number takes all the remaining text, so a fourth one, as in "0,0,1,1", leaves
        // "1,1" for parseUnit, which stops at the comma and refuses it. With fewer than three
        // numbers, find returns npos.
        const std::size_t comma = k < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos || !parseUnit(text.substr(0, comma), rgb[k])) return std::nullopt;
        text = k < 2 ? text.substr(comma + 1) : std::string_view{};
    }
    return rgb;
}

// The file URL of an absolute path, with everything but unreserved characters and '/' escaped.
std::string fileURL(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes are taken as unsigned so that one above 127 still gives table indexes from 0 to
    // 15. A space, 0x20, becomes %20, and a two-byte character becomes two escapes.
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// Why the clip cannot go to `out`, checked before the exporter deletes anything there.
std::optional<std::string> unwritableOutput(const std::filesystem::path& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) return out.string() + " is a folder, not a file";
    // The export replaces what is there; only ever an ordinary file.
    if (std::filesystem::exists(out, ec) && !std::filesystem::is_regular_file(out, ec))
        return out.string() + " is not an ordinary file";
    // A bare name such as reel.mp4 has an empty parent path, which would not pass as a directory,
    // so the current folder stands in for it.
    const std::filesystem::path folder =
        out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ec))
        return "no folder " + folder.string() + " to write the clip into";
    if (::access(folder.c_str(), W_OK) != 0) return "cannot write into " + folder.string();
    return std::nullopt;
}

int runReel(const cli::Invocation& call) {
    zentrel::VerticalReelRequest request;  // the reel sheet's values unless an option says otherwise
    if (const auto value = call.value("--size")) {
        // For "1080x1920" x is 4, giving 1080 before it and 1920 after it. A second x, as in
        // "10x20x30", is left in the height text and makes parseWhole fail.
        const std::size_t x = value->find('x');
        std::int64_t w = 0, h = 0;
        if (x == std::string_view::npos || !parseWhole(value->substr(0, x), w) ||
            !parseWhole(value->substr(x + 1), h) || w < 2 || h < 2 || w > 8192 || h > 8192 || w % 2 || h % 2)
            return call.usageError(
                "--size needs WIDTHxHEIGHT with even sides from 2 to 8192 pixels (HEVC 4:2:0), not '" +
                std::string(*value) + "'");
        request.width = w;
        request.height = h;
    }
    if (const auto value = call.value("--fps")) {
        if (!parseWhole(*value, request.fps) || request.fps < 1 ||
            request.fps > std::numeric_limits<std::int32_t>::max())
            return call.usageError(
                "--fps needs a whole number of frames per second from 1 to 2147483647, not '" +
                std::string(*value) + "'");
    }
    if (const auto value = call.value("--frames")) {
        if (!parseWhole(*value, request.frameCount) || request.frameCount < 0 ||
            request.frameCount > 1'000'000)
            return call.usageError("--frames needs a whole number from 0 to 1000000, not '" +
                                   std::string(*value) + "'");
    }
    if (const auto value = call.value("--accent")) {
        const auto accent = parseAccent(*value);
        if (!accent)
            return call.usageError("--accent needs R,G,B, three numbers from 0 to 1, not '" +
                                   std::string(*value) + "'");
        request.accentRGB = *accent;
    }
    if (const auto value = call.value("--snapshot")) {
        auto snapshot = platform::readPngImage(std::string(*value));
        if (!snapshot) return call.usageError(snapshot.error().message);
        request.sourceSnapshot = std::move(*snapshot);
    }
    if (const auto value = call.value("--out")) {
        const std::filesystem::path out{std::string(*value)};
        if (const auto why = unwritableOutput(out)) return call.usageError(*why);
        request.outputURL = out;
    }

    platform::MainQueue& queue = platform::MainQueue::main();
    std::stop_source cancel;
    // Filled by the completion callback, which runs inside queue.drain() on this thread, so it
    // needs no lock. The callbacks hold references to this and to framesDone, so the function must
    // not return before a result has arrived.
    std::optional<zentrel::ViralClipExportResult> result;
    zentrel::ZentrelViralClipExporter::ExportOptions options;
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    // Atomic because progress can be stored from the export thread while the loop below reads it.
    std::atomic<std::int64_t> framesDone = 0;
    if (showProgress)
        options.progress = [&framesDone](std::int64_t done, std::int64_t) { framesDone = done; };
    // Installed before the export starts so that an early Ctrl-C cancels it instead of ending the
    // process; the old handler is kept to be put back after the loop.
    const auto previous = std::signal(SIGINT, onInterrupt);
    zentrel::ZentrelViralClipExporter::exportVerticalReel(
        request, cancel.get_token(), [&result](zentrel::ViralClipExportResult r) { result = std::move(r); },
        options, queue);
    std::int64_t shown = -1;
    while (!result) {
        queue.drain();
        // A stop request does not end the loop: it goes on draining until the exporter reports its
        // result. Repeating the request on later passes has no effect.
        if (interrupted) cancel.request_stop();
        if (showProgress && framesDone != shown) {
            shown = framesDone;
            std::fprintf(stderr, "\rreel: %lld of %lld frames", static_cast<long long>(shown),
                         static_cast<long long>(request.frameCount));
        }
        // The queue is polled about every 5 ms; testing result again skips the sleep when the
        // drain has just delivered it.
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::signal(SIGINT, previous);
    if (showProgress) std::fputc('\n', stderr);

    // There are two layers here: the optional says whether the export has reported, and the value
    // inside it is either a receipt or an error.
    if (!result->has_value()) {
        const int status = call.failure(zentrel::describe(result->error()));
        // Cancellation exits with 130, the shell convention of 128 plus the signal number, 2 for
        // SIGINT; other errors keep the status from call.failure.
        return std::holds_alternative<zentrel::ViralClipExportCancelled>(result->error()) ? 130 : status;
    }
    const zentrel::ViralClipExportReceipt& r = **result;
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("fileURL", fileURL(r.fileURL))
                                              .set("width", r.width)
                                              .set("height", r.height)
                                              .set("fps", r.fps)
                                              .set("frameCount", r.frameCount)
                                              .set("fileSizeBytes", r.fileSizeBytes)
                                              .set("encodeSeconds", r.encodeSeconds)
                                              .set("codecName", r.codecName)
                                              .set("sizeKB", r.sizeKB())
                                              .set("durationSeconds", r.durationSeconds()));
    if (!json) return call.failure("could not write the receipt");
    if (!standard_output::line(*json)) return call.failure(standard_output::lastError());
    return 0;
}

// The defaults here are only help text: without an option runReel leaves the request's field as it
// was constructed, so a changed default has to be updated here by hand.
constexpr cli::Option kReelOptions[] = {
    {"--out", "FILE.mp4", "where to write the clip (default: a fresh Zentrel_Reel_*.mp4 in $TMPDIR)"},
    {"--snapshot", "IMAGE.png", "the picture to zoom and pan over (default: the accent glow)"},
    {"--size", "WxH", "frame size in pixels, even sides (default: 1080x1920)"},
    {"--fps", "N", "frames per second (default: 60)"},
    {"--frames", "N", "number of frames (default: 90)"},
    {"--accent", "R,G,B", "accent colour, each from 0 to 1 (default: 0.08,0.88,0.78)"},
};

}  // namespace

constinit const cli::Command kReelCommand{
    .name = "reel",
    .summary = "export the vertical HEVC reel and print its receipt as JSON",
    .options = kReelOptions,
    .example = "vantor3d reel --snapshot bay.png --out reel.mp4",
    .run = runReel,
};

}  // namespace vantor
