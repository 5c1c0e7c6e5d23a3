// The voice director's two time budgets:
//  - executePhrase without speech, including the portfolio save to both stores: median at most
//    1 ms (the main thread never waits longer than that on storage);
//  - from speak() to the first audible sample leaving the engine: at most 100 ms.
// Each reports the median and the worst single call as counters (milliseconds).
//
//   build/release/bench/VoiceDirector/bench_voice_director
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Audio/AudioOutput.h"
#include "Platform/Speech/EspeakSpeechSynthesizer.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelOfflineVoiceDirector.h"

namespace {

using Clock = std::chrono::steady_clock;

void reportMillis(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    // Which call was the slowest: a one-off at the start or a recurring stall.
    state.counters["max_at"] = static_cast<double>(std::max_element(ms.begin(), ms.end()) - ms.begin());
    state.counters["over_1ms"] =
        static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 1.0; }));
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
}

void BM_ExecutePhraseWithPortfolioSave(benchmark::State& state) {
    zentrel::ZentrelOfflineVoiceDirector director(zentrel::ZentrelAppID::workshopBay,
                                                  zentrel::VoiceAppDomain::vantor);
    const char* phrases[] = {"Open garage door", "open the liftgate", "plug in the charger",
                             "sing me a song"};
    director.executePhrase("warm up", false);  // opens the stores: once per process, not per phrase
    std::vector<double> ms;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(director.executePhrase(phrases[i++ % 4], false));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportMillis(state, std::move(ms));
}
BENCHMARK(BM_ExecutePhraseWithPortfolioSave)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// A device stand-in that pulls 512-frame blocks in real time, like a sound card, and notes when
// the first block with a sound in it was pulled (plus the sample's place within the block).
class ClockedProbeOutput final : public platform::AudioOutput {
  public:
    bool start(RenderCallback render) override {
        render_ = std::move(render);
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    bool isRunning() const override { return running_; }
    ~ClockedProbeOutput() override { stop(); }

    void arm() {
        heardAt_.store(0);
        armed_ = true;
    }
    bool heard() const { return heardAt_.load() != 0; }
    Clock::time_point heardAt() const { return Clock::time_point(Clock::duration(heardAt_.load())); }

  private:
    void run() {
        std::vector<float> block(2 * 512);
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(512 / 44100.0));
        auto next = Clock::now();
        while (running_) {
            const auto pulledAt = Clock::now();
            render_(block.data(), 512);
            if (armed_ && heardAt_.load() == 0) {
                for (std::size_t i = 0; i < 512; ++i) {
                    if (block[2 * i] != 0.0f) {
                        const auto offset = std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(double(i) / 44100.0));
                        heardAt_.store((pulledAt + offset).time_since_epoch().count());
                        break;
                    }
                }
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    RenderCallback render_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> armed_{false};
    std::atomic<Clock::rep> heardAt_{0};
};

void BM_SpeakToFirstAudibleSample(benchmark::State& state) {
    auto probe = std::make_unique<ClockedProbeOutput>();
    ClockedProbeOutput& output = *probe;
    platform::AudioEngine engine(std::move(probe));
    platform::EspeakSpeechSynthesizer speech(&engine);
    const platform::SpeechUtterance reply{"Opening SUV power liftgate to check overhead clearance.", 0.51f,
                                          "en-US"};
    // One utterance first, so espeak's start-up (voice data loading) is not counted.
    speech.speak(reply);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    speech.stopSpeakingImmediately();

    std::vector<double> ms;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // silence between replies
        output.arm();
        const auto start = Clock::now();
        speech.speak(reply);
        while (!output.heard() && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double latency = std::chrono::duration<double, std::milli>(output.heardAt() - start).count();
        state.SetIterationTime(latency / 1000.0);
        ms.push_back(latency);
        speech.stopSpeakingImmediately();
    }
    reportMillis(state, std::move(ms));
}
BENCHMARK(BM_SpeakToFirstAudibleSample)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    // The portfolio saves go to private stores, never the user's.
    const auto home =
        std::filesystem::temp_directory_path() / ("vantor-voice-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::unsetenv("ZENTREL_CLOUD_KV_URL");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
