// The text-audit rules over observations given by hand, the jargon check, the score and the JSON
// forms. Real recognition on drawn text is in ZentrelRealismOCRTesseractTest.

#include <gtest/gtest.h>

#include <ostream>

#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace zentrel {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the report type and outside the unnamed one below. Failed comparisons then print the report as
// JSON, or "?" if it cannot be written.
void PrintTo(const VisionOCRAuditReport& r, std::ostream* os) {
    *os << platform::writeJson(toJson(r)).value_or("?");
}

namespace {

namespace Gate = ZentrelRealismAndOCRGate;
using platform::RecognizedTextObservation;
using platform::TextRecognitionLevel;

// The box is normalised, with x and y at its lower left corner and y growing upwards. That is why
// a y of 0.009 touches the bottom edge in the cases below and 0.95 lies in the status band.
RecognizedTextObservation item(std::string text, double x, double y, double w = 0.2, double h = 0.04) {
    return {std::move(text), {x, y, w, h}, 0.9f};
}

// The list is captured by copy, so the pass stays valid after the argument is gone. It ignores the
// level and succeeds at once, so audits through it report no fallback.
Gate::TextRecognitionPass returning(std::vector<RecognizedTextObservation> observations) {
    return
        [observations](TextRecognitionLevel) -> platform::Expected<std::vector<RecognizedTextObservation>> {
            return observations;
        };
}

struct OcrCase {
    const char* name;
    std::vector<RecognizedTextObservation> observations;
    // Fields in order: counted tokens, overlapping pairs, safe-area violations, leaked terms,
    // contrast, fallback used. The contrast is 12.0 when no token was counted and 10.5 otherwise.
    VisionOCRAuditReport expected;
};

TEST(ZentrelVisionOCRAudit, AppliesTheRulesToEachObservation) {
    // The quarter-overlap case uses binary fractions so the ratio is exact: the wide box ends at
    // 0.625 and the small one starts at 0.5625, sharing 0.0625 of its 0.25 width. That is 25
    // percent of the smaller area, and an overlap needs more. In the edge case, "Right" ends at
    // 0.8 + 0.195 = 0.995 and counts, while "Inside" runs from 0.01 to 0.99 and does not.
    const std::vector<OcrCase> cases{
        {"no text reports the fixed contrast of an empty frame", {}, {0, 0, 0, {}, 12.0, false}},
        {"a clean label", {item("Bay Width 22 ft", 0.3, 0.5)}, {1, 0, 0, {}, 10.5, false}},
        {"Financial leaks nan by substring", {item("Financial", 0.3, 0.5)}, {1, 0, 0, {"nan"}, 10.5, false}},
        {"TTFT 120 ms leaks ttft", {item("TTFT 120 ms", 0.3, 0.5)}, {1, 0, 0, {"ttft"}, 10.5, false}},
        {"a term seen twice is listed once, terms in order of discovery",
         {item("run xcrun", 0.1, 0.2), item("TOK/S 40", 0.1, 0.4), item("xcrun again", 0.1, 0.6)},
         {3, 0, 0, {"xcrun", "tok/s"}, 10.5, false}},
        {"the status band is not audited at all",
         {item("debug_fps ztmesh", 0.0, 0.95), item("Open", 0.0, 0.95, 0.1, 0.04)},
         {0, 0, 0, {}, 12.0, false}},
        {"a box starting exactly at the band's edge is still audited",
         {item("Door", 0.4, 0.935)},
         {1, 0, 0, {}, 10.5, false}},
        {"missing or blank candidates are skipped",
         {{std::nullopt, {0.3, 0.3, 0.1, 0.1}, 0.5f}, item(" \t\n", 0.3, 0.3)},
         {0, 0, 0, {}, 12.0, false}},
        {"white space around a term is trimmed before the band check and the match",
         {item("  metalcore\n", 0.3, 0.3)},
         {1, 0, 0, {"metalcore"}, 10.5, false}},
        {"the left, right and bottom edge bands are violations, the top band is not",
         {item("Left", 0.005, 0.5), item("Right", 0.8, 0.5, 0.195), item("Bottom", 0.4, 0.009),
          item("Inside", 0.01, 0.3, 0.98)},
         {4, 0, 3, {}, 10.5, false}},
        {"two overlapping labels count one pair",
         {item("Side Buffer", 0.30, 0.50), item("Headroom", 0.35, 0.51)},
         {2, 1, 0, {}, 10.5, false}},
        {"a quarter of the smaller box is not yet an overlap",
         {item("Wide label", 0.125, 0.5, 0.5, 0.0625), item("Small", 0.5625, 0.5, 0.25, 0.0625)},
         {2, 0, 0, {}, 10.5, false}},
        {"boxes that only touch do not overlap",
         {item("Left", 0.2, 0.5, 0.1, 0.04), item("Right", 0.3, 0.5, 0.1, 0.04)},
         {2, 0, 0, {}, 10.5, false}},
        {"a small label inside a large one overlaps",
         {item("Charger Status", 0.2, 0.5, 0.4, 0.1), item("ok", 0.3, 0.52, 0.05, 0.03)},
         {2, 1, 0, {}, 10.5, false}},
        {"three stacked labels count every overlapping pair",
         {item("One", 0.2, 0.50), item("Two", 0.21, 0.505), item("Three", 0.22, 0.51)},
         {3, 3, 0, {}, 10.5, false}},
    };
    for (const OcrCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole reports means each case also proves that the rules it does not aim at
        // stayed quiet.
        EXPECT_EQ(Gate::auditVisionOCR(returning(c.observations)), c.expected);
    }
}

TEST(ZentrelVisionOCRAudit, FallsBackToTheAccuratePassAndThenToNoText) {
    // Each pass appends the level it was asked for, so the test can check the order and number of
    // attempts as well as the result. It is cleared before each scenario.
    std::vector<TextRecognitionLevel> asked;
    const auto fastFails =
        [&](TextRecognitionLevel level) -> platform::Expected<std::vector<RecognizedTextObservation>> {
        asked.push_back(level);
        // A failed fast pass leads to one accurate pass, whose observations are then audited as
        // usual with the fallback flag set.
        if (level == TextRecognitionLevel::fast) return platform::fail("engine busy");
        return std::vector{item("Open Door", 0.4, 0.4)};
    };
    EXPECT_EQ(Gate::auditVisionOCR(fastFails), (VisionOCRAuditReport{1, 0, 0, {}, 10.5, true}));
    EXPECT_EQ(asked, (std::vector{TextRecognitionLevel::fast, TextRecognitionLevel::accurate}));

    asked.clear();
    const auto bothFail =
        [&](TextRecognitionLevel level) -> platform::Expected<std::vector<RecognizedTextObservation>> {
        asked.push_back(level);
        // When both levels fail, the audit still returns a report. It equals that of an empty
        // frame except for the flag, which is how a caller can tell them apart.
        return platform::fail("no language data");
    };
    EXPECT_EQ(Gate::auditVisionOCR(bothFail), (VisionOCRAuditReport{0, 0, 0, {}, 12.0, true}));
    EXPECT_EQ(asked, (std::vector{TextRecognitionLevel::fast, TextRecognitionLevel::accurate}));

    asked.clear();
    const auto fastWorks =
        [&](TextRecognitionLevel level) -> platform::Expected<std::vector<RecognizedTextObservation>> {
        asked.push_back(level);
        // An empty list is a successful result, so it must not trigger the accurate pass.
        return std::vector<RecognizedTextObservation>{};
    };
    EXPECT_FALSE(Gate::auditVisionOCR(fastWorks).usedFastFallback);
    EXPECT_EQ(asked, std::vector{TextRecognitionLevel::fast});
}

TEST(ZentrelVisionOCRAudit, DetectsJargonInAnyTextInListOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
        std::vector<std::string> expected;
    };
    // Tokens are taken one after another and each is checked against the whole term list, which
    // yields both orders: "xcrun v1150 a20 pro" as one token gives list order, while separate
    // tokens give the order of first discovery. Results are in lower case, and spacing counts, so
    // the two spaces in "sentinel  gate" prevent a match.
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"clean interface words", {"Driver Door Open", "Connect Charger", "Bay Width"}, {}},
        {"case does not matter",
         {"ThermalState nominal", "ZentrelNextKit 2"},
         {"thermalstate", "zentrelnextkit"}},
        {"within one token the list order decides", {"xcrun v1150 a20 pro"}, {"a20 pro", "v1150", "xcrun"}},
        {"across tokens the discovery order decides", {"xcrun", "a20 pro", "XCRUN"}, {"xcrun", "a20 pro"}},
        {"a term must be contiguous", {"sentinel  gate", "tok / s"}, {}},
        {"every term of the list",
         {"A20 Pro", "TTFT", "tok/s", "thermalState", "ZentrelFab", "ZentrelNextKit", "MetalCore", "ztMesh",
          "v1500", "v1150", "Sentinel Gate", "DEBUG_FPS", "NaN", "xcrun"},
         {"a20 pro", "ttft", "tok/s", "thermalstate", "zentrelfab", "zentrelnextkit", "metalcore", "ztmesh",
          "v1500", "v1150", "sentinel gate", "debug_fps", "nan", "xcrun"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Gate::detectJargonLeaks(c.tokens), c.expected);
    }
}

// Sets the gate flags independently of the percentage, so a case can charge for one failure at a
// time. The remaining metrics keep their defaults.
PhotorealismAuditMetrics gates(bool blowout, bool magenta, bool range, double blowoutPercent = 0) {
    PhotorealismAuditMetrics p;
    p.blowoutPercent = blowoutPercent;
    p.passedBlowoutGate = blowout;
    p.passedMagentaGate = magenta;
    p.passedDynamicRangeGate = range;
    return p;
}

// The token count of 3 makes the report count as having text, unlike the default report used for
// the case without any.
VisionOCRAuditReport ocr(std::int64_t overlaps, std::int64_t safeArea, std::vector<std::string> terms = {}) {
    return {3, overlaps, safeArea, std::move(terms), 10.5, false};
}

TEST(ZentrelVisionOCRAudit, ScoresAndPassesAsTheRulesSay) {
    struct Case {
        const char* name;
        PhotorealismAuditMetrics photorealism;
        VisionOCRAuditReport text;
        // The score needs the limit to measure how far the blow-out exceeds it, while the pass
        // decision relies on the stored flag.
        double maxBlowoutPercent;
        std::int64_t score;
        bool passed;
    };
    // Each score is 100 minus the costs, floored at 0. Blow-out costs 5 plus a share that grows
    // with the excess: 0.1 over adds nothing, 3 over adds 7, and the total stops at 25. In the
    // last case the three failed gates cost 25 + 40 + 15 = 80, so the overlaps and leaks take it
    // below 0. A high score is not enough to pass: 85 with a flat range and 88 with an overlap
    // both fail.
    const std::vector<Case> cases{
        {"a perfect frame", gates(true, true, true), ocr(0, 0), 1.0, 100, true},
        {"no text scores from the photorealism gates alone", gates(true, true, false), VisionOCRAuditReport{},
         1.0, 85, false},
        {"one safe-area violation costs 3 and still passes", gates(true, true, true), ocr(0, 1), 1.0, 97,
         true},
        {"safe-area violations cost at most 10", gates(true, true, true), ocr(0, 9), 1.0, 90, true},
        {"blow-out 3 points over the limit costs 5 + 7", gates(false, true, true, 4.0), ocr(0, 0), 1.0, 88,
         false},
        {"blow-out 10 points over the limit costs the capped 25", gates(false, true, true, 11.0), ocr(0, 0),
         1.0, 75, false},
        {"blow-out just over the limit costs 5", gates(false, true, true, 1.1), ocr(0, 0), 1.0, 95, false},
        {"missing-texture magenta costs 40", gates(true, false, true), ocr(0, 0), 1.0, 60, false},
        {"a flat tonal range costs 15", gates(true, true, false), ocr(0, 0), 1.0, 85, false},
        {"an overlap pair costs 12 and fails", gates(true, true, true), ocr(1, 0), 1.0, 88, false},
        {"a leaked term costs 35 and fails", gates(true, true, true), ocr(0, 0, {"nan"}), 1.0, 65, false},
        {"the score never drops below 0", gates(false, false, false, 50.0),
         ocr(3, 5, {"nan", "ttft", "xcrun"}), 1.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t score = Gate::realismScore(c.photorealism, c.text, c.maxBlowoutPercent);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(Gate::overallPassed(c.photorealism, c.text, score), c.passed);
    }
    // Safe-area violations only cost points; a score of 79 fails on its own.
    EXPECT_FALSE(Gate::overallPassed(gates(true, true, true), ocr(0, 4), 79));
}

TEST(ZentrelVisionOCRAudit, WritesTheReportsWithTheirFieldsInOrder) {
    FullAppRealismReport report;
    report.appName = "Vantor 3D";
    // Positional values follow the order in which the fields are declared, so reordering the
    // struct breaks this line. The fractions are exact in binary, which lets the expected text
    // hold them without rounding.
    report.photorealism = {960, 680, 0.25, 1.5, 0.375, 0.5, 0.125, 0.0, true, true, true};
    report.ocr = {2, 0, 1, {"nan", "ttft"}, 10.5, true};
    // The score and verdict are set by hand and do not match the metrics above, showing that the
    // writer copies them and does not work them out.
    report.realismScoreOutOf100 = 27;
    report.overallPassed = false;
    // Comparing text instead of parsed values makes the order of the keys part of the check.
    EXPECT_EQ(
        platform::writeJson(toJson(report)),
        R"({"appName":"Vantor 3D","photorealism":{"width":960,"height":680,"blowoutPercent":0.25,)"
        R"("crushedBlackPercent":1.5,"meanLuminance":0.375,"dynamicRange":0.5,"sobelSharpness":0.125,)"
        R"("magentaErrorPercent":0,"passedBlowoutGate":true,"passedMagentaGate":true,)"
        R"("passedDynamicRangeGate":true},"ocr":{"recognizedTokenCount":2,"overlapPairs":0,)"
        R"("safeAreaViolations":1,"leakedDevJargonTerms":["nan","ttft"],"minSampledContrastRatio":10.5,)"
        R"("usedFastFallback":true},"realismScoreOutOf100":27,"overallPassed":false})");
}

}  // namespace
}  // namespace zentrel
