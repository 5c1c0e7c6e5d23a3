#pragma once
// The one foley engine of the process: it owns the synthesised cue pools and a small audio graph
// (player → one-band low-pass equaliser → room reverb → main mixer) built on the first play.
// Every sound of the application goes through play(). Main thread only; the audio thread reads
// only the immutable buffers the player was given.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Audio/AudioPlayerNode.h"
#include "Platform/Audio/AudioUnitEQ.h"
#include "Platform/Audio/AudioUnitReverb.h"
#include "Platform/Core/Observable.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleyCue.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleySynthesis.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFabAcousticSpace.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelHapticSignature.h"

namespace zentrel {

class ZentrelSoundFab3Foley : public platform::Observable {
  public:
    // Created on first use (the pools are synthesised then) and kept until the process ends. Its
    // graph plays through the application's one engine, platform::AudioEngine::shared(), beside
    // speech; that engine's output is the default one, which a test may replace before the
    // first play.
    static ZentrelSoundFab3Foley& shared();

    // Synthesises the pools. Tests and offline rendering make their own instances, each with an
    // engine of its own on the default output.
    ZentrelSoundFab3Foley();

    // Schedules the cue's next variant (round robin per cue) behind whatever is queued. Silent
    // when muted or when the cue has no pool. The haptic signature is accepted and has no effect.
    void play(SoundFab3FoleyCue cue, std::optional<ZentrelHapticSignature> haptic = std::nullopt);

    [[nodiscard]] bool isMuted() const { return isMuted_; }
    // Gates new plays only; buffers already scheduled finish. Notifies "isMuted".
    void setMuted(bool muted) { assignNotifying(isMuted_, muted, "isMuted"); }

    SoundFabAcousticSpace acousticSpace() const { return acousticSpace_; }
    // Stores the space and retunes the live graph; before the first play it is applied when the
    // graph is built.
    void setAcousticSpace(SoundFabAcousticSpace space);

    double sampleRate() const { return sampleRate_; }
    const SoundFab3FoleyPools& pools() const { return pools_; }
    const std::map<SoundFab3FoleyCue, std::int64_t>& roundRobinCursor() const { return roundRobinCursor_; }

    // The graph, absent until the first play that finds a pool.
    platform::AudioEngine* engine() const { return engine_; }
    platform::AudioPlayerNode* player() const { return player_.get(); }
    platform::AudioUnitEQ* eqNode() const { return eqNode_.get(); }
    platform::AudioUnitReverb* reverbNode() const { return reverbNode_.get(); }

    // Synthesises every pool again, replacing the old ones. Called once by the constructor.
    SoundFab3SynthesisReport buildAllPools() { return foley_synthesis::buildPools(pools_); }

  private:
    struct OnSharedEngine {};
    explicit ZentrelSoundFab3Foley(OnSharedEngine);
    void ensureAudioEngineStarted();

    bool isMuted_ = false;
    SoundFabAcousticSpace acousticSpace_ = SoundFabAcousticSpace::studioIndoor;
    double sampleRate_ = 44100.0;
    bool onSharedEngine_ = false;
    std::unique_ptr<platform::AudioEngine> ownEngine_;
    platform::AudioEngine* engine_ = nullptr;  // the shared engine or ownEngine_
    std::shared_ptr<platform::AudioPlayerNode> player_;
    std::shared_ptr<platform::AudioUnitEQ> eqNode_;
    std::shared_ptr<platform::AudioUnitReverb> reverbNode_;
    SoundFab3FoleyPools pools_;
    std::map<SoundFab3FoleyCue, std::int64_t> roundRobinCursor_;
};

}  // namespace zentrel
