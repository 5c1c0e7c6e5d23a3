#pragma once
// Several processes of the application saving into one home at the same time, as a user with
// two or more windows open does. The test executable starts itself again as each saver: a saver
// makes blueprint saves (a new sync object each, as the application does) and studio-profile
// reports through the process's real stores, checks that each call returned its entry, and exits
// before any test runs. The parent then looks for every acknowledged entry in both stores.

#include "Platform/Storage/CloudKeyValueStore.h"
#include "Platform/Storage/LocalPreferences.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelCloudStore.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioProfile.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelCloudWorkspaceSync.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace concurrent_save_test {

inline const std::string kLedgerKey = "com.zentrel.workspace_crdt.com.zentrel.workshopbay3d";

inline std::string blueprintID(std::string_view run, int saver, int save) {
    return std::string(run) + "_bp_" + std::to_string(saver) + "_" + std::to_string(save);
}
inline std::string milestone(std::string_view run, int saver, int save) {
    return std::string(run) + "_ms_" + std::to_string(saver) + "_" + std::to_string(save);
}

inline zentrel::Zentrel3DBlueprint blueprint(int save) {
    zentrel::Zentrel3DBlueprint b;
    b.title = "Vantor · 2-Car EV Bay";
    b.presetID = "2-Car EV Bay";
    b.parameters = {{"bayWidthFt", 20.0 + save}, {"steerDeg", 14}};
    b.flags = {{"carDoor", true}};
    return b;
}

// The saver's side; never returns when the variables name a saver.
inline bool runSaverIfAsked() {
    const char* run = std::getenv("VANTOR_TEST_SAVER_RUN");
    const char* index = std::getenv("VANTOR_TEST_SAVER_INDEX");
    const char* count = std::getenv("VANTOR_TEST_SAVER_COUNT");
    const char* go = std::getenv("VANTOR_TEST_SAVER_GO");
    if (!run || !index || !count || !go) return false;
    const int saver = std::atoi(index);
    const int saves = std::atoi(count);
    // Every saver starts at once, so their saves overlap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(go) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int unacknowledged = 0;
    const zentrel::ZentrelAppID app = zentrel::ZentrelAppID::workshopBay;
    for (int i = 0; i < saves; ++i) {
        zentrel::ZentrelCloudWorkspaceSync sync(app);
        const auto ledger = sync.saveBlueprint(blueprintID(run, saver, i), blueprint(i));
        if (!ledger.savedBlueprintsByID.contains(blueprintID(run, saver, i))) ++unacknowledged;
        const auto snapshot =
            zentrel::ZentrelPortfolioGraph::shared().recordVisit(app, milestone(run, saver, i));
        if (!snapshot.profile.milestones.contains(milestone(run, saver, i))) ++unacknowledged;
    }
    // Acknowledged means stored: wait out a moment of contention rather than exit with a pending write.
    const auto cloud = zentrel::sharedCloudStore();
    const auto flushBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cloud->synchronize() && std::chrono::steady_clock::now() < flushBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::fflush(nullptr);
    _exit(unacknowledged != 0 ? 3 : cloud->hasPendingWrites() ? 4 : 0);
}

inline const bool isSaver = runSaverIfAsked();

struct Missing {
    int fromLocal = 0;
    int fromCloud = 0;
};

// Starts `savers` processes of `saves` saves each into the home of XDG_CONFIG_HOME and
// XDG_DATA_HOME (and ZENTREL_CLOUD_KV_URL, when set) and waits for all of them. The run's name.
inline std::string runSavers(const std::filesystem::path& scratch, int savers, int saves) {
    std::random_device random;
    const std::string run = "run" + std::to_string(random()) + std::to_string(random());
    const std::filesystem::path go = scratch / (run + ".go");
    std::vector<pid_t> children;
    for (int s = 0; s < savers; ++s) {
        std::vector<std::string> vars = {
            "VANTOR_TEST_SAVER_RUN=" + run, "VANTOR_TEST_SAVER_INDEX=" + std::to_string(s),
            "VANTOR_TEST_SAVER_COUNT=" + std::to_string(saves), "VANTOR_TEST_SAVER_GO=" + go.string()};
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        for (std::string& v : vars) env.push_back(v.data());
        env.push_back(nullptr);
        char self[] = "/proc/self/exe";
        char* argv[] = {self, nullptr};
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, env.data()), 0);
        if (child > 0) children.push_back(child);
    }
    std::ofstream(go).put('\n');
    for (const pid_t child : children) {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "saver status " << status << " (3: a save's own entry was missing from its result, "
            << "4: a write was still pending at exit)";
    }
    return run;
}

inline Missing missingBlueprints(std::string_view run, int savers, int saves,
                                 platform::LocalPreferences& local, platform::CloudKeyValueStore& cloud) {
    const auto ledgerIn = [](const std::optional<platform::ByteValue>& b) {
        return b ? zentrel::readWorkspaceLedgerJson(
                       std::string_view(reinterpret_cast<const char*>(b->data()), b->size()))
                 : std::nullopt;
    };
    const auto inLocal = ledgerIn(local.read(kLedgerKey));
    const auto inCloud = ledgerIn(cloud.read(kLedgerKey));
    Missing missing;
    for (int s = 0; s < savers; ++s) {
        for (int i = 0; i < saves; ++i) {
            const std::string id = blueprintID(run, s, i);
            if (!inLocal || !inLocal->savedBlueprintsByID.contains(id)) ++missing.fromLocal;
            if (!inCloud || !inCloud->savedBlueprintsByID.contains(id)) ++missing.fromCloud;
        }
    }
    return missing;
}

inline Missing missingMilestones(std::string_view run, int savers, int saves,
                                 platform::LocalPreferences& local, platform::CloudKeyValueStore& cloud) {
    const auto profileIn = [](const std::optional<platform::ByteValue>& b) {
        return b ? zentrel::ZentrelStudioProfile::decodeJSON(
                       std::string_view(reinterpret_cast<const char*>(b->data()), b->size()))
                 : std::nullopt;
    };
    const auto inLocal = profileIn(local.read(zentrel::ZentrelPortfolioGraph::storageKey));
    const auto inCloud = profileIn(cloud.read(zentrel::ZentrelPortfolioGraph::storageKey));
    Missing missing;
    for (int s = 0; s < savers; ++s) {
        for (int i = 0; i < saves; ++i) {
            const std::string m = milestone(run, s, i);
            if (!inLocal || !inLocal->milestones.contains(m)) ++missing.fromLocal;
            if (!inCloud || !inCloud->milestones.contains(m)) ++missing.fromCloud;
        }
    }
    return missing;
}

}  // namespace concurrent_save_test
