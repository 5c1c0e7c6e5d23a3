/*
 * Checks that a moment maps to the UTC calendar day it falls in, written as YYYY-MM-DD, and that a
 * seed and a salt joined by a bar hash to one fixed 64-bit value. The expected days and hashes are
 * literals, so a change in either result shows up here. Both tests walk a table of named cases
 * first and then compare calls with each other.
 */
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace Seed = zentrel::ZentrelDailyChallengeSeed;
using namespace std::chrono;

// Goes straight from the civil date to seconds since the epoch, with no time zone involved.
// Without a time of day the result is midnight, the first second of that date.
sys_seconds utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

TEST(ZentrelDailyChallengeSeedTest, SeedIsTheUtcDay) {
    struct Case {
        const char* name;
        sys_seconds when;
        std::string seed;
    };
    const Case cases[] = {
        {"midday", utc(2025, 3, 7, 12), "2025-03-07"},
        {"last second of the day", utc(2025, 3, 7, 23, 59, 59), "2025-03-07"},
        {"midnight starts the next", utc(2025, 3, 8), "2025-03-08"},
        {"leap day", utc(2024, 2, 29, 6), "2024-02-29"},
        {"new year's eve", utc(2025, 12, 31, 23, 59, 59), "2025-12-31"},
        {"the epoch", sys_seconds{}, "1970-01-01"},
        {"a second before the epoch", sys_seconds{} - seconds{1}, "1969-12-31"},
        {"year 1 BC is written 0001", utc(0, 6, 1), "0001-06-01"},
        {"four-digit year", utc(999, 1, 2), "0999-01-02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Seed::todaySeedID(c.when), c.seed);
    }
    // 01:00 UTC is still the previous evening in New York and already midday in Sydney: one seed.
    EXPECT_EQ(Seed::todaySeedID(utc(2025, 3, 7, 1)), Seed::todaySeedID(utc(2025, 3, 7, 23)));
    // The clock's own precision works too.
    EXPECT_EQ(Seed::todaySeedID(system_clock::time_point{utc(2025, 3, 7, 23, 59, 59)} + milliseconds{999}),
              "2025-03-07");
}

TEST(ZentrelDailyChallengeSeedTest, HashIsFnv1aOfSeedBarSalt) {
    struct Case {
        const char* name;
        std::string seed, salt;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"worked example", "2025-03-07", "abc", 0x3ad7bdf72c3e631aull},
        {"empty still hashes the bar", "", "", 0xaf63f14c8602103bull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Seed::deterministicHash(c.seed, c.salt), c.hash);
    }
    // A bar inside a part is not escaped: both calls hash the bytes a|b|c and so collide. Without
    // such bars the split counts, as ab|c and a|bc differ.
    EXPECT_EQ(Seed::deterministicHash("a", "b|c"), Seed::deterministicHash("a|b", "c"));
    EXPECT_NE(Seed::deterministicHash("ab", "c"), Seed::deterministicHash("a", "bc"));
    // Bytes above 0x7F are hashed unsigned: "é" is C3 A9.
    EXPECT_EQ(Seed::deterministicHash("\xC3\xA9", ""), 0x5feb9f1c1dfbce67ull);
}

}  // namespace
