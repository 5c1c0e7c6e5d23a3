#pragma once
// The application entry: one window whose content is the root screen over the 3D scene, with a
// minimum content size of 960 × 680 points. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/App/SdlApplication.h"
#include "Vantor3D/VantorRootView/VantorRootView.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace vantor {

// The one store of the process, created on first use and kept until it ends.
VantorStore& sharedStore();

class VantorApp {
  public:
    VantorApp();
    ~VantorApp();

    // Opens the window; on failure the reason (no display, no OpenGL 3.3).
    [[nodiscard]] platform::Expected<void> open();
    // Until the window closes.
    int run();
    // One loop turn without pacing (measurements); false once the window has closed.
    [[nodiscard]] bool runFrame();

    platform::ui::SdlApplication& window() { return window_; }
    VantorStore& store() { return store_; }
    VantorRootView& root() { return root_; }
    // Turns the camera as a drag of `dx` × `dy` points over the scene would (measurements); after open().
    void orbitCamera(float dx, float dy);

  private:
    struct Scene;
    VantorStore& store_;
    VantorRootView root_;
    platform::ui::SdlApplication window_;
    std::unique_ptr<Scene> scene_;
    platform::Observable::Token screenSubscription_ = 0;
    bool screenMayHaveChanged_ = true;
};

// Opens the window and runs until it closes. Without a display, prints one line saying so and
// returns non-zero.
int runVantorApp();

}  // namespace vantor
