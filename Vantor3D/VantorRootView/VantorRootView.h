#pragma once
// The application's one screen: the 3D scene filling the window, with the top bar (title, status
// banner, co-op button), the clearance badge and the bottom dock (four door and charger buttons,
// the width and steering sliders) layered over it, the kit's control pill at the right end of the
// badge row and the pill's sheets over everything. Built from the store every frame; every
// control ends in a store command or a store property. Keys go through the kit's router.
// Main thread only; the store must outlive the screen.

#include <functional>
#include <string>

#include "Platform/UI/Presentation.h"
#include "Platform/UI/View.h"
#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelMacInputRouter.h"
#include "ZentrelNextKit/ZentrelNextToolbar/ZentrelNextControlPill.h"

namespace vantor {

class VantorRootView {
  public:
    // `clock` gives key presses their time in seconds; by default a monotonic clock, so a wall
    // clock set back cannot hold every key in its debounce.
    explicit VantorRootView(VantorStore& store, std::function<double()> clock = {});

    // The whole screen for the store's current state.
    platform::ui::View body();
    // Whether body() reads the store property of this name. The frame step's own properties
    // (clock, springs, steering) change every frame and are not shown, so the window need not
    // rebuild the screen for them.
    static bool dependsOn(std::string_view property);

    // A key press in the down or repeat phase: handled when the router maps it to an action.
    platform::ui::KeyPressResult handleKeyPress(const platform::ui::KeyPress& press);

    const zentrel::ZentrelMacInputRouter& router() const { return router_; }
    zentrel::ZentrelNextControlPill& pill() { return pill_; }

    // "Bay Width 22'" and "Steer 14°": whole numbers truncated toward zero.
    static std::string bayWidthLabel(double feet);
    static std::string steerLabel(double degrees);

    static platform::ui::View dockPill(const std::string& title, const std::string& icon, bool active,
                                       std::function<void()> action);

  private:
    platform::ui::View topBar();
    platform::ui::View clearanceBadge();
    platform::ui::View bottomDock();

    VantorStore& store_;
    zentrel::ZentrelMacInputRouter router_;
    std::function<double()> clock_;
    zentrel::ZentrelNextControlPill pill_;
    platform::ui::SheetPresenter sheets_;
};

}  // namespace vantor
