/*
 * Checks a compile-time table that pairs enum cases with their texts and is searched in both
 * directions. Much of the checking is done by static_assert, so a broken table or lookup stops the
 * build before the test can run.
 */
#include "Platform/Core/RawValues.h"

#include <gtest/gtest.h>

namespace {

enum class Shade { light, dark, none };

constexpr platform::RawValues<Shade, 3> kShades{{{
    {Shade::light, "light"},
    {Shade::dark, "Dark Mode"},
    {Shade::none, ""},
}}};
static_assert(kShades.listsEveryCaseInOrder());
static_assert(kShades.rawValue(Shade::dark) == "Dark Mode");
static_assert(kShades.fromRawValue("light") == Shade::light);

// Lists that break the rule the static_assert guards.
constexpr platform::RawValues<Shade, 2> kOutOfOrder{{{{Shade::dark, "dark"}, {Shade::light, "light"}}}};
// One text for two cases would make the way back ambiguous: "x" could mean light or dark.
constexpr platform::RawValues<Shade, 2> kSameText{{{{Shade::light, "x"}, {Shade::dark, "x"}}}};
static_assert(!kOutOfOrder.listsEveryCaseInOrder());
static_assert(!kSameText.listsEveryCaseInOrder());

TEST(RawValuesTest, BothDirectionsReadTheOneList) {
    // Going to text and back must return the case it started from.
    for (const Shade shade : kShades.all()) EXPECT_EQ(kShades.fromRawValue(kShades.rawValue(shade)), shade);
    // Exact text only: no case folding, trimming or prefixes.
    for (const char* other : {"Light", " light", "light ", "Dark", "dark mode", "lig"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(kShades.fromRawValue(other), std::nullopt);
    }
    EXPECT_EQ(kShades.fromRawValue(""), Shade::none);
    EXPECT_EQ(kShades.all(), (std::array{Shade::light, Shade::dark, Shade::none}));
}

}  // namespace
