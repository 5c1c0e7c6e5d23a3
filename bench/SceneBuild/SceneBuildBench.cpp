// What building the garage costs before the first frame: the three models, the floor bake, the
// bounce-light training, and the whole scene construction; plus one frame's sync.
#include <benchmark/benchmark.h>

#include "Platform/Scene/UsdzArchive.h"
#include "Vantor3D/VantorSceneView/FabAssetLoader.h"
#include "Vantor3D/VantorSceneView/VantorSceneView.h"
#include "ZentrelNextKit/MetalRealismKit/ProceduralWeatheringBaker.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelNeuralRadianceCache.h"

namespace {

// The bundle is built on the first call and lives until the program exits, so the views made below
// can refer to it for as long as they exist.
const platform::ResourceBundle& resources() {
    static const platform::ResourceBundle bundle(VANTOR_SOURCE_RESOURCE_DIR);
    return bundle;
}

// The name is bound by BENCHMARK_CAPTURE, which registers one benchmark per model, such as
// BM_LoadFabModel/workbench.
void BM_LoadFabModel(benchmark::State& state, const char* name) {
    for (auto _ : state) benchmark::DoNotOptimize(vantor::loadFabUSDZ(name, resources()));
}
BENCHMARK_CAPTURE(BM_LoadFabModel, workbench, "fab_vt_workbench")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFabModel, charger, "fab_vt_ev_charger")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFabModel, suv, "fab_vt_ev_suv")->Unit(benchmark::kMillisecond);

void BM_BakeConcrete128(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(zentrel::ProceduralWeatheringBaker::bake(
            zentrel::WeatheringMaterialPreset::pouredConcrete, 128, 4301));
}
BENCHMARK(BM_BakeConcrete128)->Unit(benchmark::kMillisecond);

void BM_BounceFill(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(zentrel::ZentrelNeuralRadianceCache::computeSceneBounceFill(
            {0, 2.8f, -2.5f}, {0.95f, 0.82f, 0.68f}, {0.38f, 0.65f, 0.92f}, {0, 1.4f, 0}));
}
BENCHMARK(BM_BounceFill)->Unit(benchmark::kMicrosecond);

// The store and the queue are shared by all iterations, while the view and its scene are made anew
// each time. Both are destroyed at the end of the loop body, so the figure includes tearing the
// garage down. Nothing drains the queue here, so work posted to it would not be part of the time.
void BM_BuildGarage(benchmark::State& state) {
    vantor::VantorStore store;
    platform::MainQueue queue;
    for (auto _ : state) {
        vantor::VantorSceneView view(store, queue, resources());
        platform::SceneView sceneView;
        view.makeSceneView(sceneView);
        benchmark::DoNotOptimize(sceneView.scene);
    }
}
BENCHMARK(BM_BuildGarage)->Unit(benchmark::kMillisecond);

// The garage is built once before the clock starts. Nothing changes the store between calls, so
// this is the cost of a sync with unchanged state.
void BM_SyncVisuals(benchmark::State& state) {
    vantor::VantorStore store;
    platform::MainQueue queue;
    // The store and queue are declared before the view that is built from them, so they are
    // destroyed after it.
    vantor::VantorSceneView view(store, queue, resources());
    platform::SceneView sceneView;
    view.makeSceneView(sceneView);
    for (auto _ : state) view.coordinator()->syncVisuals();
}
BENCHMARK(BM_SyncVisuals)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
