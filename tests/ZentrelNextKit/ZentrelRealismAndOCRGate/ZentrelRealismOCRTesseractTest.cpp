// The text audit on real recognition: labels drawn with the interface's fonts on Cairo at known
// places, read by Tesseract, and the same image read by the tesseract command-line tool.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics2D/CairoBitmapContext.h"
#include "Platform/Graphics2D/CairoFontFace.h"
#include "Platform/Graphics2D/PngImageFile.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace zentrel {
namespace {

namespace Gate = ZentrelRealismAndOCRGate;
using platform::DeviceColor;
using platform::NormalizedRect;
using platform::Point2D;
using platform::Rect2D;

constexpr int kWidth = 960, kHeight = 680;
const char* const kInter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
const char* const kInterBold = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
const char* const kMono = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf";
const char* const kRounded = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

struct Label {
    std::string text;
    const char* font;
    double pixelSize;
    Point2D baseline;  // y up from the bottom
};

struct Drawn {
    std::shared_ptr<const platform::Image> image;
    // Where each label's line is, normalised, origin bottom-left: across its ink, and from the font's
    // descender line to its ascender line at the label's size and baseline.
    std::vector<NormalizedRect> boxes;
};

// How far each font's line reaches above and below the baseline, per pixel of font size: the
// ascent and descent Cairo reports for it (its hhea ascender and descender).
struct LineExtent {
    double ascent, descent;
};
LineExtent lineExtentOf(const char* font) {
    if (font == std::string_view(kMono)) return {1.020, 0.300};
    if (font == std::string_view(kRounded)) return {0.881, 0.234};
    return {0.969, 0.242};  // Inter, either weight
}

// A window-like frame: dark slate background, a lighter panel, light labels.
Drawn draw(const std::vector<Label>& labels) {
    auto context = platform::CairoBitmapContext::create(kWidth, kHeight);
    EXPECT_TRUE(context);
    context->fill({0, 0, kWidth, kHeight}, {0.11, 0.14, 0.19, 1});
    context->fill({40, 40, 420, 600}, {0.16, 0.19, 0.25, 1});
    Drawn drawn;
    for (const Label& l : labels) {
        const auto font = platform::CairoFontFace::load(l.font);
        EXPECT_TRUE(font) << l.font;
        if (!font) continue;
        const Rect2D r = context->textBounds(l.text, **font, l.pixelSize, l.baseline);
        const LineExtent line = lineExtentOf(l.font);
        const double bottom = l.baseline.y - line.descent * l.pixelSize;
        drawn.boxes.push_back({r.x / kWidth, bottom / kHeight, r.width / kWidth,
                               (line.ascent + line.descent) * l.pixelSize / kHeight});
        context->drawText(l.text, **font, l.pixelSize, l.baseline, {0.93, 0.95, 0.97, 1});
    }
    drawn.image = context->makeImage();
    return drawn;
}

std::vector<platform::RecognizedTextObservation> recognize(const Drawn& drawn) {
    auto found = Gate::recognizeFrameText(*drawn.image, platform::TextRecognitionLevel::fast);
    EXPECT_TRUE(found) << found.error().message;
    return found ? *found : std::vector<platform::RecognizedTextObservation>{};
}

std::string describe(const std::vector<platform::RecognizedTextObservation>& found) {
    std::ostringstream out;
    for (const auto& o : found)
        out << "'" << o.topCandidate.value_or("") << "' at " << o.boundingBox.x << ", " << o.boundingBox.y
            << " " << o.boundingBox.width << " x " << o.boundingBox.height << "\n";
    return out.str();
}

TEST(ZentrelRealismOCRTesseract, FindsLabelsWhereTheyWereDrawn) {
    const std::vector<Label> labels{
        {"Driver Door Open", kInterBold, 22, {80, 560}},
        {"Bay Width 22 ft", kInter, 18, {80, 470}},
        {"Connect Charger", kRounded, 20, {560, 380}},
        {"Side Buffer 26 in", kMono, 17, {560, 200}},
    };
    const Drawn drawn = draw(labels);
    const auto found = recognize(drawn);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].text);
        const auto match = std::find_if(found.begin(), found.end(), [&](const auto& o) {
            return o.topCandidate && *o.topCandidate == labels[i].text;
        });
        ASSERT_NE(match, found.end()) << describe(found);
        // Within two pixels of the ink across. Up and down within a fifth of the font size of the
        // font's line, whether or not the label has a descending letter: the recogniser knows
        // only the ink and takes the proportions of a typical interface font.
        const NormalizedRect& want = drawn.boxes[i];
        EXPECT_NEAR(match->boundingBox.minX(), want.minX(), 2.0 / kWidth);
        EXPECT_NEAR(match->boundingBox.maxX(), want.maxX(), 2.0 / kWidth);
        const double tolerance = labels[i].pixelSize / 5 / kHeight;
        EXPECT_NEAR(match->boundingBox.minY(), want.minY(), tolerance);
        EXPECT_NEAR(match->boundingBox.maxY(), want.maxY(), tolerance);
    }
    EXPECT_EQ(found.size(), labels.size()) << describe(found);
}

TEST(ZentrelRealismOCRTesseract, AuditsTheTextOfDrawnFrames) {
    struct Case {
        const char* name;
        std::vector<Label> labels;
        VisionOCRAuditReport expected;
    };
    const std::vector<Case> cases{
        {"Financial leaks nan",
         {{"Financial Report", kInter, 22, {80, 500}}, {"Connect Charger", kInter, 22, {560, 300}}},
         {2, 0, 0, {"nan"}, 10.5, false}},
        {"a performance counter leaks ttft",
         {{"TTFT 120 ms", kMono, 20, {80, 500}}, {"Open Liftgate", kInter, 22, {560, 300}}},
         {2, 0, 0, {"ttft"}, 10.5, false}},
        {"the status band at the top is ignored",
         {{"debug_fps 60", kMono, 16, {700, 662}}, {"Open Liftgate", kInter, 22, {560, 300}}},
         {1, 0, 0, {}, 10.5, false}},
        {"a caption tucked into a title's box is an overlapping pair",
         {{"Bay Width", kInter, 60, {100, 300}}, {"Level Two", kInter, 16, {240, 282}}},
         {2, 1, 0, {}, 10.5, false}},
        {"a label against the left edge violates the safe area",
         {{"Side Buffer", kInter, 22, {3, 420}}, {"Open Liftgate", kInter, 22, {560, 300}}},
         {2, 0, 1, {}, 10.5, false}},
        {"no text", {}, {0, 0, 0, {}, 12.0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = draw(c.labels);
        const VisionOCRAuditReport report = Gate::auditVisionOCR(*drawn.image);
        EXPECT_EQ(report, c.expected) << describe(recognize(drawn));
    }
}

// Words of a TSV page from the tesseract tool, with the same confidence floor and letter-or-digit
// rule our recogniser applies.
std::multiset<std::string> wordsOfTsv(const std::string& tsv) {
    std::multiset<std::string> words;
    std::istringstream lines(tsv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() < 12 || fields[0] != "5") continue;
        const std::string& word = fields[11];
        const bool alnum = std::any_of(word.begin(), word.end(), [](char ch) {
            return (ch & 0x80) || std::isalnum(static_cast<unsigned char>(ch));
        });
        if (alnum && std::stod(fields[10]) >= 70) words.insert(word);
    }
    return words;
}

TEST(ZentrelRealismOCRTesseract, FindsTheSameWordsAsTheTesseractTool) {
    const Drawn drawn = draw({
        {"Driver Door Open", kInterBold, 22, {80, 560}},
        {"Bay Width 22 ft", kInter, 18, {80, 470}},
        {"Financial Report", kInter, 18, {80, 380}},
        {"TTFT 120 ms", kMono, 17, {80, 290}},
        {"Connect Charger", kRounded, 20, {560, 380}},
        {"Liftgate Headroom 14 in", kInter, 15, {560, 200}},
    });
    const auto png = std::filesystem::temp_directory_path() / ("ocr-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(platform::writePngImage(*drawn.image, png.string()));
    // The fast configuration: LSTM only, sparse text, 96 pixels an inch, no dictionaries.
    const std::string command = "OMP_THREAD_LIMIT=1 tesseract " + png.string() +
                                " - --oem 1 --psm 11 --dpi 96 -c load_system_dawg=0 -c load_freq_dawg=0 tsv "
                                "2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string tsv;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) tsv += buffer.data();
    ASSERT_EQ(::pclose(pipe), 0) << command;
    std::filesystem::remove(png);

    std::multiset<std::string> ours;
    for (const auto& o : recognize(drawn)) {
        std::istringstream words(o.topCandidate.value_or(""));
        for (std::string w; words >> w;) ours.insert(w);
    }
    const std::multiset<std::string> theirs = wordsOfTsv(tsv);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.count("Financial"), 1u);
    EXPECT_EQ(ours.count("Headroom"), 1u);
}

}  // namespace
}  // namespace zentrel
