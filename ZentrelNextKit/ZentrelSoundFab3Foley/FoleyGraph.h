#pragma once
// The foley engine's graph (player → one-band low-pass equaliser → medium-room reverb → main
// mixer), shared by the live engine and offline rendering so both sound the same.

#include <memory>
#include <vector>

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Audio/AudioPlayerNode.h"
#include "Platform/Audio/AudioUnitEQ.h"
#include "Platform/Audio/AudioUnitReverb.h"
#include "Platform/Audio/PcmBuffer.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFabAcousticSpace.h"

namespace zentrel {

struct FoleyGraph {
    std::shared_ptr<platform::AudioPlayerNode> player;
    std::shared_ptr<platform::AudioUnitEQ> eq;
    std::shared_ptr<platform::AudioUnitReverb> reverb;
};

// Creates the nodes tuned to `space`, attaches them and wires them into the engine's main mixer.
FoleyGraph buildFoleyGraph(platform::AudioEngine& engine, SoundFabAcousticSpace space,
                           double sampleRate = 44100.0);

// Plays `buffer` through the graph of `space` with no device and returns the mix, interleaved
// stereo: the buffer's frames followed by `tailSec` of the room ringing on.
std::vector<float> renderThroughSpace(const platform::SharedPcmBuffer& buffer, SoundFabAcousticSpace space,
                                      double tailSec);

}  // namespace zentrel
