#pragma once
// Text to speech: speak an utterance in the background, ask whether it is still speaking, stop
// at once (mid-word, not at the next word boundary). EspeakSpeechSynthesizer is the real one; a
// test double may stand in for it where a unit test only needs the calls.

#include <string>

namespace platform {

struct SpeechUtterance {
    std::string text;                // UTF-8, read as plain text (no markup)
    float rate = 0.5f;               // 0 slowest, 0.5 a natural pace, 1 fastest
    std::string language = "en-US";  // BCP 47; a language without a voice gets the default voice

    bool operator==(const SpeechUtterance&) const = default;
};

class SpeechSynthesizer {
  public:
    virtual ~SpeechSynthesizer() = default;

    // Main thread. True from speak() until the last sample has been played or stop was called.
    virtual bool isSpeaking() = 0;
    // Main thread. Silences the current utterance at once and drops what was still to come.
    virtual void stopSpeakingImmediately() = 0;
    // Main thread. Returns at once; the speech runs on in the background, after whatever this
    // synthesizer is already saying. An empty text says nothing.
    virtual void speak(const SpeechUtterance& utterance) = 0;
};

}  // namespace platform
