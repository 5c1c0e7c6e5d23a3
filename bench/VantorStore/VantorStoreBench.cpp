// The store's per-frame step and its cable alone, with heap allocations inside the timed loop
// reported as the counter "allocs/iter".

#include <benchmark/benchmark.h>

#include <cmath>

#include "Vantor3D/VantorStore/VantorStore.h"
#include "bench/common/AllocationCounter.h"

namespace {

void BM_VantorStoreStep(benchmark::State& state) {
    vantor::VantorStore store;  // the cable is plugged in from the start
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        store.step(1.0f / 60.0f);
        benchmark::DoNotOptimize(store.simTime());
    }
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VantorStoreStep);

void BM_VerletCableStep(benchmark::State& state) {
    vantor::VantorStore store;
    zentrel::VerletCableSolver& cable = *store.evCableSolver();
    float t = 0;
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        cable.step({-2.95f, 1.32f, -0.42f}, platform::Float3{-1.04f, 0.94f, 1.18f},
                   {0.08f * std::sin(0.9f * t), 0}, 9.81f, 1.0f / 60.0f);
        benchmark::DoNotOptimize(cable.nodes.data());
    }
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VerletCableStep);

}  // namespace

BENCHMARK_MAIN();
