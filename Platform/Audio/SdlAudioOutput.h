#pragma once
// The sound card through SDL2's audio subsystem.
//   [X] 44.1 kHz stereo float32; SDL converts when the device wants something else.
//   [X] No usable device (no card, a sandbox, CI): falls back to SDL's "dummy" driver, which
//       pulls in real time and discards, so a start never fails for want of hardware.
//   [X] SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE=path records exactly what was mixed as raw
//       interleaved float32.
//   [X] Outputs of one process share the driver; the last one stopped shuts it down.
//   [ ] The dummy and disk drivers have one device: a second output there fails to start.
//   [ ] No device selection, no capture, no hot-plug handling.

#include <cstdint>

#include "Platform/Audio/AudioOutput.h"

namespace platform {

class SdlAudioOutput final : public AudioOutput {
  public:
    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;

    [[nodiscard]] bool start(RenderCallback render) override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override { return device_ != 0; }

    // The SDL driver in use after a successful start ("alsa", "pulseaudio", "dummy", "disk").
    const char* driverName() const;

  private:
    static void callback(void* self, std::uint8_t* stream, int length);
    [[nodiscard]] bool open();

    struct DriverSession;

    RenderCallback render_;
    std::uint32_t device_ = 0;
};

}  // namespace platform
