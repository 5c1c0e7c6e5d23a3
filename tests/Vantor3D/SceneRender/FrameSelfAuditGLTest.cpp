// The application audits its own garage frame: rendered by the real vantor3d --headless, checked
// by the real vantor3d audit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/FrameAuditCheck.h"

namespace {

TEST(FrameSelfAuditGLTest, TheGarageFramePassesItsAudit) {
    const auto dir =
        std::filesystem::path(::testing::TempDir()) / ("vantor_self_audit_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string shot = (dir / "garage.png").string();
    // The first frames settle the doors' springs: audit the frame a user sees after a moment.
    const std::string render =
        std::string(VANTOR3D_BINARY) + " --headless --frames 10 --screenshot " + shot + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0) << render;
    e2e::expectFrameAuditPasses(VANTOR3D_BINARY, shot, "garage (headless 960x680)");
    std::filesystem::remove_all(dir);
}

}  // namespace
