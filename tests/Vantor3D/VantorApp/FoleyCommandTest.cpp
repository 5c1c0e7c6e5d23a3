// Drives the real vantor3d binary's foley subcommand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Audio/WavFile.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleySynthesis.h"
#include "support/Process.h"

namespace {

// Runs the foley subcommand and checks its report, its rendered WAV files and its error messages.
// A dry render is compared with pools synthesised in this process, and a render with a space is
// compared with a dry one by measuring energy. The fixture makes a temporary folder before each
// test and removes it afterwards, so the tests leave nothing for one another.
struct CommandRun {
    int status;
    std::string output;  // standard output and error
};

CommandRun vantor3d(const std::string& args) {
    std::vector<std::string> argv = test_support::words(args);
    argv.insert(argv.begin(), VANTOR3D_PATH);
    // Both streams land in one string, so counting its newlines also catches stray text on either
    // of them.
    const auto result = test_support::run(argv, {.errorsIntoOutput = true});
    return {result.exitCode, result.out};
}

class FoleyCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() / ("vantor-foley-cmd-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(FoleyCommandTest, ReportPrintsTheSynthesisReport) {
    const CommandRun run = vantor3d("foley report");
    EXPECT_EQ(run.status, 0);
    // Compared as whole text, so field order and number formatting count too. The totals agree: 8
    // pools of 4 buffers make 32.
    EXPECT_EQ(run.output,
              "{\"poolCount\":8,\"buffersPerPool\":4,\"totalBuffers\":32,\"maxPeakAmplitude\":0.79109764,"
              "\"hasNaNOrClip\":false,\"roundRobinVarianceNonZero\":true}\n");
}

TEST_F(FoleyCommandTest, DryRenderIsTheSynthesisedVariantSampleForSample) {
    ASSERT_EQ(vantor3d("foley render timberStep --variant 2 --out " + path("t.wav")).status, 0);
    const auto wav = platform::readWavFloat(path("t.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleRate, 44100u);
    EXPECT_EQ(wav->channelCount, 2u);
    zentrel::SoundFab3FoleyPools pools;
    // Synthesises the pools again in this process. The comparison holds because synthesis gives
    // the same samples on each run.
    zentrel::foley_synthesis::buildPools(pools);
    // Variants count from 0, so --variant 2 is index 2, the third buffer.
    const auto& buffer = *pools.at(zentrel::SoundFab3FoleyCue::timberStep)[2];
    ASSERT_EQ(wav->interleaved.size(), 2u * buffer.frameLength());
    for (std::uint32_t j = 0; j < buffer.frameLength(); ++j) {
        // Exact equality, with no tolerance: the file has to keep the float samples unrounded.
        // Frame 3, for example, is at interleaved positions 6 (left) and 7 (right).
        ASSERT_EQ(wav->interleaved[2 * j], buffer.floatChannelData(0)[j]) << "frame " << j;
        ASSERT_EQ(wav->interleaved[2 * j + 1], buffer.floatChannelData(1)[j]) << "frame " << j;
    }
}

TEST_F(FoleyCommandTest, SpaceRenderIsFilteredAndRingsOn) {
    ASSERT_EQ(vantor3d("foley render rainRoof --space muffledInterior --out " + path("r.wav")).status, 0);
    ASSERT_EQ(vantor3d("foley render rainRoof --out " + path("d.wav")).status, 0);
    const auto wet = platform::readWavFloat(path("r.wav"));
    const auto dry = platform::readWavFloat(path("d.wav"));
    ASSERT_TRUE(wet && dry);
    // The cue is 15876 frames, 0.36 s at 44100 Hz. With the tail that makes 59976 frames, or
    // 119952 interleaved samples.
    ASSERT_EQ(wet->interleaved.size(), 2u * (15876 + 44100)) << "the cue and one second of tail";
    // Energy of the left channel's sample-to-sample change divided by the energy of the signal, a
    // rough measure of high frequencies. A constant signal gives 0 and one alternating between 1
    // and -1 gives 4. It starts at frame 1 because it needs the frame before.
    auto highShare = [](const std::vector<float>& x, std::size_t frames) {
        double e = 0, d = 0;
        for (std::size_t j = 1; j < frames; ++j) {
            e += double(x[2 * j]) * x[2 * j];
            d += double(x[2 * j] - x[2 * j - 2]) * (x[2 * j] - x[2 * j - 2]);
        }
        return d / e;
    };
    // The ratio cancels out loudness, so a quieter render alone would not pass. Measuring just the
    // cue's frames keeps the tail out of it.
    EXPECT_LT(highShare(wet->interleaved, 15876), 0.5 * highShare(dry->interleaved, 15876));
    double tail = 0;
    // Sums both channels over the first quarter second after the cue, 11025 frames. A tail of
    // plain zeros would fail.
    for (std::size_t i = 2 * 15876; i < 2 * (15876 + 11025); ++i)
        tail += double(wet->interleaved[i]) * wet->interleaved[i];
    EXPECT_GT(tail, 1e-4);
}

TEST_F(FoleyCommandTest, BadInputGetsAOneLineErrorAndNoFile) {
    struct Row {
        const char* name;
        std::string args;
        int status;
        const char* message;
    };
    // Added to the rows that fail for another reason, so that a missing --out is not what stops
    // them.
    const std::string out = " --out " + path("x.wav");
    const Row rows[] = {
        {"unknown cue", "foley render doorbell" + out, 2, "unknown cue 'doorbell'"},
        {"variant out of range", "foley render timberStep --variant 4" + out, 2,
         "variant must be 0 to 3, not '4'"},
        {"variant not a number", "foley render timberStep --variant 1x" + out, 2, "not '1x'"},
        {"unknown space", "foley render timberStep --space cave" + out, 2, "unknown acoustic space 'cave'"},
        {"no output", "foley render timberStep", 2, "--out FILE.wav is required"},
        {"unwritable output", "foley render timberStep --out " + path("missing/x.wav"), 1, "cannot write"},
        {"unknown subcommand", "foley play timberStep", 2, "unknown foley command 'play'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandRun run = vantor3d(row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_NE(run.output.find(row.message), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
    // Checked after the loop, so it covers each row that named x.wav.
    EXPECT_FALSE(std::filesystem::exists(path("x.wav")));
}

}  // namespace
