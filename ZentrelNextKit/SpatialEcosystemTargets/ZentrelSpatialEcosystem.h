#pragma once
// The studio's description of an application's two companion targets from one code base: a
// living-room console (television, 3840 × 2160, game controller) and a spatial tabletop that shows
// the scene as a small model on a table through a stereo camera pair. `buildUniversalSpec` returns
// it as data, with a project description in YAML for a project generator. Also the right-handed
// look-at matrix the shadow cascades use. Pure functions: any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/SimdMath.h"

namespace zentrel {

// Stored as its case name.
enum class AppleEcosystemTarget : std::uint8_t { iOS, iPadOS, macOS, tvOSConsole, visionOSSpatialTabletop };

inline constexpr std::array<AppleEcosystemTarget, 5> allAppleEcosystemTargets{
    AppleEcosystemTarget::iOS, AppleEcosystemTarget::iPadOS, AppleEcosystemTarget::macOS,
    AppleEcosystemTarget::tvOSConsole, AppleEcosystemTarget::visionOSSpatialTabletop};

std::string_view rawValue(AppleEcosystemTarget target);
std::optional<AppleEcosystemTarget> appleEcosystemTargetFromRaw(std::string_view raw);

struct TVOSLivingRoomProfile {
    std::int64_t targetWidth = 0;
    std::int64_t targetHeight = 0;
    double overscanHorizontalInsetPt = 0;
    double overscanVerticalInsetPt = 0;
    bool supportsDualSenseController = false;
    std::int64_t targetRefreshHz = 0;

    bool operator==(const TVOSLivingRoomProfile&) const = default;
};

struct VisionOSTabletopStereoRig {
    float ipdMeters = 0;
    platform::Float4x4 leftEyeView;
    platform::Float4x4 rightEyeView;
    platform::Float4x4 tabletopModelMatrix;
    float scaleRatio = 0;

    bool operator==(const VisionOSTabletopStereoRig&) const = default;
};

struct UniversalEcosystemSpec {
    std::string appName;
    std::string bundleID;
    std::vector<AppleEcosystemTarget> supportedTargets;
    TVOSLivingRoomProfile tvOSProfile;
    VisionOSTabletopStereoRig visionOSStereoRig;
    std::string companionXcodeGenYAML;

    bool operator==(const UniversalEcosystemSpec&) const = default;
};

namespace ZentrelSpatialEcosystem {

// Right-handed view matrix: z axis = normalise(eye − center), x = normalise(up × z), y = z × x;
// the rotation's rows are the axes, the translation (−x·eye, −y·eye, −z·eye). Looks along −z.
platform::Float4x4 lookAtMatrix(platform::Float3 eye, platform::Float3 center, platform::Float3 up);

// Two parallel eyes `ipdMeters` apart (no toe-in) and the table model matrix: uniform scale
// `worldScaleRatio`, then translation to the table centre.
VisionOSTabletopStereoRig makeVisionOSTabletopRig(platform::Float3 viewerHeadPos,
                                                  platform::Float3 tabletopCenter, float ipdMeters,
                                                  float worldScaleRatio);

// Every target, the console profile (3840 × 2160, insets 90 and 60 pt, controller, 60 Hz), the rig
// for a head at (0, 0.85, 1.15) over a table at the origin with a 0.063 m IPD, and the YAML.
UniversalEcosystemSpec buildUniversalSpec(std::string_view appName, std::string_view bundleID,
                                          float tabletopScaleRatio);

}  // namespace ZentrelSpatialEcosystem

}  // namespace zentrel
