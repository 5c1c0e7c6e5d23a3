#pragma once
// The three reports of the frame audits, and their JSON objects (keys are the field names, in
// field order). Plain values: any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Json/JsonValue.h"

namespace zentrel {

// What auditPhotorealism measured on one frame. Percentages are 0 to 100, luminances 0 to 1.
struct PhotorealismAuditMetrics {
    std::int64_t width = 0;   // of the audited image, not of the sample
    std::int64_t height = 0;  // of the audited image, not of the sample
    double blowoutPercent = 0;
    double crushedBlackPercent = 0;
    double meanLuminance = 0;
    double dynamicRange = 0;  // 98th minus 2nd luminance percentile
    double sobelSharpness = 0;
    double magentaErrorPercent = 0;
    bool passedBlowoutGate = false;
    bool passedMagentaGate = false;
    bool passedDynamicRangeGate = false;

    bool operator==(const PhotorealismAuditMetrics&) const = default;
};

// What auditVisionOCR found in the text of one frame.
struct VisionOCRAuditReport {
    std::int64_t recognizedTokenCount = 0;
    std::int64_t overlapPairs = 0;
    std::int64_t safeAreaViolations = 0;
    std::vector<std::string> leakedDevJargonTerms;  // each once, in order of discovery
    double minSampledContrastRatio = 12.0;          // fixed: 10.5 with text, 12.0 without
    bool usedFastFallback = false;                  // the first pass failed and the second was used

    bool operator==(const VisionOCRAuditReport&) const = default;
};

struct FullAppRealismReport {
    std::string appName;
    PhotorealismAuditMetrics photorealism;
    VisionOCRAuditReport ocr;
    std::int64_t realismScoreOutOf100 = 0;
    bool overallPassed = false;

    bool operator==(const FullAppRealismReport&) const = default;
};

platform::JsonValue toJson(const PhotorealismAuditMetrics& metrics);
platform::JsonValue toJson(const VisionOCRAuditReport& report);
platform::JsonValue toJson(const FullAppRealismReport& report);

}  // namespace zentrel
