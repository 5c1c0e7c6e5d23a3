/*
 * Starts a private X server and checks it from outside, asking xdotool for the screen size and
 * taking a picture of the root window. Once the server object is destroyed, both must fail on the
 * same display.
 */
#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include "support/Screenshot.h"

namespace {

TEST(XvfbTest, ServesADisplayThatScreenshotsCanRead) {
    // Declared outside the block so the name outlives the server and can be tried again
    // afterwards.
    std::string display;
    {
        test_support::Xvfb server("320x200x24");
        ASSERT_FALSE(server.display().empty()) << server.problem();
        display = server.display();
        const auto geometry =
            test_support::run({"xdotool", "getdisplaygeometry"}, {.env = {server.displayVariable()}});
        EXPECT_EQ(geometry.out, "320 200\n") << geometry.err;
        const auto shot = test_support::screenshot(server.display(), "root");
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->width, 320);
        EXPECT_EQ(shot->height, 200);
        EXPECT_EQ(shot->rgb.size(), 320u * 200u * 3u);
    }
    // Gone with the object.
    EXPECT_NE(test_support::run({"xdotool", "getdisplaygeometry"}, {.env = {"DISPLAY=" + display}}).exitCode,
              0);
    EXPECT_EQ(test_support::screenshot(display, "root"), std::nullopt);
}

}  // namespace
