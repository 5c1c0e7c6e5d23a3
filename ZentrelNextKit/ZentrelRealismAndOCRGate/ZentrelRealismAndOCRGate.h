#pragma once
// Audits of a rendered frame: the photorealism audit (blown highlights, crushed blacks, missing-
// texture magenta, tonal range, softness), the text-legibility audit (words cut off at the edges,
// overlapping labels, developer jargon in the interface) and the two combined into a 0-100 score.
//
//     auto report = zentrel::ZentrelRealismAndOCRGate::runFullAudit("Vantor 3D", frame, 0.5);
//     if (!report.overallPassed) print(platform::writeJson(zentrel::toJson(report)));
//
// Synchronous and without shared state: any thread (text recognition uses that thread's engine).
// Nothing here fails: a recognition failure falls back to the second level and then to no text,
// and usedFastFallback says so.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Error.h"
#include "Platform/Scene/Image.h"
#include "Platform/Vision/TextRecognition.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/RealismAuditReports.h"

namespace zentrel {

namespace ZentrelRealismAndOCRGate {

// Lower-case terms that must never be seen in a shipped interface, in the order they are checked.
inline constexpr std::array<std::string_view, 14> forbiddenJargonTokens{
    "a20 pro",        "ttft",      "tok/s",  "thermalstate", "zentrelfab",
    "zentrelnextkit", "metalcore", "ztmesh", "v1500",        "v1150",
    "sentinel gate",  "debug_fps", "nan",    "xcrun"};

// Items whose box starts above this height (normalised, from the bottom) are in the status band
// and are not audited.
inline constexpr double topBandMinY = 0.935;
// Smallest recognised line, as a fraction of the frame's height.
inline constexpr double minimumTextHeight = 0.015;

// The frame downsampled (at most 320 pixels wide) and measured; `width`/`height` are the frame's.
PhotorealismAuditMetrics auditPhotorealism(const platform::Image& image, double maxBlowoutPercent);

// One recognition pass at a level: the observations, or why it could not run.
using TextRecognitionPass =
    std::function<platform::Expected<std::vector<platform::RecognizedTextObservation>>(
        platform::TextRecognitionLevel)>;

// Recognises the frame's text (fast level, then accurate if that fails) and audits it.
VisionOCRAuditReport auditVisionOCR(const platform::Image& image);
// The same rules over any recogniser; the frame's own audit passes Tesseract on the frame.
VisionOCRAuditReport auditVisionOCR(const TextRecognitionPass& perform);

// The jargon terms contained in any of the lower-cased tokens, each once, in order of discovery.
std::vector<std::string> detectJargonLeaks(std::span<const std::string> tokens);

FullAppRealismReport runFullAudit(std::string_view appName, const platform::Image& image,
                                  double maxBlowoutPercent);
FullAppRealismReport runFullAudit(std::string_view appName, const platform::Image& image,
                                  double maxBlowoutPercent, const TextRecognitionPass& perform);

// The score of two audits (0 to 100) and whether they pass together.
std::int64_t realismScore(const PhotorealismAuditMetrics& photorealism, const VisionOCRAuditReport& ocr,
                          double maxBlowoutPercent);
bool overallPassed(const PhotorealismAuditMetrics& photorealism, const VisionOCRAuditReport& ocr,
                   std::int64_t score);

// A request to Tesseract for a frame as the audit makes it: language correction off, lines under
// minimumTextHeight dropped.
platform::Expected<std::vector<platform::RecognizedTextObservation>> recognizeFrameText(
    const platform::Image& image, platform::TextRecognitionLevel level);

}  // namespace ZentrelRealismAndOCRGate

}  // namespace zentrel
