#pragma once
// The constant keyword tables of every voice domain (internal to this unit).

#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"

namespace zentrel::voice_tables {

struct DomainEntry {
    std::string_view rawValue;
    std::span<const std::string_view> quickCommands;
    const VoiceRuleTable* table;
};

// Indexed by the domain's case.
const DomainEntry& entry(VoiceAppDomain domain);

}  // namespace zentrel::voice_tables
