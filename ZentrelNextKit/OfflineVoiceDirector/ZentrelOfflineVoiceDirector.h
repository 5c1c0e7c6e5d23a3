#pragma once
// The controller behind the hands-free voice sheet: runs a phrase through the offline intent
// parser, publishes the transcript, resolution, reply and a status line, counts the command in
// the studio portfolio, hands the resolution to the app and, when asked, reads the reply aloud.
// Nothing is captured or recognised: phrases come from the sheet's quick-command buttons.
//
// Main thread only. Observable: "liveTranscript", "lastResolution", "lastReply", "statusNote"
// and "isListening" notify when they change, in the order executePhrase sets them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Observable.h"
#include "Platform/Speech/SpeechSynthesizer.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"

namespace zentrel {

class ZentrelOfflineVoiceDirector : public platform::Observable {
  public:
    static constexpr std::string_view readyNote = "100% On-Device Voice Ready";
    static constexpr std::string_view listeningNote = "Tap any quick command below to execute hands-free.";
    // Replies are read at this rate (espeak: 180 words a minute) in this voice.
    static constexpr float speakingRate = 0.51f;
    static constexpr std::string_view speakingLanguage = "en-US";

    using ResolvedHandler = std::function<void(const VoiceCommandResolution&)>;

    // Speaks with espeak-ng through the application's audio engine.
    ZentrelOfflineVoiceDirector(ZentrelAppID appID, VoiceAppDomain domain);
    // Speaks with `synthesizer` (a test double in unit tests); owned for the director's life.
    ZentrelOfflineVoiceDirector(ZentrelAppID appID, VoiceAppDomain domain,
                                std::unique_ptr<platform::SpeechSynthesizer> synthesizer);

    // Transcript, resolve, resolution, reply, status, portfolio count, onResolved, speech, result:
    // in that order, the same for every outcome ("unknown" included).
    VoiceCommandResolution executePhrase(std::string_view phrase, bool speakReply = false,
                                         const ResolvedHandler& onResolved = {});
    // Cuts off a reply being spoken and starts this one; an empty text says nothing.
    void speak(std::string_view text);
    // Shows the listening hint; leaves isListening as it is.
    void startListening();
    void stopListening();

    // "Executed offline in 0.04 ms" for a parse of 0.0372 ms.
    static std::string executedNote(double parseMs);

    bool isListening() const { return isListening_; }
    const std::string& liveTranscript() const { return liveTranscript_; }
    const std::string& lastReply() const { return lastReply_; }
    const std::optional<VoiceCommandResolution>& lastResolution() const { return lastResolution_; }
    const std::string& statusNote() const { return statusNote_; }
    ZentrelAppID appID() const { return appID_; }
    VoiceAppDomain domain() const { return domain_; }
    platform::SpeechSynthesizer& synthesizer() { return *synthesizer_; }

  private:
    const ZentrelAppID appID_;
    const VoiceAppDomain domain_;
    std::unique_ptr<platform::SpeechSynthesizer> synthesizer_;
    bool isListening_ = false;
    std::string liveTranscript_;
    std::string lastReply_;
    std::optional<VoiceCommandResolution> lastResolution_;
    std::string statusNote_{readyNote};
};

}  // namespace zentrel
