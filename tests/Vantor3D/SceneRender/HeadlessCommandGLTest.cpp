// Runs the real vantor3d --headless: the frame loop offscreen, its timing line and its screenshot.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Process.h"

namespace {

struct CommandRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// A failure to start the program is appended to the output, so the message printed with a failed
// status check shows it too.
CommandRun runVantor(const std::string& args) {
    std::vector<std::string> argv = test_support::words(args);
    argv.insert(argv.begin(), VANTOR3D_BINARY);
    const auto result = test_support::run(argv, {.errorsIntoOutput = true});
    return {result.exitCode, result.out + result.startError};
}

// Width and height from a PNG's header, or zeros when the file is no PNG.
std::pair<unsigned, unsigned> pngSize(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach exactly to the end of the height: an 8-byte signature, the first chunk's
    // 4-byte length and 4-byte type, then width at 16 and height at 20. A shorter file fails the
    // read and gives zeros.
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
    // PNG stores numbers with the highest byte first: 320 arrives as 0, 0, 1, 64, which is 1 << 8
    // | 64.
    const auto be = [&](int at) {
        return unsigned(h[at]) << 24 | unsigned(h[at + 1]) << 16 | unsigned(h[at + 2]) << 8 | h[at + 3];
    };
    return {be(16), be(20)};
}

// The pixels of a PNG as RGBA rows from the top; empty when it cannot be read.
struct Pixels {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // There is no bounds check, so tests assert the picture's size before sampling it. In a
    // picture 960 wide, pixel (40, 592) starts at byte (592 * 960 + 40) * 4 = 2273440.
    const unsigned char* at(unsigned x, unsigned y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
};
Pixels readPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Pixels p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    // The format has to be set before the size is computed, because PNG_IMAGE_SIZE depends on it;
    // RGBA gives four bytes a pixel whatever the file holds.
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) return {};
    // The size is filled in only after the pixels are decoded, so a failed read is seen as a width
    // of 0.
    p.width = image.width;
    p.height = image.height;
    return p;
}

class HeadlessCommandGLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ctest runs the tests of this file side by side: one folder each.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("vantor_headless_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        // Process ids are reused, so a folder left by an earlier run that was stopped could still
        // hold a screenshot and mislead the checks for files.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// Renders the same two frames with and without the interface and compares single pixels. No size
// is passed, so 960x680 is the program's default.
TEST_F(HeadlessCommandGLTest, WithUiTheWholeWindowIsDrawnAtItsRealSize) {
    const auto window = dir_ / "window.png", scene = dir_ / "scene.png";
    const CommandRun ui = runVantor("--headless --ui --frames 2 --screenshot " + window.string());
    ASSERT_EQ(ui.status, 0) << ui.output;
    ASSERT_EQ(runVantor("--headless --frames 2 --screenshot " + scene.string()).status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(ui.output.rfind("headless 2 frames at 960x680", 0), 0u) << ui.output;
    const Pixels withUi = readPng(window), without = readPng(scene);
    ASSERT_EQ(withUi.width, 960u);
    ASSERT_EQ(withUi.height, 680u);
    ASSERT_EQ(without.width, 960u);
    // The dock's first button, mint, bottom left; the scene alone has only the background there.
    const auto mintish = [](const unsigned char* px) { return px[1] > 150 && px[2] > 150 && px[0] < 150; };
    EXPECT_TRUE(mintish(withUi.at(40, 592)))
        << int(withUi.at(40, 592)[0]) << "," << int(withUi.at(40, 592)[1]);
    EXPECT_FALSE(mintish(without.at(40, 592)));
    // The scene still shows through the middle of the window.
    const unsigned char* a = withUi.at(480, 340);
    const unsigned char* b = without.at(480, 340);
    // The tolerance allows for small differences between two separate runs, while something opaque
    // drawn over the scene in another colour would exceed it.
    EXPECT_NEAR(a[0], b[0], 40);
    EXPECT_NEAR(a[1], b[1], 40);
}

TEST_F(HeadlessCommandGLTest, RunsTheLoopAndWritesTheLastFrame) {
    const auto shot = dir_ / "garage.png";
    const CommandRun run = runVantor("--headless --frames 3 --size 320x240 --screenshot " + shot.string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("headless 3 frames at 320x240, 4x MSAA: median ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(" ms, p99 "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("start to first frame "), std::string::npos) << run.output;
    // Standard error is part of the output, so a stray warning adds a second line and fails this.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << "one line: " << run.output;
    EXPECT_EQ(pngSize(shot), std::make_pair(320u, 240u));
}

TEST_F(HeadlessCommandGLTest, AnOrbitDrawsEveryFrameAndSaysHowItDrew) {
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--orbit 90", ", orbiting: median "},
        {"--orbit -45 --flat --full-quality", ", flat, orbiting: median "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandRun run = runVantor(std::string("--headless --frames 4 --size 160x120 ") + c.args);
        ASSERT_EQ(run.status, 0) << run.output;
        // The expected words follow directly after the MSAA count, so the first case also proves
        // that "flat" is not reported when it was not asked for.
        EXPECT_NE(run.output.find(std::string("at 160x120, 4x MSAA") + c.says), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(", 4 drawn ("), std::string::npos)
            << "every orbit frame is new: " << run.output;
        EXPECT_NE(run.output.find(" 0 shown again"), std::string::npos) << run.output;
    }
}

// Exit status 2 stands for arguments that are refused, and 1 for a run whose arguments are fine
// but whose picture cannot be written.
TEST_F(HeadlessCommandGLTest, BadArgumentsStopWithAMessageAndNoPicture) {
    const auto shot = dir_ / "never.png";
    const struct {
        const char* name;
        std::string args;
        int status;
    } cases[] = {
        {"no frames", "--frames 0", 2},
        {"frames not a number", "--frames ten", 2},
        {"frames missing", "--frames", 2},
        {"size too small", "--size 8x8", 2},
        {"size without height", "--size 320", 2},
        {"unknown option", "--fast", 2},
        {"screenshot without a name", "--screenshot", 2},
        {"orbit not a number", "--orbit fast", 2},
        {"orbit not finite", "--orbit nan", 2},
        {"orbit beyond ten turns a second", "--orbit 3601", 2},
        {"flat takes no value", "--flat 1", 2},
        {"screenshot folder missing",
         "--frames 1 --size 64x64 --screenshot " + (dir_ / "no" / "such" / "x.png").string(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused cases also get a screenshot path that could be written, so the missing file
        // proves that the program stopped before drawing. The last case brings its own path, in a
        // folder that does not exist.
        const CommandRun run =
            runVantor("--headless " + c.args + (c.status == 2 ? " --screenshot " + shot.string() : ""));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output.rfind("vantor3d --headless: ", 0), 0u) << run.output;
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
}

}  // namespace
