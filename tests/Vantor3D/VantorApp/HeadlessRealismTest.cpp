// The kit's sky phases and fracture in the real headless garage (EGL), through the vantor3d binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Graphics2D/PngImageFile.h"

namespace {

namespace fs = std::filesystem;

struct MeanColor {
    double r = 0, g = 0, b = 0;
};

// Renders the headless garage with `options` and returns the frame.
std::shared_ptr<const platform::Image> render(const std::string& options, const std::string& name) {
    const fs::path png =
        fs::path(testing::TempDir()) / ("realism-" + std::to_string(::getpid()) + "-" + name + ".png");
    const std::string command = std::string("'") + VANTOR3D_PATH + "' --headless --frames 90 " + options +
                                " --screenshot '" + png.string() + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    auto image = platform::readPngImage(png.string());
    fs::remove(png);
    return image ? *image : nullptr;
}

// B, G, R, A bytes.
MeanColor mean(const platform::Image& image, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = image.width;
    if (y1 < 0) y1 = image.height;
    MeanColor m;
    double n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &image.pixels[static_cast<std::size_t>(y) * image.bytesPerRow() +
                                                  static_cast<std::size_t>(x) * 4];
            m.b += p[0];
            m.g += p[1];
            m.r += p[2];
            ++n;
        }
    return {m.r / n, m.g / n, m.b / n};
}

double distance(MeanColor a, MeanColor b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(HeadlessRealismGLTest, EverySkyPhaseLightsTheGarageItsOwnWay) {
    const char* phases[] = {"dawn", "noon", "goldenDusk", "twilight", "stormNight"};
    std::vector<MeanColor> means;
    for (const char* phase : phases) {
        const auto frame = render(std::string("--sky ") + phase, phase);
        ASSERT_TRUE(frame) << phase;
        means.push_back(mean(*frame));
        std::printf("sky %-10s mean colour %.1f, %.1f, %.1f\n", phase, means.back().r, means.back().g,
                    means.back().b);
    }
    for (std::size_t i = 0; i < means.size(); ++i)
        for (std::size_t j = i + 1; j < means.size(); ++j)
            EXPECT_GT(distance(means[i], means[j]), 3.0)
                << phases[i] << " and " << phases[j] << " look alike";
    // Noon under a blue sky is brighter than a storm at night; the display name works too.
    EXPECT_GT(means[1].r + means[1].g + means[1].b, 2 * (means[4].r + means[4].g + means[4].b));
    const auto byName = render("--sky 'High Noon'", "display-name");
    ASSERT_TRUE(byName);
    EXPECT_LT(distance(mean(*byName), means[1]), 0.5);
}

TEST(HeadlessRealismGLTest, FractureLeavesShardsOnTheFloorByTheWorkbench) {
    const auto plain = render("", "plain");
    const auto shattered = render("--fracture", "fracture");
    ASSERT_TRUE(plain && shattered);
    // The floor in front of the workbench (right of the car, in the default view) changes; the
    // far left of the frame does not.
    const int w = plain->width, h = plain->height;
    const MeanColor benchPlain = mean(*plain, w * 55 / 100, h * 45 / 100, w * 80 / 100, h * 65 / 100);
    const MeanColor benchShards = mean(*shattered, w * 55 / 100, h * 45 / 100, w * 80 / 100, h * 65 / 100);
    EXPECT_GT(distance(benchPlain, benchShards), 0.5) << "no shards by the workbench";
    EXPECT_LT(distance(mean(*plain, 0, 0, w / 10, h), mean(*shattered, 0, 0, w / 10, h)), 0.2);
}

// The accumulated frame is the frame blended with its reprojected history: it agrees with the
// plain frame everywhere but at edges and where something moved in the last frames (the doors
// still ease open at start-up), and while the camera orbits the pass still gives a whole frame.
TEST(HeadlessRealismGLTest, TemporalAccumulationBlendsWithoutSmearing) {
    const auto plain = render("--frames 20", "still");
    const auto accumulated = render("--frames 20 --temporal", "still-temporal");
    ASSERT_TRUE(plain && accumulated);
    ASSERT_EQ(plain->pixels.size(), accumulated->pixels.size());
    std::size_t far = 0;
    for (std::size_t i = 0; i < plain->pixels.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(plain->pixels[i + c]) - int(accumulated->pixels[i + c])));
        if (d > 8) ++far;
    }
    const double share = static_cast<double>(far) / static_cast<double>(plain->pixels.size() / 4);
    std::printf("temporal: %.2f %% of pixels more than 8 levels from the plain frame\n", share * 100);
    EXPECT_LT(share, 0.03);
    const auto orbiting = render("--frames 20 --temporal --orbit 40", "orbit-temporal");
    ASSERT_TRUE(orbiting);
    EXPECT_GT(mean(*orbiting).r + mean(*orbiting).g + mean(*orbiting).b, 30);
}

}  // namespace
