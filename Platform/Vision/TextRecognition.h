#pragma once
// Text recognition on a bitmap: the request a caller makes and the observations it gets back.
//
//     platform::TextRecognitionRequest request;
//     request.level = platform::TextRecognitionLevel::fast;
//     request.minimumTextHeight = 0.015;  // lines under 1.5 % of the image height are dropped
//     auto found = platform::TesseractTextRecognizer::perform(image, request);
//     if (!found) return;  // found.error().message says why (no language data, bad image, ...)
//     for (const auto& o : *found) use(o.topCandidate, o.boundingBox);
//
// Records are plain values: any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class TextRecognitionLevel {
    fast,      // the frame at its own scale
    accurate,  // the frame enlarged first, slower, better on small interface text
};

// A rectangle in normalised image coordinates: 0 to 1 on both axes, origin at the bottom-left.
struct NormalizedRect {
    double x = 0, y = 0, width = 0, height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }

    bool operator==(const NormalizedRect&) const = default;
};

// One line of recognised text (words on the same line that stand apart may come as separate
// observations).
struct RecognizedTextObservation {
    std::optional<std::string> topCandidate;  // UTF-8; none when the line gave no confident text
    NormalizedRect boundingBox;  // the line's ink across, its font's ascent to descent up and down
    float confidence = 0;        // 0 to 1

    bool operator==(const RecognizedTextObservation&) const = default;
};

struct TextRecognitionRequest {
    TextRecognitionLevel level = TextRecognitionLevel::accurate;
    // Off: characters are read as they look, with no dictionary to pull them toward words.
    bool usesLanguageCorrection = false;
    // Lines lower than this fraction of the image height are not reported; typical 0.015.
    double minimumTextHeight = 0;
    // Words recognised with a lower confidence (0 to 1) are taken for stray marks and dropped; a
    // frame's 3D content otherwise yields words of noise. A caller that knows the region holds text
    // may lower it to keep every word.
    double minimumWordConfidence = 0.7;

    bool operator==(const TextRecognitionRequest&) const = default;
};

enum class TextImageByteOrder {
    rgba,  // bytes R, G, B, A
    bgra,  // bytes B, G, R, A (Cairo's ARGB32 on little-endian)
};

// Pixels the caller owns, 4 bytes a pixel, rows top first; alpha is ignored (frames are opaque).
struct TextImageView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    TextImageByteOrder order = TextImageByteOrder::rgba;
};

}  // namespace platform
