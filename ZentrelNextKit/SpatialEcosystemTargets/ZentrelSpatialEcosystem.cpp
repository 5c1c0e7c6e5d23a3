/*
 * Assembles the data that describes an application's companion targets. The universal spec joins
 * fixed console figures, a stereo rig and a YAML text; the rig in turn gets both eye views from
 * the look-at function, which also serves callers outside this path. Target names convert both
 * ways through a single switch. There is no shared mutable state, and each result depends only on
 * the arguments.
 */
#include "ZentrelNextKit/SpatialEcosystemTargets/ZentrelSpatialEcosystem.h"

namespace zentrel {

using platform::Float3;
using platform::Float4x4;

std::string_view rawValue(AppleEcosystemTarget target) {
    switch (target) {
        case AppleEcosystemTarget::iOS:
            return "iOS";
        case AppleEcosystemTarget::iPadOS:
            return "iPadOS";
        case AppleEcosystemTarget::macOS:
            return "macOS";
        case AppleEcosystemTarget::tvOSConsole:
            return "tvOSConsole";
        case AppleEcosystemTarget::visionOSSpatialTabletop:
            return "visionOSSpatialTabletop";
    }
    // Reached only by a value that is not one of the enumerators, such as one cast from an
    // integer.
    return {};
}

// Searches with rawValue, so the names are written down only once. The match is exact: "ios" gives
// no result. A new target needs both a case in the switch and an entry in the array, or it is not
// found here.
std::optional<AppleEcosystemTarget> appleEcosystemTargetFromRaw(std::string_view raw) {
    for (const AppleEcosystemTarget target : allAppleEcosystemTargets)
        if (rawValue(target) == raw) return target;
    return std::nullopt;
}

namespace ZentrelSpatialEcosystem {

// Eye and center must differ, and up must not be parallel to the line between them, or an axis
// would have zero length and no direction. For eye (0, 0.85, 1.15), center at the origin and up
// along y, z is about (0, 0.594, 0.804), x is (1, 0, 0), and the origin lands at about (0, 0,
// -1.43), in front of the camera.
Float4x4 lookAtMatrix(Float3 eye, Float3 center, Float3 up) {
    const Float3 z = platform::normalize(eye - center);
    const Float3 x = platform::normalize(platform::cross(up, z));
    const Float3 y = platform::cross(z, x);
    Float4x4 m;
    // Column-major: the rotation's rows are x, y, z.
    m.columns[0] = {x.x, y.x, z.x, 0};
    m.columns[1] = {x.y, y.y, z.y, 0};
    m.columns[2] = {x.z, y.z, z.z, 0};
    m.columns[3] = {-platform::dot(x, eye), -platform::dot(y, eye), -platform::dot(z, eye), 1};
    return m;
}

// Each eye and its target shift by the same half distance along world x, so the viewing direction
// stays the same for both. With 0.063 the shift is 0.0315 either way. Up is world y, so the head
// must not be straight above or below the table centre.
VisionOSTabletopStereoRig makeVisionOSTabletopRig(Float3 h, Float3 c, float ipdMeters, float s) {
    const float half = ipdMeters / 2;
    const Float3 up{0, 1, 0};
    VisionOSTabletopStereoRig rig;
    rig.ipdMeters = ipdMeters;
    rig.leftEyeView = lookAtMatrix({h.x - half, h.y, h.z}, {c.x - half, c.y, c.z}, up);
    rig.rightEyeView = lookAtMatrix({h.x + half, h.y, h.z}, {c.x + half, c.y, c.z}, up);
    // The translation sits in the last column and is not scaled: with s = 0.5 and centre (0, 1,
    // 0), the point (2, 0, 0) goes to (1, 1, 0).
    rig.tabletopModelMatrix.columns = {platform::Float4{s, 0, 0, 0}, platform::Float4{0, s, 0, 0},
                                       platform::Float4{0, 0, s, 0}, platform::Float4{c.x, c.y, c.z, 1}};
    rig.scaleRatio = s;
    return rig;
}

namespace {

// The build setting that pins the companion targets' source language version.
constexpr std::string_view kLanguageVersionLine = "SWIFT_VERSION: \"6.0\"\n";

// Indentation carries the structure in YAML, so the spaces at the ends of the pieces matter, even
// where a literal is split inside them. Name and identifier go in unquoted and unescaped and must
// be valid YAML as they stand; "Lamp" yields the targets LampTV and LampVision.
std::string companionYAML(std::string_view appName, std::string_view bundleID) {
    std::string yaml;
    yaml +=
        "# One-Codebase Companion Targets (tvOS Living-Room Console + visionOS Spatial Tabletop)\ntargets:\n "
        " ";
    yaml += appName;
    yaml +=
        "TV:\n    type: application\n    platform: tvOS\n    deploymentTarget: \"18.0\"\n    sources:\n      "
        "- "
        "path: Sources\n      - path: Resources/Assets.xcassets\n    settings:\n      base:\n        "
        "PRODUCT_BUNDLE_IDENTIFIER: ";
    yaml += bundleID;
    yaml += ".tv\n        SUPPORTS_GAME_CONTROLLER: YES\n        ";
    // This line brings its own line break, so the next piece starts at column zero with its own
    // indentation.
    yaml += kLanguageVersionLine;
    yaml += "    dependencies:\n      - package: ZentrelNextKit\n        product: ZentrelNextKit\n\n  ";
    yaml += appName;
    yaml +=
        "Vision:\n    type: application\n    platform: visionOS\n    deploymentTarget: \"2.0\"\n    "
        "sources:\n     "
        " - path: Sources\n      - path: Resources/Assets.xcassets\n    settings:\n      base:\n        "
        "PRODUCT_BUNDLE_IDENTIFIER: ";
    yaml += bundleID;
    yaml += ".vision\n        SPATIAL_TABLETOP_MODE: YES\n        ";
    yaml += kLanguageVersionLine;
    yaml += "    dependencies:\n      - package: ZentrelNextKit\n        product: ZentrelNextKit";
    return yaml;
}

}  // namespace

UniversalEcosystemSpec buildUniversalSpec(std::string_view appName, std::string_view bundleID,
                                          float tabletopScaleRatio) {
    UniversalEcosystemSpec spec;
    spec.appName = appName;
    spec.bundleID = bundleID;
    spec.supportedTargets.assign(allAppleEcosystemTargets.begin(), allAppleEcosystemTargets.end());
    // Filled by position, so the values must follow the struct's field order: the first 60 is the
    // vertical inset, the last the refresh rate.
    spec.tvOSProfile = {3840, 2160, 90, 60, true, 60};
    // The scale ratio goes only into the rig; the YAML does not depend on it.
    spec.visionOSStereoRig =
        makeVisionOSTabletopRig({0, 0.85f, 1.15f}, {0, 0, 0}, 0.063f, tabletopScaleRatio);
    spec.companionXcodeGenYAML = companionYAML(appName, bundleID);
    return spec;
}

}  // namespace ZentrelSpatialEcosystem

}  // namespace zentrel
