#pragma once
// The interface drawn without a window: the same view tree, layout, fonts, panel blur and ImGui
// renderer as SdlApplication, composited over a hosted scene into a framebuffer of the current
// context (an EGL offscreen one), so screenshots of the whole application need no display server.
//   [X] The scene, then the interface at the given size in points (one point a pixel).
//   [ ] No input: nothing is pressed or hovered.
// Needs a current OpenGL 3.3 core context for its whole life, on the main thread; one at a time
// (it owns the process's ImGui context while it lives).

#include <functional>
#include <memory>
#include <string>

#include "Platform/Core/Error.h"
#include "Platform/UI/App/SdlApplication.h"
#include "Platform/UI/View.h"

namespace platform::ui {

class OffscreenInterface {
  public:
    OffscreenInterface();
    ~OffscreenInterface();
    OffscreenInterface(const OffscreenInterface&) = delete;
    OffscreenInterface& operator=(const OffscreenInterface&) = delete;

    [[nodiscard]] platform::Expected<void> initialize();

    // One frame into `framebuffer`, `width` × `height` pixels: `scene` (may be null: a plain
    // background) under the screen `body` builds. `deltaSec` is the time since the last frame.
    void drawFrame(const std::function<View()>& body, HostedScene* scene, int width, int height,
                   unsigned framebuffer, double deltaSec);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
