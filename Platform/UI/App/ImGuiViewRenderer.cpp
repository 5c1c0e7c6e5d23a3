/*
 * Draws a laid-out view tree through Dear ImGui draw lists and uses invisible ImGui items to learn
 * what the pointer does. Positions, fonts and colours come from each view's resolved layout, so
 * layout must have run first. draw() opens one window over the whole display, and drawNode() walks
 * the tree, passing down an opacity that each level multiplies. Button actions, slider values and
 * text field edits are queued in pending_ during the walk and run once the window is closed, so
 * they cannot change the tree while it is being read. Scrolling is the exception: it changes its
 * state on the spot.
 */
#include "Platform/UI/App/ImGuiViewRenderer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "Platform/UI/ShapePath.h"
#include "Platform/UI/Symbols.h"

namespace platform::ui {

namespace {

// Alpha is multiplied by the inherited opacity before clamping, so out-of-range input cannot spill
// into a neighbouring channel. Values round to nearest: 0.5 × 255 = 127.5 becomes 128.
ImU32 toImColor(Color c, float opacity) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a * opacity));
}

ImVec2 vec(Point p) {
    return {p.x, p.y};
}

std::vector<ImVec2> toImPoints(const std::vector<Point>& pts) {
    std::vector<ImVec2> out;
    out.reserve(pts.size());
    for (Point p : pts) out.push_back(vec(p));
    return out;
}

// The tint laid over a material's blur, per material and scheme.
Color materialTint(Material m, ColorScheme scheme) {
    // Every material other than ultraThin and thin gets the densest tint.
    const float strength = m == Material::ultraThin ? 0.28f : m == Material::thin ? 0.42f : 0.58f;
    return scheme == ColorScheme::dark ? Color{0.07f, 0.07f, 0.09f, strength}
                                       : Color{0.97f, 0.97f, 0.98f, strength};
}

// Writes one to three bytes and a terminating zero. The code point must not exceed 0xFFFF, as the
// last branch has room for 16 bits only. For example, U+E88A becomes EE A2 8A.
void encodeUtf8(char32_t cp, char out[5]) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        out[1] = 0;
    } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        out[2] = 0;
    } else {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        out[3] = 0;
    }
}

constexpr float kPressedOpacity = 0.6f;
constexpr float kDisabledOpacity = 0.4f;
constexpr float kSliderTrack = 4;
// Also the inset of the track at both ends, which keeps the knob inside the slider's frame at its
// extreme values.
constexpr float kSliderKnobRadius = 9;

}  // namespace

// Call it between NewFrame and Render, as with any ImGui window.
void ImGuiViewRenderer::draw(View& root) {
    pending_.clear();
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
    // Reset before the walk, set by drawTextField() when a press lands on a field, and read after
    // the walk. The middle button counts as a click too because it pastes into a field.
    textFieldClicked_ = false;
    const bool clicked = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(2);
    drawNode(root, ImGui::GetWindowDrawList(), 1);
    // A click anywhere but in a text field takes the keyboard focus away from it.
    if (clicked && !textFieldClicked_) pending_.push_back([] { TextFieldState::clearFocus(); });
    ImGui::End();
    ImGui::PopStyleVar(2);
    // Moved to a local first, so an action that reaches pending_ again cannot disturb the loop
    // running over it.
    auto actions = std::move(pending_);
    pending_.clear();
    for (auto& a : actions) a();
}

// Paints back to front: backgrounds, the view itself, then overlays, all at the view's own
// opacity.
void ImGuiViewRenderer::drawNode(View& v, ImDrawList* dl, float opacity) {
    opacity *= v.opacityValue;
    if (v.disabledValue) opacity *= kDisabledOpacity;
    // Skips the whole subtree, controls included, so an invisible view takes no pointer input. At
    // this limit even a full alpha of 255 would round to 0.
    if (opacity <= 0.001f) return;
    int id = 0;
    // The pushed number keeps fixed labels such as "##button" distinct between siblings. It
    // follows position, so inserting a view before a control changes that control's ImGui
    // identity, and a press in progress on it is lost.
    for (auto& b : v.backgrounds) {
        ImGui::PushID(id++);
        drawNode(b, dl, opacity);
        ImGui::PopID();
    }
    switch (v.kind()) {
        case ViewKind::shape:
            drawShape(v, dl, opacity);
            break;
        case ViewKind::text:
            drawText(v, dl, opacity);
            break;
        case ViewKind::symbol:
            drawSymbol(v, dl, opacity);
            break;
        case ViewKind::divider: {
            const Rect& r = v.layout.content;
            // The view's opacity comes on top: a disabled divider in the dark scheme ends at 0.14
            // × 0.4 = 0.056, an alpha of 14 out of 255.
            Color c = v.layout.colorScheme == ColorScheme::dark ? Color::white().opacity(0.14f)
                                                                : Color::black().opacity(0.12f);
            dl->AddRectFilled({r.x, r.y}, {r.maxX(), r.maxY()}, toImColor(c, opacity));
            break;
        }
        case ViewKind::slider:
            drawSlider(v, dl, opacity);
            break;
        case ViewKind::button:
            drawButton(v, dl, opacity);
            break;
        case ViewKind::textField:
            drawTextField(v, dl, opacity);
            break;
        case ViewKind::progress:
            drawProgress(v, dl, opacity);
            break;
        case ViewKind::scroll:
            drawScroll(v, dl, opacity);
            break;
        default:
            // Containers paint nothing of their own; a later child covers an earlier one where
            // they overlap.
            for (auto& c : v.children) {
                ImGui::PushID(id++);
                drawNode(c, dl, opacity);
                ImGui::PopID();
            }
            break;
    }
    for (auto& o : v.overlays) {
        ImGui::PushID(id++);
        drawNode(o, dl, opacity);
        ImGui::PopID();
    }
}

// Fills first and strokes second, so the border stays on top. The fill calls accept convex
// outlines only, which shapeOutline() must deliver for every shape that can be filled.
void ImGuiViewRenderer::drawShape(const View& v, ImDrawList* dl, float opacity) {
    const Rect& r = v.layout.content;
    if (r.width <= 0 || r.height <= 0) return;
    if (v.shapeFill) {
        std::vector<ImVec2> pts = toImPoints(shapeOutline(v.shape, r, v.cornerRadius));
        if (v.shapeFill->material) {
            const Material m = *v.shapeFill->material;
            if (backdrop_) {
                const ImVec2 display = ImGui::GetIO().DisplaySize;
                dl->PushTextureID(reinterpret_cast<ImTextureID>(backdrop_->texture));
                // Remembers where this polygon's vertices begin, since the texture coordinates
                // AddConvexPolyFilled gives them point at the font atlas's white pixel and are
                // rewritten below.
                const int start = dl->VtxBuffer.Size;
                dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()),
                                        toImColor(Color::white(), opacity));
                // A texture with its origin at the bottom left is read upside down: on a display
                // 1080 high, a vertex at y = 270 samples v = 0.75 instead of 0.25.
                const float v0 = backdrop_->originBottomLeft ? 1.0f : 0.0f;
                const float v1 = backdrop_->originBottomLeft ? 0.0f : 1.0f;
                // Maps screen position to texture position, so the panel shows the part of the
                // blurred frame right behind it. This relies on the backdrop covering the whole
                // display from {0, 0}. Clamping keeps vertices just off the display within the
                // texture.
                ImGui::ShadeVertsLinearUV(dl, start, dl->VtxBuffer.Size, {0, 0}, display, {0, v0}, {1, v1},
                                          true);
                dl->PopTextureID();
                // Has to follow PopTextureID, because a plain colour fill samples the font atlas's
                // white pixel.
                dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()),
                                        toImColor(materialTint(m, v.layout.colorScheme), opacity));
            } else {
                // No backdrop to blur: a denser tint keeps text over it readable.
                Color c = materialTint(m, v.layout.colorScheme);
                // Gives 0.63 for ultraThin, 0.77 for thin and 0.93 for the rest.
                c.a = std::min(1.0f, c.a + 0.35f);
                dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), toImColor(c, opacity));
            }
        } else {
            dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()),
                                    toImColor(v.shapeFill->color, opacity));
        }
    }
    if (v.shapeStroke) {
        // Drawn inside the edge so a border never spills past the shape it outlines.
        const float w = v.shapeStroke->lineWidth;
        // The polyline is centred on its path, so the path moves in by half the width. A 2-pixel
        // stroke on a 100 × 40 frame follows a 98 × 38 rectangle and covers the outermost 2
        // pixels; a corner radius of 8 becomes 7 to stay concentric.
        Rect in{r.x + w / 2, r.y + w / 2, r.width - w, r.height - w};
        float radius = std::max(0.0f, v.cornerRadius - w / 2);
        std::vector<ImVec2> pts = toImPoints(shapeOutline(v.shape, in, radius));
        dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), toImColor(v.shapeStroke->color, opacity),
                        ImDrawFlags_Closed, w);
    }
}

void ImGuiViewRenderer::drawText(const View& v, ImDrawList* dl, float opacity) {
    const ResolvedLayout& l = v.layout;
    if (l.displayText.empty()) return;
    ImFont* font = fonts_.textFont(l.font);
    const float px = ImGuiFontLibrary::pixelSize(l.font);
    const float lineHeight = fonts_.lineHeight(l.font);
    const std::string& t = l.displayText;
    const auto lines = static_cast<float>(std::count(t.begin(), t.end(), '\n') + 1);
    // Centres the block of lines as a whole: two 18-pixel lines in a height of 60 start 12 pixels
    // down. Rounding puts glyphs on whole pixels, which keeps them sharp.
    float y = std::round(l.content.y + (l.content.height - lineHeight * lines) / 2);
    // Wrapped text comes as lines joined by line breaks, each aligned to the leading edge.
    for (std::size_t start = 0; start <= t.size();) {
        // Without a further break, find() returns npos and the minimum turns it into the end of
        // the text. start then becomes size + 1, which ends the loop. A trailing break leaves
        // start equal to size and yields one last empty line, matching the count above.
        std::size_t end = std::min(t.find('\n', start), t.size());
        dl->AddText(font, px, {std::round(l.content.x), y}, toImColor(l.foreground, opacity),
                    t.data() + start, t.data() + end);
        y += lineHeight;
        start = end + 1;
    }
}

// An unknown symbol name draws nothing, in line with symbolSize(), which gives it no width.
void ImGuiViewRenderer::drawSymbol(const View& v, ImDrawList* dl, float opacity) {
    auto cp = symbolCodepoint(v.text);
    if (!cp) return;
    const ResolvedLayout& l = v.layout;
    ImFont* font = fonts_.symbolFont(l.font);
    // A font of size 16 gives a 20-pixel icon. The content can be taller than that, as
    // symbolSize() allows for the text's line height, hence the centring.
    const float px = ImGuiFontLibrary::symbolPixelSize(l.font);
    char utf8[5];
    encodeUtf8(*cp, utf8);
    // The icon font's glyphs fill one em, which is the pixel size.
    ImVec2 pos{std::round(l.content.x + (l.content.width - px) / 2),
               std::round(l.content.y + (l.content.height - px) / 2)};
    dl->AddText(font, px, pos, toImColor(l.foreground, opacity), utf8);
}

// The ImGui item comes before the label because its pressed state decides how the label is drawn.
void ImGuiViewRenderer::drawButton(View& v, ImDrawList* dl, float opacity) {
    // The label is what takes the pointer; the button's own frame and padding lie outside it.
    const Rect& r = v.layout.content;
    bool pressed = false;
    // An inert or disabled button submits no ImGui item: ImGui gives the pointer to the first
    // item under it, which would otherwise be a control hidden under a sheet.
    if (r.width > 0 && r.height > 0 && !v.layout.inert && !v.layout.disabled) {
        // InvisibleButton takes its position from the cursor and asserts on a zero size, which the
        // condition above rules out.
        ImGui::SetCursorScreenPos({r.x, r.y});
        // Returns true when the button is released over the item, not on the press. The action is
        // copied into the queue, so it does not depend on this view later.
        if (ImGui::InvisibleButton("##button", {r.width, r.height}) && v.action) pending_.push_back(v.action);
        // Sliding off while holding removes the pressed look, and letting go there does not fire
        // the action.
        pressed = ImGui::IsItemActive() && ImGui::IsItemHovered() && !v.layout.disabled;
    }
    for (auto& c : v.children) {
        ImGui::PushID("label");
        drawNode(c, dl, pressed ? opacity * kPressedOpacity : opacity);
        ImGui::PopID();
    }
}

void ImGuiViewRenderer::drawSlider(View& v, ImDrawList* dl, float opacity) {
    const Rect& r = v.layout.content;
    const SliderOptions& s = v.slider;
    // The width must leave the knob some travel and the range must not be empty, as both are
    // divisors below. Writing the range test negated also rejects NaN bounds.
    if (r.width <= 2 * kSliderKnobRadius || !s.value.get || !(s.upper > s.lower)) return;
    const float x0 = r.x + kSliderKnobRadius, x1 = r.maxX() - kSliderKnobRadius;
    const float cy = r.y + r.height / 2;
    // A bound value outside the range shows the knob at the nearer end and is not written back
    // here.
    double value = std::clamp(s.value.get(), s.lower, s.upper);

    const bool interactive = !v.layout.disabled && !v.layout.inert;
    if (interactive) {
        ImGui::SetCursorScreenPos({r.x, r.y});
        ImGui::InvisibleButton("##slider", {r.width, r.height});
    }
    if (interactive && ImGui::IsItemActive()) {
        // The item stays active while the button is held, even with the pointer outside the frame,
        // so the position is clamped to the track. A press without movement already moves the
        // knob.
        double t = std::clamp((ImGui::GetIO().MousePos.x - x0) / (x1 - x0), 0.0f, 1.0f);
        double target = s.lower + t * (s.upper - s.lower);
        // Steps count from the lower bound, and the clamp handles a range that is no multiple of
        // the step. With 0 to 10 in steps of 4, a target of 9 snaps to 8, while 10 rounds up to 12
        // and is clamped to 10.
        if (s.step > 0)
            target = std::clamp(s.lower + std::round((target - s.lower) / s.step) * s.step, s.lower, s.upper);
        // Holding still queues nothing. The setter runs only after drawing, so the local value is
        // updated as well to let the knob follow in this frame.
        if (target != value && s.value.set) {
            pending_.push_back([set = s.value.set, target] { set(target); });
            value = target;
        }
    }
    const float t = static_cast<float>((value - s.lower) / (s.upper - s.lower));
    const float kx = x0 + (x1 - x0) * t;
    const Color tint = v.layout.tint.value_or(Color{0.04f, 0.52f, 1.0f, 1});
    const Color track = v.layout.colorScheme == ColorScheme::dark ? Color::white().opacity(0.22f)
                                                                  : Color::black().opacity(0.15f);
    // Serves as half the track's thickness, its corner radius and the extra length at each end, so
    // the rounded caps lie beyond the knob's range of travel.
    const float h = kSliderTrack / 2;
    dl->AddRectFilled({x0 - h, cy - h}, {x1 + h, cy + h}, toImColor(track, opacity), h);
    dl->AddRectFilled({x0 - h, cy - h}, {kx + h, cy + h}, toImColor(tint, opacity), h);
    // A soft shadow, slightly larger and lower than the knob; it must be drawn first to show only
    // as a rim.
    dl->AddCircleFilled({kx, cy + 0.8f}, kSliderKnobRadius + 0.6f,
                        toImColor(Color::black().opacity(0.35f), opacity), 24);
    dl->AddCircleFilled({kx, cy}, kSliderKnobRadius, toImColor(Color::white(), opacity), 24);
}

void ImGuiViewRenderer::drawScroll(View& v, ImDrawList* dl, float opacity) {
    const Rect& r = v.layout.content;
    // ImGui's own clip rectangle, not only the draw list's: controls scrolled out of view must
    // not take the pointer either.
    ImGui::PushClipRect({r.x, r.y}, {r.maxX(), r.maxY()}, true);
    int id = 0;
    for (auto& c : v.children) {
        ImGui::PushID(id++);
        drawNode(c, dl, opacity);
        ImGui::PopID();
    }
    ImGui::PopClipRect();
    // Nothing here shifts the children by the offset: they were drawn where layout put them, so a
    // drag moves them at the next layout. The indicator below uses the new offset at once.
    ScrollState& state = *v.scrollState;
    const ImGuiIO& io = ImGui::GetIO();
    // A drag that started inside scrolls it; a slider being dragged keeps the pointer.
    if (ImGui::IsMouseDragging(0, 6) && r.contains({io.MouseClickedPos[0].x, io.MouseClickedPos[0].y}) &&
        io.MouseDelta.y != 0)
        state.scrollBy(-io.MouseDelta.y);
    if (state.maxOffset() > 0) {
        // The scroll indicator.
        const float h = std::max(24.0f, r.height * r.height / state.contentHeight);
        // The bar's length is the visible share of the content: a 300-pixel view of 1200 pixels
        // gets a 75-pixel bar, and never less than 24. At half the maximum offset it starts 112.5
        // pixels down; at the maximum its bottom meets the view's.
        const float y = r.y + (r.height - h) * (state.offset / state.maxOffset());
        dl->AddRectFilled({r.maxX() - 5, y}, {r.maxX() - 2, y + h},
                          toImColor(Color::white().opacity(0.3f), opacity), 1.5f);
    }
}

void ImGuiViewRenderer::drawProgress(const View& v, ImDrawList* dl, float opacity) {
    const Rect& r = v.layout.content;
    const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // Leaves room for the 2-pixel line width inside the frame.
    const float radius = std::min(r.width, r.height) / 2 - 1.5f;
    const Color c = v.layout.foreground;
    const double turn = ImGui::GetTime() * 1.2;
    constexpr int kSpokes = 8;
    for (int i = 0; i < kSpokes; ++i) {
        // floor() makes the pattern jump from spoke to spoke instead of gliding: 1.2 turns of 8
        // spokes are 9.6 jumps a second. Angles grow clockwise on screen, so the last and most
        // opaque spoke leads and the faint ones trail.
        const float a = static_cast<float>(2 * M_PI * (i + std::floor(turn * kSpokes)) / kSpokes);
        const float fade = static_cast<float>(i + 1) / kSpokes;
        dl->AddLine({cx + std::cos(a) * radius * 0.45f, cy + std::sin(a) * radius * 0.45f},
                    {cx + std::cos(a) * radius, cy + std::sin(a) * radius},
                    toImColor(c.opacity(fade), opacity), 2);
    }
}

// Draws the state as it stood when the frame began; edits made by the pointer are queued and show
// in a later frame. The view must have a textFieldState.
void ImGuiViewRenderer::drawTextField(View& v, ImDrawList* dl, float opacity) {
    const ResolvedLayout& l = v.layout;
    const Rect& r = l.content;
    TextFieldState& state = *v.textFieldState;
    const bool focused = state.isFocused();
    const float cornerRadius = 6;
    dl->AddRectFilled({r.x, r.y}, {r.maxX(), r.maxY()}, toImColor(Color::white().opacity(0.08f), opacity),
                      cornerRadius);
    dl->AddRect({r.x, r.y}, {r.maxX(), r.maxY()},
                toImColor(focused ? Color::cyan().opacity(0.8f) : Color::white().opacity(0.18f), opacity),
                cornerRadius, 0, focused ? 1.5f : 1.0f);

    ImFont* font = fonts_.textFont(l.font);
    const float px = ImGuiFontLibrary::pixelSize(l.font);
    const float lineHeight = fonts_.lineHeight(l.font);
    const std::string& s = state.text();
    // Width of the text's first `offset` bytes at the drawn size. The caret, the selection and the
    // pointer test all measure with it, so they agree with the glyphs on screen.
    auto widthTo = [&](std::size_t offset) {
        return font->CalcTextSizeA(px, kInfinity, 0, s.data(), s.data() + offset).x;
    };
    const float left = r.x + 6, right = r.maxX() - 6;
    // The text slides left so the caret stays in view.
    const float caretX = widthTo(state.caret());
    // Derived from the caret alone, with no stored scroll position. With 100 pixels of room, a
    // caret at 130 shifts the text by 30 and stands at the right edge; one at 80 shifts nothing.
    const float shift = std::max(0.0f, caretX - (right - left));
    const float textY = std::round(r.y + (r.height - lineHeight) / 2);

    const ImGuiIO& io = ImGui::GetIO();
    const bool interactive = !l.disabled && !l.inert;
    if (interactive) {
        ImGui::SetCursorScreenPos({r.x, r.y});
        // The minimum of 1 avoids ImGui's assertion on empty items. The middle button is enabled
        // so that a paste click is also taken by this item.
        ImGui::InvisibleButton("##field", {std::max(r.width, 1.0f), std::max(r.height, 1.0f)},
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
    }
    // IsItemHovered() asks about the item submitted last, so it must directly follow the button.
    // Without the interactive test it would answer for some earlier control.
    if (interactive && ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        // Where the pointer is, as a byte offset on a character boundary.
        auto offsetAt = [&, shift](float x) {
            // Finds the last character that starts at or before x, then moves on one if x is past
            // its middle. With letters 10 pixels wide, 14 pixels in gives offset 1 and 16 gives
            // offset 2. Left of the text gives 0, and right of it the full size.
            std::size_t best = 0;
            for (std::size_t i = 0; i <= s.size(); ++i) {
                // Bytes of the form 10xxxxxx continue a UTF-8 character, so the caret must not
                // land on them.
                if (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
                if (left - shift + widthTo(i) <= x) best = i;
            }
            if (best < s.size() && x > left - shift + (widthTo(best) + widthTo(best + 1)) / 2) {
                std::size_t next = best + 1;
                while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
                best = next;
            }
            return best;
        };
        // The queued lambdas copy this handle and the computed offset rather than referring to the
        // view or to this frame's pointer position.
        auto field = v.textFieldState;
        if (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(2)) textFieldClicked_ = true;
        if (ImGui::IsMouseClicked(0)) {
            const std::size_t at = offsetAt(io.MousePos.x);
            const bool extend = io.KeyShift;
            // ImGui reports the second press of a double click as a click too, so it arrives in
            // this branch. selectAll() runs after setCaret(), so the whole text ends up selected.
            const bool all = ImGui::IsMouseDoubleClicked(0);
            pending_.push_back([field, at, extend, all] {
                TextFieldState::focus(field);
                field->setCaret(at, extend);
                if (all) field->selectAll();
            });
        } else if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0, 2)) {
            // The threshold of 2 pixels stops a slightly shaky click from selecting text. Passing
            // true keeps the anchor where the press put it.
            const std::size_t at = offsetAt(io.MousePos.x);
            pending_.push_back([field, at] { field->setCaret(at, true); });
        }
        if (ImGui::IsMouseClicked(2) && primarySelection_) {
            const std::size_t at = offsetAt(io.MousePos.x);
            // Fetched now but inserted after the walk. The caret is placed first, so the text goes
            // in under the pointer and not at the old caret.
            std::string pasted = primarySelection_();
            pending_.push_back([field, at, pasted = std::move(pasted)] {
                TextFieldState::focus(field);
                field->setCaret(at);
                field->insert(pasted);
            });
        }
    }

    // The extra pixel on each side leaves room for a caret standing at the very edge.
    ImGui::PushClipRect({left - 1, r.y}, {right + 1, r.maxY()}, true);
    if (s.empty()) {
        // An empty field shows the view's own text as a placeholder, unshifted because the caret
        // is at the start.
        dl->AddText(font, px, {left, textY}, toImColor(Color::secondary(), opacity), v.text.data(),
                    v.text.data() + v.text.size());
    } else {
        if (focused && state.hasSelection()) {
            // The caret may lie on either side of the anchor, so the two are ordered first. The
            // highlight is drawn before the text to stay behind the glyphs.
            const float a = widthTo(std::min(state.caret(), state.anchor()));
            const float b = widthTo(std::max(state.caret(), state.anchor()));
            dl->AddRectFilled({left - shift + a, textY}, {left - shift + b, textY + lineHeight},
                              toImColor(Color::cyan().opacity(0.35f), opacity));
        }
        dl->AddText(font, px, {left - shift, textY}, toImColor(l.foreground, opacity), s.data(),
                    s.data() + s.size());
    }
    // The caret blinks at 1 Hz while the field has the focus.
    if (focused && std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
        // Visible for the first 0.6 of each second, and drawn last so that it lies over both text
        // and selection.
        const float x = std::round(left - shift + caretX);
        dl->AddRectFilled({x, textY}, {x + 1.5f, textY + lineHeight}, toImColor(Color::cyan(), opacity));
    }
    ImGui::PopClipRect();
}

}  // namespace platform::ui
