/*
 * Turns the audit reports into JSON objects, each overload building its object in one chain of set
 * calls from a report it only reads. The whole-app overload calls the other two for its nested
 * objects, so a key changed in either of them changes in the combined report as well.
 */
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/RealismAuditReports.h"

namespace zentrel {

platform::JsonValue toJson(const PhotorealismAuditMetrics& m) {
    return platform::JsonValue::object()
        .set("width", m.width)
        .set("height", m.height)
        .set("blowoutPercent", m.blowoutPercent)
        .set("crushedBlackPercent", m.crushedBlackPercent)
        .set("meanLuminance", m.meanLuminance)
        .set("dynamicRange", m.dynamicRange)
        .set("sobelSharpness", m.sobelSharpness)
        .set("magentaErrorPercent", m.magentaErrorPercent)
        .set("passedBlowoutGate", m.passedBlowoutGate)
        .set("passedMagentaGate", m.passedMagentaGate)
        .set("passedDynamicRangeGate", m.passedDynamicRangeGate);
}

platform::JsonValue toJson(const VisionOCRAuditReport& r) {
    // Built before the chain and then moved into it. Starting from an array means a report without
    // leaked terms still carries the key, with an empty list.
    auto terms = platform::JsonValue::array();
    for (const std::string& term : r.leakedDevJargonTerms) terms.push(term);
    return platform::JsonValue::object()
        .set("recognizedTokenCount", r.recognizedTokenCount)
        .set("overlapPairs", r.overlapPairs)
        .set("safeAreaViolations", r.safeAreaViolations)
        .set("leakedDevJargonTerms", std::move(terms))
        .set("minSampledContrastRatio", r.minSampledContrastRatio)
        .set("usedFastFallback", r.usedFastFallback);
}

platform::JsonValue toJson(const FullAppRealismReport& r) {
    return platform::JsonValue::object()
        .set("appName", r.appName)
        .set("photorealism", toJson(r.photorealism))
        .set("ocr", toJson(r.ocr))
        .set("realismScoreOutOf100", r.realismScoreOutOf100)
        .set("overallPassed", r.overallPassed);
}

}  // namespace zentrel
