/*
 * Builds the view tree, then searches and compares it once layout has run. Builder functions make
 * a node of one kind and fill its declared fields; modifiers change a temporary node in place and
 * pass it on. Key presses and pointer searches take overlays, then children, then backgrounds,
 * each list from its end, so what lies on top answers first; visit and find go the other way.
 * Pointer queries and drawsSame read each node's layout, so they need a laid-out tree.
 */
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui {

View&& View::padding(EdgeInsets insets) && {
    // Padding applied twice adds up, as nested padding would.
    paddingInsets.top += insets.top;
    paddingInsets.leading += insets.leading;
    paddingInsets.bottom += insets.bottom;
    paddingInsets.trailing += insets.trailing;
    // This refers to the same object, not a new one, so the result of a chain must be moved into a
    // value before the temporary dies at the end of the full expression.
    return std::move(*this);
}

View&& View::frame(Frame f) && {
    frameOptions = f;
    return std::move(*this);
}

View&& View::background(View v) && {
    backgrounds.push_back(std::move(v));
    return std::move(*this);
}

View&& View::overlay(View v) && {
    overlays.push_back(std::move(v));
    return std::move(*this);
}

View&& View::opacity(float o) && {
    // Factors multiply, as nested fades would: 0.5 applied twice leaves 0.25, and a later 1 does
    // not restore it.
    opacityValue *= std::clamp(o, 0.0f, 1.0f);
    return std::move(*this);
}

View&& View::foregroundColor(Color c) && {
    foreground = c;
    return std::move(*this);
}

View&& View::font(Font f) && {
    fontStyle = f;
    return std::move(*this);
}

View&& View::tint(Color c) && {
    tintColor = c;
    return std::move(*this);
}

View&& View::lineLimit(int lines) && {
    lineLimitValue = lines;
    return std::move(*this);
}

View&& View::preferredColorScheme(ColorScheme scheme) && {
    colorScheme = scheme;
    return std::move(*this);
}

View&& View::onKeyPress(std::vector<KeyPressPhase> phases,
                        std::function<KeyPressResult(const KeyPress&)> handle) && {
    keyPressHandlers.push_back({std::move(phases), std::move(handle)});
    return std::move(*this);
}

View&& View::tag(std::string t) && {
    tagValue = std::move(t);
    return std::move(*this);
}

View&& View::disabled(bool d) && {
    // Once true it stays true, so disabled(false) later in a chain does not enable the control
    // again. animating and allowsHitTesting latch in the same way.
    disabledValue = disabledValue || d;
    return std::move(*this);
}

View&& View::animating(bool moving) && {
    animatesValue = animatesValue || moving;
    return std::move(*this);
}

View&& View::allowsHitTesting(bool allowed) && {
    hitTestingDisabled = hitTestingDisabled || !allowed;
    return std::move(*this);
}

View&& View::accessibilityLabel(std::string label) && {
    accessibilityLabelValue = std::move(label);
    return std::move(*this);
}

View&& View::fill(Color c) && {
    shapeFill = ShapeFill{c, std::nullopt};
    return std::move(*this);
}

View&& View::fill(Material m) && {
    shapeFill = ShapeFill{Color::clear(), m};
    return std::move(*this);
}

View&& View::stroke(Color c, float lineWidth) && {
    shapeStroke = ShapeStroke{c, lineWidth};
    return std::move(*this);
}

namespace {

// One template serves both visit overloads, with V deduced as View or const View. The callback
// runs before the node's lists are walked, so children it adds to that node are visited too. It
// must not resize the list that holds the node, since that list is being iterated.
template <class V, class F>
void visitNode(V& v, const F& f) {
    f(v);
    for (auto& c : v.backgrounds) visitNode(c, f);
    for (auto& c : v.children) visitNode(c, f);
    for (auto& c : v.overlays) visitNode(c, f);
}

}  // namespace

void View::visit(const std::function<void(View&)>& f) {
    visitNode(*this, f);
}
void View::visit(const std::function<void(const View&)>& f) const {
    visitNode(*this, f);
}

// When a tag occurs twice, the first in this order wins: the node itself, then backgrounds,
// children and overlays. The pointer leads into the tree's own vectors and dangles once they
// reallocate or the tree is rebuilt.
View* View::find(std::string_view tag) {
    if (tagValue == tag) return this;
    for (auto* list : {&backgrounds, &children, &overlays}) {
        for (auto& c : *list) {
            if (View* found = c.find(tag)) return found;
        }
    }
    return nullptr;
}

const View* View::find(std::string_view tag) const {
    return const_cast<View*>(this)->find(tag);
}

View hstack(std::vector<View> children, float spacing, VerticalAlignment alignment) {
    View v(ViewKind::hstack);
    v.children = std::move(children);
    v.spacing = spacing;
    v.alignment.vertical = alignment;
    return v;
}

View vstack(std::vector<View> children, float spacing, HorizontalAlignment alignment) {
    View v(ViewKind::vstack);
    v.children = std::move(children);
    v.spacing = spacing;
    v.alignment.horizontal = alignment;
    return v;
}

View zstack(std::vector<View> children, Alignment alignment) {
    View v(ViewKind::zstack);
    v.children = std::move(children);
    v.alignment = alignment;
    return v;
}

View spacer(float minLength) {
    View v(ViewKind::spacer);
    v.spacerMinLength = minLength;
    return v;
}

// Searches children only; a hosted view placed as a background or overlay is not found.
const View* findHostedView(const View& v) {
    if (v.kind() == ViewKind::hosted) return &v;
    for (const auto& c : v.children) {
        if (const View* h = findHostedView(c)) return h;
    }
    return nullptr;
}

View divider() {
    return View(ViewKind::divider);
}

View text(std::string s) {
    View v(ViewKind::text);
    v.text = std::move(s);
    return v;
}

View symbol(std::string systemName) {
    View v(ViewKind::symbol);
    v.text = std::move(systemName);
    return v;
}

View label(std::string title, std::string systemName) {
    return hstack({symbol(std::move(systemName)), text(std::move(title))}, 5);
}

View button(std::function<void()> action, View label) {
    View v(ViewKind::button);
    v.action = std::move(action);
    v.children.push_back(std::move(label));
    return v;
}

View slider(Binding value, double lower, double upper, double step) {
    View v(ViewKind::slider);
    v.slider = SliderOptions{std::move(value), lower, upper, step};
    return v;
}

View rectangle() {
    View v(ViewKind::shape);
    v.shape = ShapeKind::rectangle;
    return v;
}

View roundedRectangle(float cornerRadius) {
    View v(ViewKind::shape);
    v.shape = ShapeKind::roundedRectangle;
    v.cornerRadius = cornerRadius;
    return v;
}

View capsule() {
    View v(ViewKind::shape);
    v.shape = ShapeKind::capsule;
    return v;
}

View circle() {
    View v(ViewKind::shape);
    v.shape = ShapeKind::circle;
    return v;
}

View hosted(std::string name) {
    View v(ViewKind::hosted);
    v.text = std::move(name);
    return v;
}

View scrollView(View content, std::shared_ptr<ScrollState> state) {
    View v(ViewKind::scroll);
    v.children.push_back(std::move(content));
    // A null state is replaced by a new one whose offset is zero, so a screen that is to stay
    // scrolled when its tree is rebuilt has to pass its own.
    v.scrollState = state ? std::move(state) : std::make_shared<ScrollState>();
    return v;
}

View textField(std::string placeholder, std::shared_ptr<TextFieldState> state) {
    View v(ViewKind::textField);
    v.text = std::move(placeholder);
    // animates and drawsSame dereference this pointer without a check, so a text field must not be
    // left without a state.
    v.textFieldState = state ? std::move(state) : std::make_shared<TextFieldState>();
    return v;
}

View progressView() {
    return View(ViewKind::progress);
}

View sheet(View panel, SheetDetent detent, float progress) {
    View v(ViewKind::sheet);
    v.children.push_back(std::move(panel));
    v.sheetDetent = detent;
    v.sheetProgress = std::clamp(progress, 0.0f, 1.0f);
    return v;
}

// For a height of 800, medium gives 416 and large 764; below 36, large stops at 0 rather than
// going negative.
float sheetHeight(SheetDetent detent, float height) {
    // Large leaves a strip of the screen behind in view, as a card stacked over it.
    return detent == SheetDetent::medium ? std::round(height * 0.52f) : std::max(0.0f, height - 36);
}

namespace {

bool wantsPhase(const KeyPressHandler& h, KeyPressPhase phase) {
    return std::find(h.phases.begin(), h.phases.end(), phase) != h.phases.end();
}

// The result is either handled or empty. A handler that returns ignored only lets the search go
// on, to the node's next handler and then outwards.
std::optional<KeyPressResult> dispatchInner(View& v, const KeyPress& press) {
    for (auto* list : {&v.overlays, &v.children, &v.backgrounds}) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (auto r = dispatchInner(*it, press); r == KeyPressResult::handled) return r;
        }
    }
    for (const auto& h : v.keyPressHandlers) {
        if (wantsPhase(h, press.phase) && h.handle(press) == KeyPressResult::handled)
            return KeyPressResult::handled;
    }
    return std::nullopt;
}

// Descendants are asked before the node itself, so a button inside another button's label gets the
// pointer. A disabled or inert control is passed over, and a control beneath it can still be hit.
View* hitTestInner(View& v, Point p) {
    for (auto* list : {&v.overlays, &v.children, &v.backgrounds}) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (View* hit = hitTestInner(*it, p)) return hit;
        }
    }
    if ((v.kind() == ViewKind::button || v.kind() == ViewKind::slider) && !v.layout.disabled &&
        !v.layout.inert && v.layout.content.contains(p))
        return &v;
    return nullptr;
}

// The innermost node of `kind` under a point, topmost first.
View* innermostAt(View& v, Point p, ViewKind kind) {
    // This skips the whole subtree, so a row scrolled out of view is not found even if its
    // rectangle contains the point.
    if (v.kind() == ViewKind::scroll && !v.layout.content.contains(p)) return nullptr;  // clipped
    for (auto* list : {&v.overlays, &v.children, &v.backgrounds}) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (View* hit = innermostAt(*it, p, kind)) return hit;
        }
    }
    if (v.kind() == kind && v.layout.content.contains(p)) return &v;
    return nullptr;
}

}  // namespace

// Returns true even when the offset was already at its limit, so an inner scroll view at its end
// does not hand the movement to an outer one. With content 500, viewport 300 and offset 180, a dy
// of 50 stops at 200.
bool scrollAt(View& root, Point p, float dy) {
    View* s = innermostAt(root, p, ViewKind::scroll);
    if (!s || !s->scrollState) return false;
    s->scrollState->scrollBy(dy);
    return true;
}

View* textFieldAt(View& root, Point p) {
    View* f = innermostAt(root, p, ViewKind::textField);
    // The flags are checked after the search, so a disabled field on top yields null rather than a
    // field beneath it, unlike hitTest.
    return f && !f->layout.disabled && !f->layout.inert ? f : nullptr;
}

bool containsTextField(const View& root, const TextFieldState* state) {
    bool found = false;
    root.visit([&](const View& v) {
        if (v.kind() == ViewKind::textField && v.textFieldState.get() == state) found = true;
    });
    return found;
}

KeyPressResult dispatchKeyPress(View& root, const KeyPress& press) {
    return dispatchInner(root, press).value_or(KeyPressResult::ignored);
}

View* hitTest(View& root, Point p) {
    return hitTestInner(root, p);
}

bool interfaceCovers(const View& root, Point p) {
    bool covered = false;
    root.visit([&](const View& v) {
        // visit has no early exit, so once a cover is found the remaining nodes just return. Inert
        // is judged node by node; the children of an inert node are still looked at.
        if (covered || v.layout.inert) return;
        if ((v.kind() == ViewKind::button || v.kind() == ViewKind::slider ||
             v.kind() == ViewKind::textField || v.kind() == ViewKind::sheet) &&
            v.layout.content.contains(p))
            covered = true;
        // A clear fill counts as well; a shape with only a stroke lets the pointer through.
        if (v.kind() == ViewKind::shape && v.shapeFill && v.layout.content.contains(p)) covered = true;
    });
    return covered;
}

bool animates(const View& root) {
    bool moving = false;
    root.visit([&](const View& v) {
        moving = moving || v.animatesValue || v.kind() == ViewKind::progress ||
                 (v.kind() == ViewKind::textField && v.textFieldState->isFocused());
    });
    return moving;
}

bool drawsSame(const View& a, const View& b) {
    // Nodes are paired by position, so the same children in another order count as different. The
    // size check comes first to keep y[i] in range.
    const auto sameList = [](const std::vector<View>& x, const std::vector<View>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!drawsSame(x[i], y[i])) return false;
        }
        return true;
    };
    if (a.kind() != b.kind() || a.text != b.text || a.shape != b.shape || a.cornerRadius != b.cornerRadius ||
        a.shapeFill != b.shapeFill || a.shapeStroke != b.shapeStroke || a.opacityValue != b.opacityValue ||
        a.tagValue != b.tagValue || !(a.layout == b.layout))
        return false;
    // A spinner turns and a focused field's caret blinks: never the same picture twice.
    if (a.kind() == ViewKind::progress) return false;
    if (a.kind() == ViewKind::textField &&
        (a.textFieldState != b.textFieldState || a.textFieldState->isFocused()))
        return false;
    if (a.animatesValue || b.animatesValue) return false;
    if (a.kind() == ViewKind::slider) {
        // A slider without a getter counts as 0.
        const double va = a.slider.value.get ? a.slider.value.get() : 0;
        const double vb = b.slider.value.get ? b.slider.value.get() : 0;
        if (va != vb || a.slider.lower != b.slider.lower || a.slider.upper != b.slider.upper ||
            a.slider.step != b.slider.step)
            return false;
    }
    return sameList(a.children, b.children) && sameList(a.backgrounds, b.backgrounds) &&
           sameList(a.overlays, b.overlays);
}

}  // namespace platform::ui
