#pragma once
// Presentation over the screen: modal sheets with detents over a dimmed backdrop, the navigation
// container with its title and toolbar, grouped forms and lists, grids, links and share links,
// toasts and the easing curve their animations use. Everything here builds plain view trees, so
// tests inspect a sheet without a window. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"

namespace platform::ui {

// Seconds on the steady clock: the time base of every animation.
double animationClock();

// Ease-in-out (smoothstep) of a progress clamped to 0…1.
float easeInOut(float t);

inline constexpr double kSheetAnimationSeconds = 0.25;
inline constexpr double kToastFadeInSeconds = 0.2;
inline constexpr double kToastFadeOutSeconds = 0.25;

enum class ToolbarPlacement { confirmationAction, cancellationAction };
struct ToolbarButton {
    std::string title;
    ToolbarPlacement placement = ToolbarPlacement::confirmationAction;
    std::function<void()> action;
};

// A title bar (cancellation buttons leading, confirmation buttons trailing, the title centred)
// over `content`, which takes the rest of the room. Buttons are tagged "toolbar." + title.
View navigationStack(std::string title, std::vector<ToolbarButton> toolbar, View content);

// One section of a grouped form or list: an optional header over rows on a rounded panel, with
// dividers between rows.
View formSection(std::optional<std::string> header, std::vector<View> rows);
// Sections stacked in a scroll view that fills the room it is offered.
View groupedForm(std::vector<View> sections, std::shared_ptr<ScrollState> scroll);

// A grid of `columns` flexible columns, filled row by row.
View grid(int columns, float rowSpacing, float columnSpacing, std::vector<View> items);

// A link opening `url` with the desktop's default handler; an empty view when the address does
// not parse.
View link(View label, const std::string& url);
// A button that shares `text` (the clipboard, confirmed with a toast).
View shareLink(View label, std::string text, std::string subject = {});
// A button that shares a file: its path on the clipboard, its folder opened.
View shareFileLink(View label, std::string path);

// A short-lived message that fades in, holds and fades out.
class ToastState {
  public:
    // Shows `message` at once, replacing any other.
    void show(std::string message, double now);
    // Starts fading out if `message` is still the one shown.
    void clearIf(const std::string& message, double now);
    // The message held, if any (a message fading out is no longer held).
    const std::optional<std::string>& text() const { return text_; }

    struct Visible {
        std::string message;
        float opacity = 1;
    };
    // What to draw at `now`: the held message or the one fading out.
    std::optional<Visible> visible(double now) const;
    bool animating(double now) const;

  private:
    std::optional<std::string> text_;
    double shownAt_ = 0;
    std::optional<std::string> leaving_;
    double leftAt_ = 0;
};

// A toast's capsule: caption-2 semibold white text on black at 0.82 opacity.
View toastView(const ToastState::Visible& toast);

// One sheet the screen wants shown, bottom first.
struct SheetRequest {
    std::string id;
    std::vector<SheetDetent> detents{SheetDetent::large};  // the first is where it opens
    std::function<View()> content;
    std::function<void()> dismiss;  // what "Done" and Escape do
};

// Keeps the presentation of sheets across frames: when each came, its detent, and the last
// picture of a sheet that was dismissed, which slides away without taking input.
class SheetPresenter {
  public:
    // `screen` with the requested sheets layered over it. While a sheet is up, key presses go to
    // it: Escape dismisses the top sheet, and the keys reach nothing under it.
    View present(View screen, const std::vector<SheetRequest>& requests, double now);
    bool animating(double now) const;
    // The detent a presented sheet sits at; none when it is not presented.
    std::optional<SheetDetent> detent(const std::string& id) const;

  private:
    struct Entry {
        std::string id;
        std::vector<SheetDetent> detents;
        SheetDetent detent = SheetDetent::large;
        double shownAt = 0;
        std::optional<double> dismissedAt;
        std::shared_ptr<View> lastContent;
    };
    View layer(Entry& entry, View content, std::function<void()> dismiss, float progress, bool top);
    std::vector<Entry> entries_;
};

}  // namespace platform::ui
