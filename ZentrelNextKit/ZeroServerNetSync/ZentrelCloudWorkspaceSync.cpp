#include "ZentrelNextKit/ZeroServerNetSync/ZentrelCloudWorkspaceSync.h"

#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelCloudStore.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include <chrono>

namespace zentrel {
namespace {

double nowEpochSec() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<UniversalWorkspaceLedger> readLedger(const std::optional<platform::ByteValue>& bytes) {
    if (!bytes) return std::nullopt;
    return readWorkspaceLedgerJson(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

platform::ByteValue bytesOf(const std::string& json) {
    return platform::ByteValue(json.begin(), json.end());
}

// What a store does with a ledger written while another process or device may be writing too:
// the stored ledger is the current side and ours the incoming one, so whatever the other writer
// saved stays and our entries join it. Unreadable stored bytes count as absent and are replaced.
platform::ByteValue mergeStoredLedger(const std::optional<platform::ByteValue>& stored,
                                      const platform::ByteValue& incoming) {
    const auto theirs = readLedger(stored);
    const auto ours = readLedger(incoming);
    if (!theirs || !ours) return incoming;
    const auto json = writeWorkspaceLedgerJson(UniversalWorkspaceLedger::mergeCRDT(*theirs, *ours));
    return json ? bytesOf(*json) : incoming;
}

}  // namespace

ZentrelCloudWorkspaceSync::ZentrelCloudWorkspaceSync(ZentrelAppID appID)
    : ZentrelCloudWorkspaceSync(appID, platform::LocalPreferences::shared(appID.rawValue()),
                                sharedCloudStore()) {}

ZentrelCloudWorkspaceSync::ZentrelCloudWorkspaceSync(ZentrelAppID appID,
                                                     std::shared_ptr<platform::LocalPreferences> local,
                                                     std::shared_ptr<platform::CloudKeyValueStore> cloud)
    : appID_(appID),
      key_(std::string(keyPrefix) + std::string(appID.rawValue())),
      local_(std::move(local)),
      cloud_(std::move(cloud)),
      ledger_(load()) {}

UniversalWorkspaceLedger ZentrelCloudWorkspaceSync::load() const {
    // Unreadable values count as absent; the next write replaces them. Loading writes nothing.
    const auto localLedger = local_ ? readLedger(local_->read(key_)) : std::nullopt;
    const auto cloudLedger = cloud_ ? readLedger(cloud_->read(key_)) : std::nullopt;
    if (localLedger && cloudLedger) return UniversalWorkspaceLedger::mergeCRDT(*localLedger, *cloudLedger);
    if (localLedger) return *localLedger;
    if (cloudLedger) return *cloudLedger;
    return UniversalWorkspaceLedger{std::string(appID_.rawValue()), nowEpochSec(), {}, {}, {}};
}

UniversalWorkspaceLedger ZentrelCloudWorkspaceSync::currentLedger() const {
    std::lock_guard guard(lock_);
    return ledger_;
}

UniversalWorkspaceLedger ZentrelCloudWorkspaceSync::incomingLedger() const {
    return UniversalWorkspaceLedger{std::string(appID_.rawValue()), nowEpochSec(), {}, {}, {}};
}

UniversalWorkspaceLedger ZentrelCloudWorkspaceSync::mergeAndPersist(
    const UniversalWorkspaceLedger& incoming) {
    UniversalWorkspaceLedger merged;
    {
        std::lock_guard guard(lock_);
        ledger_ = UniversalWorkspaceLedger::mergeCRDT(ledger_, incoming);
        merged = ledger_;
    }
    const auto json = writeWorkspaceLedgerJson(merged);
    if (!json) return merged;
    const platform::ByteValue bytes = bytesOf(*json);
    // Local first: whatever happens to the cloud, this device keeps the ledger. Both stores merge
    // into what they hold, so another running copy's saves are never overwritten.
    if (local_) (void)local_->writeMerged(key_, bytes, mergeStoredLedger);
    if (cloud_) {
        (void)cloud_->writeMerged(key_, bytes, mergeStoredLedger);
        cloud_->synchronize();
    }
    return merged;
}

UniversalWorkspaceLedger ZentrelCloudWorkspaceSync::saveBlueprint(std::string_view id,
                                                                  const Zentrel3DBlueprint& blueprint) {
    const BlueprintSharePackage package = ZentrelUGCShareCodec::encode(blueprint);
    if (!package.isValid) return currentLedger();
    UniversalWorkspaceLedger incoming = incomingLedger();
    incoming.savedBlueprintsByID.emplace(std::string(id), package.shareCode);
    return mergeAndPersist(incoming);
}

UniversalWorkspaceLedger ZentrelCloudWorkspaceSync::recordHighScore(std::string_view scoreKey,
                                                                    std::int64_t value) {
    UniversalWorkspaceLedger incoming = incomingLedger();
    incoming.highScores.emplace(std::string(scoreKey), value);
    return mergeAndPersist(incoming);
}

}  // namespace zentrel
