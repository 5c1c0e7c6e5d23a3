#pragma once
// Text recognition on libtesseract with the English LSTM model (tesseract-ocr-eng).
//   [X] Two configurations: fast reads the frame at its own scale with sparse-text segmentation;
//       accurate enlarges the frame twice (interface text is below the size the model reads best)
//       and reads it the same way
//   [X] Language correction off by default: no system or frequency dictionary is loaded
//   [X] One engine per thread and configuration, created on the first request and kept
//   [X] OpenMP inside Tesseract limited to the calling thread: its spinning worker threads made
//       recognition about ten times slower on a busy or 2-core machine
//   [X] Words under the request's confidence floor (0.7 unless it says otherwise), and words
//       without a letter or digit, are dropped: a 3D frame otherwise yields lines of stray marks
//   [X] A line's box spans its words' ink across and its font's line (ascent to descent) up and
//       down, the size taken from the ink above the baseline: Tesseract's own word boxes carry the
//       padding of the line image it read, up to three times the text's height
//   [ ] No other languages, no orientation detection, no candidates beyond the best one
//
// Thread safety: perform may be called from any thread; calls on one thread run one at a time on
// that thread's engine. The language data is looked up where Tesseract looks (TESSDATA_PREFIX or
// the package's folder).

#include <vector>

#include "Platform/Core/Error.h"
#include "Platform/Vision/TextRecognition.h"

namespace platform {

struct TesseractTextRecognizer {
    // The observations in reading order (none when no text was found), or why recognition could
    // not run (no language data, an empty or oversized image).
    [[nodiscard]] static Expected<std::vector<RecognizedTextObservation>> perform(
        const TextImageView& image, const TextRecognitionRequest& request);
};

}  // namespace platform
