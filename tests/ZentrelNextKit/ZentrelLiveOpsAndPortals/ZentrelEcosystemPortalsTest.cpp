/*
 * Checks the fixed table of portal destinations row by row against the expected ids and web paths,
 * in order. The app link is derived from the id, the web link is the endpoint plus a path, and
 * colours, icons and pitches are held to format rules. One entry is then compared in full.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelEcosystemPortals.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

// The test runs with ZENTREL_WEB_ENDPOINT=http://127.0.0.1:8765/ (see CMakeLists.txt).
constexpr const char* kEndpoint = "http://127.0.0.1:8765";

TEST(ZentrelEcosystemPortalsTest, NineDoorsInHubOrder) {
    const auto& all = zentrel::ZentrelEcosystemPortals::allDestinations();
    struct Row {
        const char* id;
        const char* webPath;
    };
    // The path can't be derived from the id: vanbuild has /app/vanbuild3d, but wallplanner has no
    // 3d suffix. The app link takes 3d for both.
    const Row rows[] = {
        {"wallplanner", "/app/wallplanner"}, {"kitchenplanner", "/app/kitchenplanner3d"},
        {"vantor", "/app/vantor3d"},         {"vanbuild", "/app/vanbuild3d"},
        {"homecinema", "/app/homecinema3d"}, {"stagerig", "/app/stagerig3d"},
        {"surfrescue", "/app/surfrescue"},   {"cliffclimb", "/app/cliffclimb3d"},
        {"salvagesub", "/app/salvagesub3d"},
    };
    // A wrong count must end the test here, since the loop indexes rows by the position in all.
    ASSERT_EQ(all.size(), std::size(rows));
    std::set<std::string> pitches;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& d = all[i];
        SCOPED_TRACE(d.id);
        EXPECT_EQ(d.id, rows[i].id);
        EXPECT_EQ(d.urlScheme, d.id + "3d://open");
        // kEndpoint has no trailing slash while the setting has one, so this also catches a
        // doubled slash.
        EXPECT_EQ(d.webPreviewURL, std::string(kEndpoint) + rows[i].webPath);
        ASSERT_EQ(d.accentHex.size(), 7u);
        EXPECT_EQ(d.accentHex[0], '#');
        for (char c : d.accentHex.substr(1)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << c;
        EXPECT_FALSE(d.icon.empty());
        EXPECT_TRUE(d.title.ends_with(" 3D"));
        // One short inviting sentence each, all different.
        EXPECT_GT(d.doorwayPitch.size(), 20u);
        EXPECT_LT(d.doorwayPitch.size(), 80u);
        EXPECT_EQ(d.doorwayPitch.find('.'), std::string::npos);
        pitches.insert(d.doorwayPitch);
    }
    EXPECT_EQ(pitches.size(), all.size());
    EXPECT_EQ(all[2], (zentrel::EcosystemPortalDestination{
                          "vantor", "Vantor 3D", "Open the side door into your 2-car EV & workshop bay",
                          "car.garage.closed", "#14B8A6", "vantor3d://open",
                          std::string(kEndpoint) + "/app/vantor3d"}));
}

}  // namespace
