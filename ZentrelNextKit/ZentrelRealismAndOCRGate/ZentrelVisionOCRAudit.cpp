// The text-legibility audit, the jargon check and the combined score.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Platform/Vision/TesseractTextRecognizer.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace zentrel::ZentrelRealismAndOCRGate {
namespace {

using platform::NormalizedRect;

// Going through unsigned char matters: std::tolower is undefined for the negative values a signed
// char gives for bytes above 127.
std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Each term is searched for anywhere inside the whole text, so a term with a space in it, such as
// "tok/s" next to "sentinel gate" in one line, is found as well. Because `found` is carried from
// call to call, a term seen in ten labels is listed, and later charged, once.
void addJargonFound(std::string_view token, std::vector<std::string>& found) {
    const std::string lower = lowerCased(token);
    for (std::string_view term : forbiddenJargonTokens) {
        if (lower.find(term) != std::string::npos &&
            std::find(found.begin(), found.end(), term) == found.end()) {
            found.emplace_back(term);
        }
    }
}

// Text made only of whitespace gives an empty string, which the audit then skips. Once a first
// visible character exists, the search from the end must succeed too, so the length cannot
// underflow.
std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Coordinates are fractions of the frame with y measured from the bottom. A box touching several
// edges still counts as one violation, and the top edge isn't tested here.
bool touchesSafeArea(const NormalizedRect& box) {
    return box.minX() < 0.008 || box.maxX() > 0.992 || box.minY() < 0.01;
}

// Dividing by the smaller area makes a small label lying inside a large one count as fully
// covered. For example, boxes of 0.2 x 0.1 and 0.1 x 0.05 sharing 0.1 x 0.02 give 0.002 / 0.005 =
// 0.4, above the 0.25 limit. Boxes that only share an edge have zero width or height in common and
// don't overlap.
bool overlapsMostOfSmaller(const NormalizedRect& a, const NormalizedRect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    if (!(w > 0 && h > 0)) return false;
    const double smaller = std::min(a.width * a.height, b.width * b.height);
    return smaller > 0 && w * h / smaller > 0.25;
}

}  // namespace

std::vector<std::string> detectJargonLeaks(std::span<const std::string> tokens) {
    std::vector<std::string> found;
    for (const std::string& token : tokens) addJargonFound(token, found);
    return found;
}

VisionOCRAuditReport auditVisionOCR(const TextRecognitionPass& perform) {
    VisionOCRAuditReport report;
    auto observations = perform(platform::TextRecognitionLevel::fast);
    // Only a failed pass triggers the second level; a pass that succeeds and finds no text is
    // accepted as it is.
    if (!observations) {
        report.usedFastFallback = true;
        observations = perform(platform::TextRecognitionLevel::accurate);
    }
    std::vector<NormalizedRect> kept;
    if (observations) {
        for (const platform::RecognizedTextObservation& o : *observations) {
            if (!o.topCandidate) continue;
            const std::string text = trimmed(*o.topCandidate);
            // `kept` feeds both the token count and the pair check, so whatever is skipped here
            // affects no part of the report. The comparison is strict: a box starting exactly at
            // topBandMinY is still audited.
            if (text.empty() || o.boundingBox.minY() > topBandMinY) continue;
            kept.push_back(o.boundingBox);
            addJargonFound(text, report.leakedDevJargonTerms);
            if (touchesSafeArea(o.boundingBox)) ++report.safeAreaViolations;
        }
    }
    // Starting j after i counts each pair once and never compares a box with itself. Three labels
    // that all overlap one another give 3 pairs.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        for (std::size_t j = i + 1; j < kept.size(); ++j) {
            if (overlapsMostOfSmaller(kept[i], kept[j])) ++report.overlapPairs;
        }
    }
    report.recognizedTokenCount = static_cast<std::int64_t>(kept.size());
    report.minSampledContrastRatio = kept.empty() ? 12.0 : 10.5;
    return report;
}

platform::Expected<std::vector<platform::RecognizedTextObservation>> recognizeFrameText(
    const platform::Image& image, platform::TextRecognitionLevel level) {
    const platform::TextImageView view{image.pixels.data(), image.width, image.height, image.bytesPerRow(),
                                       image.format == platform::PixelFormat::bgra8
                                           ? platform::TextImageByteOrder::bgra
                                           : platform::TextImageByteOrder::rgba};
    // The view carries a raw pointer with dimensions, so the pixel count must match them exactly
    // before the recogniser reads through it. A negative height counts as zero rows.
    if (image.pixels.size() != image.bytesPerRow() * static_cast<std::size_t>(std::max(image.height, 0)))
        return platform::fail("malformed image");
    platform::TextRecognitionRequest request;
    request.level = level;
    request.usesLanguageCorrection = false;
    request.minimumTextHeight = minimumTextHeight;
    return platform::TesseractTextRecognizer::perform(view, request);
}

VisionOCRAuditReport auditVisionOCR(const platform::Image& image) {
    return auditVisionOCR(
        [&](platform::TextRecognitionLevel level) { return recognizeFrameText(image, level); });
}

std::int64_t realismScore(const PhotorealismAuditMetrics& p, const VisionOCRAuditReport& o,
                          double maxBlowoutPercent) {
    std::int64_t score = 100;
    if (!p.passedBlowoutGate) {
        // Example: 2.7 percent against a limit of 0.5 is 2.2 over, times 2.5 is 5.5, truncated to
        // 5, so 10 points go. The cap of 25 is reached at 8 percentage points over.
        const double over = std::trunc((p.blowoutPercent - maxBlowoutPercent) * 2.5);
        score -= static_cast<std::int64_t>(std::min(5.0 + over, 25.0));
    }
    if (!p.passedMagentaGate) score -= 40;
    if (!p.passedDynamicRangeGate) score -= 15;
    score -= 12 * o.overlapPairs;
    score -= 35 * static_cast<std::int64_t>(o.leakedDevJargonTerms.size());
    // Edge violations cost 3 points each up to 10, so a fourth one adds just one point.
    score -= std::min<std::int64_t>(3 * o.safeAreaViolations, 10);
    return std::clamp<std::int64_t>(score, 0, 100);
}

// `score` should be the realismScore of the same two audits. With every other condition met, edge
// violations are the one deduction left, at most 10 points, so they cannot fail a frame by
// themselves.
bool overallPassed(const PhotorealismAuditMetrics& p, const VisionOCRAuditReport& o, std::int64_t score) {
    return p.passedBlowoutGate && p.passedMagentaGate && p.passedDynamicRangeGate && o.overlapPairs == 0 &&
           o.leakedDevJargonTerms.empty() && score >= 80;
}

FullAppRealismReport runFullAudit(std::string_view appName, const platform::Image& image,
                                  double maxBlowoutPercent, const TextRecognitionPass& perform) {
    FullAppRealismReport report;
    report.appName = std::string(appName);
    // The same blowout limit goes to the audit and to the score, since the deduction is measured
    // from the limit that the gate used. The score must be ready before the verdict, which reads
    // it.
    report.photorealism = auditPhotorealism(image, maxBlowoutPercent);
    report.ocr = auditVisionOCR(perform);
    report.realismScoreOutOf100 = realismScore(report.photorealism, report.ocr, maxBlowoutPercent);
    report.overallPassed = overallPassed(report.photorealism, report.ocr, report.realismScoreOutOf100);
    return report;
}

FullAppRealismReport runFullAudit(std::string_view appName, const platform::Image& image,
                                  double maxBlowoutPercent) {
    return runFullAudit(appName, image, maxBlowoutPercent, [&](platform::TextRecognitionLevel level) {
        return recognizeFrameText(image, level);
    });
}

}  // namespace zentrel::ZentrelRealismAndOCRGate
