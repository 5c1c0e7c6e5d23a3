#pragma once
// Checks one frame of the application with `vantor3d audit`: the report must show no leaked
// jargon, no overlapping labels and all three photorealism gates passed. The report is printed, so
// the test log carries each frame's score and metrics.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Platform/Json/JsonValue.h"
#include "support/Process.h"

namespace e2e {

inline void expectFrameAuditPasses(const std::string& vantor3d, const std::string& png,
                                   const std::string& frame) {
    const auto audit =
        test_support::run({vantor3d, "audit", png, "--app", "Vantor 3D"}, {.errorsIntoOutput = true});
    const std::string& out = audit.out;
    std::printf("%s frame audit: %s", frame.c_str(), out.c_str());
    ASSERT_TRUE(audit.exitCode >= 0 && audit.exitCode <= 1) << out << audit.startError;

    const auto report = platform::parseJson(out.substr(0, out.find('\n')));
    ASSERT_TRUE(report && report->find("photorealism") && report->find("ocr")) << out;
    platform::JsonObjectReader photo(*report->find("photorealism"));
    platform::JsonObjectReader ocr(*report->find("ocr"));
    EXPECT_TRUE(photo.boolean("passedBlowoutGate")) << out;
    EXPECT_TRUE(photo.boolean("passedMagentaGate")) << out;
    EXPECT_TRUE(photo.boolean("passedDynamicRangeGate")) << out;
    EXPECT_EQ(ocr.int64("overlapPairs"), 0) << out;
    EXPECT_TRUE(ocr.array("leakedDevJargonTerms").empty()) << out;
    EXPECT_TRUE(photo && ocr) << out;
}

}  // namespace e2e
