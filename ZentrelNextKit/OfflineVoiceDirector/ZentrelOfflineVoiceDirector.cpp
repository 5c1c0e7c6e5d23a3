/*
 * Carries one phrase straight through on the calling thread. The parser yields a resolution, its
 * fields feed the observable properties, and the same value then goes to the handler, the
 * synthesizer and the caller. Starting or stopping listening only changes properties and never
 * affects how a phrase runs.
 */
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelOfflineVoiceDirector.h"

#include <cstdio>

#include "Platform/Speech/EspeakSpeechSynthesizer.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"

namespace zentrel {

ZentrelOfflineVoiceDirector::ZentrelOfflineVoiceDirector(ZentrelAppID appID, VoiceAppDomain domain)
    : ZentrelOfflineVoiceDirector(appID, domain, std::make_unique<platform::EspeakSpeechSynthesizer>()) {}

ZentrelOfflineVoiceDirector::ZentrelOfflineVoiceDirector(
    ZentrelAppID appID, VoiceAppDomain domain, std::unique_ptr<platform::SpeechSynthesizer> synthesizer)
    : appID_(appID), domain_(domain), synthesizer_(std::move(synthesizer)) {}

std::string ZentrelOfflineVoiceDirector::executedNote(double parseMs) {
    char number[64];
    // Rounds to two decimals, so a parse of 0.004 ms reads "0.00 ms".
    std::snprintf(number, sizeof number, "%.2f", parseMs);
    return std::string("Executed offline in ") + number + " ms";
}

VoiceCommandResolution ZentrelOfflineVoiceDirector::executePhrase(std::string_view phrase, bool speakReply,
                                                                  const ResolvedHandler& onResolved) {
    assignNotifying(liveTranscript_, std::string(phrase), "liveTranscript");
    VoiceCommandResolution resolution = ZentrelVoiceIntentParser::parse(phrase, domain_);
    // Stores a copy, because the local resolution is still needed for the reply, the handler and
    // the return value.
    assignNotifying(lastResolution_, std::optional(resolution), "lastResolution");
    assignNotifying(lastReply_, resolution.spokenReply, "lastReply");
    assignNotifying(statusNote_, executedNote(resolution.parseMs), "statusNote");
    (void)ZentrelPortfolioGraph::shared().recordVoiceCommand(appID_);
    // The default handler is an empty std::function, and calling one throws
    // std::bad_function_call. The handler runs before speech starts, so a slow handler delays the
    // spoken reply.
    if (onResolved) onResolved(resolution);
    if (speakReply) speak(resolution.spokenReply);
    return resolution;
}

void ZentrelOfflineVoiceDirector::speak(std::string_view text) {
    if (text.empty()) return;
    if (synthesizer_->isSpeaking()) synthesizer_->stopSpeakingImmediately();
    synthesizer_->speak({std::string(text), speakingRate, std::string(speakingLanguage)});
}

void ZentrelOfflineVoiceDirector::startListening() {
    assignNotifying(statusNote_, std::string(listeningNote), "statusNote");
}

void ZentrelOfflineVoiceDirector::stopListening() {
    assignNotifying(isListening_, false, "isListening");
}

}  // namespace zentrel
