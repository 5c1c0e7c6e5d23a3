// espeak-ng through the real audio engine, recorded by SDL's disk driver (a file of exactly what
// was mixed, written in real time), and rendered offline.
#include "Platform/Speech/EspeakSpeechSynthesizer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/SdlAudioOutput.h"

namespace platform {
namespace {

constexpr double kRate = kAudioGraphSampleRate;
const SpeechUtterance kLiftgate{"Raising the power liftgate to full height.", 0.51f, "en-US"};
const SpeechUtterance kGarage{"Cycling overhead sectional garage door.", 0.51f, "en-US"};

bool waitFor(const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Left channel of interleaved stereo.
std::vector<float> left(const std::vector<float>& interleaved) {
    std::vector<float> out(interleaved.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = interleaved[2 * i];
    return out;
}

std::vector<float> rendered(const SpeechUtterance& u) {
    auto wav = EspeakSpeechSynthesizer::render(u);
    EXPECT_TRUE(wav.has_value()) << (wav ? "" : wav.error().message);
    return wav ? left(wav->interleaved) : std::vector<float>{};
}

// Index of the first sample at or after `from` whose magnitude exceeds `floor`.
std::optional<std::size_t> firstAudible(const std::vector<float>& s, std::size_t from = 0, float floor = 0) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (std::fabs(s[i]) > floor) return i;
    return std::nullopt;
}

// Where the first run of at least `run` exactly silent samples at or after `from` begins.
std::optional<std::size_t> silenceFrom(const std::vector<float>& s, std::size_t from, std::size_t run) {
    std::size_t zeros = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        zeros = s[i] == 0.0f ? zeros + 1 : 0;
        if (zeros == run) return i + 1 - run;
    }
    return std::nullopt;
}

std::size_t lastAudible(const std::vector<float>& s) {
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] == 0.0f) --i;
    return i;
}

// How alike two stretches of speech sound: the correlation of their loudness over 5 ms windows,
// from `at` in `heard` and `own` in `said`, over n samples. espeak carries a little state from one
// utterance to the next (the voice's flutter), so two syntheses of one text have the same length
// and loudness contour (correlation above 0.99) but not the same samples.
double similarity(const std::vector<float>& heard, std::size_t at, const std::vector<float>& said,
                  std::size_t own, std::size_t n) {
    constexpr std::size_t w = 220;
    n = std::min({n, heard.size() - std::min(at, heard.size()), said.size() - std::min(own, said.size())});
    std::vector<double> a, b;
    for (std::size_t k = 0; k + w <= n; k += w) {
        double ea = 0, eb = 0;
        for (std::size_t i = 0; i < w; ++i) {
            ea += double(heard[at + k + i]) * heard[at + k + i];
            eb += double(said[own + k + i]) * said[own + k + i];
        }
        a.push_back(std::sqrt(ea / w));
        b.push_back(std::sqrt(eb / w));
    }
    if (a.size() < 4) return 0;
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / a.size();
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / b.size();
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// An engine on SDL's disk driver recording into a file of its own.
class DiskRecording {
  public:
    DiskRecording()
        : file_(std::filesystem::temp_directory_path() /
                ("vantor-speech-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".raw")) {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        output_ = new SdlAudioOutput;
        engine_ = std::make_unique<AudioEngine>(std::unique_ptr<AudioOutput>(output_));
    }
    ~DiskRecording() { std::filesystem::remove(file_); }

    AudioEngine& engine() { return *engine_; }
    bool onDisk() const {
        return output_->driverName() != nullptr && std::string(output_->driverName()) == "disk";
    }

    // Stops the device (which closes the file) and returns the left channel of what was mixed.
    std::vector<float> finish() {
        engine_.reset();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> interleaved(bytes.size() / sizeof(float));
        std::memcpy(interleaved.data(), bytes.data(), interleaved.size() * sizeof(float));
        return left(interleaved);
    }

  private:
    static inline int counter_ = 0;
    std::filesystem::path file_;
    SdlAudioOutput* output_ = nullptr;
    std::unique_ptr<AudioEngine> engine_;
};

TEST(EspeakSpeechSynthesizerTest, RateMapsToNaturalWordsPerMinute) {
    struct Row {
        float rate;
        int wpm;
    };
    const Row rows[] = {{0.0f, 80},  {0.25f, 128}, {0.5f, 175}, {0.51f, 180}, {0.75f, 313},
                        {1.0f, 450}, {-3.0f, 80},  {7.0f, 450}, {NAN, 175}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(EspeakSpeechSynthesizer::wordsPerMinute(row.rate), row.wpm);
    }
}

TEST(EspeakSpeechSynthesizerAudioTest, RendersSpeechOfAPlausibleLengthAtItsRate) {
    const auto normal = rendered(kGarage);
    SpeechUtterance fast = kGarage;
    fast.rate = 1.0f;
    const auto quick = rendered(fast);
    // Five words at 180 a minute: between one and four seconds; at 450 wpm clearly shorter.
    EXPECT_GT(normal.size(), 1.0 * kRate);
    EXPECT_LT(normal.size(), 4.0 * kRate);
    EXPECT_LT(quick.size(), 0.7 * normal.size());
    double energy = 0;
    for (float s : normal) energy += double(s) * s;
    EXPECT_GT(std::sqrt(energy / normal.size()), 0.01) << "not silent";

    SpeechUtterance unknownLanguage = kGarage;
    unknownLanguage.language = "xx-Nowhere";
    EXPECT_GT(rendered(unknownLanguage).size(), 1.0 * kRate) << "falls back to the default voice";
    const auto nothing = EspeakSpeechSynthesizer::render({"", 0.51f, "en-US"});
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->interleaved.empty());
}

TEST(EspeakSpeechSynthesizerAudioTest, SpeechThroughTheDiskDriverIsWhatEspeakSaid) {
    const auto expected = rendered(kGarage);
    DiskRecording recording;
    {
        EspeakSpeechSynthesizer speech(&recording.engine());
        speech.speak(kGarage);
        ASSERT_TRUE(recording.onDisk());
        EXPECT_TRUE(speech.isSpeaking());
        ASSERT_TRUE(waitFor([&] { return !speech.isSpeaking(); }));
        // A few blocks of silence after the end, so the last block has surely reached the file.
        const auto frames = recording.engine().renderedFrames();
        ASSERT_TRUE(waitFor([&] { return recording.engine().renderedFrames() > frames + 4096; }));
    }
    const auto mixed = recording.finish();
    const auto start = firstAudible(mixed);
    const auto ownStart = firstAudible(expected);
    ASSERT_TRUE(start && ownStart) << "the recording is silent";
    const std::size_t heard = lastAudible(mixed) - *start;
    const std::size_t said = lastAudible(expected) - *ownStart;
    EXPECT_NEAR(double(heard) / kRate, double(said) / kRate, 0.02) << "about as long as espeak says";
    EXPECT_GT(similarity(mixed, *start, expected, *ownStart, said), 0.95) << "the same speech";
}

TEST(EspeakSpeechSynthesizerAudioTest, ASecondSpeakCutsTheFirstAtOnceAndFollows) {
    const auto first = rendered(kLiftgate);
    const auto second = rendered(kGarage);
    DiskRecording recording;
    std::uint64_t cutFrame = 0;
    {
        EspeakSpeechSynthesizer speech(&recording.engine());
        speech.speak(kLiftgate);
        ASSERT_TRUE(recording.onDisk());
        // Let the first reply play for about 0.6 s, well before its end.
        const auto started = recording.engine().renderedFrames();
        ASSERT_TRUE(waitFor([&] { return recording.engine().renderedFrames() > started + 0.6 * kRate; }));
        cutFrame = recording.engine().renderedFrames();
        speech.speak(kGarage);
        ASSERT_TRUE(waitFor([&] { return !speech.isSpeaking(); }));
        const auto frames = recording.engine().renderedFrames();
        ASSERT_TRUE(waitFor([&] { return recording.engine().renderedFrames() > frames + 4096; }));
    }
    const auto mixed = recording.finish();
    const auto s1 = firstAudible(mixed);
    const auto own1 = firstAudible(first);
    ASSERT_TRUE(s1 && own1);
    ASSERT_LT(*s1, cutFrame) << "the first reply had started before the second speak";
    const std::size_t budget = static_cast<std::size_t>(0.020 * kRate);
    // Up to the call the first reply plays as rendered, and it had far to go.
    EXPECT_GT(similarity(mixed, *s1, first, *own1, cutFrame - *s1), 0.95);
    ASSERT_GT(first.size() - *own1, cutFrame - *s1 + std::size_t(0.5 * kRate));

    // Within 20 ms of the call the first reply falls silent; the next sound is the second reply
    // from its beginning (not the first one resuming after a pause), and it plays whole.
    const auto silent = silenceFrom(mixed, cutFrame, 256);
    ASSERT_TRUE(silent.has_value());
    EXPECT_LE(*silent, cutFrame + budget)
        << "cut off " << double(*silent - cutFrame) / kRate * 1000 << " ms after the call";
    const auto s2 = firstAudible(mixed, *silent);
    const auto own2 = firstAudible(second);
    ASSERT_TRUE(s2 && own2) << "the second reply was not heard";
    const std::size_t said2 = lastAudible(second) - *own2;
    ASSERT_LE(*s2 + said2, mixed.size());
    const double likeSecond = similarity(mixed, *s2, second, *own2, said2);
    EXPECT_GT(likeSecond, 0.95) << "the second reply, whole";
    EXPECT_NEAR(double(lastAudible(mixed) - *s2) / kRate, double(said2) / kRate, 0.02)
        << "and nothing after it";
    // Had the first reply gone on, its remainder is what would have been heard instead.
    const std::size_t resumed = *own1 + (*s2 - *s1);
    EXPECT_LT(similarity(mixed, *s2, first, resumed, said2), 0.5) << "second reply: " << likeSecond;
    EXPECT_LT(double(*s2 - cutFrame) / kRate, 0.5) << "the second reply follows promptly";
}

TEST(EspeakSpeechSynthesizerAudioTest, EmptyTextSpeaksNothing) {
    DiskRecording recording;
    {
        EspeakSpeechSynthesizer speech(&recording.engine());
        ASSERT_TRUE(recording.engine().start());
        speech.speak({"", 0.51f, "en-US"});
        EXPECT_FALSE(speech.isSpeaking());
        speech.stopSpeakingImmediately();  // nothing to stop: harmless
        const auto frames = recording.engine().renderedFrames();
        ASSERT_TRUE(waitFor([&] { return recording.engine().renderedFrames() > frames + 0.3 * kRate; }));
    }
    const auto mixed = recording.finish();
    EXPECT_GT(mixed.size(), std::size_t(0.3 * kRate));
    EXPECT_EQ(firstAudible(mixed), std::nullopt);
}

}  // namespace
}  // namespace platform
