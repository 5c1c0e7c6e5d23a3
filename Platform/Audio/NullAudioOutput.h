#pragma once
// An output with no device, for unit tests and offline rendering: nothing is pulled until
// render() is called, on the caller's thread.
//   [X] Pulls exactly the frames asked for, deterministically.
//   [ ] No clock: a player's queue stays as scheduled until render() consumes it.

#include <vector>

#include "Platform/Audio/AudioOutput.h"

namespace platform {

class NullAudioOutput final : public AudioOutput {
  public:
    [[nodiscard]] bool start(RenderCallback render) override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override { return static_cast<bool>(render_); }

    // Interleaved stereo frames, silence when not started.
    std::vector<float> render(std::size_t frames);

  private:
    RenderCallback render_;
};

}  // namespace platform
