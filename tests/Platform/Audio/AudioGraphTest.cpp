/*
 * Pulls audio through small node graphs with a null output and checks the samples, so playback,
 * the equaliser and the reverb are tested without a sound device or real time. In most tests a
 * buffer built from a function is scheduled on a player, the player is started, and frames are
 * rendered on demand, then compared exactly or reduced to an RMS level or a decay time. The wiring
 * rules, the player's refusals and the float WAV reader and writer are tested directly. Nodes must
 * be attached before they are connected, and a render made before play yields silence and leaves
 * the queue as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Audio/AudioPlayerNode.h"
#include "Platform/Audio/AudioUnitEQ.h"
#include "Platform/Audio/AudioUnitReverb.h"
#include "Platform/Audio/NullAudioOutput.h"
#include "Platform/Audio/WavFile.h"

namespace platform {
namespace {

constexpr AudioFormat kStereo{44100.0, 2};

// Left and right hold `frames` samples of f(j) and f(j) / 2.
SharedPcmBuffer makeBuffer(std::uint32_t frames, const std::function<float(std::uint32_t)>& f) {
    auto buffer = PcmBuffer::create(kStereo, frames);
    // A new buffer has capacity but a frame length of 0, and the player refuses such a buffer, so
    // the length has to be set before it can be scheduled.
    buffer->setFrameLength(frames);
    for (std::uint32_t j = 0; j < frames; ++j) {
        buffer->floatChannelData(0)[j] = f(j);
        buffer->floatChannelData(1)[j] = 0.5f * f(j);
    }
    return buffer;
}

SharedPcmBuffer sine(float hz, std::uint32_t frames) {
    return makeBuffer(frames, [hz](std::uint32_t j) {
        // The phase is computed in double, because at high sample indices a float phase would lose
        // precision and add noise to the tone. The peak of 0.5 is what the gain and ratio checks
        // below divide by, so the two must change together.
        return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * j / 44100.0));
    });
}

// An engine on a null output with the player wired through the given effect (or straight in).
struct Graph {
    // The engine owns the output through its unique_ptr; this raw pointer only keeps render()
    // reachable and must not be deleted. It is declared before the engine because members are
    // initialised in declaration order and the engine takes the pointer over.
    NullAudioOutput* output;
    AudioEngine engine;
    std::shared_ptr<AudioPlayerNode> player = std::make_shared<AudioPlayerNode>();

    // Effects have to be configured by the caller beforehand, since the engine is already running
    // when this returns. EXPECT is used because the ASSERT macros return from the function, which
    // a constructor does not allow.
    explicit Graph(std::shared_ptr<AudioNode> effect = nullptr)
        : output(new NullAudioOutput), engine(std::unique_ptr<AudioOutput>(output)) {
        engine.attach(player);
        if (effect) {
            engine.attach(effect);
            EXPECT_TRUE(engine.connect(*player, *effect, kStereo));
            EXPECT_TRUE(engine.connect(*effect, engine.mainMixerNode(), kStereo));
        } else {
            EXPECT_TRUE(engine.connect(*player, engine.mainMixerNode(), kStereo));
        }
        EXPECT_TRUE(engine.start());
    }
    // Each call advances the graph by `frames`, so consecutive calls give consecutive audio. The
    // render is interleaved left, right, and sample 2 * i is the left one of frame i.
    std::vector<float> left(std::size_t frames) {
        std::vector<float> interleaved = output->render(frames), out(frames);
        for (std::size_t i = 0; i < frames; ++i) out[i] = interleaved[2 * i];
        return out;
    }
};

// Covers the half-open range [from, to), which must not be empty, or the division is 0 / 0.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < to; ++i) e += double(x[i]) * x[i];
    return std::sqrt(e / double(to - from));
}

TEST(AudioPlayerNodeTest, PlaysScheduledBuffersBackToBackThenSilence) {
    Graph g;
    auto a = makeBuffer(700, [](std::uint32_t j) { return float(j + 1); });
    auto b = makeBuffer(300, [](std::uint32_t j) { return -float(j + 1); });
    ASSERT_TRUE(g.player->scheduleBuffer(a));
    ASSERT_TRUE(g.player->scheduleBuffer(b));
    EXPECT_EQ(g.player->queuedBuffers(), (std::vector<const PcmBuffer*>{a.get(), b.get()}));

    // Not playing yet: nothing is consumed.
    EXPECT_EQ(g.left(100), std::vector<float>(100, 0.0f));
    g.player->play();
    EXPECT_TRUE(g.player->isPlaying());
    const std::vector<float> interleaved = g.output->render(1200);  // crosses a block boundary
    for (std::size_t j = 0; j < 1200; ++j) {
        // Frames 0 to 699 come from a as 1 to 700, frames 700 to 999 from b as -1 to -300, and the
        // last 200 are silence. These whole numbers and their halves are exact in float, so
        // equality can be required.
        const float expected = j < 700 ? float(j + 1) : j < 1000 ? -float(j - 700 + 1) : 0.0f;
        ASSERT_EQ(interleaved[2 * j], expected) << "frame " << j;
        ASSERT_EQ(interleaved[2 * j + 1], 0.5f * expected) << "frame " << j;
    }
    EXPECT_TRUE(g.player->queuedBuffers().empty());
    EXPECT_TRUE(g.player->isPlaying()) << "a player stays playing when its queue runs dry";
    // A count of 1 means that the local variable is the sole owner left, so neither the player nor
    // its queue still holds the buffer.
    EXPECT_EQ(a.use_count(), 1) << "finished buffers are released on the main thread";
}

TEST(AudioPlayerNodeTest, RejectsWhatItCannotPlayAndStopDropsTheQueue) {
    AudioPlayerNode player;
    EXPECT_FALSE(player.scheduleBuffer(nullptr));
    auto empty = PcmBuffer::create(kStereo, 10);  // frame length 0
    EXPECT_FALSE(player.scheduleBuffer(empty));
    // This buffer has a valid length, so the sample rate is the one thing left to refuse. The
    // player is attached to no engine, which shows that it makes the check itself.
    auto otherRate = PcmBuffer::create(AudioFormat{48000.0, 2}, 10);
    otherRate->setFrameLength(10);
    EXPECT_FALSE(player.scheduleBuffer(otherRate));

    auto ok = sine(440, 64);
    // The same buffer may be queued many times over; each schedule takes a slot of its own.
    for (std::size_t i = 0; i < AudioPlayerNode::kQueueCapacity; ++i) ASSERT_TRUE(player.scheduleBuffer(ok));
    EXPECT_FALSE(player.scheduleBuffer(ok)) << "a full queue drops the schedule";
    player.play();
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.queuedBuffers().empty());
    EXPECT_TRUE(player.scheduleBuffer(ok));
}

TEST(AudioUnitEQTest, LowPassBandAttenuatesAboveItsCutOff) {
    struct Row {
        const char* name;
        float toneHz;
        float cutOffHz;
        bool bypass;
        double minGain, maxGain;
    };
    const Row rows[] = {
        {"well below the cut-off passes", 100, 800, false, 0.95, 1.01},
        {"at the cut-off is 3 dB down", 800, 800, false, 0.68, 0.73},
        {"three octaves above is about 36 dB down", 6400, 800, false, 0.0, 0.02},
        {"bypassed passes everything", 6400, 800, true, 0.999, 1.001},
        {"a high cut-off keeps the high tone", 6400, 15575, false, 0.95, 1.1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto eq = std::make_shared<AudioUnitEQ>(1);
        eq->band(0).setFilterType(AudioUnitEQFilterType::lowPass);
        eq->band(0).setFrequency(row.cutOffHz);
        eq->band(0).setBypass(row.bypass);
        Graph g(eq);
        ASSERT_TRUE(g.player->scheduleBuffer(sine(row.toneHz, 44100)));
        g.player->play();
        const auto out = g.left(44100);
        // A sine of peak 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so this is output level
        // over input level. The first half second is skipped to let the filter settle, and the
        // remaining 22050 frames hold whole cycles of each tone, for instance 50 at 100 Hz. The 3
        // dB row should come out near 0.708 and the 36 dB row near 0.016.
        const double gain = rms(out, 22050, 44100) / (0.5 / std::numbers::sqrt2);
        EXPECT_GE(gain, row.minGain);
        EXPECT_LE(gain, row.maxGain);
    }
}

// Decay time from the impulse response by Schroeder's backward integration, -5 to -35 dB ×2.
double decaySeconds(const std::vector<float>& ir) {
    std::vector<double> tail(ir.size() + 1, 0.0);
    // tail[i] is the energy from sample i to the end, summed backwards in one pass from the extra
    // zero element. It never rises with i, so the first index below a level is a clean crossing.
    for (std::size_t i = ir.size(); i-- > 0;) tail[i] = tail[i + 1] + double(ir[i]) * ir[i];
    auto crossing = [&](double db) {
        for (std::size_t i = 0; i < ir.size(); ++i) {
            if (10.0 * std::log10(tail[i] / tail[0]) < db) return double(i) / 44100.0;
        }
        return double(ir.size()) / 44100.0;
    };
    // 30 dB of decay is doubled to give 60 dB: crossings at 0.1 s and 0.6 s make 1.0 s. A silent
    // response gives NaN levels, both crossings fall back to the full length and the result is 0,
    // which the test's lower bound rejects.
    return 2.0 * (crossing(-35.0) - crossing(-5.0));
}

TEST(AudioUnitReverbTest, MediumRoomDecaysInAboutOneSecond) {
    auto reverb = std::make_shared<AudioUnitReverb>();
    reverb->loadFactoryPreset(AudioUnitReverbPreset::mediumRoom);
    reverb->setWetDryMix(100);
    Graph g(reverb);
    // A single frame of 1.0 is an impulse, so what is rendered is the reverb's impulse response.
    // Three seconds leave ample room for a decay of about one.
    ASSERT_TRUE(g.player->scheduleBuffer(makeBuffer(1, [](std::uint32_t) { return 1.0f; })));
    g.player->play();
    const auto ir = g.left(3 * 44100);
    const double t60 = decaySeconds(ir);
    EXPECT_GE(t60, 0.8);
    EXPECT_LE(t60, 1.2);
    EXPECT_EQ(ir[0], 0.0f) << "fully wet: no direct sound";
}

TEST(AudioUnitReverbTest, WetDryMixSetsTheShareOfEachPath) {
    struct Row {
        const char* name;
        float percent;
        float expectedStored;
        double minWetRatio, maxWetRatio;  // tail level over the tone's level
    };
    const Row rows[] = {
        {"dry passes the input unchanged", 0, 0, 0.0, 0.0},
        {"a third wet keeps most of the dry", 34, 34, 0.05, 0.6},
        {"above 100 is clamped", 250, 100, 0.2, 2.0},
        {"NaN counts as dry", std::nanf(""), 0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto reverb = std::make_shared<AudioUnitReverb>();
        reverb->setWetDryMix(row.percent);
        EXPECT_EQ(reverb->wetDryMix(), row.expectedStored);
        Graph g(reverb);
        auto tone = sine(300, 4410);
        ASSERT_TRUE(g.player->scheduleBuffer(tone));
        g.player->play();
        // The tone fills the first 4410 frames and the player has nothing left for the next 4410,
        // so the second half holds only the reverb's tail. A maximum ratio of 0.0 therefore
        // demands exact silence there.
        const auto out = g.left(4410 + 4410);
        if (row.expectedStored == 0) {
            for (std::size_t j = 0; j < 4410; ++j) ASSERT_EQ(out[j], tone->floatChannelData(0)[j]);
        }
        const double ratio = rms(out, 4410, 8820) / (0.5 / std::numbers::sqrt2);
        EXPECT_GE(ratio, row.minWetRatio);
        EXPECT_LE(ratio, row.maxWetRatio);
    }
}

TEST(AudioEngineTest, ConnectRefusesWhatCannotBeWired) {
    AudioEngine engine(std::make_unique<NullAudioOutput>());
    auto player = std::make_shared<AudioPlayerNode>();
    auto eq = std::make_shared<AudioUnitEQ>(1);
    auto stray = std::make_shared<AudioUnitReverb>();
    engine.attach(player);
    engine.attach(eq);
    EXPECT_FALSE(engine.connect(*player, *stray, kStereo)) << "not attached";
    EXPECT_FALSE(engine.connect(*player, *eq, AudioFormat{48000.0, 2})) << "another rate";
    EXPECT_FALSE(engine.connect(*player, *eq, AudioFormat{44100.0, 1})) << "mono";
    // This connection must succeed before the next check, because it is what turns eq to player
    // into a cycle.
    EXPECT_TRUE(engine.connect(*player, *eq, kStereo));
    EXPECT_FALSE(engine.connect(*eq, *player, kStereo)) << "a cycle";
    EXPECT_FALSE(engine.connect(*eq, *eq, kStereo)) << "a loop onto itself";
}

TEST(WavFileTest, FloatStereoRoundTripsAndBadFilesAreRefused) {
    // The process id keeps test runs that happen at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vantor-wav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const WavFloatData data{44100, 2, {0.0f, -0.5f, 0.25f, 1.0f, -1.0f, 0.125f}};
    ASSERT_TRUE(writeWavFloat(dir / "a.wav", data));
    EXPECT_EQ(readWavFloat(dir / "a.wav"), data);
    EXPECT_EQ(std::filesystem::file_size(dir / "a.wav"), 58u + 6 * 4);

    // The whole file is 58 + 24 = 82 bytes, so 22 of them are now missing.
    std::filesystem::resize_file(dir / "a.wav", 60);
    EXPECT_FALSE(readWavFloat(dir / "a.wav")) << "truncated";
    EXPECT_FALSE(readWavFloat(dir / "missing.wav"));
    // Three samples do not divide into frames of two channels, so the writer has to refuse them.
    EXPECT_FALSE(writeWavFloat(dir / "odd.wav", WavFloatData{44100, 2, {0.0f, 1.0f, 2.0f}}));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform
