#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"

#include "ZentrelNextKit/OfflineVoiceDirector/VoiceDomainTables.h"

#include <chrono>

namespace zentrel::ZentrelVoiceIntentParser {
namespace {

// The first rule, in table order, with a keyword anywhere in the phrase; else the fallback.
const VoiceOutcome& match(const VoiceRuleTable& table, const std::string& lower) {
    for (const VoiceRule& rule : table.rules) {
        for (const std::string_view keyword : rule.keywords) {
            if (lower.find(keyword) != std::string::npos) return rule.outcome;
        }
    }
    return table.fallback;
}

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

const VoiceRuleTable& ruleTable(VoiceAppDomain domain) {
    return *voice_tables::entry(domain).table;
}

std::string lowerCasedForMatching(std::string_view phrase) {
    // Keywords are ASCII and UTF-8 never puts an ASCII byte inside a longer character, so only
    // characters whose default lower-case mapping holds ASCII can change a match: A-Z, KELVIN SIGN
    // (U+212A -> "k") and CAPITAL I WITH DOT ABOVE (U+0130 -> "i" + U+0307). Latin-1 capitals are
    // folded too for a readable result; every other byte is kept as it is.
    std::string lower;
    lower.reserve(phrase.size() + 1);
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        const auto c = static_cast<unsigned char>(phrase[i]);
        if (c >= 'A' && c <= 'Z') {
            lower.push_back(static_cast<char>(c + ('a' - 'A')));
            continue;
        }
        if (c == 0xC4 && i + 1 < phrase.size() && static_cast<unsigned char>(phrase[i + 1]) == 0xB0) {
            lower += "i\xCC\x87";
            ++i;
            continue;
        }
        if (c == 0xC3 && i + 1 < phrase.size()) {
            const auto next = static_cast<unsigned char>(phrase[i + 1]);
            if (next >= 0x80 && next <= 0x9E &&
                next != 0x97) {  // U+00C0..U+00DE except the multiplication sign
                lower.push_back(static_cast<char>(c));
                lower.push_back(static_cast<char>(next + 0x20));
                ++i;
                continue;
            }
        }
        if (c == 0xE2 && i + 2 < phrase.size() && static_cast<unsigned char>(phrase[i + 1]) == 0x84 &&
            static_cast<unsigned char>(phrase[i + 2]) == 0xAA) {
            lower.push_back('k');
            i += 2;
            continue;
        }
        lower.push_back(static_cast<char>(c));
    }
    return lower;
}

VoiceCommandResolution parse(std::string_view phrase, VoiceAppDomain domain) {
    const double start = nowSeconds();
    const std::string lower = lowerCasedForMatching(phrase);
    const VoiceOutcome* outcome = &match(ruleTable(domain), lower);
    const double end = nowSeconds();
    return VoiceCommandResolution{
        .transcript = std::string(phrase),
        .domain = domain,
        .actionID = std::string(outcome->actionID),
        .slotValue = std::string(outcome->slotValue),
        .spokenReply = std::string(outcome->spokenReply),
        .confidence = outcome->confidence,
        .parseMs = (end - start) * 1000.0,
    };
}

}  // namespace zentrel::ZentrelVoiceIntentParser
