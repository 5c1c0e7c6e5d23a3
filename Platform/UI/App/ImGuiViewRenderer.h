#pragma once
// Draws a laid-out view tree through Dear ImGui and hit-tests its controls.
//   [X] Stacks, text (one line, truncated), symbols, dividers, shapes filled and stroked.
//   [X] Materials: the blurred backdrop texture clipped to the shape, under a light tint; a plain
//       translucent tint when there is no backdrop.
//   [X] Plain buttons (dimmed while pressed), sliders with range, step and tint.
//   [X] Scroll views clipped to their room, scrolled by the wheel (the window) and by dragging.
//   [X] Text fields: placeholder, selection, blinking caret; a click focuses and places the
//       caret, a middle click pastes the primary selection; keys come from the window.
//   [X] Progress spinners; disabled controls dimmed and inert.
//   [ ] Keyboard navigation: keys reach the tree through dispatchKeyPress.
// Call draw() between ImGui::NewFrame() and ImGui::Render(). Actions and slider writes are
// collected while drawing and run after the tree is drawn, so the model changes only between
// frames. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/View.h"

struct ImDrawList;

namespace platform::ui {

// A blurred copy of what lies behind the interface, covering the whole window.
struct Backdrop {
    std::uintptr_t texture = 0;  // an ImTextureID (a GL texture name)
    bool originBottomLeft = true;
};

class ImGuiViewRenderer {
  public:
    explicit ImGuiViewRenderer(ImGuiFontLibrary& fonts) : fonts_(fonts) {}

    void setBackdrop(std::optional<Backdrop> backdrop) { backdrop_ = backdrop; }
    // Where a middle click in a text field pastes from (the desktop's primary selection).
    void setPrimarySelectionSource(std::function<std::string()> source) {
        primarySelection_ = std::move(source);
    }

    // Draws `root` in one undecorated full-window ImGui window.
    void draw(View& root);

  private:
    void drawNode(View& v, ImDrawList* dl, float opacity);
    void drawShape(const View& v, ImDrawList* dl, float opacity);
    void drawText(const View& v, ImDrawList* dl, float opacity);
    void drawSymbol(const View& v, ImDrawList* dl, float opacity);
    void drawSlider(View& v, ImDrawList* dl, float opacity);
    void drawButton(View& v, ImDrawList* dl, float opacity);
    void drawTextField(View& v, ImDrawList* dl, float opacity);
    void drawProgress(const View& v, ImDrawList* dl, float opacity);
    void drawScroll(View& v, ImDrawList* dl, float opacity);

    ImGuiFontLibrary& fonts_;
    std::optional<Backdrop> backdrop_;
    std::vector<std::function<void()>> pending_;
    std::function<std::string()> primarySelection_;
    bool textFieldClicked_ = false;
};

}  // namespace platform::ui
