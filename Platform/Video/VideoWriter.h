#pragma once
// Writing a video file from painted frames: one video input, a pool of BGRA pixel buffers the
// caller paints into, readiness for back-pressure, append with a presentation time, and a finish
// that reports through a completion, a status and an error.
//
//   auto writer = FfmpegVideoWriter::create("/tmp/reel.mp4");
//   if (!writer || !(*writer)->addInput(settings) || !(*writer)->startWriting()) ...;
//   auto pool = (*writer)->pixelBufferPool();
//   for (i ...) { while (!(*writer)->isReadyForMoreMediaData()) sleep 2 ms;
//                 auto buffer = pool->createPixelBuffer(); paint; (*writer)->append(std::move(*buffer), {i,
//                 fps}); }
//   (*writer)->markAsFinished();
//   (*writer)->finishWriting([] { /* on the writer's thread */ });
//
// Threads: one thread drives a writer (add, start, append, mark, finish); status(), error() and
// readiness may be read from any thread. Encoding runs on the writer's own threads.
// Lifetime: destroying a writer that has not finished stops its threads and leaves the file
// unfinished.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Core/Error.h"
#include "Platform/Video/PixelBufferPool.h"

namespace platform {

// A time as value / timeScale seconds, e.g. frame i of a 60 fps clip is {i, 60}.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timeScale = 1;
    bool operator==(const MediaTime&) const = default;
};

struct VideoWriterSettings {
    int width = 0, height = 0;                // pixels; HEVC in 4:2:0 wants both even
    std::int64_t averageBitRate = 0;          // bits per second, e.g. 4'800'000
    std::int32_t expectedFrameRate = 30;      // frames per second the caller delivers
    std::int32_t maxKeyFrameInterval = 30;    // frames between key frames at most
    bool expectsMediaDataInRealTime = false;  // true would trade speed for never blocking
    int encoderThreads = 0;                   // x265 workers and conversion slices; 0: one per core
    std::size_t pixelBufferCount = 3;         // buffers the caller may hold or have queued
    bool operator==(const VideoWriterSettings&) const = default;
};

enum class VideoWriterStatus { unknown, writing, completed, failed };

class VideoWriter {
  public:
    virtual ~VideoWriter() = default;

    // Checks that the encoder takes these settings and adds the one video input; fails with the
    // encoder's reason (unsupported size, rate, ...), or when an input was added already.
    [[nodiscard]] virtual Expected<void> addInput(const VideoWriterSettings& settings) = 0;
    // Writes the file's header and starts the session at time zero; false (and status failed,
    // with an error) when it cannot.
    [[nodiscard]] virtual bool startWriting() = 0;
    // The pool to take frames from; null before writing started or when it could not start.
    virtual std::shared_ptr<PixelBufferPool> pixelBufferPool() const = 0;
    // True while a pool buffer is free and the encoder keeps up with what was appended.
    virtual bool isReadyForMoreMediaData() const = 0;
    // Queues the painted buffer for encoding; false when not writing, after markAsFinished, or
    // when `time` is not later than the previous frame's (the buffer goes back to the pool).
    virtual bool append(PixelBuffer buffer, MediaTime time) = 0;
    // No more frames will come.
    virtual void markAsFinished() = 0;
    // Encodes what is queued, completes the file and calls `completion` once, on a writer thread
    // (at once on the calling thread when there is nothing to finish).
    virtual void finishWriting(std::function<void()> completion) = 0;

    virtual VideoWriterStatus status() const = 0;
    // Why the status is failed; nothing otherwise.
    virtual std::optional<Error> error() const = 0;
};

}  // namespace platform
