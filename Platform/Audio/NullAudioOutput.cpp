/*
 * Keeps the render callback and runs it only when render() is called, so holding a callback is
 * what counts as running.
 */
#include "Platform/Audio/NullAudioOutput.h"

namespace platform {

bool NullAudioOutput::start(RenderCallback render) {
    render_ = std::move(render);
    return static_cast<bool>(render_);
}

void NullAudioOutput::stop() {
    render_ = nullptr;
}

std::vector<float> NullAudioOutput::render(std::size_t frames) {
    std::vector<float> out(frames * 2, 0.0f);
    if (render_ && frames > 0) render_(out.data(), frames);
    return out;
}

}  // namespace platform
