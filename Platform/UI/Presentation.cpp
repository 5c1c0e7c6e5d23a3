/*
 * Turns content into styled view trees and works out, from a clock value passed in by the caller,
 * how far toasts and sheets have faded or slid. The free functions keep no state: they wrap the
 * views they are given and return a new tree. ToastState and SheetPresenter remember start times
 * between frames, and both map elapsed time through easeInOut to get an opacity or a slide
 * progress. SheetPresenter::present first brings its entries in line with the requests, then has
 * layer() build one view per sheet. The `now` values given to one object must come from the same
 * clock, because only their differences are used.
 */
#include "Platform/UI/Presentation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Platform/UI/ShareService.h"

namespace platform::ui {

namespace {

constexpr Color kSheetColor{0.11f, 0.11f, 0.13f, 1};
constexpr float kSheetBottomInset = 20;
constexpr Color kRowPanelColor{0.17f, 0.17f, 0.19f, 1};
constexpr float kTitleBarHeight = 44;

// Both maxima are infinite, so a view in this frame is among the most flexible children of a stack
// and takes the room its siblings leave.
Frame fill() {
    return Frame{.maxWidth = kInfinity, .maxHeight = kInfinity};
}

Frame fullWidth(HorizontalAlignment a = HorizontalAlignment::leading) {
    return Frame{.maxWidth = kInfinity, .alignment = {a, VerticalAlignment::center}};
}

View toolbarButton(const ToolbarButton& b) {
    const bool confirm = b.placement == ToolbarPlacement::confirmationAction;
    return button(b.action, text(b.title)
                                .font(Font::system(TextStyle::body)
                                          .weighted(confirm ? FontWeight::semibold : FontWeight::regular))
                                .foregroundColor(Color::cyan())
                                .padding(EdgeInsets::symmetric(4, 4)))
        .tag("toolbar." + b.title);
}

}  // namespace

// The steady clock never jumps when the system time is changed. Its epoch is arbitrary, so a value
// means something only when subtracted from another one.
double animationClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The clamp lets callers pass elapsed time divided by duration without checking for overrun: a
// ratio of 3 gives 1. In between, 0.25 gives 0.0625 * 2.5 = 0.156, and 0.5 gives 0.5.
float easeInOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

View navigationStack(std::string title, std::vector<ToolbarButton> toolbar, View content) {
    std::vector<View> leading, trailing;
    // Buttons keep the caller's order within each group; whatever is not a cancellation action
    // goes to the trailing side.
    for (const auto& b : toolbar)
        (b.placement == ToolbarPlacement::cancellationAction ? leading : trailing)
            .push_back(toolbarButton(b));
    std::vector<View> row = std::move(leading);
    // The spacer takes the width the buttons leave, which pushes the trailing group to the far
    // edge. It is there even when a group is empty, so a lone confirmation button still sits
    // trailing.
    row.push_back(spacer());
    for (auto& t : trailing) row.push_back(std::move(t));
    // The title and the button row are separate layers of a zstack, so buttons of unequal width on
    // the two sides do not push the title off centre.
    View bar = zstack({text(std::move(title))
                           .font(Font::system(TextStyle::headline))
                           .foregroundColor(Color::white())
                           .lineLimit(1)
                           .padding(EdgeInsets::symmetric(72, 0))
                           .tag("navigationTitle"),
                       hstack(std::move(row), 8).padding(EdgeInsets::symmetric(14, 0))})
                   .frame(Frame{.height = kTitleBarHeight, .maxWidth = kInfinity});
    return vstack({std::move(bar), divider(), std::move(content).frame(fill())}, 0).tag("navigation");
}

// The header is added only when it is set. Three rows give five children in the panel: row,
// divider, row, divider, row.
View formSection(std::optional<std::string> header, std::vector<View> rows) {
    std::vector<View> body;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) body.push_back(divider());
        // The frame is applied before the padding, so the row widens to the room left inside the
        // insets rather than to the whole panel.
        body.push_back(std::move(rows[i]).frame(fullWidth()).padding(EdgeInsets::symmetric(14, 9)));
    }
    View panel = vstack(std::move(body), 0, HorizontalAlignment::leading)
                     .background(roundedRectangle(10).fill(kRowPanelColor));
    std::vector<View> section;
    if (header) {
        section.push_back(text(*header)
                              .font(Font::system(TextStyle::footnote).weighted(FontWeight::semibold))
                              .foregroundColor(Color::secondary())
                              .lineLimit(1)
                              .padding({.leading = 14})
                              .tag("sectionHeader"));
    }
    section.push_back(std::move(panel));
    return vstack(std::move(section), 6, HorizontalAlignment::leading).frame(fullWidth());
}

View groupedForm(std::vector<View> sections, std::shared_ptr<ScrollState> scroll) {
    return scrollView(
               vstack(std::move(sections), 18, HorizontalAlignment::leading).padding(16).frame(fullWidth()),
               std::move(scroll))
        .tag("form");
}

// Items are moved out in steps of `columns`. With 5 items and 2 columns, rows start at 0, 2 and 4,
// and the last row holds item 4 and an empty cell. The cells share the same minimum and infinite
// maximum width, which is what makes the columns equally wide.
View grid(int columns, float rowSpacing, float columnSpacing, std::vector<View> items) {
    // A step of zero would keep the row loop below from ever advancing, so zero and negative
    // counts become one column.
    columns = std::max(columns, 1);
    std::vector<View> rows;
    for (std::size_t i = 0; i < items.size(); i += static_cast<std::size_t>(columns)) {
        std::vector<View> cells;
        for (std::size_t j = i; j < i + static_cast<std::size_t>(columns); ++j) {
            // A missing cell keeps the columns of a short last row aligned.
            cells.push_back(j < items.size()
                                ? std::move(items[j]).frame(Frame{.minWidth = 10, .maxWidth = kInfinity})
                                : spacer(0).frame(Frame{.minWidth = 10, .maxWidth = kInfinity}));
        }
        rows.push_back(hstack(std::move(cells), columnSpacing, VerticalAlignment::top));
    }
    return vstack(std::move(rows), rowSpacing).frame(fullWidth()).tag("grid");
}

// The address is checked while the view is built, so one that cannot be opened never becomes a
// button. The action holds its own copy of `url`, since it runs after this call has returned, and
// drops the result.
View link(View label, const std::string& url) {
    if (!ShareService::isOpenableURL(url)) return View();
    return button([url] { (void)ShareService::openURL(url); }, std::move(label)).tag("link:" + url);
}

View shareLink(View label, std::string text, std::string subject) {
    return button([text = std::move(text),
                   subject = std::move(subject)] { (void)ShareService::shareText(text, subject); },
                  std::move(label));
}

View shareFileLink(View label, std::string path) {
    return button([path = std::move(path)] { (void)ShareService::shareFile(path); }, std::move(label));
}

// Showing the message already held leaves its start time alone, so it does not fade in a second
// time.
void ToastState::show(std::string message, double now) {
    if (text_ && *text_ != message) {
        // The earlier message gives way at once rather than fading under the new one.
        leaving_.reset();
    }
    // The comparison has to come before `text_` is overwritten; afterwards the two would always
    // match and a new message would get no start time.
    if (!text_ || *text_ != message) shownAt_ = now;
    text_ = std::move(message);
}

// Matching on the text lets a delayed clear arrive late without harm: if another message has taken
// over, nothing happens.
void ToastState::clearIf(const std::string& message, double now) {
    if (!text_ || *text_ != message) return;
    leaving_ = std::move(*text_);
    // Moving the string out leaves the optional engaged, so it has to be reset for the message to
    // count as no longer held.
    text_.reset();
    leftAt_ = now;
}

// A held message wins over one that is leaving. 0.1 s into the 0.2 s fade-in the ratio is 0.5 and
// so is the opacity. `leaving_` is not cleared when its fade ends; the time check is what hides
// it.
std::optional<ToastState::Visible> ToastState::visible(double now) const {
    if (text_) return Visible{*text_, easeInOut(static_cast<float>((now - shownAt_) / kToastFadeInSeconds))};
    if (leaving_ && now - leftAt_ < kToastFadeOutSeconds)
        return Visible{*leaving_, 1 - easeInOut(static_cast<float>((now - leftAt_) / kToastFadeOutSeconds))};
    return std::nullopt;
}

// True only inside a fade. While a message is simply held its picture does not change, so this is
// false.
bool ToastState::animating(double now) const {
    return (text_ && now - shownAt_ < kToastFadeInSeconds) ||
           (leaving_ && now - leftAt_ < kToastFadeOutSeconds);
}

View toastView(const ToastState::Visible& toast) {
    return text(toast.message)
        .font(Font::system(TextStyle::caption2).weighted(FontWeight::semibold))
        .foregroundColor(Color::white())
        .lineLimit(1)
        .padding(EdgeInsets::symmetric(10, 5))
        .background(capsule().fill(Color::black().opacity(0.82f)))
        .opacity(toast.opacity)
        .animating(toast.opacity < 1)
        .tag("toast");
}

// Builds one sheet over its own backdrop. An empty `dismiss` makes the layer inert, and only the
// `top` layer gets the key handler.
View SheetPresenter::layer(Entry& entry, View content, std::function<void()> dismiss, float progress,
                           bool top) {
    std::vector<View> panelParts;
    if (entry.detents.size() > 1) {
        // The grabber moves the sheet between its detents.
        Entry* e = &entry;
        // The action keeps a pointer into `entries_`, so it must not run after that vector has
        // changed, which happens in present(). The choice is stored in the entry and so lasts from
        // frame to frame.
        panelParts.push_back(button(
                                 [e] {
                                     // Steps to the next detent and wraps: with A, B, C, the
                                     // presses go A to B, B to C, C to A. A detent that is not in
                                     // the list also goes to the first.
                                     auto it = std::find(e->detents.begin(), e->detents.end(), e->detent);
                                     e->detent = (it == e->detents.end() || it + 1 == e->detents.end())
                                                     ? e->detents.front()
                                                     : *(it + 1);
                                 },
                                 capsule()
                                     .fill(Color::white().opacity(0.3f))
                                     .frame(36, 5)
                                     .padding(EdgeInsets::symmetric(20, 5)))
                                 .tag("sheet.grabber"));
    }
    // The content stops short of the panel's bottom, which meets the window's bottom edge: what
    // scrolls past is cut off above the edge, never by it.
    panelParts.push_back(std::move(content).frame(fill()).padding({.bottom = kSheetBottomInset}));
    View panel = vstack(std::move(panelParts), 0)
                     .frame(fill())
                     .background(roundedRectangle(14).fill(kSheetColor))
                     .overlay(roundedRectangle(14).stroke(Color::white().opacity(0.12f), 0.8f))
                     .preferredColorScheme(ColorScheme::dark);
    // The dimmed backdrop takes the pointer from the screen under it; it is no button, so a click
    // on it does nothing (and controls over it win the pointer, as ImGui gives overlapping items
    // to the first one drawn).
    View backdrop = rectangle().fill(Color::black().opacity(0.4f)).tag("sheet.backdrop");
    // Opacity runs ahead of the slide: at progress 0.5 it is 0.75, and it is full from two thirds
    // on. When leaving, progress falls, so the sheet stays opaque for the first part and then
    // fades.
    View result = zstack({std::move(backdrop),
                          sheet(std::move(panel), entry.detent, progress).tag("sheet." + entry.id)})
                      .opacity(std::clamp(progress * 1.5f, 0.0f, 1.0f))
                      .animating(progress < 1);
    if (!dismiss) return std::move(result).allowsHitTesting(false);  // leaving: drawn, inert
    if (!top) return result;
    return std::move(result).onKeyPress(
        {KeyPressPhase::down, KeyPressPhase::repeat}, [dismiss](const KeyPress& press) {
            // Only the first press of Escape dismisses. Repeats are swallowed, so holding the key
            // does not go on to close the sheet underneath.
            if (press.characters == "\x1b" && press.phase == KeyPressPhase::down) dismiss();
            return KeyPressResult::handled;
        });
}

// Runs once per frame in a fixed order: mark entries whose request is gone, add or revive
// requested ones, drop those that have finished leaving, then build the layers. Request ids
// identify sheets across frames and should be unique, since lookups take the first match.
View SheetPresenter::present(View screen, const std::vector<SheetRequest>& requests, double now) {
    for (auto& e : entries_) {
        const bool requested =
            std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.id == e.id; });
        // The time is set only once; setting it on each frame would restart the exit and the sheet
        // would never finish leaving.
        if (!requested && !e.dismissedAt) e.dismissedAt = now;
    }
    for (const auto& r : requests) {
        auto it =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == r.id; });
        if (it != entries_.end() && it->dismissedAt) {
            entries_.erase(it);  // presented again while leaving: comes back in
            it = entries_.end();
        }
        if (it == entries_.end()) {
            // A new entry opens at its first detent, and a request with no detents gets the large
            // one, so `front()` is valid here and in the grabber.
            Entry e;
            e.id = r.id;
            e.detents = r.detents.empty() ? std::vector<SheetDetent>{SheetDetent::large} : r.detents;
            e.detent = e.detents.front();
            e.shownAt = now;
            entries_.push_back(std::move(e));
        }
    }
    // This is the last change to `entries_` in the call. It has to stay ahead of the layer loop,
    // because layer() stores pointers to entries that a later insert or erase would invalidate.
    std::erase_if(entries_, [&](const Entry& e) {
        return e.dismissedAt && now - *e.dismissedAt >= kSheetAnimationSeconds;
    });

    std::vector<View> layers;
    // Under a sheet the screen is still drawn but takes no pointer.
    layers.push_back(entries_.empty() ? std::move(screen) : std::move(screen).allowsHitTesting(false));
    // The top sheet is the last one requested that is still up.
    std::string topID;
    for (const auto& r : requests) topID = r.id;
    for (auto& e : entries_) {
        const auto r =
            std::find_if(requests.begin(), requests.end(), [&](const auto& q) { return q.id == e.id; });
        if (r != requests.end()) {
            View content = r->content ? r->content() : View();
            // A copy is kept on each frame because the request, and with it the content callback,
            // is gone once the sheet is dismissed; the exit animation draws this copy.
            e.lastContent = std::make_shared<View>(content);
            const float p = easeInOut(static_cast<float>((now - e.shownAt) / kSheetAnimationSeconds));
            layers.push_back(layer(e, std::move(content), r->dismiss, p, e.id == topID));
        } else if (e.lastContent) {
            // Mirrors the entry: 1 in the frame that notices the dismissal, 0.5 after 0.125 s of
            // the 0.25 s animation.
            const float p =
                1 - easeInOut(static_cast<float>((now - *e.dismissedAt) / kSheetAnimationSeconds));
            layers.push_back(layer(e, *e.lastContent, {}, p, false));
        }
    }
    return zstack(std::move(layers));
}

bool SheetPresenter::animating(double now) const {
    // An entry's clock is its dismissal time once it is leaving, otherwise its arrival time.
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return now - (e.dismissedAt ? *e.dismissedAt : e.shownAt) < kSheetAnimationSeconds;
    });
}

// A sheet that is sliding out still has an entry but counts as not presented.
std::optional<SheetDetent> SheetPresenter::detent(const std::string& id) const {
    for (const auto& e : entries_) {
        if (e.id == id && !e.dismissedAt) return e.detent;
    }
    return std::nullopt;
}

}  // namespace platform::ui
