#include "ZentrelNextKit/ZentrelSoundFab3Foley/FoleyGraph.h"

#include "Platform/Audio/NullAudioOutput.h"

#include <cassert>

namespace zentrel {

FoleyGraph buildFoleyGraph(platform::AudioEngine& engine, SoundFabAcousticSpace space, double sampleRate) {
    FoleyGraph graph;
    graph.player = std::make_shared<platform::AudioPlayerNode>();
    graph.eq = std::make_shared<platform::AudioUnitEQ>(1);
    platform::AudioUnitEQBand& band = graph.eq->band(0);
    band.setFilterType(platform::AudioUnitEQFilterType::lowPass);
    band.setFrequency(lowPassHz(space));
    band.setBypass(false);
    graph.reverb = std::make_shared<platform::AudioUnitReverb>();
    graph.reverb->loadFactoryPreset(platform::AudioUnitReverbPreset::mediumRoom);
    graph.reverb->setWetDryMix(reverbWetDryPercent(space));

    engine.attach(graph.player);
    engine.attach(graph.eq);
    engine.attach(graph.reverb);
    // Without a format the nodes stay attached but silent, as a failed format would leave them.
    if (const auto format = platform::AudioFormat::standard(sampleRate, 2)) {
        // Fresh nodes of this engine in a line, at the graph's own format: nothing can refuse.
        [[maybe_unused]] const bool connected =
            engine.connect(*graph.player, *graph.eq, *format) &&
            engine.connect(*graph.eq, *graph.reverb, *format) &&
            engine.connect(*graph.reverb, engine.mainMixerNode(), *format);
        assert(connected);
    }
    return graph;
}

std::vector<float> renderThroughSpace(const platform::SharedPcmBuffer& buffer, SoundFabAcousticSpace space,
                                      double tailSec) {
    if (!buffer) return {};
    auto output = std::make_unique<platform::NullAudioOutput>();
    platform::NullAudioOutput& null = *output;
    platform::AudioEngine engine(std::move(output));
    const FoleyGraph graph = buildFoleyGraph(engine, space);
    // The null output always starts; a buffer the player refuses (empty, another rate) renders as silence.
    [[maybe_unused]] const bool started = engine.start();
    assert(started);
    static_cast<void>(graph.player->scheduleBuffer(buffer));
    graph.player->play();
    const auto tailFrames =
        static_cast<std::size_t>(tailSec > 0 ? tailSec * platform::kAudioGraphSampleRate : 0);
    return null.render(buffer->frameLength() + tailFrames);
}

}  // namespace zentrel
