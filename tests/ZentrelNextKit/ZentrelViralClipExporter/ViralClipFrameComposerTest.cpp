#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipFrameComposer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ZentrelNextKit/ZentrelViralClipExporter/ReelFrames.h"

namespace zentrel {
namespace {

using reel_frames::over;
using reel_frames::Rgb;

constexpr int W = 1080, H = 1920;
constexpr AccentRGB kAccent{0.08, 0.88, 0.78};

void expectColor(std::array<int, 3> actual, Rgb expected, double tolerance, const char* what) {
    SCOPED_TRACE(what);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

TEST(ViralClipFrameComposer, ProgressRunsFromZeroToOneOverTheFrames) {
    struct Case {
        std::int64_t frameCount, frame;
        double p;
    };
    // Fewer than three frames divide by 1: the second of two frames is already at the end.
    for (const Case& k : {Case{0, 0, 0.0}, Case{1, 0, 0.0}, Case{2, 1, 1.0}, Case{3, 1, 0.5}, Case{3, 2, 1.0},
                          Case{90, 0, 0.0}, Case{90, 89, 1.0}, Case{90, 45, 45.0 / 89}}) {
        ViralClipFrameComposer composer(64, 64, kAccent, nullptr, k.frameCount);
        EXPECT_DOUBLE_EQ(composer.progress(k.frame), k.p) << k.frameCount << " frames, frame " << k.frame;
    }
}

TEST(ViralClipFrameComposer, SnapshotCoversTheFrameWithASlowZoomAndPan) {
    struct Case {
        const char* name;
        double iw, ih, p;
        platform::Rect2D rect;
    };
    const Case cases[] = {
        // Square picture on the tall frame: wider than the frame, so its height fills it.
        {"square at the start", 1000, 1000, 0, {-378, 0, 1920, 1920}},
        {"square at the end",
         1000,
         1000,
         1,
         {(1080 - 1920 * 1.09) * 0.55, (1920 - 1920 * 1.09) * 0.5, 1920 * 1.09, 1920 * 1.09}},
        // Taller than the frame: its width fills it and the pan has nothing to move.
        {"tall", 500, 2000, 0, {0, (1920 - 4320) * 0.5, 1080, 4320}},
        // Height 0 counts as 1 for the aspect.
        {"no height", 3, 0, 0, {(1080 - 5760) * 0.45, 0, 5760, 1920}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const platform::Rect2D r = ViralClipFrameComposer::snapshotRect(W, H, k.iw, k.ih, k.p);
        EXPECT_NEAR(r.x, k.rect.x, 1e-9);
        EXPECT_NEAR(r.y, k.rect.y, 1e-9);
        EXPECT_NEAR(r.width, k.rect.width, 1e-9);
        EXPECT_NEAR(r.height, k.rect.height, 1e-9);
        EXPECT_LE(r.x, 0);
        EXPECT_GE(r.x + r.width, W);
    }
}

TEST(ViralClipFrameComposer, BandBarAndBadgeSitWhereTheyShould) {
    ViralClipFrameComposer composer(W, H, kAccent, nullptr, 90);
    const auto first = reel_frames::paint(composer, W, H, 0);
    const auto last = reel_frames::paint(composer, W, H, 89);
    // Bottom right, far from the glow: the band over the background.
    const Rgb band = over(reel_frames::kBand01, 0.72, reel_frames::kBackground255);
    expectColor(first.rgb(W - 20, 60), band, 1.5, "band");
    expectColor(first.rgb(W - 20, 330), reel_frames::kBackground255, 1.5, "above the band");
    // The bar shows 5 % of its track (72 to 118.8) on the first frame and all of it on the last.
    const Rgb bar = over({kAccent[0], kAccent[1], kAccent[2]}, 0.92, band);
    expectColor(first.rgb(80, 125), bar, 1.5, "bar start");
    expectColor(first.rgb(116, 125), bar, 1.5, "bar end at 5 %");
    expectColor(first.rgb(122, 125), band, 1.5, "beyond 5 %");
    expectColor(first.rgb(80, 118), band, 1.5, "below the bar");
    expectColor(last.rgb(1006, 125), bar, 1.5, "full bar");
    expectColor(last.rgb(1010, 125), band, 1.5, "beyond the track");
    // The badge: a pill from (72, 158) of 340 × 64, filled faintly, outlined strongly.
    const Rgb accent{kAccent[0], kAccent[1], kAccent[2]};
    const Rgb under =
        Rgb{first.rgb(40, 190)[0] * 1.0, first.rgb(40, 190)[1] * 1.0, first.rgb(40, 190)[2] * 1.0};
    expectColor(last.rgb(242, 190), over(accent, 0.22, band), 3, "badge fill");
    expectColor(last.rgb(242, 157), over(accent, 0.85, band), 3, "badge outline below the fill");
    expectColor(first.rgb(74, 160), under, 3, "outside the rounded corner");
}

TEST(ViralClipFrameComposer, GuideLinesAndTheGlowDriftingRight) {
    ViralClipFrameComposer composer(W, H, kAccent, nullptr, 90);
    const auto first = reel_frames::paint(composer, W, H, 0);
    const auto last = reel_frames::paint(composer, W, H, 89);
    const Rgb accent{kAccent[0], kAccent[1], kAccent[2]};
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const double y = H * 0.15 + H * 0.06 * k;  // 288 + 115.2 k
        const int row = static_cast<int>(std::floor(y));
        const auto beside = first.rgb(900, row + 8);
        if (y < 320) {
            EXPECT_GT(first.rgb(900, row)[1], beside[1] + 8) << "the lowest line shows through the band";
        } else if (y == row) {
            // On whole coordinates a 2-pixel line covers the two rows either side fully, at 25 %
            // over what is beside it (the glow changes little over 8 rows).
            for (const int r : {row - 1, row}) {
                const auto onLine = first.rgb(900, r);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(onLine[c], accent[c] * 255 * 0.25 + beside[c] * 0.75, 2.5);
            }
        } else {
            EXPECT_GT(first.rgb(900, row)[1], beside[1] + 20) << "partly covered rows are tinted too";
        }
        // The lines run from x = 80 to W − 80.
        for (const int x : {79, W - 79}) {
            const auto outside = first.rgb(x, row), below = first.rgb(x, row + 8);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(outside[c], below[c], 1.5) << "x " << x;
        }
    }
    // Nothing is painted inside the glow's start circle: the centre shows the background.
    expectColor(first.rgb(324, 1056), reel_frames::kBackground255, 1, "glow centre at p = 0");
    expectColor(last.rgb(756, 1056), reel_frames::kBackground255, 1, "glow centre at p = 1");
    // Just outside it the glow is almost its full 52 %; it has moved from 0.3 W to 0.7 W.
    const Rgb nearStart = over(accent, 0.52 * (1 - 20.0 / (W * 0.85 - 40)), reel_frames::kBackground255);
    expectColor(first.rgb(324, 1116), nearStart, 3, "beside the centre at p = 0");
    expectColor(last.rgb(756, 1116), nearStart, 3, "beside the centre at p = 1");
    EXPECT_GT(first.rgb(324, 1116)[1], last.rgb(324, 1116)[1] + 40) << "the glow has left the left side";
    EXPECT_GT(last.rgb(756, 1116)[1], first.rgb(756, 1116)[1] + 40) << "and reached the right side";
}

TEST(ViralClipFrameComposer, CachedGlowAndBandsMatchTheGradientDrawnWhole) {
    // Small frames keep this quick; bands need 64 rows each.
    constexpr int w = 270, h = 480, frames = 9;
    ViralClipFrameComposer direct(w, h, kAccent, nullptr, frames, ViralClipFrameComposer::Glow::direct, 1);
    ViralClipFrameComposer cached(w, h, kAccent, nullptr, frames, ViralClipFrameComposer::Glow::cached, 1);
    ViralClipFrameComposer banded(w, h, kAccent, nullptr, frames, ViralClipFrameComposer::Glow::cached, 4);
    for (std::int64_t i = 0; i < frames; ++i) {
        SCOPED_TRACE(i);
        const auto a = reel_frames::paint(direct, w, h, i);
        const auto b = reel_frames::paint(cached, w, h, i);
        const auto c = reel_frames::paint(banded, w, h, i);
        ASSERT_EQ(b.bgra, c.bgra) << "bands paint exactly what one pass paints";
        // The cached glow sits at most half a pixel from its exact place: its soft falloff
        // differs by a step of colour at most, except on the start circle's hard rim.
        const double cx = w * (0.3 + 0.4 * cached.progress(i)), cy = h * 0.55;
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (std::abs(r - 40) < 1.5) continue;
                const auto pa = a.rgb(x, y), pb = b.rgb(x, y);
                for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(pa[ch] - pb[ch]));
            }
        EXPECT_LE(worst, 1);
    }
}

TEST(ViralClipFrameComposer, SnapshotFramesPanAcrossThePicture) {
    // A square picture: left half red, right half blue, top rows white.
    constexpr int side = 200;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (y < 20)
                pixels.insert(pixels.end(), {255, 255, 255, 255});
            else if (x < side / 2)
                pixels.insert(pixels.end(), {255, 0, 0, 255});
            else
                pixels.insert(pixels.end(), {0, 0, 255, 255});
        }
    const auto picture = platform::Image::make(side, side, platform::PixelFormat::rgba8,
                                               platform::AlphaMode::straight, std::move(pixels));
    ViralClipFrameComposer composer(W, H, kAccent, picture, 90);
    const auto first = reel_frames::paint(composer, W, H, 0);
    // At p = 0 the picture spans x from −378 to 1542: its middle is at x = 582, its top 10 % at the top.
    EXPECT_EQ(first.rgb(560, 1000), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(first.rgb(604, 1000), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(first.rgb(300, H - 10), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(first.rgb(300, H - 200), (std::array<int, 3>{255, 0, 0}));
    // At the end it is 9 % larger and panned to 55 % of the overflow: the middle has moved.
    const auto last = reel_frames::paint(composer, W, H, 89);
    const double w = 1920 * 1.09, x = (W - w) * 0.55;
    const int middle = static_cast<int>(x + w / 2);
    EXPECT_EQ(last.rgb(middle - 12, 1000), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(last.rgb(middle + 12, 1000), (std::array<int, 3>{0, 0, 255}));
    // The band and bar still lie over the picture.
    EXPECT_NE(first.rgb(560, 60), (std::array<int, 3>{255, 0, 0}));
}

TEST(ViralClipFrameComposer, AnEmptySnapshotShowsTheBackgroundNotTheGlow) {
    const auto empty =
        platform::Image::make(0, 0, platform::PixelFormat::rgba8, platform::AlphaMode::straight, {});
    ASSERT_TRUE(empty);
    ViralClipFrameComposer withEmpty(W, H, kAccent, empty, 90);
    ViralClipFrameComposer without(W, H, kAccent, nullptr, 90);
    const auto a = reel_frames::paint(withEmpty, W, H, 0);
    const auto b = reel_frames::paint(without, W, H, 0);
    expectColor(a.rgb(324, 1116), reel_frames::kBackground255, 1, "no glow behind an empty picture");
    EXPECT_NE(a.rgb(324, 1116), b.rgb(324, 1116));
    EXPECT_EQ(a.rgb(80, 125), b.rgb(80, 125)) << "the bar is the same";
}

TEST(ViralClipFrameComposer, LeavesMemoryItCannotDrawIntoUntouched) {
    ViralClipFrameComposer composer(64, 64, kAccent, nullptr, 3);
    std::vector<std::uint8_t> memory(64 * 64 * 4, 0x5A);
    EXPECT_FALSE(composer.paint(0, memory.data(), 64 * 4 - 4)) << "rows too short";
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(composer.paint(0, memory.data(), 64 * 4));
}

}  // namespace
}  // namespace zentrel
