/*
 * Checks the registry of applications: its order, the form of each row's texts, and the two ways
 * an application is looked up, by raw value and by case name. The first test pins single rows, the
 * next sweeps all rows for shape and uniqueness, and the last two confirm that both lookups are
 * exact and stay separate from each other.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using zentrel::ZentrelAppID;

namespace {

TEST(ZentrelAppIDTest, RegistryOrderAndThisApplicationsRow) {
    const auto& all = ZentrelAppID::allCases();
    EXPECT_EQ(all.front(), ZentrelAppID::wallPlanner);
    EXPECT_EQ(all.back(), ZentrelAppID::roastPlanner);
    EXPECT_EQ(all[21], ZentrelAppID::workshopBay);
    const ZentrelAppID bay = ZentrelAppID::workshopBay;
    EXPECT_EQ(bay.rawValue(), "com.zentrel.workshopbay3d");
    EXPECT_EQ(bay.id(), bay.rawValue());
    EXPECT_EQ(bay.displayName(), "WorkshopBay 3D");
    EXPECT_EQ(bay.iconSymbol(), "wrench.and.screwdriver.fill");
    EXPECT_EQ(ZentrelAppID(ZentrelAppID::watchLab).iconSymbol(), "clock.badge.checkmark.fill");
}

TEST(ZentrelAppIDTest, EveryRowFollowsTheRegistryForms) {
    // Used with regex_match, which must cover the whole string, so a further dot or a hyphen after
    // the prefix makes a row one of the other shapes.
    const std::regex productWord(R"(com\.zentrel\.[a-z0-9]+)");
    const std::regex storeURL(R"(https://apps\.apple\.com/app/id[0-9]{10})");
    std::set<std::string_view> rawValues;
    int reverseDnsRows = 0;
    for (const ZentrelAppID app : ZentrelAppID::allCases()) {
        SCOPED_TRACE(std::string(app.rawValue()));
        EXPECT_TRUE(rawValues.insert(app.rawValue()).second) << "raw values must be unique";
        // The bool adds 1 for a match. Rows of another shape are allowed, so they are counted here
        // and the total is checked after the loop.
        reverseDnsRows += std::regex_match(std::string(app.rawValue()), productWord);
        // Sizes are in bytes, so a character outside ASCII counts more than once; "WorkshopBay 3D"
        // is 14.
        EXPECT_GE(app.displayName().size(), 9u);
        EXPECT_LE(app.displayName().size(), 21u);
        EXPECT_GE(app.shortTagline().size(), 35u);
        EXPECT_LE(app.shortTagline().size(), 48u);
        EXPECT_TRUE(std::regex_match(app.appStoreURL(), storeURL)) << app.appStoreURL();
        // Ties the link to the numeric ID, so that one cannot be changed without the other.
        EXPECT_TRUE(app.appStoreURL().ends_with(app.appleAppID()));
        EXPECT_FALSE(app.iconSymbol().empty());
        EXPECT_EQ(ZentrelAppID::fromRawValue(app.rawValue()), app);
    }
    EXPECT_EQ(reverseDnsRows, 19) << "19 rows are com.zentrel.<product word>, five have other shapes";
}

TEST(ZentrelAppIDTest, ConstructionAndJsonMatchRawValuesExactly) {
    const struct {
        const char* text;
        std::optional<ZentrelAppID> expected;
    } cases[] = {
        {"com.zentrel.workshopbay3d", ZentrelAppID::workshopBay},
        {"COM.ZENTREL.WORKSHOPBAY3D", std::nullopt},
        {"com.zentrel.workshopbay3d ", std::nullopt},
        {"workshopBay", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZentrelAppID::fromRawValue(c.text), c.expected);
        EXPECT_EQ(ZentrelAppID::fromJson(platform::JsonValue(c.text)), c.expected);
    }
    EXPECT_EQ(platform::writeJson(ZentrelAppID(ZentrelAppID::workshopBay).toJson()),
              "\"com.zentrel.workshopbay3d\"");
    // 21 is the position of workshopBay in allCases(), yet a JSON number is not taken as an index;
    // only the raw value string is.
    EXPECT_FALSE(ZentrelAppID::fromJson(platform::JsonValue(21)).has_value());
}

TEST(ZentrelAppIDTest, CaseNamesAreTheCodesNamesAndRoundTrip) {
    EXPECT_EQ(ZentrelAppID(ZentrelAppID::workshopBay).caseName(), "workshopBay");
    EXPECT_EQ(ZentrelAppID(ZentrelAppID::golfLab).caseName(), "golfLab");
    EXPECT_EQ(ZentrelAppID(ZentrelAppID::roastPlanner).caseName(), "roastPlanner");
    std::set<std::string_view> names;
    for (const ZentrelAppID app : ZentrelAppID::allCases()) {
        SCOPED_TRACE(std::string(app.caseName()));
        EXPECT_TRUE(names.insert(app.caseName()).second);
        EXPECT_EQ(ZentrelAppID::fromCaseName(app.caseName()), app);
        // The two kinds of name never stand in for each other, so passing a raw value here fails
        // instead of finding the app.
        EXPECT_FALSE(ZentrelAppID::fromCaseName(app.rawValue()).has_value());
    }
    EXPECT_FALSE(ZentrelAppID::fromCaseName("WorkshopBay").has_value());
}

}  // namespace
