// vantor3d voice [--domain NAME] [--speak] [--speech-out FILE.wav] PHRASE...
// Resolves a phrase offline -> the resolution as JSON. Several PHRASE words are joined with single
// spaces; the default domain is this app's, vantor. --speak reads the reply aloud through the
// audio engine and returns once it has been heard; --speech-out renders it to a WAV file without
// a device.

#include "Vantor3D/VantorApp/Commands/Commands.h"

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Json/JsonValue.h"
#include "Platform/Speech/EspeakSpeechSynthesizer.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelOfflineVoiceDirector.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace vantor {

namespace {

int usage() {
    std::fputs("usage: vantor3d voice [--domain NAME] [--speak] [--speech-out FILE.wav] [--] PHRASE...\n",
               stderr);
    return 2;
}

platform::SpeechUtterance replyUtterance(const std::string& reply) {
    using Director = zentrel::ZentrelOfflineVoiceDirector;
    return {reply, Director::speakingRate, std::string(Director::speakingLanguage)};
}

// Speaks through the application's engine and waits until the reply has been played.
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
    engine.stop();  // closes the device, and with the disk driver its file
}

}  // namespace

int runVoiceCommand(CommandArgs args) {
    zentrel::VoiceAppDomain domain = zentrel::VoiceAppDomain::vantor;
    bool speak = false;
    std::string speechOut;
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        if (args[i] == "--") {
            ++i;
            break;
        }
        if (args[i] == "--speak") {
            speak = true;
            continue;
        }
        if (args[i] == "--speech-out" && i + 1 < args.size()) {
            speechOut = std::string(args[++i]);
            continue;
        }
        if (args[i] != "--domain" || i + 1 >= args.size()) return usage();
        const auto named = zentrel::VoiceAppDomain::fromRawValue(args[++i]);
        if (!named) {
            std::string names;
            for (const auto d : zentrel::VoiceAppDomain::allCases())
                names += (names.empty() ? "" : ", ") + std::string(d.rawValue());
            std::fprintf(stderr, "vantor3d voice: unknown domain '%.*s' (one of: %s)\n",
                         static_cast<int>(args[i].size()), args[i].data(), names.c_str());
            return 2;
        }
        domain = *named;
    }
    if (i >= args.size()) return usage();
    std::string phrase(args[i]);
    for (++i; i < args.size(); ++i) phrase.append(" ").append(args[i]);

    const auto r = zentrel::ZentrelVoiceIntentParser::parse(phrase, domain);
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("transcript", r.transcript)
                                              .set("domain", r.domain.rawValue())
                                              .set("actionID", r.actionID)
                                              .set("slotValue", r.slotValue)
                                              .set("spokenReply", r.spokenReply)
                                              .set("confidence", r.confidence)
                                              .set("parseMs", r.parseMs));
    if (!json) {
        // Only a phrase that is not valid UTF-8 cannot be written as JSON text.
        std::fputs("vantor3d voice: the phrase is not valid UTF-8 text.\n", stderr);
        return 1;
    }
    std::printf("%s\n", json->c_str());
    std::fflush(stdout);

    if (!speechOut.empty()) {
        const auto wav = platform::EspeakSpeechSynthesizer::render(replyUtterance(r.spokenReply));
        if (!wav) {
            std::fprintf(stderr, "vantor3d voice: %s\n", wav.error().message.c_str());
            return 1;
        }
        if (!platform::writeWavFloat(speechOut, *wav)) {
            std::fprintf(stderr, "vantor3d voice: cannot write %s\n", speechOut.c_str());
            return 1;
        }
    }
    if (speak) speakAndWait(r.spokenReply);
    return 0;
}

}  // namespace vantor
