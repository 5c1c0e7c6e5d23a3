#pragma once
// The ecosystem hub sheet: today's three contracts, which the user ticks off, the live-ops
// catalog's seasonal drops, and the walk-in portals to the studio's applications. The contracts
// are filled when the sheet comes on screen (construction) and ticks are never stored; the
// catalog is refreshed on open and the drops follow it as it changes. Main thread only; the
// catalog must outlive the sheet, while the refresh may outlive the sheet (it then ends unseen).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Color.h"
#include "Platform/UI/View.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelDailyContractEngine.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelLiveOpsCatalog.h"

namespace zentrel {

class ZentrelEcosystemHubSheet {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Refreshes `catalog` from `endpoint` at once; `now` dates the contracts and the header.
    ZentrelEcosystemHubSheet(ZentrelAppID currentApp, platform::ui::Color accent,
                             ZentrelLiveOpsCatalog& catalog = ZentrelLiveOpsCatalog::shared(),
                             std::string endpoint = ZentrelLiveOpsCatalog::defaultEndpoint(), Clock now = {});

    const std::vector<DailyStudioContract>& contracts() const { return contracts_; }
    // Whether the refresh started on open has ended (applied or not) while the sheet was up.
    bool refreshFinished() const { return *refreshFinished_; }

    // Ticks or unticks a contract, with a confirming cue.
    void toggleContract(std::size_t index);

    platform::ui::View body(std::function<void()> dismiss);

  private:
    ZentrelAppID currentApp_;
    platform::ui::Color accent_;
    ZentrelLiveOpsCatalog& catalog_;
    Clock now_;
    std::vector<DailyStudioContract> contracts_;
    // Shared with the refresh's completion, which finds it gone once the sheet is.
    std::shared_ptr<bool> refreshFinished_ = std::make_shared<bool>(false);
    std::shared_ptr<platform::ui::ScrollState> scroll_ = std::make_shared<platform::ui::ScrollState>();
};

}  // namespace zentrel
