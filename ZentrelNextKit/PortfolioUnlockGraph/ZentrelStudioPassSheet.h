#pragma once
// The studio pass sheet: how many studio finishes are unlocked, every reward row with its state,
// and sister applications to explore, each linking to its store page. Building the sheet counts
// as a visit of the current application; the snapshot taken then is what it shows until it
// closes. Main thread only; the graph must outlive the sheet.

#include <functional>
#include <memory>

#include "Platform/UI/View.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"

namespace zentrel {

class ZentrelStudioPassSheet {
  public:
    explicit ZentrelStudioPassSheet(ZentrelAppID currentApp,
                                    ZentrelPortfolioGraph& graph = ZentrelPortfolioGraph::shared());

    const PortfolioGraphSnapshot& snapshot() const { return snapshot_; }

    // The sheet's content; `dismiss` closes it.
    platform::ui::View body(std::function<void()> dismiss);

  private:
    platform::ui::View header() const;
    platform::ui::View rewardRow(const CrossAppReward& reward) const;
    platform::ui::View discoveryRow(const CrossAppDiscoveryCard& card) const;

    ZentrelAppID currentApp_;
    PortfolioGraphSnapshot snapshot_;
    std::shared_ptr<platform::ui::ScrollState> scroll_ = std::make_shared<platform::ui::ScrollState>();
};

}  // namespace zentrel
