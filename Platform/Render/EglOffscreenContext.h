#pragma once
// An OpenGL 3.3 core context with no window and no display server, through Mesa's surfaceless
// EGL platform.
//   [X] Surfaceless platform (EGL_PLATFORM_SURFACELESS_MESA): works without X11 or Wayland.
//   [X] Core profile 3.3 or newer; draws go to framebuffer objects only (there is no surface).
//   [ ] No default framebuffer, no swap, no vsync.

#include <memory>
#include <string>

#include "Platform/Core/Error.h"

namespace platform {

class EglOffscreenContext {
  public:
    // The context is current on the calling thread on success; a one-line reason otherwise.
    [[nodiscard]] static Expected<std::unique_ptr<EglOffscreenContext>> create();
    ~EglOffscreenContext();
    EglOffscreenContext(const EglOffscreenContext&) = delete;
    EglOffscreenContext& operator=(const EglOffscreenContext&) = delete;

    // Current on the calling thread; a context is current on one thread at a time, so a thread
    // that created it for another one releases it first.
    [[nodiscard]] bool makeCurrent();
    void releaseCurrent();
    // "4.5 (Core Profile) Mesa 22.3.6" and "llvmpipe (LLVM 15.0.6, 256 bits)", for reports.
    std::string versionString() const;
    std::string rendererString() const;

  private:
    EglOffscreenContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace platform
