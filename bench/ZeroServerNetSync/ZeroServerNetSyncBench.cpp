// The per-packet paths of a peer session: a broadcast over a real loopback UDP match, the
// receive path's decode and file, and a renderer's sample. Heap allocations inside the timed loop
// are reported as "allocs/iter".

#include <benchmark/benchmark.h>

#include <memory>

#include "Platform/Net/AsioUdpPeerMatch.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelZeroServerSession.h"
#include "bench/common/AllocationCounter.h"

namespace {

void reportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before),
                                                       benchmark::Counter::kAvgIterations);
}

void BM_BroadcastStateOverLoopbackUdp(benchmark::State& state) {
    auto sink = platform::AsioUdpPeerMatch::open("127.0.0.1", 0, {});
    auto udp = platform::AsioUdpPeerMatch::open("127.0.0.1", 0, {{"127.0.0.1", sink->localPort()}});
    zentrel::ZentrelZeroServerSession session(zentrel::ZeroServerMatchMode::workshopReview2P);
    session.attachMatch(std::shared_ptr<platform::PeerMatch>(std::move(udp)));
    std::uint32_t ms = 0;
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        auto p = session.broadcastState(1, {1, 0, 2}, 0.5f, 0, {1, 0}, 0, 3, ms += 16);
        benchmark::DoNotOptimize(p);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_BroadcastStateOverLoopbackUdp);

void BM_DecodeAndIngest(benchmark::State& state) {
    zentrel::PeerSnapshotInterpolator interp;
    zentrel::ZeroServerStatePacket packet(zentrel::ZeroServerMatchMode::dominoesMatch4P, 1, 0, {1, 2, 3}, 0,
                                          0, {1, 0}, 0, 0, 0);
    interp.ingest(packet);
    for (int i = 0; i < 16; ++i) {  // fill the window so the timed loop runs at steady state
        ++packet.tick;
        interp.ingest(packet);
    }
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        ++packet.tick;
        packet.timestampMs += 16;
        const auto bytes = packet.encodeBinary();
        interp.ingest(*zentrel::ZeroServerStatePacket::decodeBinary(bytes));
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_DecodeAndIngest);

void BM_SamplePeer(benchmark::State& state) {
    zentrel::PeerSnapshotInterpolator interp;
    for (std::uint32_t i = 1; i <= 16; ++i) {
        interp.ingest(zentrel::ZeroServerStatePacket(zentrel::ZeroServerMatchMode::dominoesMatch4P, 1, i,
                                                     {static_cast<float>(i), 0, 0}, 0, 0, {1, 0}, 0, 0,
                                                     16 * i));
    }
    std::uint32_t t = 0;
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        t = (t + 7) % 280;  // mostly bracketed, sometimes before the oldest packet
        benchmark::DoNotOptimize(interp.samplePeer(1, t));
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_SamplePeer);

}  // namespace

BENCHMARK_MAIN();
