#pragma once
// Real fonts for the view tree, baked into a Dear ImGui font atlas with FreeType.
//   [X] System design: Inter, every weight.
//   [X] Rounded design: Comfortaa (light, regular, bold).
//   [X] Monospaced design: JetBrains Mono. Monospaced digits: the face's own digits, each given
//       the widest digit's advance.
//   [X] Symbols: Material Icons, only the glyphs of the symbol table.
//   [ ] No font fallback chain beyond Latin-1, general punctuation and arrows; other characters
//       draw as the face's missing-glyph box.
// A font is baked the first time a layout asks for it: the pass that asked measures with a scaled
// stand-in, the caller rebuilds the atlas between frames and lays out again. Building runs on the
// CPU, so tests measure real text without a window. Main thread only.

#include <map>
#include <string>
#include <tuple>

#include "Platform/UI/Layout.h"

struct ImFont;
struct ImFontAtlas;

namespace platform::ui {

class ImGuiFontLibrary final : public TextMeasurer {
  public:
    // `atlas` must outlive the library (normally the current ImGui context's `io.Fonts`).
    explicit ImGuiFontLibrary(ImFontAtlas* atlas);

    // The baked font, or a stand-in until the next rebuild; never null.
    ImFont* textFont(const Font& font);
    ImFont* symbolFont(const Font& font);
    // Pixel size fonts of `font` are drawn at (the stand-in may be baked at another size).
    static float pixelSize(const Font& font);
    static float symbolPixelSize(const Font& font);

    // Bakes the fonts asked for since the last build. True when the atlas changed; the renderer
    // must then upload its texture again. Never call it between NewFrame and Render.
    bool rebuildIfNeeded();
    [[nodiscard]] bool needsRebuild() const { return pending_; }

    float textWidth(std::string_view text, const Font& font) override;
    float lineHeight(const Font& font) override;
    Size symbolSize(std::string_view systemName, const Font& font) override;

    // Whether the font files were found; without them the atlas uses ImGui's built-in font.
    [[nodiscard]] bool hasSystemFonts() const { return hasSystemFonts_; }

  private:
    struct Key {
        int file;  // index in the library's table of face files
        float pixels;
        bool monoDigits;
        bool symbols;
        auto operator<=>(const Key&) const = default;
    };
    Key textKey(const Font& font) const;
    Key symbolKey(const Font& font) const;
    ImFont* lookup(const Key& key);
    void build();

    ImFontAtlas* atlas_;
    std::map<Key, ImFont*> fonts_;  // null until baked
    ImFont* standIn_ = nullptr;
    bool pending_ = false;
    bool hasSystemFonts_ = false;
};

}  // namespace platform::ui
