/*
 * Picks a day's contracts by hashing the seed with the application's identity to a starting row,
 * then taking three neighbouring rows of a fixed table.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelDailyContractEngine.h"

namespace zentrel::ZentrelDailyContractEngine {

// Row order is part of the result: moving a row changes which contracts a given seed yields.
const ContractTemplate kTemplates[kTemplateCount] = {
    {"Capture a 9:16 vertical 3D showcase reel", 150},
    {"Share a <4 KB 3D blueprint or Cloudflare room link", 120},
    {"Trigger a hands-free offline voice command", 100},
    {"Verify zero layout conflicts & clearances", 140},
    {"Sync a live scene across Mac, iPad, or iCloud", 160},
};

std::size_t firstTemplateIndex(ZentrelAppID appID, std::string_view seedID) {
    return static_cast<std::size_t>(ZentrelDailyChallengeSeed::deterministicHash(seedID, appID.rawValue()) %
                                    kTemplateCount);
}

std::vector<DailyStudioContract> contractsForSeed(ZentrelAppID appID, const std::string& seedID) {
    const std::size_t first = firstTemplateIndex(appID, seedID);
    std::vector<DailyStudioContract> contracts;
    contracts.reserve(3);
    for (std::size_t i = 0; i < 3; ++i) {
        // Starting at row 4, this takes rows 4, 0 and 1. Three picks from five rows cannot repeat
        // within one day.
        const ContractTemplate& t = kTemplates[(first + i) % kTemplateCount];
        contracts.push_back({seedID + "_" + std::to_string(i), t.title, t.rewardPoints, seedID, false});
    }
    return contracts;
}

}  // namespace zentrel::ZentrelDailyContractEngine
