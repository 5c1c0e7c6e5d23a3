#include "Platform/Audio/SdlAudioOutput.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Platform/Audio/AudioNode.h"

namespace platform {

namespace {

// With no sound card and no sound server, SDL's ALSA driver fails loudly on stderr before the
// dummy fallback; skip straight to the fallback then. An explicit SDL_AUDIODRIVER is obeyed.
bool nothingToPlayOn() {
    if (const char* driver = std::getenv("SDL_AUDIODRIVER"); driver != nullptr && *driver != '\0')
        return false;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::filesystem::path dir(runtime);
        std::error_code ec;
        if (std::filesystem::exists(dir / "pulse" / "native", ec) ||
            std::filesystem::exists(dir / "pipewire-0", ec)) {
            return false;
        }
    }
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return !cards || !std::getline(cards, first) || first.find("no soundcards") != std::string::npos;
}

}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
    stop();
}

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

// Every output of the process shares one SDL audio driver: the first start chooses it, the last
// stop shuts it down. Main thread only, like the engines.
struct SdlAudioOutput::DriverSession {
    static inline int users = 0;
    static inline bool ownsSubsystem = false;  // SDL_InitSubSystem succeeded
    static inline bool ownsDummy = false;      // we started the dummy driver outside the subsystem

    static bool acquire() {
        if (users++ > 0) return true;
        if (!nothingToPlayOn() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            ownsSubsystem = true;
            return true;
        }
        if (SDL_AudioInit("dummy") == 0) {
            ownsDummy = true;
            return true;
        }
        users = 0;
        return false;
    }
    static bool onDummy() {
        const char* current = SDL_GetCurrentAudioDriver();
        return current != nullptr && std::string_view(current) == "dummy";
    }
    // The chosen driver cannot open a device: fall back to the dummy, unless another output of
    // the process is already playing on the current driver (replacing it would cut that off).
    static bool switchToDummy() {
        if (onDummy() || users > 1) return false;
        // SDL_AudioInit replaces the current driver, inside the subsystem's reference if we hold one.
        if (SDL_AudioInit("dummy") != 0) return false;
        ownsDummy = !ownsSubsystem;
        return true;
    }
    static void release() {
        if (users == 0 || --users > 0) return;
        if (ownsDummy) SDL_AudioQuit();
        if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsDummy = ownsSubsystem = false;
    }
};

bool SdlAudioOutput::start(RenderCallback render) {
    if (device_ != 0 || !render) return device_ != 0;
    render_ = std::move(render);
    if (!DriverSession::acquire()) return false;
    if (!open() && !(DriverSession::switchToDummy() && open())) {
        DriverSession::release();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::stop() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for the callback to return
    device_ = 0;
    DriverSession::release();
}

const char* SdlAudioOutput::driverName() const {
    return device_ != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
}

}  // namespace platform
