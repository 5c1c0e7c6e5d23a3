/*
 * Pulls a graph of audio nodes on the output's thread and interleaves the result for the device.
 * An engine takes its output from the constructor or the default factory, and its main mixer is
 * attached from the start. Callers attach nodes, connect them and then start the output, whose
 * callback renders from the mixer back through the inputs. The graph mutex is shared by wiring and
 * rendering, and the mixer holds bare pointers that stay valid because the engine owns attached
 * nodes.
 */
#include "Platform/Audio/AudioEngine.h"

#include <algorithm>

#include "Platform/Audio/SdlAudioOutput.h"

namespace platform {
namespace {

AudioEngine::OutputFactory& defaultOutputFactory() {
    // A function-local static is built on first use, so the factory can be set or read whatever
    // the order of static initialisation elsewhere.
    static AudioEngine::OutputFactory factory;
    return factory;
}

std::unique_ptr<AudioOutput> makeDefaultOutput() {
    // An empty factory and a factory that returns null both fall through to SDL, so the result is
    // not null.
    if (const auto& factory = defaultOutputFactory()) {
        if (auto output = factory()) return output;
    }
    return std::make_unique<SdlAudioOutput>();
}

}  // namespace

void AudioMixerNode::addInput(AudioNode* node) {
    // A node listed twice would be rendered twice per block, advancing its state too fast, so a
    // repeated connection changes nothing.
    if (std::find(inputs_.begin(), inputs_.end(), node) == inputs_.end()) inputs_.push_back(node);
}

void AudioMixerNode::removeInput(AudioNode* node) {
    std::erase(inputs_, node);
}

void AudioMixerNode::render(float* left, float* right, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
    for (AudioNode* input : inputs_) {
        // One scratch pair serves all inputs, since each is summed before the next overwrites it.
        // Its size is why frames must not exceed kMaxBlockFrames.
        input->render(scratchLeft_, scratchRight_, frames);
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] += scratchLeft_[i];
            right[i] += scratchRight_[i];
        }
    }
    // Read once so the whole block gets the same gain even if the main thread changes it
    // meanwhile.
    const float volume = outputVolume_.load();
    if (volume != 1.0f) {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] *= volume;
            right[i] *= volume;
        }
    }
}

void AudioEngine::setDefaultOutputFactory(OutputFactory factory) {
    defaultOutputFactory() = std::move(factory);
}

AudioEngine& AudioEngine::shared() {
    // Never destroyed: the audio thread may still be pulling while the process exits.
    static AudioEngine* const engine = new AudioEngine();
    return *engine;
}

AudioEngine::AudioEngine() : AudioEngine(makeDefaultOutput()) {}

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output)
    : output_(output ? std::move(output) : makeDefaultOutput()),
      mainMixer_(std::make_shared<AudioMixerNode>()) {
    nodes_.push_back(mainMixer_);
}

AudioEngine::~AudioEngine() {
    // The callback captures this, so the output must have finished its last callback before the
    // members are destroyed.
    output_->stop();
}

bool AudioEngine::attached(const AudioNode& node) const {
    return std::any_of(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.get() == &node; });
}

void AudioEngine::attach(std::shared_ptr<AudioNode> node) {
    if (node && !attached(*node)) nodes_.push_back(std::move(node));
}

bool AudioEngine::connect(AudioNode& source, AudioNode& destination, const AudioFormat& format) {
    if (format.sampleRate != kAudioGraphSampleRate || format.channelCount != kAudioGraphChannels)
        return false;
    // The connection stores a bare pointer to the source, so only nodes the engine already owns
    // are accepted.
    if (!attached(source) || !attached(destination) || &source == &destination) return false;
    // Walk upstream of the source along single inputs: reaching the destination means a cycle.
    for (const AudioNode* n = &source; n != nullptr; n = n->input_) {
        if (n == &destination) return false;
    }
    std::lock_guard lock(graphMutex_);
    if (destination.acceptsManyInputs()) {
        destination.addInput(&source);
    } else {
        destination.input_ = &source;
    }
    return true;
}

bool AudioEngine::start() {
    // A second start leaves the running callback in place.
    if (output_->isRunning()) return true;
    return output_->start(
        [this](float* interleaved, std::size_t frames) { renderInterleaved(interleaved, frames); });
}

void AudioEngine::stop() {
    output_->stop();
}

void AudioEngine::renderInterleaved(float* interleaved, std::size_t frames) {
    // Adds the frame count on either return path. It keeps its own copy because the loop below
    // counts the parameter down to zero.
    struct CountOnReturn {
        std::atomic<std::uint64_t>& counter;
        std::size_t frames;
        ~CountOnReturn() { counter.fetch_add(frames, std::memory_order_release); }
    } count{renderedFrames_, frames};
    std::unique_lock lock(graphMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::fill(interleaved, interleaved + frames * 2, 0.0f);
        return;
    }
    // A device may ask for more than a node can render at once: 1200 frames become blocks of 512,
    // 512 and 176.
    while (frames > 0) {
        const std::size_t n = std::min(frames, kMaxBlockFrames);
        mainMixer_->render(left_, right_, n);
        for (std::size_t i = 0; i < n; ++i) {
            interleaved[2 * i] = left_[i];
            interleaved[2 * i + 1] = right_[i];
        }
        interleaved += 2 * n;
        frames -= n;
    }
}

}  // namespace platform
