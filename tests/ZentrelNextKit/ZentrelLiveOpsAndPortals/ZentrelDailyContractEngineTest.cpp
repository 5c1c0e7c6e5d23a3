/*
 * Checks that the day's three contracts follow from the UTC date and the application. The date
 * becomes a seed string, its hash with the application's raw value modulo 5 picks the first
 * template, and the next two follow in table order, wrapping at the end. A helper searches the
 * calendar for a date of each residue, so the rotation test covers all five starting points.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelDailyContractEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace std::chrono;
using zentrel::ZentrelAppID;
namespace Engine = zentrel::ZentrelDailyContractEngine;
namespace Seed = zentrel::ZentrelDailyChallengeSeed;

sys_seconds utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// One day of 2025 for every residue of the hash, found by walking the calendar.
std::map<std::size_t, sys_days> dayPerResidue(ZentrelAppID app) {
    std::map<std::size_t, sys_days> found;
    // Runs until all five residues have a day, so days.at() below can't miss.
    for (sys_days d = sys_days{year{2025} / 1 / 1}; found.size() < 5; d += days{1}) {
        // emplace keeps an entry that is already there, so a residue maps to its earliest day.
        found.emplace(Seed::deterministicHash(Seed::todaySeedID(d), app.rawValue()) % 5, d);
    }
    return found;
}

TEST(ZentrelDailyContractEngineTest, RotatesThreeConsecutiveTemplatesByTheHash) {
    struct Case {
        std::size_t residue;
        std::size_t templates[3];
        std::int64_t pointSum;
    };
    // Each template is in three rows, so the sums fix the points at 150, 120, 100, 140 and 160;
    // row 3 wraps, 140 + 160 + 150 = 450.
    const Case cases[] = {
        {0, {0, 1, 2}, 370}, {1, {1, 2, 3}, 360}, {2, {2, 3, 4}, 400},
        {3, {3, 4, 0}, 450}, {4, {4, 0, 1}, 430},
    };
    const auto days = dayPerResidue(ZentrelAppID::workshopBay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.residue);
        const auto contracts = Engine::contractsForToday(ZentrelAppID::workshopBay, days.at(c.residue));
        const std::string seed = Seed::todaySeedID(days.at(c.residue));
        ASSERT_EQ(contracts.size(), 3u);
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& t = Engine::kTemplates[c.templates[i]];
            EXPECT_EQ(contracts[i], (zentrel::DailyStudioContract{seed + "_" + std::to_string(i), t.title,
                                                                  t.rewardPoints, seed, false}));
            sum += contracts[i].rewardPoints;
        }
        EXPECT_EQ(sum, c.pointSum);
    }
}

TEST(ZentrelDailyContractEngineTest, SameAllDayNewAtUtcMidnightAndPerApplication) {
    const auto app = ZentrelAppID::workshopBay;
    EXPECT_EQ(Engine::contractsForToday(app, utc(2025, 3, 7, 0, 0, 1)),
              Engine::contractsForToday(app, utc(2025, 3, 7, 23, 59, 59)));
    EXPECT_EQ(Engine::contractsForToday(app, utc(2025, 3, 7, 12))[0].id, "2025-03-07_0");
    EXPECT_EQ(Engine::contractsForToday(app, utc(2025, 3, 8))[2].id, "2025-03-08_2");
    EXPECT_EQ(Engine::contractsForToday(app, utc(2025, 3, 8))[1].seedID, "2025-03-08");

    // The application's raw value salts the hash: over the registry the rotations differ.
    std::set<std::size_t> firsts;
    for (ZentrelAppID other : ZentrelAppID::allCases()) {
        const auto contracts = Engine::contractsForToday(other, utc(2025, 3, 7));
        firsts.insert(Engine::firstTemplateIndex(other, "2025-03-07"));
        EXPECT_EQ(contracts[0].title,
                  Engine::kTemplates[Seed::deterministicHash("2025-03-07", other.rawValue()) % 5].title);
    }
    // Applications may share one of the five starts, so the test asks just that they don't all
    // agree.
    EXPECT_GT(firsts.size(), 1u);
}

}  // namespace
