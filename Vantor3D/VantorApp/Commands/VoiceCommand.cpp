// vantor3d voice [--domain NAME] PHRASE...   resolves a phrase offline -> the resolution as JSON
// Several PHRASE words are joined with single spaces; the default domain is this app's, vantor.

#include "Vantor3D/VantorApp/Commands/Commands.h"

#include "Platform/Json/JsonValue.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"

#include <cstdio>
#include <string>

namespace vantor {

namespace {

int usage() {
    std::fputs("usage: vantor3d voice [--domain NAME] [--] PHRASE...\n", stderr);
    return 2;
}

}  // namespace

int runVoiceCommand(CommandArgs args) {
    zentrel::VoiceAppDomain domain = zentrel::VoiceAppDomain::vantor;
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        if (args[i] == "--") {
            ++i;
            break;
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
    return 0;
}

}  // namespace vantor
