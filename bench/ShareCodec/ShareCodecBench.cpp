// Share encode and decode of the blueprint a fresh store makes, and of a full 256-node scene.
// Target: encode + decode of the store's blueprint within 30 us.

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include <benchmark/benchmark.h>

#include <string>

namespace codec = zentrel::ZentrelUGCShareCodec;

namespace {

// The node list is left empty here; fullScene() starts from this blueprint and fills it.
zentrel::Zentrel3DBlueprint storeBlueprint() {
    return {1,
            zentrel::BlueprintSceneKind::roomLayout,
            "Vantor \u00B7 2-Car EV Bay",
            "2-Car EV Bay",
            {{"bayWidthFt", 22}, {"bayDepthFt", 22}, {"steerDeg", 14}},
            {{"carDoor", true}, {"liftgate", true}, {"garageDoor", true}, {"evCharger", true}},
            {}};
}

zentrel::Zentrel3DBlueprint fullScene() {
    auto b = storeBlueprint();
    // The values follow from the index, so each run encodes the same scene. Node 10 is "rack_3"
    // with -11.3, 0, -13.7, 90 (450 % 360) and 1.25. Only seven names occur, while the thirds and
    // the 1.37 steps give numbers without a short decimal form.
    for (int i = 0; i < 256; ++i)
        b.nodes.push_back({"rack_" + std::to_string(i % 7), 0.1f * static_cast<float>(i) - 12.3f,
                           static_cast<float>(i % 5) / 3.0f, -static_cast<float>(i) * 1.37f,
                           static_cast<float>(i * 45 % 360), 1.0f + static_cast<float>(i % 3) * 0.25f});
    return b;
}

// The codec:: prefix on the inner calls selects the library's function rather than this helper of
// the same name.
void encode(benchmark::State& state, const zentrel::Zentrel3DBlueprint& b) {
    for (auto _ : state) benchmark::DoNotOptimize(codec::encode(b));
    // One more encode after the timed loop supplies the sizes for the counters, which keeps that
    // bookkeeping out of the time.
    const auto p = codec::encode(b);
    state.counters["payloadB"] = static_cast<double>(p.compressedBytes);
    state.counters["jsonB"] = static_cast<double>(p.rawJSONBytes);
}

void decode(benchmark::State& state, const zentrel::Zentrel3DBlueprint& b) {
    // The code is made once up front, so the loop times decoding alone.
    const std::string code = codec::encode(b).shareCode;
    for (auto _ : state) benchmark::DoNotOptimize(codec::decode(code));
    // The round trip is checked after timing: a decoder that was fast but lost a value would be
    // reported as an error instead of a good figure.
    if (codec::decode(code) != b) state.SkipWithError("code does not decode to its blueprint");
}

void BM_EncodeStoreBlueprint(benchmark::State& s) {
    encode(s, storeBlueprint());
}
void BM_DecodeStoreBlueprint(benchmark::State& s) {
    decode(s, storeBlueprint());
}
// Each iteration decodes the code it has just encoded, so this one figure covers the pair that the
// target is set for.
void BM_EncodeThenDecodeStoreBlueprint(benchmark::State& state) {
    const auto b = storeBlueprint();
    for (auto _ : state) benchmark::DoNotOptimize(codec::decode(codec::encode(b).shareCode));
}
void BM_Encode256Nodes(benchmark::State& s) {
    encode(s, fullScene());
}
void BM_Decode256Nodes(benchmark::State& s) {
    decode(s, fullScene());
}

}  // namespace

BENCHMARK(BM_EncodeStoreBlueprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeStoreBlueprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeThenDecodeStoreBlueprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode256Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode256Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
