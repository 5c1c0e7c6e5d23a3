#pragma once
// Where the engine's main mixer goes: a device that pulls interleaved stereo float frames at
// 44.1 kHz from a render callback on its own audio thread. SdlAudioOutput plays on a sound card
// (or SDL's dummy/disk drivers); NullAudioOutput renders only when a test asks it to.

#include <cstddef>
#include <functional>

namespace platform {

class AudioOutput {
  public:
    // Audio thread: fill `frames` interleaved stereo frames. Must not allocate or wait.
    using RenderCallback = std::function<void(float* interleaved, std::size_t frames)>;

    virtual ~AudioOutput() = default;
    // Main thread. True when frames are being pulled (or, for the null output, may be pulled).
    [[nodiscard]] virtual bool start(RenderCallback render) = 0;
    // Main thread. Returns after the last callback has finished.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
};

}  // namespace platform
