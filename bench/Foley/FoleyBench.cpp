// The foley pool build at start-up (target: at most 15 ms on the CI machine), a play (no sample
// memory may be allocated), and one block of the audio callback through the whole graph.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Platform/Audio/NullAudioOutput.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/FoleyGraph.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

namespace {

std::atomic<std::size_t> allocatedBytes{0};
std::atomic<std::size_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using zentrel::SoundFab3FoleyCue;

void BM_FoleyPoolBuild(benchmark::State& state) {
    for (auto _ : state) {
        zentrel::SoundFab3FoleyPools pools;
        benchmark::DoNotOptimize(zentrel::foley_synthesis::buildPools(pools));
    }
    state.counters["frames"] = 384552;
    state.counters["framesPerSec"] =
        benchmark::Counter(384552, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FoleyPoolBuild)->Unit(benchmark::kMillisecond)->UseRealTime();  // the build uses helper threads

void BM_FoleyPlay(benchmark::State& state) {
    platform::AudioEngine::setDefaultOutputFactory(
        [] { return std::make_unique<platform::NullAudioOutput>(); });
    zentrel::ZentrelSoundFab3Foley foley;
    for (SoundFab3FoleyCue cue : zentrel::kAllSoundFab3FoleyCues) foley.play(cue);  // graph and cursors exist
    foley.player()->stop();
    foley.player()->play();

    std::size_t bytes = 0, count = 0, plays = 0;
    for (auto _ : state) {
        const std::size_t before = allocatedBytes.load(), calls = allocations.load();
        foley.play(zentrel::kAllSoundFab3FoleyCues[plays % 8], zentrel::ZentrelHapticSignature::softClick);
        bytes += allocatedBytes.load() - before;
        count += allocations.load() - calls;
        if (++plays % 128 == 0) {
            state.PauseTiming();
            foley.player()->stop();  // the null output never drains the queue
            foley.player()->play();
            state.ResumeTiming();
        }
    }
    state.counters["bytesAllocatedPerPlay"] =
        benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
    state.counters["allocationsPerPlay"] =
        benchmark::Counter(double(count), benchmark::Counter::kAvgIterations);
    if (bytes != 0) state.SkipWithError("a play allocated memory");
    platform::AudioEngine::setDefaultOutputFactory(nullptr);
}
BENCHMARK(BM_FoleyPlay);

// One 512-frame callback: player → low-pass → reverb → mixer, with a cue playing.
void BM_FoleyGraphBlock(benchmark::State& state) {
    // An output that hands the engine's callback to the benchmark instead of a device thread.
    struct Capture final : platform::AudioOutput {
        RenderCallback* into = nullptr;
        bool start(RenderCallback r) override {
            *into = std::move(r);
            return true;
        }
        void stop() override {}
        bool isRunning() const override { return into != nullptr && static_cast<bool>(*into); }
    };
    platform::AudioOutput::RenderCallback callback;
    auto capture = std::make_unique<Capture>();
    capture->into = &callback;
    platform::AudioEngine engine(std::move(capture));
    const zentrel::FoleyGraph graph =
        zentrel::buildFoleyGraph(engine, zentrel::SoundFabAcousticSpace::studioIndoor);
    if (!engine.start()) state.SkipWithError("the null output did not start");
    graph.player->play();
    zentrel::SoundFab3FoleyPools pools;
    zentrel::foley_synthesis::buildPools(pools);
    const auto& buffer = pools.at(SoundFab3FoleyCue::rainRoof)[0];

    std::vector<float> interleaved(2 * 512);
    std::size_t bytes = 0, blocks = 0;
    for (auto _ : state) {
        if (blocks++ % 31 == 0) {  // a 0.36 s cue lasts 31 blocks: keep one always playing
            state.PauseTiming();
            if (!graph.player->scheduleBuffer(buffer)) state.SkipWithError("buffer refused");
            graph.player->queuedBuffers();  // releases finished buffers, as the main thread does
            state.ResumeTiming();
        }
        const std::size_t before = allocatedBytes.load();
        callback(interleaved.data(), 512);
        bytes += allocatedBytes.load() - before;
        benchmark::DoNotOptimize(interleaved.data());
    }
    state.counters["bytesAllocatedPerBlock"] =
        benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
    if (bytes != 0) state.SkipWithError("the audio callback allocated memory");
}
BENCHMARK(BM_FoleyGraphBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
