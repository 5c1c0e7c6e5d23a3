#pragma once
// Three small studio tasks a day for each application, the same on every device and without a
// server: the day's seed hashed with the application's identity picks a rotation of five templates.
// Stateless; any thread.

#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel {

struct DailyStudioContract {
    std::string id;  // seed id + "_" + position, e.g. "2025-03-07_1"
    std::string title;
    std::int64_t rewardPoints = 0;
    std::string seedID;
    bool completed = false;  // the hub lets the user tick it; never stored
    friend bool operator==(const DailyStudioContract&, const DailyStudioContract&) = default;
};

namespace ZentrelDailyContractEngine {

struct ContractTemplate {
    const char* title;
    std::int64_t rewardPoints;
};
inline constexpr std::size_t kTemplateCount = 5;
extern const ContractTemplate kTemplates[kTemplateCount];

// The first of the three consecutive templates (wrapping after the last) for this application
// on the UTC day `seedID`.
std::size_t firstTemplateIndex(ZentrelAppID appID, std::string_view seedID);

std::vector<DailyStudioContract> contractsForSeed(ZentrelAppID appID, const std::string& seedID);

template <class Duration>
std::vector<DailyStudioContract> contractsForToday(ZentrelAppID appID, std::chrono::sys_time<Duration> date) {
    return contractsForSeed(appID, ZentrelDailyChallengeSeed::todaySeedID(date));
}

}  // namespace ZentrelDailyContractEngine

}  // namespace zentrel
