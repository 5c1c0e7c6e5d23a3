#pragma once
// A node of the audio graph. The graph is pulled by the output on the audio thread: each node
// renders a block of at most kMaxBlockFrames stereo frames, pulling its input first. Nodes are
// created and wired on the main thread through AudioEngine; render() runs on the audio thread and
// must not allocate or wait.

#include <cstddef>

namespace platform {

inline constexpr std::size_t kMaxBlockFrames = 512;

class AudioNode {
  public:
    AudioNode() = default;
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;
    virtual ~AudioNode() = default;

    // Audio thread. Fills `frames` (at most kMaxBlockFrames) samples of each channel.
    virtual void render(float* left, float* right, std::size_t frames) = 0;

  protected:
    // Renders the connected input, or silence when nothing is connected.
    void renderInput(float* left, float* right, std::size_t frames) {
        if (input_ != nullptr) {
            input_->render(left, right, frames);
        } else {
            for (std::size_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
        }
    }

  private:
    friend class AudioEngine;
    // Set by AudioEngine::connect under the graph lock the audio thread also takes.
    AudioNode* input_ = nullptr;
    // Mixers take several inputs; every other node takes one.
    [[nodiscard]] virtual bool acceptsManyInputs() const { return false; }
    virtual void addInput(AudioNode*) {}
    virtual void removeInput(AudioNode*) {}
};

}  // namespace platform
