#pragma once
// Speech with espeak-ng, played through the application's audio engine.
//   [X] espeak's 22 050 Hz mono is resampled to the graph's 44.1 kHz stereo and played on a player
//       node of the engine's main mixer: speech and foley leave through the same device, also
//       under SDL's dummy and disk drivers.
//   [X] Stop at once: the player is silenced at its next block and the synthesis is aborted from
//       its callback (espeak_Cancel alone lets the current utterance run on).
//   [X] Rate 0..1 mapped to espeak's words per minute (0.5 is espeak's natural 175).
//   [X] Offline rendering without a device, for files and tests.
//   [ ] espeak keeps one global state: every synthesizer of the process shares one synthesis
//       thread, so two synthesizers speak concurrently but are synthesised one after the other.
//   [ ] No SSML, no word or phoneme events, no pitch or volume settings.

#include <cstdint>
#include <memory>

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Audio/WavFile.h"
#include "Platform/Core/Error.h"
#include "Platform/Speech/SpeechSynthesizer.h"

namespace platform {

class EspeakSpeechSynthesizer final : public SpeechSynthesizer {
  public:
    // espeak's words per minute for a rate: 80 at 0, 175 at 0.5, 450 at 1 (linear in between).
    static int wordsPerMinute(float rate);

    // Plays through `engine`, or through AudioEngine::shared() when none is given; the engine
    // must outlive the synthesizer. Nothing is created until the first speak.
    explicit EspeakSpeechSynthesizer(AudioEngine* engine = nullptr);
    // Stops at once.
    ~EspeakSpeechSynthesizer() override;

    bool isSpeaking() override;
    void stopSpeakingImmediately() override;
    // Cuts off whatever this synthesizer was saying, then says `utterance`. Says nothing when the
    // engine's output cannot start (nothing would play it).
    void speak(const SpeechUtterance& utterance) override;

    // The utterance as it would be played: 44.1 kHz stereo float, whole. Any thread; waits for
    // the synthesis. Fails when espeak-ng cannot start (no voice data).
    [[nodiscard]] static Expected<WavFloatData> render(const SpeechUtterance& utterance);

    struct Channel;

  private:
    AudioEngine* engine_;
    std::shared_ptr<Channel> channel_;  // shared with the synthesis thread's jobs
};

}  // namespace platform
