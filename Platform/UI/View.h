#pragma once
// The declarative view tree. A screen is a function of its model that returns a tree of `View`
// values, built anew every frame; the layout pass fills in each node's rectangle and resolved
// style, then a renderer draws and hit-tests it. Because the tree is plain data, tests build and
// inspect it without a window.
//
// Modifiers apply in a fixed order, innermost first: content, frame, padding, backgrounds,
// overlays, opacity. That is the order the screens compose them in; a different order nests a
// view in a one-child stack.
//
// Main thread only: views, their state and their actions.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/TextFieldState.h"

namespace platform::ui {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Size {
    float width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
    float x = 0, y = 0;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
    float maxX() const { return x + width; }
    float maxY() const { return y + height; }
    [[nodiscard]] bool contains(Point p) const {
        return p.x >= x && p.y >= y && p.x < maxX() && p.y < maxY();
    }
};

struct EdgeInsets {
    float top = 0, leading = 0, bottom = 0, trailing = 0;
    static constexpr EdgeInsets all(float v) { return {v, v, v, v}; }
    static constexpr EdgeInsets symmetric(float horizontal, float vertical) {
        return {vertical, horizontal, vertical, horizontal};
    }
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };
struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;
};

// A fixed width or height, or flexible bounds (`maxWidth = kInfinity` takes all offered width).
struct Frame {
    std::optional<float> width, height;
    std::optional<float> minWidth, maxWidth, minHeight, maxHeight;
    Alignment alignment;
};

enum class ViewKind {
    empty,
    hstack,
    vstack,
    zstack,
    spacer,
    divider,
    text,
    symbol,
    shape,
    button,
    slider,
    hosted,
    scroll,     // a vertical scroll view: its one child is offered unlimited height
    textField,  // a single-line text field bound to a TextFieldState
    progress,   // an indeterminate spinner
    sheet       // a modal sheet: its one child is the panel, placed at the bottom of the room
};
enum class ShapeKind { rectangle, roundedRectangle, capsule, circle };

// What a shape is filled with: a colour, or a material (a blur of what lies behind plus a tint).
struct ShapeFill {
    Color color;
    std::optional<Material> material;
    friend bool operator==(const ShapeFill&, const ShapeFill&) = default;
};

struct ShapeStroke {
    Color color;
    float lineWidth = 1;
    friend bool operator==(const ShapeStroke&, const ShapeStroke&) = default;
};

enum class KeyPressPhase { down, repeat, up };
struct KeyPress {
    std::string characters;  // UTF-8 as the key produced it; may be empty
    KeyPressPhase phase = KeyPressPhase::down;
};
enum class KeyPressResult { handled, ignored };

struct KeyPressHandler {
    std::vector<KeyPressPhase> phases;
    std::function<KeyPressResult(const KeyPress&)> handle;
};

// A two-way binding to a model property.
struct Binding {
    std::function<double()> get;
    std::function<void(double)> set;
};

// A slider's value and range.
struct SliderOptions {
    Binding value;
    double lower = 0, upper = 1;
    double step = 0;  // 0: continuous
};

// A scroll view's offset, kept by the screen between frames (the tree is rebuilt every frame).
struct ScrollState {
    float offset = 0;         // points scrolled down from the top
    float contentHeight = 0;  // filled by the layout pass
    float viewportHeight = 0;
    float maxOffset() const { return contentHeight > viewportHeight ? contentHeight - viewportHeight : 0; }
    void scrollBy(float dy) {
        offset += dy;
        if (offset > maxOffset()) offset = maxOffset();
        if (offset < 0) offset = 0;
    }
};

// A sheet's height: about half the window, or all of it but a margin at the top.
enum class SheetDetent { medium, large };

// What the layout pass found for a node: its rectangle (padding and backgrounds included), the
// rectangle of its content inside padding and frame, and its resolved style.
struct ResolvedLayout {
    Rect frame;
    Rect content;
    Font font;
    Color foreground = Color::white();
    std::optional<Color> tint;
    float opacity = 1;
    ColorScheme colorScheme = ColorScheme::light;
    std::string displayText;  // text after one-line truncation
    bool truncated = false;
    bool disabled = false;  // this control or one around it is disabled
    bool inert = false;     // drawn as it is but takes no pointer (under a modal sheet)

    friend bool operator==(const ResolvedLayout&, const ResolvedLayout&) = default;
};

class View {
  public:
    View() = default;
    explicit View(ViewKind kind) : kind_(kind) {}

    ViewKind kind() const { return kind_; }

    // Modifiers, chained on temporaries while building a screen.
    View&& padding(EdgeInsets insets) &&;
    View&& padding(float all) && { return std::move(*this).padding(EdgeInsets::all(all)); }
    View&& frame(Frame f) &&;
    View&& frame(float width, float height) && {
        return std::move(*this).frame(Frame{.width = width, .height = height});
    }
    View&& background(View v) &&;
    View&& overlay(View v) &&;
    View&& opacity(float o) &&;
    View&& foregroundColor(Color c) &&;
    View&& font(Font f) &&;
    View&& tint(Color c) &&;
    View&& lineLimit(int lines) &&;
    View&& preferredColorScheme(ColorScheme scheme) &&;
    View&& onKeyPress(std::vector<KeyPressPhase> phases,
                      std::function<KeyPressResult(const KeyPress&)> handle) &&;
    // An identifier for tests and hit-testing; also keeps the renderer's widget identity stable.
    View&& tag(std::string t) &&;
    // A disabled control is drawn dimmed and takes no pointer; it applies to everything inside.
    View&& disabled(bool d) &&;
    // False: the view and everything inside it are drawn as they are but take no pointer, and
    // leave it to what lies above or below them.
    View&& allowsHitTesting(bool allowed) &&;
    // True while the view moves by itself (a slide, a fade): the window builds and draws it again
    // every turn until it settles.
    View&& animating(bool moving) &&;
    // What assistive technology reads for the control.
    View&& accessibilityLabel(std::string label) &&;
    // Shapes only.
    View&& fill(Color c) &&;
    View&& fill(Material m) &&;
    View&& stroke(Color c, float lineWidth) &&;

    // Declared contents.
    std::vector<View> children;  // stacks; a button's label is its one child
    float spacing = -1;          // stacks; negative: the default spacing
    Alignment alignment;         // stacks: the cross axis (both for layered stacks)
    std::string text;            // text; symbol name; hosted view name
    ShapeKind shape = ShapeKind::rectangle;
    float cornerRadius = 0;
    std::optional<ShapeFill> shapeFill;
    std::optional<ShapeStroke> shapeStroke;
    float spacerMinLength = 8;
    std::function<void()> action;  // buttons
    SliderOptions slider;
    std::shared_ptr<ScrollState> scrollState;        // scroll views
    std::shared_ptr<TextFieldState> textFieldState;  // text fields; `text` is the placeholder
    SheetDetent sheetDetent = SheetDetent::medium;   // sheets
    float sheetProgress = 1;                         // sheets: 0 off screen below, 1 fully shown

    // Declared modifiers.
    std::optional<Frame> frameOptions;
    EdgeInsets paddingInsets;
    std::vector<View> backgrounds, overlays;
    float opacityValue = 1;
    std::optional<Color> foreground, tintColor;
    std::optional<Font> fontStyle;
    std::optional<int> lineLimitValue;
    std::optional<ColorScheme> colorScheme;
    std::vector<KeyPressHandler> keyPressHandlers;
    std::string tagValue;
    bool disabledValue = false;
    bool hitTestingDisabled = false;
    bool animatesValue = false;
    std::string accessibilityLabelValue;

    // Filled by the layout pass.
    ResolvedLayout layout;

    // Depth-first search by tag, through children, backgrounds and overlays.
    View* find(std::string_view tag);
    const View* find(std::string_view tag) const;
    // Every node, depth first, parents before children.
    void visit(const std::function<void(View&)>& f);
    void visit(const std::function<void(const View&)>& f) const;

  private:
    friend struct LayoutEngine;
    ViewKind kind_ = ViewKind::empty;
    // Per-pass memo of measured sizes, keyed by the proposal.
    struct Measured {
        float proposedWidth, proposedHeight;
        Size size;
    };
    std::vector<Measured> measured_;
    // Per pass: whether the measured size can change with the proposed width or height. A side
    // the view ignores is left out of the memo's key, so stacks probing their children with many
    // proposals do not measure the same subtree again for each.
    bool followsWidth_ = true;
    bool followsHeight_ = true;
    float textWidth_ = -1;  // per pass: a text's width on one line, once measured
};

// The first hosted view (the 3D scene's place) in the tree, depth first; none without one.
const View* findHostedView(const View& root);

// Builders.
View hstack(std::vector<View> children, float spacing = -1,
            VerticalAlignment alignment = VerticalAlignment::center);
View vstack(std::vector<View> children, float spacing = -1,
            HorizontalAlignment alignment = HorizontalAlignment::center);
View zstack(std::vector<View> children, Alignment alignment = {});
View spacer(float minLength = 8);
View divider();
View text(std::string s);
View symbol(std::string systemName);
// A symbol followed by a title, as a row.
View label(std::string title, std::string systemName);
View button(std::function<void()> action, View label);
View slider(Binding value, double lower, double upper, double step = 0);
View rectangle();
View roundedRectangle(float cornerRadius);  // continuous corners
View capsule();
View circle();
// A native view hosted in the tree (the 3D scene); it takes all the room it is offered and the
// host reads back its rectangle.
View hosted(std::string name);
// A vertical scroll view over `content`, which keeps its ideal height; `state` holds the offset.
View scrollView(View content, std::shared_ptr<ScrollState> state);
// A single-line text field; `placeholder` shows while the text is empty.
View textField(std::string placeholder, std::shared_ptr<TextFieldState> state);
// An indeterminate progress spinner.
View progressView();
// A modal sheet holding `panel`, sized by `detent` within the room it is offered; `progress`
// slides it in from below.
View sheet(View panel, SheetDetent detent, float progress = 1);
// Sheet heights for a window of `height` points.
float sheetHeight(SheetDetent detent, float height);

// Whether two laid-out trees draw the same: every value the drawing reads is equal (a slider's
// position through its binding; other closures are not compared). A window uses it to skip drawing
// an unchanged screen.
bool drawsSame(const View& a, const View& b);
// Whether a tree moves by itself: a view marked animating, a spinner, a focused field's caret.
bool animates(const View& root);

// Delivers a key press to the handlers of the tree, innermost first, until one handles it.
KeyPressResult dispatchKeyPress(View& root, const KeyPress& press);

// The button or slider under a point, topmost first, after layout; nullptr if none. A control
// takes the pointer inside its content rectangle (its own frame and padding lie outside).
View* hitTest(View& root, Point p);
// Scrolls the innermost scroll view under a point by `dy` points (positive: further down);
// false when no scroll view lies there.
bool scrollAt(View& root, Point p, float dy);
// The text field under a point, topmost first, after layout; nullptr if none.
View* textFieldAt(View& root, Point p);
// Whether a text field bound to `state` is in the tree.
bool containsTextField(const View& root, const TextFieldState* state);
// Whether the interface takes the pointer at a point: a control or a filled shape (a panel) lies
// under it. Elsewhere the pointer belongs to a hosted view.
[[nodiscard]] bool interfaceCovers(const View& root, Point p);

}  // namespace platform::ui
