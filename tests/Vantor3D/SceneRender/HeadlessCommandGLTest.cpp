// Runs the real vantor3d --headless: the frame loop offscreen, its timing line and its screenshot.

#include <gtest/gtest.h>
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

CommandRun runVantor(const std::string& args) {
    std::vector<std::string> argv = test_support::words(args);
    argv.insert(argv.begin(), VANTOR3D_BINARY);
    const auto result = test_support::run(argv, {.errorsIntoOutput = true});
    return {result.exitCode, result.out + result.startError};
}

// Width and height from a PNG's header, or zeros when the file is no PNG.
std::pair<unsigned, unsigned> pngSize(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
    const auto be = [&](int at) {
        return unsigned(h[at]) << 24 | unsigned(h[at + 1]) << 16 | unsigned(h[at + 2]) << 8 | h[at + 3];
    };
    return {be(16), be(20)};
}

class HeadlessCommandGLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ctest runs the tests of this file side by side: one folder each.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("vantor_headless_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(HeadlessCommandGLTest, RunsTheLoopAndWritesTheLastFrame) {
    const auto shot = dir_ / "garage.png";
    const CommandRun run = runVantor("--headless --frames 3 --size 320x240 --screenshot " + shot.string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("headless 3 frames at 320x240, 4x MSAA: median ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(" ms, p99 "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("start to first frame "), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << "one line: " << run.output;
    EXPECT_EQ(pngSize(shot), std::make_pair(320u, 240u));
}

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
        {"screenshot folder missing",
         "--frames 1 --size 64x64 --screenshot " + (dir_ / "no" / "such" / "x.png").string(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run =
            runVantor("--headless " + c.args + (c.status == 2 ? " --screenshot " + shot.string() : ""));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output.rfind("vantor3d --headless: ", 0), 0u) << run.output;
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
}

}  // namespace
