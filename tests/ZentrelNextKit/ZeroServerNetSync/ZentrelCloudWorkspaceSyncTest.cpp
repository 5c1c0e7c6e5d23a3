/*
 * Runs the workspace sync against the stores of simulated devices, where a device is a local store
 * plus a cloud store holding a ledger under kBayKey. A test fills the stores through store() or
 * through saves, asks a sync object for its ledger, then compares it with what localLedger() and
 * cloudLedger() read back. Loading merges the two copies and writes nothing, while a save or a
 * recorded score goes to both stores. Seeded random ledgers drive the merge tests; the others
 * cover a first run, a refused blueprint, an unreadable copy and a cloud that cannot be reached.
 */
#include "Platform/Storage/RedisCloudKeyValueStore.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZeroServerNetSync/WorkspaceDevice.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

using workspace_test::Device;
using workspace_test::kBayKey;
using zentrel::UniversalWorkspaceLedger;
using zentrel::Zentrel3DBlueprint;

namespace {

// Seconds since the epoch on the system clock, the scale on which a fresh ledger is stamped, so
// the two can be compared directly.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Two calls can differ in the title alone, so a test passes an empty title to get a blueprint that
// is refused, or a new title to tell a second save from the first.
Zentrel3DBlueprint bayBlueprint(std::string title = "Vantor · 2-Car EV Bay") {
    Zentrel3DBlueprint b;
    b.title = std::move(title);
    b.presetID = "2-Car EV Bay";
    b.parameters = {{"bayWidthFt", 22}, {"bayDepthFt", 22}, {"steerDeg", 14}};
    b.flags = {{"carDoor", true}, {"liftgate", true}, {"garageDoor", true}, {"evCharger", true}};
    return b;
}

// Small key pools so that random ledgers overlap; a few stamps so that some tie.
UniversalWorkspaceLedger randomLedger(std::mt19937_64& rng, double stamp) {
    UniversalWorkspaceLedger l{"com.zentrel.workshopbay3d", stamp, {}, {}, {}};
    // Up to 4 entries are drawn from 6 possible keys, and a repeated key overwrites its earlier
    // entry, so a map may end up smaller than the count drawn, or empty.
    std::uniform_int_distribution<int> pick(0, 5), count(0, 4);
    const std::int64_t extremes[] = {INT64_MIN, -1, 0, 7, INT64_MAX};
    // The merge tests compare these codes as plain strings and decode none of them, so they need
    // not be valid share codes.
    for (int i = count(rng); i > 0; --i)
        l.savedBlueprintsByID["bp" + std::to_string(pick(rng))] = "ZT3D-" + std::to_string(rng() % 1000);
    for (int i = count(rng); i > 0; --i)
        l.preferences["p" + std::to_string(pick(rng))] = std::to_string(rng() % 10);
    for (int i = count(rng); i > 0; --i) {
        // About one score in six comes from the extremes; the rest lie between -1000 and 1000.
        // INT64_MIN and INT64_MAX would expose a merge that subtracts scores to compare them,
        // since that difference overflows.
        const std::int64_t score =
            pick(rng) == 0 ? extremes[pick(rng) % 5] : static_cast<std::int64_t>(rng() % 2001) - 1000;
        l.highScores["s" + std::to_string(pick(rng))] = score;
    }
    return l;
}

// Puts ledgers straight into a device's stores, as an earlier run (or another device) left them.
void store(const Device& d, const std::optional<UniversalWorkspaceLedger>& local,
           const std::optional<UniversalWorkspaceLedger>& cloud) {
    // An empty optional leaves that store as it was. A failed ASSERT here returns from this helper
    // alone, and the calling test carries on.
    if (local) {
        ASSERT_TRUE(d.local->write(kBayKey, Device::bytesOf(*local)));
    }
    if (cloud) {
        ASSERT_TRUE(d.cloud->write(kBayKey, Device::bytesOf(*cloud)));
    }
}

// The set gives the sorted range that std::ranges::includes requires. Keys are compared without
// values because a key held by both ledgers can keep just one of the two values.
template <class Map>
std::set<std::string> keysOf(const Map& m) {
    std::set<std::string> keys;
    for (const auto& [k, v] : m) keys.insert(k);
    return keys;
}

// Merge laws, run through the real stores of simulated devices: whatever a device loads from its
// two stores, and whatever it persists, obeys them.
TEST(ZentrelCloudWorkspaceSyncTest, MergeLawsHoldThroughTheStoresOfSeveralDevices) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        // a is stamped 100, 200 or 300 and b 150, 250 or 350, so either can be the newer one but
        // they cannot tie. With a tie the incoming side would win, and the symmetry checks below
        // might not hold.
        const auto a = randomLedger(rng, 100 + static_cast<double>(rng() % 3) * 100);
        auto b = randomLedger(rng, 150 + static_cast<double>(rng() % 3) * 100);  // never a's stamp
        workspace_test::TemporaryDirectory dir;
        const Device d1(dir.path() / "d1"), d2(dir.path() / "d2"), d3(dir.path() / "d3");

        // Self-merge: the same ledger in both stores loads, and persists, unchanged.
        store(d1, a, a);
        EXPECT_EQ(d1.sync()->currentLedger(), a);
        EXPECT_EQ(d1.sync()->mergeAndPersist(a), a);
        EXPECT_EQ(d1.localLedger(), a);
        EXPECT_EQ(d1.cloudLedger(), a);

        // Different stamps: local a + cloud b loads the same as local b + cloud a.
        store(d2, a, b);
        store(d3, b, a);
        const auto ab = d2.sync()->currentLedger();
        EXPECT_EQ(ab, d3.sync()->currentLedger());
        // Relies on the self-merge above having left a in both of d1's stores. Merging a ledger
        // that arrives must give the same result as loading it from a store.
        EXPECT_EQ(ab, d1.sync()->mergeAndPersist(b));  // d1 held a; b arrives
        // For stamps 300 and 250 the merged ledger carries 300, not the time of the merge.
        EXPECT_EQ(ab.updatedEpochSec, std::max(a.updatedEpochSec, b.updatedEpochSec));

        // Nothing is removed and every score ends at the maximum.
        EXPECT_TRUE(std::ranges::includes(keysOf(ab.savedBlueprintsByID), keysOf(a.savedBlueprintsByID)));
        EXPECT_TRUE(std::ranges::includes(keysOf(ab.savedBlueprintsByID), keysOf(b.savedBlueprintsByID)));
        EXPECT_TRUE(std::ranges::includes(keysOf(ab.preferences), keysOf(b.preferences)));
        // at() throws when the key is gone, so these two loops check presence as well as value.
        for (const auto& [k, v] : a.highScores) EXPECT_GE(ab.highScores.at(k), v);
        for (const auto& [k, v] : b.highScores) EXPECT_GE(ab.highScores.at(k), v);

        // Equal stamps: the incoming (cloud) side wins, so the two orders may disagree.
        b.updatedEpochSec = a.updatedEpochSec;
        // A device of its own, so that the ledgers merged above play no part in the tie.
        const Device tie(dir.path() / "tie");
        store(tie, a, b);
        const auto tied = tie.sync()->currentLedger();
        for (const auto& [k, v] : b.savedBlueprintsByID) EXPECT_EQ(tied.savedBlueprintsByID.at(k), v);
        for (const auto& [k, v] : b.preferences) EXPECT_EQ(tied.preferences.at(k), v);
    }
}

// Three devices share one cloud and save their own scores in every order: the cloud ends with the
// maximum of every score whatever the order.
TEST(ZentrelCloudWorkspaceSyncTest, HighScoresEndAtTheMaximumInAnyOrderOfSaves) {
    std::mt19937_64 rng(42);
    std::vector<UniversalWorkspaceLedger> ledgers;
    std::map<std::string, std::int64_t> best;
    for (int i = 0; i < 3; ++i) {
        ledgers.push_back(randomLedger(rng, 100.0 * (i + 1)));
        // contains() guards against the zero that best[k] would create: a score of -1 held by one
        // device must stay -1, not become max(0, -1) = 0. The right side is evaluated before the
        // left best[k] inserts the key, so contains() sees the map as it was.
        for (const auto& [k, v] : ledgers.back().highScores)
            best[k] = best.contains(k) ? std::max(best[k], v) : v;
    }
    // next_permutation stops once it has passed the last sorted order, so starting from the sorted
    // one makes the loop visit all 6.
    std::vector<int> order{0, 1, 2};
    do {
        workspace_test::TemporaryDirectory dir;
        // Declared before the store that receives it, so the queue is destroyed after that store.
        platform::MainQueue queue;
        auto cloud =
            std::make_shared<platform::SqliteCloudKeyValueStore>(dir.path() / "cloud.sqlite3", queue);
        for (const int i : order) {
            // Each device has its own preferences file.
            const Device own{dir.path() / std::to_string(i), cloud};
            own.sync()->mergeAndPersist(ledgers[static_cast<std::size_t>(i)]);
        }
        // With an empty local store, the shared cloud is this device's one source of scores.
        // Comparing whole maps also catches a lost or extra key.
        const Device fresh(dir.path() / "fresh", cloud);
        const auto final = fresh.sync()->currentLedger();
        EXPECT_EQ(final.highScores, best) << "order " << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ZentrelCloudWorkspaceSyncTest, FreshDeviceStartsEmptyAndSavesInBothStores) {
    workspace_test::TemporaryDirectory dir;
    const Device device(dir.path());
    // Taken before the sync object exists, so the new ledger's stamp must fall between this moment
    // and the check below.
    const double before = now();
    const auto sync = device.sync();
    EXPECT_EQ(sync->key(), kBayKey);
    const auto fresh = sync->currentLedger();
    EXPECT_EQ(fresh.appID, "com.zentrel.workshopbay3d");
    EXPECT_GE(fresh.updatedEpochSec, before);
    EXPECT_LE(fresh.updatedEpochSec, now());
    EXPECT_TRUE(fresh.savedBlueprintsByID.empty() && fresh.highScores.empty() && fresh.preferences.empty());
    EXPECT_FALSE(device.localLedger().has_value()) << "loading writes nothing";
    EXPECT_FALSE(device.cloudLedger().has_value());

    const auto saved = sync->saveBlueprint("garage_latest", bayBlueprint());
    ASSERT_EQ(saved.savedBlueprintsByID.size(), 1u);
    EXPECT_EQ(zentrel::ZentrelUGCShareCodec::decode(saved.savedBlueprintsByID.at("garage_latest")),
              bayBlueprint());
    EXPECT_EQ(device.localLedger(), saved);
    EXPECT_EQ(device.cloudLedger(), saved);
    EXPECT_EQ(sync->currentLedger(), saved);

    // A later save replaces the code under the same id.
    const auto again = sync->saveBlueprint("garage_latest", bayBlueprint("Vantor · Shop & Lift"));
    EXPECT_EQ(zentrel::ZentrelUGCShareCodec::decode(again.savedBlueprintsByID.at("garage_latest"))->title,
              "Vantor · Shop & Lift");
    // Recording 3 after 5 leaves 5, since a lower score does not replace a higher one. The last
    // line uses a new sync object, so its 5 must come from the stores and not from memory.
    EXPECT_EQ(sync->recordHighScore("laps", 5).highScores.at("laps"), 5);
    EXPECT_EQ(sync->recordHighScore("laps", 3).highScores.at("laps"), 5);
    EXPECT_EQ(device.sync()->currentLedger().highScores.at("laps"), 5);
}

// An empty title makes the blueprint invalid, and the save answers with the ledger it already had.
// One sync object serves both calls because another could start with a different stamp, which
// would upset the comparison.
TEST(ZentrelCloudWorkspaceSyncTest, InvalidBlueprintLeavesBothStoresUntouched) {
    workspace_test::TemporaryDirectory dir;
    const Device device(dir.path());
    const auto sync = device.sync();
    const auto before = sync->currentLedger();
    EXPECT_EQ(sync->saveBlueprint("garage_latest", bayBlueprint("")), before);
    EXPECT_FALSE(device.localLedger().has_value());
    EXPECT_FALSE(device.cloudLedger().has_value());
}

// One copy is broken at a time while the other holds the good ledger. The broken one must count as
// missing: were it replaced by a fresh ledger stamped now, that newer stamp would displace the 500
// of the good one.
TEST(ZentrelCloudWorkspaceSyncTest, UnreadableStoredLedgerCountsAsAbsentAndIsReplaced) {
    const auto good = UniversalWorkspaceLedger{"com.zentrel.workshopbay3d", 500, {{"x", "A"}}, {}, {}};
    const struct {
        const char* name;
        bool localBroken;
    } cases[] = {{"local unreadable", true}, {"cloud unreadable", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace_test::TemporaryDirectory dir;
        const Device device(dir.path());
        const platform::ByteValue junk{'{', 'n', 'o'};
        ASSERT_TRUE(device.local->write(kBayKey, c.localBroken ? junk : Device::bytesOf(good)));
        ASSERT_TRUE(device.cloud->write(kBayKey, c.localBroken ? Device::bytesOf(good) : junk));
        const auto sync = device.sync();
        EXPECT_EQ(sync->currentLedger(), good);
        // Loading leaves the junk in place; it is this change that rewrites both stores.
        sync->recordHighScore("s", 1);
        EXPECT_EQ(device.localLedger(), sync->currentLedger());
        EXPECT_EQ(device.cloudLedger(), sync->currentLedger());
    }
}

TEST(ZentrelCloudWorkspaceSyncTest, UnreachableCloudLosesNothingLocal) {
    workspace_test::TemporaryDirectory dir;
    platform::MainQueue queue;
    // Port 1 on loopback is expected to have no server, so the cloud write stays pending while the
    // local write succeeds.
    const Device device(dir.path(), std::make_shared<platform::RedisCloudKeyValueStore>(
                                        platform::RedisAddress{"127.0.0.1", 1, 0}, queue));
    const auto saved = device.sync()->saveBlueprint("garage_latest", bayBlueprint());
    EXPECT_EQ(device.localLedger(), saved);
    EXPECT_TRUE(device.cloud->hasPendingWrites());
    // A later sync object on the same machine sees the save from the local copy.
    EXPECT_EQ(device.sync()->currentLedger(), saved);
}

}  // namespace
