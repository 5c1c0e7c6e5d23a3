#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipExporter.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#include "Platform/Core/BackgroundPriority.h"
#include "Platform/Video/FfmpegVideoWriter.h"

namespace zentrel {

std::string describe(const ViralClipExportFailure& failure) {
    return std::visit([](const auto& f) { return f.description(); }, failure);
}

namespace ZentrelViralClipExporter {
namespace {

constexpr std::int64_t kAverageBitRate = 4'800'000;

platform::Expected<std::unique_ptr<platform::VideoWriter>> openFfmpegWriter(
    const std::filesystem::path& file) {
    auto writer = platform::FfmpegVideoWriter::create(file.string());
    if (!writer) return std::unexpected(writer.error());
    return std::unique_ptr<platform::VideoWriter>(std::move(*writer));
}

std::int32_t toInt32(std::int64_t v) {
    // Out-of-range values become 0, which the writer refuses, so they end as writerCreationFailed.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(v);
}

enum class Wait { ready, cancelled, writerFailed };

// Sleeps in 2-millisecond steps until the writer takes more data. A writer that has failed will
// never be ready again: the export then goes on to finishing, where the failure is reported,
// instead of waiting for ever.
Wait waitUntilReady(platform::VideoWriter& writer, const std::stop_token& cancel) {
    while (!writer.isReadyForMoreMediaData()) {
        if (writer.status() == platform::VideoWriterStatus::failed) return Wait::writerFailed;
        if (cancel.stop_requested()) return Wait::cancelled;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (cancel.stop_requested()) return Wait::cancelled;
    }
    return Wait::ready;
}

}  // namespace

std::filesystem::path freshTemporaryReelPath() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec || folder.empty()) folder = "/tmp";
    std::random_device entropy;
    char name[32];
    std::snprintf(name, sizeof name, "Zentrel_Reel_%08X.mp4", static_cast<unsigned>(entropy()));
    return folder / name;
}

ViralClipExportResult exportVerticalReelNow(const VerticalReelRequest& request, std::stop_token cancel,
                                            const ExportOptions& options) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();

    const std::filesystem::path file = request.outputURL ? *request.outputURL : freshTemporaryReelPath();
    // Only a file or a link is replaced: a device or a folder named as the output stays (and the
    // writer then fails on it), so a mistaken --out /dev/null cannot delete the system's node.
    std::error_code ignored;
    const auto kind = std::filesystem::symlink_status(file, ignored).type();
    if (kind == std::filesystem::file_type::regular || kind == std::filesystem::file_type::symlink)
        std::filesystem::remove(file, ignored);

    const WriterFactory& make = options.makeWriter ? options.makeWriter : WriterFactory(openFfmpegWriter);
    auto opened = make(file);
    if (!opened || !*opened) return std::unexpected(ZentrelViralClipError::writerCreationFailed());
    platform::VideoWriter& writer = **opened;

    const std::int32_t fps = toInt32(request.fps);
    platform::VideoWriterSettings settings;
    settings.width = toInt32(request.width);
    settings.height = toInt32(request.height);
    settings.averageBitRate = kAverageBitRate;
    settings.expectedFrameRate = fps;
    settings.maxKeyFrameInterval = fps;
    settings.expectsMediaDataInRealTime = false;
    settings.encoderThreads = options.encoderThreads;
    if (!writer.addInput(settings)) return std::unexpected(ZentrelViralClipError::writerCreationFailed());
    (void)writer.startWriting();  // a writer that cannot start offers no pool, checked next

    const auto pool = writer.pixelBufferPool();
    if (!pool) return std::unexpected(ZentrelViralClipError::pixelBufferPoolMissing());

    ViralClipFrameComposer composer(settings.width, settings.height, request.accentRGB,
                                    request.sourceSnapshot, request.frameCount,
                                    ViralClipFrameComposer::Glow::cached, options.encoderThreads);
    for (std::int64_t i = 0; i < request.frameCount; ++i) {
        const Wait wait = waitUntilReady(writer, cancel);
        if (wait == Wait::cancelled) return std::unexpected(ViralClipExportCancelled{});
        if (wait == Wait::writerFailed) break;
        auto buffer = pool->createPixelBuffer();
        if (buffer) {
            // Painted in place; a buffer without memory or a drawing context goes out unpainted.
            if (std::uint8_t* pixels = buffer->lockBaseAddress())
                composer.paint(i, pixels, buffer->bytesPerRow());
            buffer->unlockBaseAddress();
            (void)writer.append(std::move(*buffer), {i, fps});
        }
        if (options.progress) options.progress(i + 1, request.frameCount);
    }

    writer.markAsFinished();
    std::promise<void> finished;
    writer.finishWriting([&finished] { finished.set_value(); });
    finished.get_future().wait();

    if (writer.status() == platform::VideoWriterStatus::failed) {
        const auto error = writer.error();
        return std::unexpected(ZentrelViralClipError::finishFailed(error ? error->message : "Unknown error"));
    }
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    ViralClipExportReceipt receipt;
    receipt.fileURL = std::filesystem::absolute(file, ignored);
    receipt.width = request.width;
    receipt.height = request.height;
    receipt.fps = request.fps;
    receipt.frameCount = request.frameCount;
    receipt.fileSizeBytes = sizeError ? 0 : static_cast<std::int64_t>(size);
    receipt.encodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    receipt.codecName = "HEVC";
    return receipt;
}

void exportVerticalReel(VerticalReelRequest request, std::stop_token cancel,
                        std::function<void(ViralClipExportResult)> completion, ExportOptions options,
                        platform::MainQueue& queue) {
    std::thread([request = std::move(request), cancel = std::move(cancel), completion = std::move(completion),
                 options = std::move(options), &queue]() mutable {
        // The encoder's pool is made on this thread and inherits its priority: the window's
        // frames keep their pace while the cores encode.
        (void)platform::lowerThisThreadToBackground();
        ViralClipExportResult result = exportVerticalReelNow(request, cancel, options);
        queue.post([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    }).detach();
}

}  // namespace ZentrelViralClipExporter
}  // namespace zentrel
