#include "Platform/Audio/SdlAudioOutput.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Audio/AudioNode.h"

namespace platform {

namespace {

// With no sound card and no sound server, SDL's ALSA driver fails loudly on stderr before the
// dummy fallback; skip straight to the fallback then. An explicit SDL_AUDIODRIVER is obeyed.
bool nothingToPlayOn() {
    if (const char* driver = std::getenv("SDL_AUDIODRIVER"); driver != nullptr && *driver != '\0') return false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::filesystem::path dir(runtime);
        std::error_code ec;
        if (std::filesystem::exists(dir / "pulse" / "native", ec) || std::filesystem::exists(dir / "pipewire-0", ec)) {
            return false;
        }
    }
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return !cards || !std::getline(cards, first) || first.find("no soundcards") != std::string::npos;
}

}  // namespace

SdlAudioOutput::~SdlAudioOutput() { stop(); }

void SdlAudioOutput::callback(void* userdata, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioOutput*>(userdata);
    const auto frames = static_cast<std::size_t>(length) / (2 * sizeof(float));
    self->render_(reinterpret_cast<float*>(stream), frames);
}

bool SdlAudioOutput::open() {
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(kMaxBlockFrames);
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to the device, and the disk driver records our own format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device_ != 0;
}

bool SdlAudioOutput::start(RenderCallback render) {
    if (device_ != 0 || !render) return device_ != 0;
    render_ = std::move(render);
    subsystemInitialised_ = !nothingToPlayOn() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!subsystemInitialised_ || !open()) {
        // SDL_AudioInit replaces whichever driver is current, within the subsystem's reference.
        if (SDL_AudioInit("dummy") != 0) {
            stop();
            return false;
        }
        driverInitialised_ = !subsystemInitialised_;
        if (!open()) {
            stop();
            return false;
        }
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::stop() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        device_ = 0;
    }
    if (driverInitialised_) SDL_AudioQuit();
    if (subsystemInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    driverInitialised_ = subsystemInitialised_ = false;
}

const char* SdlAudioOutput::driverName() const {
    return device_ != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
}

}  // namespace platform
