#include "Platform/Vision/TesseractTextRecognizer.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// The largest side we hand to Tesseract; its own limit is 32767 and memory grows with the area.
constexpr int kMaximumSide = 16384;
// The accurate configuration enlarges by this factor while the enlarged side stays within:
constexpr float kAccurateScale = 2;
constexpr int kAccurateMaximumSide = 8192;
// Screens are about 96 pixels an inch; said explicitly so Tesseract does not guess per image.
constexpr int kScreenPixelsPerInch = 96;

// Tesseract's parallel loops ask for four OpenMP threads each, which spin while they wait; on a
// busy or 2-core machine that made a frame ten times slower. With no active parallel levels on the
// recognising thread every such loop runs on that thread alone. Looked up at run time so a
// Tesseract built without OpenMP needs nothing.
void keepOpenMpOnThisThread() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI* api) const {
        api->End();
        delete api;
    }
};
using EnginePtr = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

Expected<tesseract::TessBaseAPI*> engineFor(const TextRecognitionRequest& request) {
    thread_local std::array<EnginePtr, 4> engines;
    const std::size_t slot = (request.level == TextRecognitionLevel::accurate ? 2u : 0u) +
                             (request.usesLanguageCorrection ? 1u : 0u);
    if (engines[slot]) return engines[slot].get();

    EnginePtr api(new tesseract::TessBaseAPI);
    const char* dictionaries = request.usesLanguageCorrection ? "1" : "0";
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
    std::vector<std::string> values{dictionaries, dictionaries, "/dev/null"};
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        return fail("no English language data for Tesseract (package tesseract-ocr-eng)");
    }
    api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    engines[slot] = std::move(api);
    return engines[slot].get();
}

// Leptonica's 32-bit pixel holds R, G, B, A from the most significant byte down.
PixPtr makePix(const TextImageView& image) {
    PixPtr pix(pixCreate(image.width, image.height, 32));
    if (!pix) return nullptr;
    const int r = image.order == TextImageByteOrder::rgba ? 0 : 2, b = 2 - r;
    l_uint32* out = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < image.height; ++y, out += wpl) {
        const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.bytesPerRow;
        for (int x = 0; x < image.width; ++x, row += 4) {
            out[x] = (l_uint32{row[r]} << 24) | (l_uint32{row[1]} << 16) | (l_uint32{row[b]} << 8) | 0xFFu;
        }
    }
    pixSetSpp(pix.get(), 3);
    return pix;
}

bool hasLetterOrDigit(std::string_view word) {
    // Bytes of multi-byte UTF-8 sequences are above 0x7F: a non-ASCII letter counts as one.
    return std::any_of(word.begin(), word.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u);
    });
}

// One text line: horizontally the ink of its confident words, vertically the line's extent at its
// font size. Tesseract's word boxes come from the line image it read and often carry that image's
// padding (28 rows for 8 rows of ink), so two stacked lines would otherwise seem to overlap.
struct LineBuilder {
    std::string text;
    int left = 0, right = 0;
    int top = 0, bottom = 0;  // of the confident words, used only when the line has no baseline
    std::optional<std::pair<int, int>> extent;  // top and bottom rows at the line's font size
    float confidenceSum = 0;
    int words = 0;

    void add(std::string_view word, float confidence, int l, int t, int r, int b) {
        if (words == 0) {
            left = l, top = t, right = r, bottom = b;
        } else {
            text += ' ';
            left = std::min(left, l), top = std::min(top, t);
            right = std::max(right, r), bottom = std::max(bottom, b);
        }
        text += word;
        confidenceSum += confidence;
        ++words;
    }
};

// A Latin line's ink above its baseline is its cap or ascender height, about 0.73 of the font size
// in common interface fonts (Inter, Roboto, SF); a line at that size reaches about 0.95 of it above
// the baseline and 0.25 below.
constexpr double kAscentPerInkHeight = 0.95 / 0.73;
constexpr double kDescentPerInkHeight = 0.25 / 0.73;

// The line's top and bottom rows (image rows, top first) at its font size, from its baseline and
// the height of its ink above it; none without a baseline. Not Tesseract's row heights: it clamps a
// row's x-height to at least 10 pixels, which makes every interface-sized line 20 rows high.
std::optional<std::pair<int, int>> lineExtentAt(const tesseract::ResultIterator& it) {
    int x1, y1, x2, y2, l, t, r, b;
    if (!it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) ||
        !it.BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b))
        return std::nullopt;
    const int baseline = std::max(y1, y2), inkHeight = std::min(y1, y2) - t;
    if (inkHeight <= 0) return std::nullopt;
    const auto top = static_cast<int>(std::lround(std::min(y1, y2) - kAscentPerInkHeight * inkHeight));
    const auto bottom = static_cast<int>(std::lround(baseline + kDescentPerInkHeight * inkHeight));
    return std::pair{top, std::max(b, bottom)};
}

void flush(LineBuilder& line, int width, int height, double minimumTextHeight,
           std::vector<RecognizedTextObservation>& out) {
    if (line.extent) {
        line.top = std::max(0, line.extent->first);
        line.bottom = std::min(height, line.extent->second);
    }
    if (line.words > 0 && line.bottom - line.top >= minimumTextHeight * height) {
        RecognizedTextObservation o;
        o.topCandidate = std::move(line.text);
        o.boundingBox = {static_cast<double>(line.left) / width,
                         1.0 - static_cast<double>(line.bottom) / height,
                         static_cast<double>(line.right - line.left) / width,
                         static_cast<double>(line.bottom - line.top) / height};
        o.confidence = line.confidenceSum / static_cast<float>(line.words) / 100.0f;
        out.push_back(std::move(o));
    }
    line = LineBuilder{};
}

}  // namespace

Expected<std::vector<RecognizedTextObservation>> TesseractTextRecognizer::perform(
    const TextImageView& image, const TextRecognitionRequest& request) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return fail("empty image");
    if (image.width > kMaximumSide || image.height > kMaximumSide)
        return fail("image too large for text recognition");
    if (image.bytesPerRow < static_cast<std::size_t>(image.width) * 4) return fail("malformed image rows");
    keepOpenMpOnThisThread();
    auto api = engineFor(request);
    if (!api) return std::unexpected(api.error());

    PixPtr pix = makePix(image);
    if (!pix) return fail("out of memory for the recognition image");
    if (request.level == TextRecognitionLevel::accurate &&
        std::max(image.width, image.height) * kAccurateScale <= kAccurateMaximumSide) {
        PixPtr larger(pixScale(pix.get(), kAccurateScale, kAccurateScale));
        if (larger) pix = std::move(larger);
    }
    const int width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());

    tesseract::TessBaseAPI& engine = **api;
    engine.SetImage(pix.get());
    engine.SetSourceResolution(kScreenPixelsPerInch);
    if (engine.Recognize(nullptr) != 0) {
        engine.Clear();
        return fail("text recognition failed");
    }
    std::vector<RecognizedTextObservation> found;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
        LineBuilder line;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                flush(line, width, height, request.minimumTextHeight, found);
                line.extent = lineExtentAt(*it);
            }
            std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
            const float confidence = it->Confidence(tesseract::RIL_WORD);
            int l, t, r, b;
            if (word && confidence >= request.minimumWordConfidence * 100 && hasLetterOrDigit(word.get()) &&
                it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) {
                line.add(word.get(), confidence, l, t, r, b);
            }
        } while (it->Next(tesseract::RIL_WORD));
        flush(line, width, height, request.minimumTextHeight, found);
    }
    it.reset();
    engine.Clear();
    return found;
}

}  // namespace platform
