/*
 * Gives a test throwaway storage and a stand-alone device built on it. A Device opens its stores
 * in the given directory, hands out sync objects that work on them, and decodes the stored ledgers
 * directly, so a test can compare what a sync reported with what was written. The directory has to
 * outlive the device, so declare it first.
 */
#pragma once
// A simulated device for the workspace tests: its own local preferences database in a private
// directory, and a cloud store that is either its own or shared with other devices.

#include "Platform/Storage/LocalPreferences.h"
#include "Platform/Storage/SqliteCloudKeyValueStore.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelCloudWorkspaceSync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace workspace_test {

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a modifiable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-workspace-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline const std::string kBayKey = "com.zentrel.workspace_crdt.com.zentrel.workshopbay3d";

// Two devices with different directories and the same sharedCloud behave like two machines on one
// account; without sharedCloud they never meet.
struct Device {
    Device(const std::filesystem::path& dir,
           std::shared_ptr<platform::CloudKeyValueStore> sharedCloud = nullptr)
        : local(std::make_shared<platform::LocalPreferences>(dir / "preferences.sqlite3")),
          cloud(sharedCloud
                    ? std::move(sharedCloud)
                    : std::make_shared<platform::SqliteCloudKeyValueStore>(dir / "cloud.sqlite3", queue)) {}

    // Each call makes a new sync object over the same two stores, as after a restart of the
    // application.
    std::unique_ptr<zentrel::ZentrelCloudWorkspaceSync> sync() const {
        return std::make_unique<zentrel::ZentrelCloudWorkspaceSync>(zentrel::ZentrelAppID::workshopBay, local,
                                                                    cloud);
    }

    static platform::ByteValue bytesOf(const zentrel::UniversalWorkspaceLedger& ledger) {
        const auto json = zentrel::writeWorkspaceLedgerJson(ledger);
        EXPECT_TRUE(json.has_value());
        return json ? platform::ByteValue(json->begin(), json->end()) : platform::ByteValue{};
    }
    // An absent value and an unreadable one both come back as nullopt.
    static std::optional<zentrel::UniversalWorkspaceLedger> ledgerIn(
        const std::optional<platform::ByteValue>& b) {
        if (!b) return std::nullopt;
        return zentrel::readWorkspaceLedgerJson(
            std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
    }
    std::optional<zentrel::UniversalWorkspaceLedger> localLedger() const {
        return ledgerIn(local->read(kBayKey));
    }
    std::optional<zentrel::UniversalWorkspaceLedger> cloudLedger() const {
        return ledgerIn(cloud->read(kBayKey));
    }

    // Static, so it outlives the stores of devices local to a test.
    inline static platform::MainQueue queue;  // the cloud stores' reports; no test here drains it
    std::shared_ptr<platform::LocalPreferences> local;
    std::shared_ptr<platform::CloudKeyValueStore> cloud;
};

}  // namespace workspace_test
