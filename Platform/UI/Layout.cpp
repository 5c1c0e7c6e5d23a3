/*
 * Turns a view tree and a window rectangle into final frames, display texts and inherited styles
 * stored on the views. A pass runs top-down from layoutTree: prepare clears the memos, measure
 * answers what size a view takes for a proposal, and place hands out rectangles and writes each
 * visited view's layout. Measuring and placing share the same content and distribute code, so a
 * stack divides its room by one set of rules in both. The memos live on the views and hold for one
 * pass only. Text is fitted by the two free functions at the end, which cut only at UTF-8
 * character boundaries.
 */
#include "Platform/UI/Layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace platform::ui {

namespace {

// The direction of the stack a view sits directly in, or none under any other parent. Spacers and
// dividers choose their orientation by it.
enum class Axis { none, horizontal, vertical };

// Has to stay finite, because the sizing code treats an infinite proposal as a request for the
// ideal size.
constexpr float kLargeProposal = 1e6f;

// Styles and states handed down from parent to child. Each view works on its own copy, so a change
// reaches its descendants but not its siblings.
struct Environment {
    Font font;
    // While unset, place falls back to white in the dark scheme and black in the light one.
    std::optional<Color> foreground;
    std::optional<Color> tint;
    float opacity = 1;
    ColorScheme scheme = ColorScheme::light;
    bool disabled = false;
    bool inert = false;
};

Environment applied(const View& v, const Environment& env) {
    Environment e = env;
    if (v.fontStyle) e.font = *v.fontStyle;
    if (v.foreground) e.foreground = v.foreground;
    if (v.tintColor) e.tint = v.tintColor;
    if (v.colorScheme) e.scheme = *v.colorScheme;
    e.opacity *= v.opacityValue;
    e.disabled = e.disabled || v.disabledValue;
    e.inert = e.inert || v.hitTestingDisabled;
    return e;
}

// An unlimited proposal stays unlimited, and a finite one stops at zero: 10 less 16 of padding
// offers 0.
float inset(float proposal, float amount) {
    return std::isfinite(proposal) ? std::max(0.0f, proposal - amount) : proposal;
}

// A flexible frame's side: the proposal clamped to the bounds, a missing bound standing for the child.
float flexibleSide(float child, float proposal, std::optional<float> lo, std::optional<float> hi) {
    // With only a maximum the frame grows towards the proposal: child 50, maximum 200, proposal
    // 120 gives 120, and proposal 300 gives 200. With only a minimum it does not grow past the
    // larger of child and minimum: child 50, minimum 100, proposal 300 gives 100.
    if (!lo && !hi) return child;
    float low = lo ? *lo : std::min(child, hi.value_or(child));
    float high = hi ? *hi : std::max(child, low);
    // std::clamp needs ordered bounds, so when they cross the minimum wins.
    if (high < low) high = low;
    float p = std::isfinite(proposal) ? proposal : child;
    return std::clamp(p, low, high);
}

// The minimum is applied last and wins over a smaller maximum. An infinite proposal becomes the
// maximum if there is one and otherwise stays infinite.
float clampProposal(float proposal, std::optional<float> lo, std::optional<float> hi) {
    if (hi && proposal > *hi) proposal = *hi;
    if (lo && proposal < *lo) proposal = *lo;
    return proposal;
}

}  // namespace

// Holds no state of its own beyond the measurer reference; what is remembered between calls sits
// in the views.
struct LayoutEngine {
    TextMeasurer& m;

    // Clears the memos and finds which sides of a proposal each view's size follows, children
    // first; `axis` is the stack the view sits in, as `measure` gets it.
    static void prepare(View& v, Axis axis) {
        // Sizes from an earlier pass must go, since a memo is keyed by proposal alone and would
        // not notice a changed text, font or child. A negative text width means not measured yet.
        v.measured_.clear();
        v.textWidth_ = -1;
        // Decorations are prepared but leave the two flags alone, because they are sized from the
        // view and never change its size.
        for (auto* list : {&v.backgrounds, &v.overlays}) {
            for (auto& d : *list) prepare(d, Axis::none);
        }
        bool width = false, height = false;
        auto fromChildren = [&](Axis childAxis) {
            for (auto& c : v.children) {
                // Runs for each child even once both flags are set, as the call also clears that
                // child's memos.
                prepare(c, childAxis);
                width = width || c.followsWidth_;
                height = height || c.followsHeight_;
            }
        };
        switch (v.kind()) {
            case ViewKind::empty:
            case ViewKind::symbol:
            case ViewKind::progress:
                break;
            case ViewKind::text:
            case ViewKind::slider:
            case ViewKind::textField:
                // Text height can change too, through wrapping, but only as a result of the
                // offered width.
                width = true;
                break;
            case ViewKind::spacer:
                // Inside a stack a spacer stretches along the stack only; elsewhere it follows
                // both sides.
                width = axis != Axis::vertical;
                height = axis != Axis::horizontal;
                break;
            case ViewKind::divider:
                // In a horizontal stack the line stands upright and follows the height; anywhere
                // else it lies flat and follows the width.
                width = axis != Axis::horizontal;
                height = axis == Axis::horizontal;
                break;
            case ViewKind::shape:
            case ViewKind::hosted:
            case ViewKind::scroll:
            case ViewKind::sheet:
                fromChildren(Axis::none);
                // These take a finite offer as it is, so both sides count whatever the children
                // reported; the children still needed preparing.
                width = height = true;
                break;
            case ViewKind::button:
            case ViewKind::zstack:
                fromChildren(Axis::none);
                break;
            case ViewKind::hstack:
                fromChildren(Axis::horizontal);
                break;
            case ViewKind::vstack:
                fromChildren(Axis::vertical);
                break;
        }
        if (v.frameOptions) {
            // A fixed side hands its child the same proposal whatever comes; bounds clamp the
            // proposal itself.
            const Frame& f = *v.frameOptions;
            // A bound makes a side follow the proposal even around content of fixed size, because
            // flexibleSide looks at the proposal as well as the child.
            width = !f.width && (width || f.minWidth || f.maxWidth);
            height = !f.height && (height || f.minHeight || f.maxHeight);
        }
        v.followsWidth_ = width;
        v.followsHeight_ = height;
    }

    float lineWidth(View& v, const Font& font) {
        // Cached without the font, which works because a view resolves to the same font throughout
        // a pass.
        if (v.textWidth_ < 0) v.textWidth_ = m.textWidth(v.text, font);
        return v.textWidth_;
    }

    Size measure(View& v, float pw, float ph, const Environment& parentEnv, Axis axis) {
        // The size is the same for any value of a side the view does not follow.
        if (!v.followsWidth_) pw = 0;
        // Zeroing an ignored side lets different proposals share one memo: a symbol offered 100
        // and then 300 is measured once. A flag wrongly left false in prepare would therefore give
        // wrong sizes here.
        if (!v.followsHeight_) ph = 0;
        // The key leaves out environment and axis, as a view has one parent and gets the same ones
        // each time in a pass. Infinity compares equal to itself, so unlimited proposals are found
        // too.
        for (const auto& entry : v.measured_) {
            if (entry.proposedWidth == pw && entry.proposedHeight == ph) return entry.size;
        }
        const Environment env = applied(v, parentEnv);
        const EdgeInsets& pad = v.paddingInsets;
        // Padding lies outside the frame: it is taken off the proposal here and added to the
        // result below, so a width of 200 with 8 on both sides measures 216.
        float iw = inset(pw, pad.leading + pad.trailing);
        float ih = inset(ph, pad.top + pad.bottom);
        Size s;
        if (v.frameOptions) {
            const Frame& f = *v.frameOptions;
            // The content is offered the fixed or clamped side, but the frame reports its own
            // size: a symbol 50 wide in a frame of 200 measures 200, and place aligns it within.
            float cw = f.width ? *f.width : clampProposal(iw, f.minWidth, f.maxWidth);
            float ch = f.height ? *f.height : clampProposal(ih, f.minHeight, f.maxHeight);
            Size c = content(v, cw, ch, env, axis);
            s.width = f.width ? *f.width : flexibleSide(c.width, iw, f.minWidth, f.maxWidth);
            s.height = f.height ? *f.height : flexibleSide(c.height, ih, f.minHeight, f.maxHeight);
        } else {
            s = content(v, iw, ih, env, axis);
        }
        s.width += pad.leading + pad.trailing;
        s.height += pad.top + pad.bottom;
        v.measured_.push_back({pw, ph, s});
        return s;
    }

    Size content(View& v, float pw, float ph, const Environment& env, Axis axis) {
        switch (v.kind()) {
            case ViewKind::empty:
                return {};
            case ViewKind::text: {
                float full = lineWidth(v, env.font);
                float h = m.lineHeight(env.font);
                // Text that fits, or has unlimited room, takes one line whatever its line limit.
                if (!std::isfinite(pw) || full <= pw) return {full, h};
                if (v.lineLimitValue && *v.lineLimitValue > 1) {
                    auto lines = wrapToWidth(v.text, pw, *v.lineLimitValue, env.font, m);
                    // Reports the widest line, not the offer: lines of 90 and 70 in an offer of
                    // 100, with a line height of 16, give 90 by 32.
                    float w = 0;
                    for (const auto& line : lines) w = std::max(w, m.textWidth(line, env.font));
                    return {w, h * static_cast<float>(lines.size())};
                }
                std::string cut = truncateToWidth(v.text, pw, env.font, m);
                return {m.textWidth(cut, env.font), h};
            }
            case ViewKind::symbol:
                return m.symbolSize(v.text, env.font);
            case ViewKind::spacer: {
                // Along its stack a spacer takes the offer but no less than its minimum length,
                // and just that minimum when room is unlimited. Across the stack it is zero, so it
                // does not thicken the stack.
                float w = axis == Axis::horizontal
                              ? (std::isfinite(pw) ? std::max(pw, v.spacerMinLength) : v.spacerMinLength)
                          : axis == Axis::vertical ? 0
                                                   : (std::isfinite(pw) ? pw : 0);
                float h = axis == Axis::vertical
                              ? (std::isfinite(ph) ? std::max(ph, v.spacerMinLength) : v.spacerMinLength)
                          : axis == Axis::horizontal ? 0
                                                     : (std::isfinite(ph) ? ph : 0);
                return {w, h};
            }
            case ViewKind::divider:
                if (axis == Axis::horizontal) return {1, std::isfinite(ph) ? ph : 0};
                return {std::isfinite(pw) ? pw : 0, 1};
            case ViewKind::shape:
                // Has no ideal size of its own, so an unlimited side falls back to 10 points.
                return {std::isfinite(pw) ? pw : 10, std::isfinite(ph) ? ph : 10};
            case ViewKind::hosted:
                return {std::isfinite(pw) ? pw : 0, std::isfinite(ph) ? ph : 0};
            case ViewKind::slider:
                // The minimum holds even when less is offered, so a slider can overflow a narrow
                // parent.
                return {std::isfinite(pw) ? std::max(pw, kSliderMinWidth) : 2 * kSliderMinWidth,
                        kSliderHeight};
            case ViewKind::button:
                return v.children.empty() ? Size{} : measure(v.children.front(), pw, ph, env, Axis::none);
            case ViewKind::scroll: {
                // Takes all the room it is offered, its content at the top; unlimited room gives
                // the content's own height.
                Size c =
                    v.children.empty() ? Size{} : measure(v.children.front(), pw, kInfinity, env, Axis::none);
                return {std::isfinite(pw) ? pw : c.width, std::isfinite(ph) ? ph : c.height};
            }
            case ViewKind::textField:
                return {std::isfinite(pw) ? std::max(pw, kTextFieldMinWidth) : 2 * kTextFieldMinWidth,
                        m.lineHeight(env.font) + 2 * kTextFieldInset};
            case ViewKind::progress:
                return {kProgressSize, kProgressSize};
            case ViewKind::sheet:
                return {std::isfinite(pw) ? pw : 0, std::isfinite(ph) ? ph : 0};
            case ViewKind::zstack: {
                // Children all get the full proposal, and the largest width and largest height may
                // come from different ones.
                Size s;
                for (auto& c : v.children) {
                    Size cs = measure(c, pw, ph, env, Axis::none);
                    s.width = std::max(s.width, cs.width);
                    s.height = std::max(s.height, cs.height);
                }
                return s;
            }
            case ViewKind::hstack:
            case ViewKind::vstack: {
                std::vector<Size> sizes = distribute(v, pw, ph, env);
                const bool horizontal = v.kind() == ViewKind::hstack;
                Size s;
                for (const Size& cs : sizes) {
                    if (horizontal) {
                        s.width += cs.width;
                        s.height = std::max(s.height, cs.height);
                    } else {
                        s.height += cs.height;
                        s.width = std::max(s.width, cs.width);
                    }
                }
                // The empty case is split off because size() - 1 is unsigned and would wrap round.
                // Three children with spacing 8 add 16.
                float gaps = spacingOf(v) * static_cast<float>(sizes.empty() ? 0 : sizes.size() - 1);
                (horizontal ? s.width : s.height) += gaps;
                return s;
            }
        }
        return {};
    }

    // A negative spacing stands for the default, while zero really means no gap.
    static float spacingOf(const View& v) { return v.spacing < 0 ? kDefaultStackSpacing : v.spacing; }

    // Child sizes of a stack for a proposal: least flexible first, each offered an equal share of
    // what is left (spacers last, with what the others do not take).
    std::vector<Size> distribute(View& v, float pw, float ph, const Environment& env) {
        const bool horizontal = v.kind() == ViewKind::hstack;
        const Axis axis = horizontal ? Axis::horizontal : Axis::vertical;
        const std::size_t n = v.children.size();
        std::vector<Size> sizes(n);
        if (n == 0) return sizes;
        const float main = horizontal ? pw : ph;
        auto propose = [&](View& c, float along) {
            return horizontal ? measure(c, along, ph, env, axis) : measure(c, pw, along, env, axis);
        };
        auto mainOf = [&](Size s) { return horizontal ? s.width : s.height; };
        // There is nothing to share out when room is unlimited, so each child takes its ideal
        // size.
        if (!std::isfinite(main)) {
            for (std::size_t i = 0; i < n; ++i) sizes[i] = propose(v.children[i], main);
            return sizes;
        }
        std::vector<float> flexibility(n), minimum(n);
        // Spacers take only what the other children leave: until they are offered their share,
        // only their minimum lengths are held back for them.
        float spacerMinimum = 0;
        std::size_t spacers = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Two probes, at nothing and at a huge offer, show how far a child can stretch. Their
            // results stay in the child's memos for later calls.
            float lo = mainOf(propose(v.children[i], 0));
            // A huge finite offer, not an infinite one: infinity asks for the ideal size, which
            // for a spacer is its minimum.
            float hi = mainOf(propose(v.children[i], kLargeProposal));
            flexibility[i] = hi - lo;
            minimum[i] = lo;
            if (v.children[i].kind() == ViewKind::spacer) spacerMinimum += lo, ++spacers;
        }
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        // Rigid children settle first, so what they leave unused passes to those that can stretch.
        // The stable sort keeps equally flexible children in tree order.
        std::stable_sort(order.begin(), order.end(),
                         [&](auto a, auto b) { return flexibility[a] < flexibility[b]; });
        // Gaps come off first. Take 300 wide, spacing 10, a symbol of 40, a text of 200 and a
        // spacer with no minimum: 280 remains, the symbol is offered 140 and takes 40, the text is
        // offered 240 and takes 200, and the spacer gets the last 40.
        float remaining = main - spacingOf(v) * static_cast<float>(n - 1);
        std::size_t left = n;
        for (std::size_t i : order) {
            const bool spacer = v.children[i].kind() == ViewKind::spacer;
            // Neither divisor can be zero: left still counts the current child, and left - spacers
            // counts it too when it is not a spacer.
            const float share = spacer ? remaining / static_cast<float>(left)
                                       : (remaining - spacerMinimum) / static_cast<float>(left - spacers);
            // This spacer is about to get its share, so its minimum is no longer held back from
            // the others.
            if (spacer) spacerMinimum -= minimum[i], --spacers;
            // When children have overrun the room the share turns negative; the rest are then
            // offered zero and shrink to their minimum.
            sizes[i] = propose(v.children[i], std::max(0.0f, share));
            remaining -= mainOf(sizes[i]);
            --left;
        }
        return sizes;
    }

    // The rectangle is the outer one, padding included, as measure reports it. Styles are resolved
    // again from the parent's environment, just as measuring did, so both agree on fonts.
    void place(View& v, Rect rect, const Environment& parentEnv, Axis axis) {
        const Environment env = applied(v, parentEnv);
        ResolvedLayout& out = v.layout;
        out.frame = rect;
        out.font = env.font;
        out.foreground =
            env.foreground.value_or(env.scheme == ColorScheme::dark ? Color::white() : Color::black());
        out.tint = env.tint;
        out.opacity = env.opacity;
        out.colorScheme = env.scheme;
        out.disabled = env.disabled;
        out.inert = env.inert;

        const EdgeInsets& pad = v.paddingInsets;
        Rect inner{rect.x + pad.leading, rect.y + pad.top,
                   std::max(0.0f, rect.width - pad.leading - pad.trailing),
                   std::max(0.0f, rect.height - pad.top - pad.bottom)};
        // Without a frame the content fills the padded area; with one it is sized again and
        // aligned inside it.
        Rect contentRect = inner;
        if (v.frameOptions) {
            const Frame& f = *v.frameOptions;
            float cw = f.width ? *f.width : clampProposal(inner.width, f.minWidth, f.maxWidth);
            float ch = f.height ? *f.height : clampProposal(inner.height, f.minHeight, f.maxHeight);
            Size c = content(v, cw, ch, env, axis);
            contentRect.width = c.width;
            contentRect.height = c.height;
            // Content of 50 in a frame of 200 starts 0, 75 or 150 in for leading, center or
            // trailing. Content wider than its frame gets a negative offset and hangs over.
            contentRect.x = inner.x + (inner.width - c.width) * fraction(f.alignment.horizontal);
            contentRect.y = inner.y + (inner.height - c.height) * fraction(f.alignment.vertical);
        }
        out.content = contentRect;
        placeContent(v, contentRect, env, axis);

        for (auto* list : {&v.backgrounds, &v.overlays}) {
            for (auto& d : *list) {
                // Backgrounds and overlays are offered the whole outer frame, padding included,
                // and are centred on it. They inherit this view's styles, its opacity among them.
                Size s = measure(d, rect.width, rect.height, env, Axis::none);
                place(d,
                      {rect.x + (rect.width - s.width) / 2, rect.y + (rect.height - s.height) / 2, s.width,
                       s.height},
                      env, Axis::none);
            }
        }
    }

    // The share of the spare room that goes before the child.
    static float fraction(HorizontalAlignment a) {
        return a == HorizontalAlignment::leading ? 0.0f : a == HorizontalAlignment::center ? 0.5f : 1.0f;
    }
    static float fraction(VerticalAlignment a) {
        return a == VerticalAlignment::top ? 0.0f : a == VerticalAlignment::center ? 0.5f : 1.0f;
    }

    void placeContent(View& v, Rect r, const Environment& env, Axis axis) {
        (void)axis;
        switch (v.kind()) {
            case ViewKind::text: {
                float full = lineWidth(v, env.font);
                // The small tolerance absorbs rounding from adding and subtracting padding, which
                // could otherwise cut a text that was measured to fit.
                if (v.lineLimitValue && *v.lineLimitValue > 1 && full > r.width + 0.01f) {
                    auto lines = wrapToWidth(v.text, r.width, *v.lineLimitValue, env.font, m);
                    std::string joined;
                    // Line breaks travel inside displayText as newlines.
                    for (const auto& line : lines) joined += (joined.empty() ? "" : "\n") + line;
                    v.layout.truncated =
                        joined.size() < v.text.size() && !lines.empty() && lines.back().ends_with(kEllipsis);
                    v.layout.displayText = std::move(joined);
                    return;
                }
                v.layout.truncated = full > r.width + 0.01f;
                v.layout.displayText =
                    v.layout.truncated ? truncateToWidth(v.text, r.width, env.font, m) : v.text;
                return;
            }
            case ViewKind::button:
                if (!v.children.empty()) placeCentered(v.children.front(), r, env, Axis::none, {});
                return;
            case ViewKind::zstack:
                for (auto& c : v.children) placeCentered(c, r, env, Axis::none, v.alignment);
                return;
            case ViewKind::scroll: {
                if (v.children.empty()) return;
                View& c = v.children.front();
                Size s = measure(c, r.width, kInfinity, env, Axis::none);
                // A scroll view with a child must carry a scroll state, as it is used unchecked.
                // Both heights are written before scrollBy, which needs them to limit the offset.
                ScrollState& state = *v.scrollState;
                state.contentHeight = s.height;
                state.viewportHeight = r.height;
                state.scrollBy(0);  // clamps an offset left from a taller content
                // The child keeps its full height and is shifted up by the offset: at offset 40
                // its top lies 40 points above the viewport.
                place(c, {r.x + (r.width - s.width) / 2, r.y - state.offset, s.width, s.height}, env,
                      Axis::none);
                return;
            }
            case ViewKind::sheet: {
                if (v.children.empty()) return;
                const float w = std::min(r.width - 2 * kSheetSideMargin, kSheetMaxWidth);
                const float h = std::min(sheetHeight(v.sheetDetent, r.height), r.height);
                // Progress slides the panel up from below the bottom edge. With the edge at 760
                // and a height of 400, progress 0 puts its top at 760, 0.5 at 560 and 1 at 360.
                const float y = r.maxY() - h + (1 - v.sheetProgress) * h;
                View& panel = v.children.front();
                measure(panel, w, h, env, Axis::none);
                // The panel gets the whole computed rectangle, not its measured size.
                place(panel, {r.x + (r.width - w) / 2, y, w, h}, env, Axis::none);
                return;
            }
            case ViewKind::hstack:
            case ViewKind::vstack: {
                const bool horizontal = v.kind() == ViewKind::hstack;
                const Axis childAxis = horizontal ? Axis::horizontal : Axis::vertical;
                // Shares are worked out again for the final size, which may differ from the
                // proposal the stack was measured with.
                std::vector<Size> sizes = distribute(v, r.width, r.height, env);
                // The cursor runs along the stack, one child and one gap at a time, while
                // alignment only acts across it.
                float cursor = horizontal ? r.x : r.y;
                for (std::size_t i = 0; i < sizes.size(); ++i) {
                    Size s = sizes[i];
                    Rect cr;
                    if (horizontal) {
                        cr = {cursor, r.y + (r.height - s.height) * fraction(v.alignment.vertical), s.width,
                              s.height};
                        cursor += s.width + spacingOf(v);
                    } else {
                        cr = {r.x + (r.width - s.width) * fraction(v.alignment.horizontal), cursor, s.width,
                              s.height};
                        cursor += s.height + spacingOf(v);
                    }
                    place(v.children[i], cr, env, childAxis);
                }
                return;
            }
            // Other kinds have no children to place here; their frame and content rectangle are
            // already set.
            default:
                return;
        }
    }

    void placeCentered(View& c, Rect r, const Environment& env, Axis axis, Alignment a) {
        // Despite the name, the alignment passed in decides where the child goes within the
        // rectangle.
        Size s = measure(c, r.width, r.height, env, axis);
        place(c,
              {r.x + (r.width - s.width) * fraction(a.horizontal),
               r.y + (r.height - s.height) * fraction(a.vertical), s.width, s.height},
              env, axis);
    }
};

// The order matters: measure relies on the flags and cleared memos from prepare. A root smaller
// than the bounds is centred in them, and views may override the scheme for their own subtree.
void layoutTree(View& root, Rect bounds, TextMeasurer& measurer, ColorScheme scheme) {
    LayoutEngine engine{measurer};
    engine.prepare(root, Axis::none);
    Environment env;
    env.scheme = scheme;
    Size s = engine.measure(root, bounds.width, bounds.height, env, Axis::none);
    engine.place(root,
                 {bounds.x + (bounds.width - s.width) / 2, bounds.y + (bounds.height - s.height) / 2, s.width,
                  s.height},
                 env, Axis::none);
}

// Breaks greedily at spaces. With room for 7 equal characters, "the quick fox" stops inside
// "quick", goes back to the space and yields "the", then "quick", then "fox". Text of spaces
// alone, or a limit of zero, yields no lines.
std::vector<std::string> wrapToWidth(std::string_view text, float maxWidth, int maxLines, const Font& font,
                                     TextMeasurer& measurer) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Steps over UTF-8 continuation bytes (10xxxxxx), so a two-byte character is taken or left
    // whole.
    auto charEnd = [&](std::size_t i) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        return i;
    };
    while (pos < text.size() && static_cast<int>(lines.size()) < maxLines) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        // The last allowed line receives all the remaining text, so that anything left over shows
        // as an ellipsis.
        if (static_cast<int>(lines.size()) == maxLines - 1) {
            lines.push_back(truncateToWidth(text.substr(pos), maxWidth, font, measurer));
            break;
        }
        // The longest run of whole words that fits; a word wider than the line breaks anywhere.
        std::size_t end = pos, lastBreak = std::string_view::npos;
        while (end < text.size()) {
            std::size_t next = charEnd(end);
            if (measurer.textWidth(text.substr(pos, next - pos), font) > maxWidth) break;
            if (text[end] == ' ') lastBreak = end;
            end = next;
        }
        // Stopping right at a space means the last word fitted whole, so there is no need to go
        // back.
        if (end < text.size() && lastBreak != std::string_view::npos && text[end] != ' ') end = lastBreak;
        // Also guarantees progress: without it a very narrow width would leave pos unchanged and
        // the loop would not end.
        if (end == pos) end = charEnd(pos);  // not even one character fits: take it anyway
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.emplace_back(line);
        pos = end;
    }
    return lines;
}

// Binary search for the most characters that fit together with the ellipsis. If 6 of 10 fit, it
// tries 5, 7 and 6 and keeps 6. When not even one fits, the ellipsis alone is returned, though it
// may be wider than maxWidth.
std::string truncateToWidth(std::string_view text, float maxWidth, const Font& font, TextMeasurer& measurer) {
    if (measurer.textWidth(text, font) <= maxWidth) return std::string(text);
    // Character boundaries of the UTF-8 text.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i <= text.size(); ++i) {
        // An index is a cut when the next byte starts a character or the text ends, so cuts[n - 1]
        // is the byte length of the first n characters.
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    }
    std::size_t lo = 0, hi = cuts.size();  // number of characters kept: lo fits, hi does not
    // Spaces before the cut are dropped so the ellipsis sits directly against the last word.
    auto candidate = [&](std::size_t count) {
        std::string_view head = text.substr(0, count == 0 ? 0 : cuts[count - 1]);
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        return std::string(head) + kEllipsis;
    };
    while (hi - lo > 1) {
        std::size_t mid = (lo + hi) / 2;
        if (measurer.textWidth(candidate(mid), font) <= maxWidth)
            lo = mid;
        else
            hi = mid;
    }
    return candidate(lo);
}

}  // namespace platform::ui
