/*
 * Checks the view matrices, the stereo rig and the generated project YAML of the spatial targets.
 * The camera tests push known points through a matrix and look at where they land, which fixes
 * handedness and axis signs. The rig tests compare the two eyes column by column. The spec tests
 * then expect the same rig inside the full spec and examine its YAML twice, first as raw text and
 * then through PyYAML in a separate Python process.
 */
#include "ZentrelNextKit/SpatialEcosystemTargets/ZentrelSpatialEcosystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace zentrel {
namespace {

using platform::Float3;
using platform::Float4x4;
namespace Eco = ZentrelSpatialEcosystem;

TEST(ZentrelSpatialEcosystemTest, LookAtIsRightHandedWithTheAxesAsRows) {
    // The eye sits on +z and looks towards -z, so view axes and world axes coincide and each
    // expected value can be read off directly.
    const Float4x4 v = Eco::lookAtMatrix({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    // A point at the centre lies 5 units down −z; the eye maps to the origin.
    const Float3 c = platform::transformPoint(v, {0, 0, 0});
    EXPECT_NEAR(c.z, -5, 1e-6);
    // The length covers all three coordinates at once.
    const Float3 e = platform::transformPoint(v, {0, 0, 5});
    EXPECT_NEAR(platform::length(e), 0, 1e-6);
    // +x stays to the right, +y up.
    EXPECT_NEAR(platform::transformPoint(v, {1, 0, 0}).x, 1, 1e-6);
    EXPECT_NEAR(platform::transformPoint(v, {0, 1, 0}).y, 1, 1e-6);
}

TEST(ZentrelSpatialEcosystemTest, TheEyesDifferOnlyByTheirHorizontalOffset) {
    const auto rig = Eco::makeVisionOSTabletopRig({0, 0.85f, 1.15f}, {0, 0, 0}, 0.063f, 0.02f);
    // The first three columns hold the rotation. They must match exactly, so the eyes look in
    // parallel and do not turn towards each other.
    for (int col = 0; col < 3; ++col) EXPECT_EQ(rig.leftEyeView.columns[col], rig.rightEyeView.columns[col]);
    // The view matrix moves the world against the eye. With eyes at x = -0.0315 and +0.0315 the
    // translations are +0.0315 and -0.0315, so left minus right is +0.063.
    EXPECT_NEAR(rig.leftEyeView.columns[3].x - rig.rightEyeView.columns[3].x, 0.063f, 1e-6);
    EXPECT_FLOAT_EQ(rig.ipdMeters, 0.063f);
    EXPECT_FLOAT_EQ(rig.scaleRatio, 0.02f);
    // Scale 0.02 on the diagonal, no translation for a table at the origin.
    EXPECT_EQ(rig.tabletopModelMatrix, Float4x4::scale({0.02f, 0.02f, 0.02f}));

    const auto same = Eco::makeVisionOSTabletopRig({0, 0.85f, 1.15f}, {0, 0, 0}, 0, 1);
    EXPECT_EQ(same.leftEyeView, same.rightEyeView);
    // The table's centre lands in the last column as given; the scale of 2 must not multiply it.
    const auto moved = Eco::makeVisionOSTabletopRig({0, 1, 1}, {1, 2, 3}, 0.06f, 2);
    EXPECT_EQ(moved.tabletopModelMatrix.columns[3], (platform::Float4{1, 2, 3, 1}));
}

TEST(ZentrelSpatialEcosystemTest, TheSpecNamesBothCompanionTargets) {
    const auto spec = Eco::buildUniversalSpec("Bay", "x.y", 0.02f);
    ASSERT_EQ(spec.supportedTargets.size(), 5u);
    EXPECT_EQ(rawValue(spec.supportedTargets[3]), "tvOSConsole");
    EXPECT_EQ(appleEcosystemTargetFromRaw("visionOSSpatialTabletop"),
              AppleEcosystemTarget::visionOSSpatialTabletop);
    // A raw name has to match in full: "tvOS" is only the start of "tvOSConsole" and gives no
    // target.
    EXPECT_EQ(appleEcosystemTargetFromRaw("tvOS"), std::nullopt);
    EXPECT_EQ(spec.tvOSProfile, (TVOSLivingRoomProfile{3840, 2160, 90, 60, true, 60}));
    EXPECT_EQ(spec.visionOSStereoRig,
              Eco::makeVisionOSTabletopRig({0, 0.85f, 1.15f}, {0, 0, 0}, 0.063f, 0.02f));
    const std::string& yaml = spec.companionXcodeGenYAML;
    // The line breaks and the two-space indent are part of the search, so the key must stand alone
    // on its line at that depth.
    EXPECT_NE(yaml.find("\n  BayTV:\n"), std::string::npos);
    EXPECT_NE(yaml.find("\n  BayVision:\n"), std::string::npos);
    EXPECT_NE(yaml.find("PRODUCT_BUNDLE_IDENTIFIER: x.y.tv\n"), std::string::npos);
    EXPECT_NE(yaml.find("PRODUCT_BUNDLE_IDENTIFIER: x.y.vision\n"), std::string::npos);
    EXPECT_EQ(yaml.back(), 't');  // no final line break
}

// The YAML must load back, in a YAML reader no one here wrote, to the values it describes.
TEST(ZentrelSpatialEcosystemTest, TheYamlLoadsInPyYaml) {
    const auto spec = Eco::buildUniversalSpec("Bay", "x.y", 0.02f);
    // The process ID keeps test runs in parallel processes from sharing a file.
    const std::string path = testing::TempDir() + "companion-" + std::to_string(::getpid()) + ".yml";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Python opens it.
    std::ofstream(path) << spec.companionXcodeGenYAML;
    // Versions are compared with strings: an unquoted 18.0 would load as a float and fail. In the
    // same way "is True" accepts only a real YAML boolean, not a quoted word.
    const std::string check =
        "import sys, yaml\n"
        "d = yaml.safe_load(open(sys.argv[1]))\n"
        "t = d['targets']\n"
        "assert sorted(t) == ['BayTV', 'BayVision'], t\n"
        "tv, vi = t['BayTV'], t['BayVision']\n"
        "assert tv['platform'] == 'tvOS' and tv['deploymentTarget'] == '18.0'\n"
        "assert vi['platform'] == 'visionOS' and vi['deploymentTarget'] == '2.0'\n"
        "assert tv['settings']['base']['PRODUCT_BUNDLE_IDENTIFIER'] == 'x.y.tv'\n"
        "assert vi['settings']['base']['PRODUCT_BUNDLE_IDENTIFIER'] == 'x.y.vision'\n"
        "assert tv['settings']['base']['SWIFT_VERSION'] == '6.0'\n"
        "assert tv['settings']['base']['SUPPORTS_GAME_CONTROLLER'] is True\n"
        "assert vi['settings']['base']['SPATIAL_TABLETOP_MODE'] is True\n"
        "assert tv['sources'] == [{'path': 'Sources'}, {'path': 'Resources/Assets.xcassets'}]\n"
        "assert vi['dependencies'] == [{'package': 'ZentrelNextKit', 'product': 'ZentrelNextKit'}]\n";
    const std::string script = path + ".py";
    std::ofstream(script) << check;
    const int status = std::system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str());
    // Not fatal, so both files are removed even when the check fails.
    EXPECT_EQ(status, 0);
    std::remove(path.c_str());
    std::remove(script.c_str());
}

}  // namespace
}  // namespace zentrel
