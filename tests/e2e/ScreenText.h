#pragma once
// Text read off a region of a window's screenshot with the recogniser the application itself uses
// (Tesseract), and comparisons that forgive what recognition gets wrong on small interface text:
// spacing, case, punctuation and the look-alike letters and digits.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UI/Layout.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "support/Screenshot.h"

namespace e2e {

// One band of text lines, read as described at readText.
inline std::string readBand(const test_support::Image& img, const platform::ui::Rect& region,
                            double minimumWordConfidence) {
    constexpr int kScale = 3;
    const int x0 = std::clamp(static_cast<int>(region.x), 0, img.width);
    const int y0 = std::clamp(static_cast<int>(region.y), 0, img.height);
    const int x1 = std::clamp(static_cast<int>(region.maxX() + 0.5f), x0, img.width);
    const int y1 = std::clamp(static_cast<int>(region.maxY() + 0.5f), y0, img.height);
    const int w = x1 - x0, h = y1 - y0;
    if (w < 8 || h < 8) return {};
    std::vector<float> ink(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto c = img.at(x0 + x, y0 + y);
            ink[static_cast<std::size_t>(y) * w + x] =
                255.0f - static_cast<float>(std::max({c[0], c[1], c[2]}));
        }
    }
    // Dark text on a bright button reads the other way round: the band's background is made light.
    std::vector<float> sorted = ink;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                     sorted.end());
    if (sorted[sorted.size() / 2] < 128)
        for (float& v : ink) v = 255.0f - v;
    // Stretched so the region's faintest and strongest ink span the whole range: grey captions on
    // grey glass are otherwise too faint to read.
    const auto [lo, hi] = std::minmax_element(ink.begin(), ink.end());
    const float low = *lo, range = std::max(*hi - *lo, 1.0f);
    for (float& v : ink) v = (v - low) * 255.0f / range;
    const int W = w * kScale, H = h * kScale;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(W) * H * 4, 255);
    for (int Y = 0; Y < H; ++Y) {
        const float fy = std::clamp((Y + 0.5f) / kScale - 0.5f, 0.0f, h - 1.0f);
        const int iy = std::min(static_cast<int>(fy), h - 2 < 0 ? 0 : h - 2);
        const float ty = fy - iy;
        for (int X = 0; X < W; ++X) {
            const float fx = std::clamp((X + 0.5f) / kScale - 0.5f, 0.0f, w - 1.0f);
            const int ix = std::min(static_cast<int>(fx), w - 2 < 0 ? 0 : w - 2);
            const float tx = fx - ix;
            const auto v = [&](int dx, int dy) {
                return ink[static_cast<std::size_t>(iy + dy) * w + ix + dx];
            };
            const float value =
                (v(0, 0) * (1 - tx) + v(1, 0) * tx) * (1 - ty) + (v(0, 1) * (1 - tx) + v(1, 1) * tx) * ty;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(Y) * W + X) * 4];
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
        }
    }
    const platform::TextImageView view{rgba.data(), W, H, static_cast<std::size_t>(W) * 4,
                                       platform::TextImageByteOrder::rgba};
    const auto found = platform::TesseractTextRecognizer::perform(
        view,
        {.level = platform::TextRecognitionLevel::fast, .minimumWordConfidence = minimumWordConfidence});
    if (!found) return {};
    std::string text;
    for (const auto& o : *found) {
        if (!o.topCandidate) continue;
        if (!text.empty()) text += '\n';
        text += *o.topCandidate;
    }
    return text;
}

// The lines recognised in `region` of `img` (window pixels, clamped to the picture), top first,
// joined with '\n'; empty when nothing was read. The interface draws small light text on dark
// glass, which the recogniser reads poorly as it is: each band of rows that holds something
// brighter or darker than its surroundings is read on its own, made dark-on-light (each pixel's brightest
// channel, inverted, so coloured text counts as bright), stretched to the band's full contrast (a
// grey caption beside a bright title stays faint otherwise) and enlarged three times. The region is
// known to hold text, so words are kept down to a lower confidence than a whole frame's audit keeps.
inline std::string readText(const test_support::Image& img, const platform::ui::Rect& region,
                            double minimumWordConfidence = 0.3) {
    const int x0 = std::clamp(static_cast<int>(region.x), 0, img.width);
    const int y0 = std::clamp(static_cast<int>(region.y), 0, img.height);
    const int x1 = std::clamp(static_cast<int>(region.maxX() + 0.5f), x0, img.width);
    const int y1 = std::clamp(static_cast<int>(region.maxY() + 0.5f), y0, img.height);
    if (x1 - x0 < 8 || y1 - y0 < 8) return {};
    // A row holds ink where some pixel stands well apart from the row's typical brightness.
    std::vector<bool> inked(static_cast<std::size_t>(y1 - y0));
    std::vector<int> row(static_cast<std::size_t>(x1 - x0));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const auto c = img.at(x, y);
            row[static_cast<std::size_t>(x - x0)] = std::max({c[0], c[1], c[2]});
        }
        auto mid = row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2);
        std::nth_element(row.begin(), mid, row.end());
        const int median = *mid;
        const auto [lo, hi] = std::minmax_element(row.begin(), row.end());
        inked[static_cast<std::size_t>(y - y0)] = std::max(*hi - median, median - *lo) > 40;
    }
    std::string text;
    for (int y = y0; y < y1;) {
        if (!inked[static_cast<std::size_t>(y - y0)]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < y1 && inked[static_cast<std::size_t>(end - y0)]) ++end;
        // Bands too thin for a letter are rules and edges; a little margin keeps descenders.
        if (end - y >= 6) {
            const float top = static_cast<float>(std::max(y0, y - 3));
            const float bottom = static_cast<float>(std::min(y1, end + 3));
            const std::string band =
                readBand(img, {static_cast<float>(x0), top, static_cast<float>(x1 - x0), bottom - top},
                         minimumWordConfidence);
            if (!band.empty()) text += (text.empty() ? "" : "\n") + band;
        }
        y = end;
    }
    return text;
}

// Letters and digits only, lower case, with the shapes recognition confuses folded together.
inline std::string folded(std::string_view s) {
    std::string out;
    for (const unsigned char c : s) {
        if (!std::isalnum(c)) continue;
        const char l = static_cast<char>(std::tolower(c));
        switch (l) {
            case '0':
                out += 'o';
                break;
            case '1':
            case 'i':
                out += 'l';
                break;
            case '5':
                out += 's';
                break;
            default:
                out += l;
        }
    }
    return out;
}

// Whether `needle` occurs in `haystack` once both are folded, with at most `errorsPerTen` letters
// in ten wrong, missing or extra (0: exactly, as for numbers that must match).
inline bool readsAs(std::string_view haystack, std::string_view needle, int errorsPerTen = 1) {
    const std::string h = folded(haystack), n = folded(needle);
    if (n.empty()) return true;
    const std::size_t allowed = n.size() * static_cast<std::size_t>(errorsPerTen) / 10;
    // The smallest edit distance between the needle and any substring of the haystack.
    std::vector<std::size_t> row(n.size() + 1), next(n.size() + 1);
    for (std::size_t j = 0; j <= n.size(); ++j) row[j] = j;
    std::size_t best = row[n.size()];
    for (const char c : h) {
        next[0] = 0;
        for (std::size_t j = 1; j <= n.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (n[j - 1] == c ? 0 : 1)});
        row.swap(next);
        best = std::min(best, row[n.size()]);
    }
    return best <= allowed;
}

// Runs of white space made single spaces, for messages.
inline std::string oneLine(std::string_view s) {
    std::string out;
    for (const unsigned char c : s) {
        if (std::isspace(c)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace e2e
