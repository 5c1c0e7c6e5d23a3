#pragma once
// The application window over SDL2: one window with an OpenGL 3.3 core context that the
// interface and the hosted 3D renderer share, and the main loop.
//   [X] Window with a minimum content size, resizable, closing ends the loop.
//   [X] Key presses in the down and repeat phases with the characters they produced.
//   [X] Pointer input for the interface; presses outside it go to the hosted scene.
//   [ ] Clipboard, opening URLs: later.
// Each loop turn: events, then the main queue, then the scene's frame callback (which only posts
// main-queue work), then that work (step and sync), then the interface is built and laid out, and
// the scene is drawn with the interface over it. A turn where the scene did not change, the laid-out
// interface draws the same and no input came (nor in the two turns before, as the interface shows
// hover and presses a frame late) draws nothing and keeps the window's picture. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Error.h"
#include "Platform/UI/FontSet.h"
#include "Platform/UI/View.h"

struct SDL_Window;

namespace platform::ui {

// The native 3D view hosted under the interface.
class HostedScene {
  public:
    virtual ~HostedScene() = default;
    // The renderer's per-frame callback with its time in seconds; posts main-queue work only.
    virtual void frameCallback(double rendererTime) = 0;
    // After the frame's main-queue work: whether the next render() would draw differently from the
    // last one at this drawable size.
    virtual bool needsRender(int /*pixelsWide*/, int /*pixelsHigh*/) { return true; }
    // Draws into the bound window framebuffer; `viewport` is the hosted view's rectangle in
    // window points (y down), the drawable `pixelsWide` × `pixelsHigh`.
    virtual void render(Rect viewport, int pixelsWide, int pixelsHigh) = 0;
    // Pointer events the interface did not take (orbit, pan, zoom): window points, buttons held
    // as bits (1 left, 2 right, 4 middle), wheel steps (positive away from the user).
    virtual void pointer(float /*x*/, float /*y*/, int /*buttons*/, float /*wheel*/) {}
    // A double click of the left button on the scene, in window points.
    virtual void doubleClick(float /*x*/, float /*y*/) {}
    // A key press the interface did not handle (the Home key arrives as kHomeKeyCharacters).
    virtual KeyPressResult keyPress(const KeyPress& /*press*/) { return KeyPressResult::ignored; }
};

// The characters of a Home key press: the function-key character desktops use for it (U+F729).
inline constexpr std::string_view kHomeKeyCharacters = "\uF729";

struct WindowOptions {
    std::string title = "Window";
    int width = 1180, height = 760;
    int minWidth = 960, minHeight = 680;
};

class SdlApplication {
  public:
    explicit SdlApplication(WindowOptions options);
    ~SdlApplication();
    SdlApplication(const SdlApplication&) = delete;
    SdlApplication& operator=(const SdlApplication&) = delete;

    // Why no window can open here (no display server named), or nothing when one may.
    static std::optional<std::string> displayProblem();

    // Opens the window and its GL context on a real desktop (X11 or Wayland, never SDL's
    // offscreen or dummy drivers); on failure says which display could not be opened.
    [[nodiscard]] platform::Expected<void> open();

    // Runs the loop until the window closes, paced at 60 turns a second; the scene's renderer time
    // is each turn's due time on that grid (or, for a turn that ran late, when it ran).
    // `body` builds the screen from the model every frame.
    // `scene` may be null: the window is then cleared to a plain background.
    int run(const std::function<View()>& body, HostedScene* scene);
    // One turn of the loop without pacing; false once the window has closed.
    bool runFrame(const std::function<View()>& body, HostedScene* scene);

    // Asked once a turn: false when the screen `body` builds cannot have changed since the last
    // build (its model did not change). With no input either, the window keeps the last laid-out
    // screen instead of building and laying it out again. Unset: the screen is built every turn.
    void setBodyInvalidation(std::function<bool()> bodyMayHaveChanged) {
        bodyMayHaveChanged_ = std::move(bodyMayHaveChanged);
    }

    // Fonts screens not shown yet will ask for (sheets): once the first frame is on screen they
    // are baked on a worker thread and swapped in between frames, so showing such a screen later
    // bakes nothing. Call before the first frame.
    void prepareFonts(FontSet fonts) { fontsToPrepare_ = std::move(fonts); }

    void requestQuit() { quit_ = true; }
    SDL_Window* window() const { return window_; }

  private:
    struct Impl;
    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* glContext_ = nullptr;
    std::unique_ptr<Impl> impl_;
    bool quit_ = false;
    std::function<bool()> bodyMayHaveChanged_;
    std::optional<FontSet> fontsToPrepare_;  // until the first frame is on screen
    bool videoReady_ = false;
};

}  // namespace platform::ui
