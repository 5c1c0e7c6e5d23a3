#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

#include "ZentrelNextKit/ZentrelSoundFab3Foley/FoleyGraph.h"

namespace zentrel {

ZentrelSoundFab3Foley& ZentrelSoundFab3Foley::shared() {
    // Never destroyed: the audio thread may still be reading the pools while the process exits.
    static ZentrelSoundFab3Foley* const instance = new ZentrelSoundFab3Foley(OnSharedEngine{});
    return *instance;
}

ZentrelSoundFab3Foley::ZentrelSoundFab3Foley() {
    buildAllPools();
}

ZentrelSoundFab3Foley::ZentrelSoundFab3Foley(OnSharedEngine) : onSharedEngine_(true) {
    buildAllPools();
}

void ZentrelSoundFab3Foley::play(SoundFab3FoleyCue cue, std::optional<ZentrelHapticSignature> /*haptic*/) {
    if (isMuted_) return;
    const auto pool = pools_.find(cue);
    if (pool == pools_.end() || pool->second.empty()) return;
    ensureAudioEngineStarted();

    auto [entry, inserted] = roundRobinCursor_.try_emplace(cue, 0);
    const auto length = static_cast<std::int64_t>(pool->second.size());
    const std::int64_t index = ((entry->second % length) + length) % length;
    entry->second = index + 1;

    if (player_) {
        // A failed start leaves no device pulling: queue nothing that would pile up unheard.
        if (!engine_->isRunning()) return;
        // A full queue drops the cue: a burst of cues is not worth playing late.
        static_cast<void>(player_->scheduleBuffer(pool->second[static_cast<std::size_t>(index)]));
        if (!player_->isPlaying()) player_->play();
    }
}

void ZentrelSoundFab3Foley::setAcousticSpace(SoundFabAcousticSpace space) {
    acousticSpace_ = space;
    if (eqNode_ && eqNode_->bandCount() > 0) eqNode_->band(0).setFrequency(lowPassHz(space));
    if (reverbNode_) reverbNode_->setWetDryMix(reverbWetDryPercent(space));
}

void ZentrelSoundFab3Foley::ensureAudioEngineStarted() {
    if (engine_) return;
    if (onSharedEngine_) {
        engine_ = &platform::AudioEngine::shared();
    } else {
        ownEngine_ = std::make_unique<platform::AudioEngine>();
        engine_ = ownEngine_.get();
    }
    FoleyGraph graph = buildFoleyGraph(*engine_, acousticSpace_, sampleRate_);
    static_cast<void>(engine_->start());  // a failure is not retried here; plays then stay silent

    player_ = std::move(graph.player);
    eqNode_ = std::move(graph.eq);
    reverbNode_ = std::move(graph.reverb);
}

}  // namespace zentrel
