#pragma once
// Exports a short vertical HEVC clip of the scene: every frame is composed
// (ViralClipFrameComposer) straight into a buffer of the video writer's pool and encoded into an
// MPEG-4 file. The exporter keeps no state; each export is one asynchronous operation that ends
// with a receipt, a ZentrelViralClipError or a cancellation.
//
//   std::stop_source cancel;
//   ZentrelViralClipExporter::exportVerticalReel(
//       {.accentRGB = {0.08, 0.88, 0.78}, .sourceSnapshot = snapshot, .width = 1080, .height = 1920,
//        .fps = 60, .frameCount = 90},
//       cancel.get_token(), [](ViralClipExportResult result) { /* main thread */ });
//
// Threads: exportVerticalReel returns at once; the export runs on a thread of its own and its
// completion runs on the given queue's thread (the main thread). Concurrent exports share only
// the temporary folder (their file names differ by a random part).
// Caller errors: frameCount below 0, and an fps outside the signed 32-bit time scale (the
// writer then refuses the settings: writerCreationFailed).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "Platform/Core/Error.h"
#include "Platform/Core/MainQueue.h"
#include "Platform/Scene/Image.h"
#include "Platform/Video/VideoWriter.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipExportReceipt.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipFrameComposer.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipError.h"

namespace zentrel {

// The export was cancelled while it waited for the writer; the file is left unfinished.
struct ViralClipExportCancelled {
    std::string description() const { return "The export was cancelled."; }
    bool operator==(const ViralClipExportCancelled&) const = default;
};

using ViralClipExportFailure = std::variant<ZentrelViralClipError, ViralClipExportCancelled>;
using ViralClipExportResult = std::expected<ViralClipExportReceipt, ViralClipExportFailure>;

// The user-facing text of either failure.
std::string describe(const ViralClipExportFailure& failure);

struct VerticalReelRequest {
    std::string title;     // accepted; not drawn into the frames
    std::string subtitle;  // accepted; not drawn into the frames
    AccentRGB accentRGB{0.08, 0.88, 0.78};
    std::shared_ptr<const platform::Image> sourceSnapshot;  // null: the glow backdrop instead
    std::int64_t width = 1080;
    std::int64_t height = 1920;
    std::int64_t fps = 60;
    std::int64_t frameCount = 90;
    std::optional<std::filesystem::path> outputURL;  // none: a fresh file in the temporary folder
};

namespace ZentrelViralClipExporter {

// Opens a video writer for a file; the FFmpeg writer unless a test or a measurement says otherwise.
using WriterFactory = std::function<platform::Expected<std::unique_ptr<platform::VideoWriter>>(
    const std::filesystem::path& file)>;

struct ExportOptions {
    WriterFactory makeWriter;  // empty: FfmpegVideoWriter
    // Threads that paint, convert and encode the frames; 0: one per core. An export from a window
    // keeps this small, so the window's own drawing is not starved while the clip renders.
    int encoderThreads = 0;
    // Called on the export thread after each frame is appended (or skipped), with frames done.
    std::function<void(std::int64_t framesDone, std::int64_t frameCount)> progress;
};

// Starts the export and returns; `completion` runs once on `queue` with the result. The queue
// must be drained until then.
void exportVerticalReel(VerticalReelRequest request, std::stop_token cancel,
                        std::function<void(ViralClipExportResult)> completion, ExportOptions options = {},
                        platform::MainQueue& queue = platform::MainQueue::main());

// The export itself on the calling thread (what the export thread runs), for tools and tests.
[[nodiscard]] ViralClipExportResult exportVerticalReelNow(const VerticalReelRequest& request,
                                                          std::stop_token cancel,
                                                          const ExportOptions& options = {});

// "Zentrel_Reel_" + 8 upper-case hexadecimal digits + ".mp4" in $TMPDIR (or /tmp).
std::filesystem::path freshTemporaryReelPath();

}  // namespace ZentrelViralClipExporter
}  // namespace zentrel
