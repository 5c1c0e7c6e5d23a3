// vantor3d voice [--domain NAME] [--speak] [--speech-out FILE.wav] PHRASE...
// Resolves a phrase offline -> the resolution as JSON. Several PHRASE words are joined with single
// spaces; the default domain is this app's, vantor. --speak reads the reply aloud through the
// audio engine and returns once it has been played; --speech-out renders it to a WAV file.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Json/JsonValue.h"
#include "Platform/Speech/EspeakSpeechSynthesizer.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelOfflineVoiceDirector.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"

namespace vantor {

namespace {

std::string domainNames() {
    std::string names;
    for (const auto d : zentrel::VoiceAppDomain::allCases())
        names += (names.empty() ? "" : ", ") + std::string(d.rawValue());
    return names;
}

std::string domainDetails() {
    return "domains: " + domainNames() + "\n";
}

platform::SpeechUtterance replyUtterance(const std::string& reply) {
    using Director = zentrel::ZentrelOfflineVoiceDirector;
    return {reply, Director::speakingRate, std::string(Director::speakingLanguage)};
}

// Speaks through the application's one engine and waits until the reply has been played.
void speakAndWait(const std::string& reply) {
    auto& engine = platform::AudioEngine::shared();
    {
        platform::EspeakSpeechSynthesizer speech(&engine);
        speech.speak(replyUtterance(reply));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (speech.isSpeaking() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The last block has been mixed; let the device take it before closing.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    engine.stop();  // closes the device, and with SDL's disk driver its file
}

int runVoice(const cli::Invocation& call) {
    zentrel::VoiceAppDomain domain = zentrel::VoiceAppDomain::vantor;
    if (const auto name = call.value("--domain")) {
        const auto named = zentrel::VoiceAppDomain::fromRawValue(*name);
        if (!named)
            return call.usageError("unknown domain '" + std::string(*name) + "' (one of: " + domainNames() +
                                   ")");
        domain = *named;
    }
    std::string phrase;
    for (const std::string_view word : call.arguments())
        phrase.append(phrase.empty() ? "" : " ").append(word);

    const auto r = zentrel::ZentrelVoiceIntentParser::parse(phrase, domain);
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("transcript", r.transcript)
                                              .set("domain", r.domain.rawValue())
                                              .set("actionID", r.actionID)
                                              .set("slotValue", r.slotValue)
                                              .set("spokenReply", r.spokenReply)
                                              .set("confidence", r.confidence)
                                              .set("parseMs", r.parseMs));
    // Only a phrase that is not valid UTF-8 cannot be written as JSON text.
    if (!json) return call.failure("the phrase is not valid UTF-8 text");
    if (!standard_output::line(*json)) return call.failure(standard_output::lastError());

    if (const auto path = call.value("--speech-out")) {
        const auto wav = platform::EspeakSpeechSynthesizer::render(replyUtterance(r.spokenReply));
        if (!wav) return call.failure(wav.error().message);
        if (!platform::writeWavFloat(std::string(*path), *wav))
            return call.failure("cannot write " + std::string(*path));
    }
    if (call.has("--speak")) speakAndWait(r.spokenReply);
    return 0;
}

constexpr cli::Option kVoiceOptions[] = {
    {"--domain", "NAME", "the application whose commands to match (default: vantor)"},
    {"--speak", "", "read the reply aloud through the audio device and wait until it has been heard"},
    {"--speech-out", "FILE.wav", "render the spoken reply to a 44.1 kHz stereo float WAV file"},
};

}  // namespace

constinit const cli::Command kVoiceCommand{
    .name = "voice",
    .summary = "resolve a spoken-style command phrase offline and print it as JSON",
    .arguments = "PHRASE...",
    .minArguments = 1,
    .maxArguments = cli::kUnbounded,
    .options = kVoiceOptions,
    .example = "vantor3d voice \"open the liftgate\" --domain vantor",
    .details = domainDetails,
    .run = runVoice,
};

}  // namespace vantor
