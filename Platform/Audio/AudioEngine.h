#pragma once
// The audio graph: nodes are attached to an engine and connected source → destination on the
// main thread; the main mixer sums its inputs and feeds the output device. The output pulls the
// graph on its audio thread in blocks of at most kMaxBlockFrames. Rewiring takes the graph lock;
// the audio thread only tries it and renders silence for a block it cannot get, so it never waits.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Audio/AudioNode.h"
#include "Platform/Audio/AudioOutput.h"
#include "Platform/Audio/PcmBuffer.h"

namespace platform {

class AudioMixerNode final : public AudioNode {
  public:
    // 0..1, typical 1.
    void setOutputVolume(float volume) { outputVolume_.store(volume); }
    float outputVolume() const { return outputVolume_.load(); }

    void render(float* left, float* right, std::size_t frames) override;

  private:
    [[nodiscard]] bool acceptsManyInputs() const override { return true; }
    void addInput(AudioNode* node) override;
    void removeInput(AudioNode* node) override;

    std::vector<AudioNode*> inputs_;  // changed under the engine's graph lock
    float scratchLeft_[kMaxBlockFrames];
    float scratchRight_[kMaxBlockFrames];
    std::atomic<float> outputVolume_{1.0f};
};

class AudioEngine {
  public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

    // Main thread. The output comes from the default output factory: SDL unless a test chose
    // another before the engine was created.
    AudioEngine();
    explicit AudioEngine(std::unique_ptr<AudioOutput> output);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The application's one engine, which foley and speech share so that everything comes out
    // of one device (the dummy and disk drivers have only one). Created on first use with the
    // default output and kept until the process ends; users attach their nodes and call start().
    // Main thread.
    static AudioEngine& shared();

    // Which output later engines get; an empty factory restores SDL. Main thread, before the
    // engines it should affect are created.
    static void setDefaultOutputFactory(OutputFactory factory);

    // The engine keeps attached nodes alive for its whole life.
    void attach(std::shared_ptr<AudioNode> node);
    // Connects source's output to destination's input (a mixer adds an input; any other node's
    // previous input is replaced). False when either node is not attached, the format is not the
    // graph's 44.1 kHz stereo, or the connection would make a cycle.
    [[nodiscard]] bool connect(AudioNode& source, AudioNode& destination, const AudioFormat& format);
    AudioMixerNode& mainMixerNode() { return *mainMixer_; }

    // Starts pulling the graph. False when the output cannot start.
    [[nodiscard]] bool start();
    void stop();
    [[nodiscard]] bool isRunning() const { return output_->isRunning(); }
    AudioOutput& output() { return *output_; }

    // Frames the output has pulled since creation, silence included. Any thread. Lets a caller
    // place an event in what was played: a recording of the output has this many frames so far.
    std::uint64_t renderedFrames() const { return renderedFrames_.load(std::memory_order_acquire); }

  private:
    void renderInterleaved(float* interleaved, std::size_t frames);
    [[nodiscard]] bool attached(const AudioNode& node) const;

    std::unique_ptr<AudioOutput> output_;
    std::shared_ptr<AudioMixerNode> mainMixer_;
    std::vector<std::shared_ptr<AudioNode>> nodes_;
    std::mutex graphMutex_;
    float left_[kMaxBlockFrames];
    float right_[kMaxBlockFrames];
    std::atomic<std::uint64_t> renderedFrames_{0};
};

}  // namespace platform
