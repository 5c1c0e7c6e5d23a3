#pragma once
// One application's workspace ledger held in memory and kept under one key in two places: the
// local preferences and the cloud key-value store. Every change merges a small incoming ledger
// into the current one and stores the whole result in both.
//
// The stores are read once, at construction; external changes reach the ledger only through a
// new sync object. Writing merges into what each store holds inside the store's own atomic
// read-merge-write, so two running copies of the application (or two devices) saving at once
// keep both saves. Any thread: `lock_` guards the ledger, and encoding and storing run after it
// is released.

#include "Platform/Storage/CloudKeyValueStore.h"
#include "Platform/Storage/LocalPreferences.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"
#include "ZentrelNextKit/ZeroServerNetSync/UniversalWorkspaceLedger.h"

#include <memory>
#include <mutex>
#include <string>

namespace zentrel {

class ZentrelCloudWorkspaceSync {
  public:
    static constexpr std::string_view keyPrefix = "com.zentrel.workspace_crdt.";

    // On the process's stores: this application's local preferences and the shared cloud store.
    explicit ZentrelCloudWorkspaceSync(ZentrelAppID appID);
    // On the given stores (either may be null: it then holds nothing and takes nothing).
    ZentrelCloudWorkspaceSync(ZentrelAppID appID, std::shared_ptr<platform::LocalPreferences> local,
                              std::shared_ptr<platform::CloudKeyValueStore> cloud);
    ZentrelCloudWorkspaceSync(const ZentrelCloudWorkspaceSync&) = delete;
    ZentrelCloudWorkspaceSync& operator=(const ZentrelCloudWorkspaceSync&) = delete;

    ZentrelAppID appID() const { return appID_; }
    // keyPrefix + the application's raw value, e.g. "com.zentrel.workspace_crdt.com.zentrel.workshopbay3d".
    const std::string& key() const { return key_; }

    UniversalWorkspaceLedger currentLedger() const;
    // Saves the blueprint's share code under `id`; an invalid blueprint stores nothing and
    // returns the unchanged ledger.
    UniversalWorkspaceLedger saveBlueprint(std::string_view id, const Zentrel3DBlueprint& blueprint);
    // A lower score never replaces a higher one.
    UniversalWorkspaceLedger recordHighScore(std::string_view scoreKey, std::int64_t value);
    // Merges `incoming` into the ledger, merges the result into what each store holds (local
    // first, then cloud, then asks the cloud to synchronise) and returns the in-memory ledger. A ledger that
    // cannot be written as JSON stays in memory only.
    UniversalWorkspaceLedger mergeAndPersist(const UniversalWorkspaceLedger& incoming);

  private:
    UniversalWorkspaceLedger load() const;
    UniversalWorkspaceLedger incomingLedger() const;

    const ZentrelAppID appID_;
    const std::string key_;
    const std::shared_ptr<platform::LocalPreferences> local_;
    const std::shared_ptr<platform::CloudKeyValueStore> cloud_;
    mutable std::mutex lock_;
    UniversalWorkspaceLedger ledger_;  // guarded by lock_
};

}  // namespace zentrel
