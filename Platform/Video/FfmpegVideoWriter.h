#pragma once
// The video writer on FFmpeg: MPEG-4 files with HEVC video from libx265 (see the .cpp for what
// it supports). Threads and lifetime as VideoWriter says; a completion must not destroy its writer.

#include <memory>
#include <string>

#include "Platform/Video/VideoWriter.h"

namespace platform {

class FfmpegVideoWriter final : public VideoWriter {
  public:
    // Opens `path` for an MPEG-4 file, creating or truncating it; fails with a reason when the
    // folder does not exist or cannot be written.
    [[nodiscard]] static Expected<std::unique_ptr<FfmpegVideoWriter>> create(const std::string& path);
    ~FfmpegVideoWriter() override;

    [[nodiscard]] Expected<void> addInput(const VideoWriterSettings& settings) override;
    [[nodiscard]] bool startWriting() override;
    std::shared_ptr<PixelBufferPool> pixelBufferPool() const override;
    bool isReadyForMoreMediaData() const override;
    bool append(PixelBuffer buffer, MediaTime time) override;
    void markAsFinished() override;
    void finishWriting(std::function<void()> completion) override;
    VideoWriterStatus status() const override;
    std::optional<Error> error() const override;

    // The libx265 preset and parameters these settings encode with, as ffmpeg's command line
    // takes them (-preset, -x265-params): for comparing against the command line tool.
    static std::string x265Preset();
    static std::string x265Parameters(const VideoWriterSettings& settings);

    struct Impl;

  private:
    explicit FfmpegVideoWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
