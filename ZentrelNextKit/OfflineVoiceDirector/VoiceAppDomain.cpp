/*
 * Maps each domain case to its table row for names and quick commands, and turns a name back into
 * a case by scanning the list of all cases.
 */
#include "ZentrelNextKit/OfflineVoiceDirector/VoiceAppDomain.h"

#include "ZentrelNextKit/OfflineVoiceDirector/VoiceDomainTables.h"

#include <utility>

namespace zentrel {

const std::array<VoiceAppDomain, VoiceAppDomain::caseCount>& VoiceAppDomain::allCases() {
    // Casts 0 to 18 to cases, so the enum must stay contiguous from zero and caseCount must equal
    // its length.
    static constexpr auto cases = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<VoiceAppDomain, caseCount>{VoiceAppDomain(static_cast<Case>(I))...};
    }
    (std::make_index_sequence<caseCount>());
    return cases;
}

std::optional<VoiceAppDomain> VoiceAppDomain::fromRawValue(std::string_view rawValue) {
    for (const VoiceAppDomain domain : allCases()) {
        if (domain.rawValue() == rawValue) return domain;
    }
    return std::nullopt;
}

std::string_view VoiceAppDomain::rawValue() const {
    return voice_tables::entry(*this).rawValue;
}

std::span<const std::string_view> VoiceAppDomain::quickCommands() const {
    return voice_tables::entry(*this).quickCommands;
}

}  // namespace zentrel
