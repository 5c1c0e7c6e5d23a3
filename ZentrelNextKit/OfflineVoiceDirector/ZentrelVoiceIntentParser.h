#pragma once
// Offline resolution of a short command phrase into an application action: no recogniser, no
// network, no model. Each domain has an ordered rule table; the first keyword found anywhere in
// the lower-cased phrase decides, so earlier rules always win. Stateless: any thread.

#include "ZentrelNextKit/OfflineVoiceDirector/VoiceAppDomain.h"

#include <span>
#include <string>
#include <string_view>

namespace zentrel {

struct VoiceCommandResolution {
    std::string transcript;  // exactly as passed in
    VoiceAppDomain domain = VoiceAppDomain::vantor;
    std::string actionID;  // e.g. "toggle_liftgate"; "unknown" when a hint fallback answered
    std::string slotValue;
    std::string spokenReply;
    float confidence = 0;  // 0.94 for rules and default actions, 0.4 for the hint fallback
    double parseMs = 0;    // wall time of lower-casing and matching

    friend bool operator==(const VoiceCommandResolution&, const VoiceCommandResolution&) = default;
};

struct VoiceOutcome {
    std::string_view actionID;
    std::string_view slotValue;
    std::string_view spokenReply;
    float confidence;
};

struct VoiceRule {
    std::span<const std::string_view> keywords;  // lower-case ASCII, tested in order
    VoiceOutcome outcome;
};

struct VoiceRuleTable {
    std::span<const VoiceRule> rules;
    VoiceOutcome fallback;
};

namespace ZentrelVoiceIntentParser {

VoiceCommandResolution parse(std::string_view phrase, VoiceAppDomain domain);

// The constant table of a domain, in test order.
const VoiceRuleTable& ruleTable(VoiceAppDomain domain);

// The phrase lower-cased for matching ASCII keywords: the same matches as the full Unicode default
// lower-case mapping (see the source for why).
std::string lowerCasedForMatching(std::string_view phrase);

}  // namespace ZentrelVoiceIntentParser

}  // namespace zentrel
