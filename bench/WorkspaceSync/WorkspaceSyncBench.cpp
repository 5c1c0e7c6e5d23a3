// What a workspace save costs the main thread: the stores' single writes, the ledger's merge and
// JSON, and the store's whole makeBlueprint (a fresh sync object, share encoding, two writes).
// Runs against private XDG directories; the Redis case only when ZENTREL_TEST_REDIS_URL is set.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Storage/LocalPreferences.h"
#include "Platform/Storage/RedisCloudKeyValueStore.h"
#include "Platform/Storage/SqliteCloudKeyValueStore.h"
#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/ZeroServerNetSync/UniversalWorkspaceLedger.h"

namespace {

// Measures storage and ledger work, with each store or input ledger built before its timed loop so
// that only the repeated calls count. The benchmarks take their file paths from this folder or
// rely on the environment, so main sets up both before running them and removes the folder at the
// end.
std::filesystem::path gRoot;

// The three single-write benchmarks share this payload, so their times can be compared.
const platform::ByteValue kLedgerBytes(700, 'x');  // about one saved-blueprint ledger

void BM_LocalPreferencesWrite(benchmark::State& state) {
    platform::LocalPreferences prefs(gRoot / "bench-prefs" / "preferences.sqlite3");
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.write("com.zentrel.workspace_crdt.bench", kLedgerBytes));
}
BENCHMARK(BM_LocalPreferencesWrite);

void BM_EmbeddedCloudWrite(benchmark::State& state) {
    // Declared before the store that is built with it, so it is destroyed after it.
    platform::MainQueue queue;
    platform::SqliteCloudKeyValueStore cloud(gRoot / "bench-cloud" / "cloud.sqlite3", queue);
    for (auto _ : state)
        benchmark::DoNotOptimize(cloud.write("com.zentrel.workspace_crdt.bench", kLedgerBytes));
}
BENCHMARK(BM_EmbeddedCloudWrite);

void BM_RedisCloudWrite(benchmark::State& state) {
    const char* url = std::getenv("ZENTREL_TEST_REDIS_URL");
    // A missing variable and an address that does not parse both leave this empty, and the
    // benchmark is skipped.
    const auto address = url ? platform::RedisAddress::parse(url) : std::nullopt;
    if (!address) {
        state.SkipWithError("ZENTREL_TEST_REDIS_URL not set");
        return;
    }
    platform::MainQueue queue;
    platform::RedisCloudKeyValueStore cloud(*address, queue);
    for (auto _ : state) benchmark::DoNotOptimize(cloud.write("com.zentrel.bench.workspace", kLedgerBytes));
}
BENCHMARK(BM_RedisCloudWrite);

zentrel::UniversalWorkspaceLedger ledgerWith(int entries, double stamp) {
    zentrel::UniversalWorkspaceLedger l{"com.zentrel.workshopbay3d", stamp, {}, {}, {}};
    for (int i = 0; i < entries; ++i) {
        // Each blueprint is 14 + 200 = 214 characters, so 64 entries hold 13,696 characters of
        // them.
        l.savedBlueprintsByID["bp" + std::to_string(i)] = "ZT3D-0A1B2C3D-" + std::string(200, 'q');
        l.highScores["s" + std::to_string(i)] = i * 7;
        l.preferences["p" + std::to_string(i)] = std::to_string(i);
    }
    return l;
}

void BM_LedgerMergeWriteRead(benchmark::State& state) {
    // The two ledgers have the same keys and values and differ only in their stamps, 100 and 200,
    // so every entry meets its counterpart in the merge.
    const auto a = ledgerWith(static_cast<int>(state.range(0)), 100);
    const auto b = ledgerWith(static_cast<int>(state.range(0)), 200);
    for (auto _ : state) {
        const auto merged = zentrel::UniversalWorkspaceLedger::mergeCRDT(a, b);
        const auto json = zentrel::writeWorkspaceLedgerJson(merged);
        benchmark::DoNotOptimize(zentrel::readWorkspaceLedgerJson(*json));
    }
}
// One entry against 64 shows how the cost grows with the ledger.
BENCHMARK(BM_LedgerMergeWriteRead)->Arg(1)->Arg(64);

void BM_StoreMakeBlueprint(benchmark::State& state) {
    vantor::VantorStore store;
    for (auto _ : state) benchmark::DoNotOptimize(store.makeBlueprint());
}
BENCHMARK(BM_StoreMakeBlueprint);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
    gRoot = mkdtemp(pattern.data());
    // The last argument, 1, overwrites a value already set. VantorStore is given no path here, so
    // these must be in place before it is built.
    setenv("XDG_CONFIG_HOME", (gRoot / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (gRoot / "data").c_str(), 1);
    unsetenv("ZENTREL_CLOUD_KV_URL");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With an error code passed in, a failed clean-up is ignored instead of throwing.
    std::filesystem::remove_all(gRoot, ec);
    return 0;
}
