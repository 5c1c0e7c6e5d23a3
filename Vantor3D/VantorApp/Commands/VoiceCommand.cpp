// vantor3d voice [--domain NAME] PHRASE...   resolves a phrase offline -> the resolution as JSON
// Several PHRASE words are joined with single spaces; the default domain is this app's, vantor.

#include <cstdio>
#include <string>

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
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
    return 0;
}

constexpr cli::Option kVoiceOptions[] = {
    {"--domain", "NAME", "the application whose commands to match (default: vantor)"},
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
