#pragma once
// What the studio pass shows: cross-application rewards, suggested sister applications, and the
// snapshot that bundles them with the profile they were computed from. Plain values.

#include "Platform/Json/JsonValue.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace zentrel {

// An edge of the reward graph: a milestone reached in sourceApp unlocks a finish in targetApp.
struct CrossAppReward {
    std::string id;
    ZentrelAppID sourceApp = ZentrelAppID::wallPlanner;
    ZentrelAppID targetApp = ZentrelAppID::wallPlanner;
    std::string milestoneKey;
    std::string rewardTitle;
    std::string requirementText;
    bool isUnlocked = false;

    // Apps as their raw values.
    platform::JsonValue toJson() const;
    [[nodiscard]] static std::optional<CrossAppReward> fromJson(const platform::JsonValue& value);

    friend bool operator==(const CrossAppReward&, const CrossAppReward&) = default;
};

struct CrossAppDiscoveryCard {
    std::string id;  // "card_" + raw value
    ZentrelAppID app = ZentrelAppID::wallPlanner;
    std::string perkSubtitle;
    std::string appStoreURL;
    bool usesIDFA = false;
    friend bool operator==(const CrossAppDiscoveryCard&, const CrossAppDiscoveryCard&) = default;
};

struct PortfolioGraphSnapshot {
    ZentrelStudioProfile profile;
    std::vector<CrossAppReward> rewards;  // every row, in table order
    std::int64_t unlockedCount = 0;
    std::vector<CrossAppDiscoveryCard> discoveryCards;
    bool usesIDFA = false;
    friend bool operator==(const PortfolioGraphSnapshot&, const PortfolioGraphSnapshot&) = default;
};

}  // namespace zentrel
