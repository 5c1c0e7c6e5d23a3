#pragma once
// Why a reel export failed, with the text shown to the user. Plain value, any thread.
//
//   ZentrelViralClipError::finishFailed("disk full").description()
//       == "Video finalization failed: disk full"

#include <string>
#include <utility>

namespace zentrel {

class ZentrelViralClipError {
  public:
    enum class Case { finishFailed, writerCreationFailed, pixelBufferPoolMissing };

    static ZentrelViralClipError finishFailed(std::string message) {
        return {Case::finishFailed, std::move(message)};
    }
    static ZentrelViralClipError writerCreationFailed() { return {Case::writerCreationFailed, {}}; }
    static ZentrelViralClipError pixelBufferPoolMissing() { return {Case::pixelBufferPoolMissing, {}}; }

    Case kind() const { return kind_; }
    // The writer's reason; empty except for finishFailed.
    const std::string& message() const { return message_; }
    std::string description() const;

    bool operator==(const ZentrelViralClipError&) const = default;

  private:
    ZentrelViralClipError(Case kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Case kind_;
    std::string message_;
};

}  // namespace zentrel
