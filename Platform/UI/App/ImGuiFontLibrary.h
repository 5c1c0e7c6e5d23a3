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
//
// Fonts a screen will want later (a sheet not yet opened) can be baked ahead on a worker thread
// into an atlas of its own, which replaces the live one between frames: the main thread never
// waits for it, and a font asked for before it is ready is baked on demand as above.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Platform/UI/FontSet.h"
#include "Platform/UI/Layout.h"

struct ImFont;
struct ImFontAtlas;

namespace platform::ui {

class ImGuiFontLibrary final : public TextMeasurer {
  public:
    // `atlas` must outlive the library (normally the current ImGui context's `io.Fonts`, which
    // owns it). Adopting a background bake puts a new atlas, made with IM_NEW, in its place and
    // deletes the old one with IM_DELETE, so whoever owned the old one owns the new one.
    explicit ImGuiFontLibrary(ImFontAtlas*& atlas);
    // Waits for a background bake still running.
    ~ImGuiFontLibrary() override;
    ImGuiFontLibrary(const ImGuiFontLibrary&) = delete;
    ImGuiFontLibrary& operator=(const ImGuiFontLibrary&) = delete;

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

    // Starts baking `fonts`, with every font asked for so far, into a new atlas on a worker
    // thread; the finished atlas comes back through the main queue. Does nothing while a bake
    // runs or without the font files.
    void bakeInBackground(const FontSet& fonts);
    // Between frames: makes a finished background atlas the live one when it holds every font
    // asked for so far (otherwise it bakes again, with them). True when the atlas changed; the
    // renderer must then upload its texture again. Never call it between NewFrame and Render.
    bool adoptBackgroundBake();
    // Whether a background bake runs or waits to be adopted.
    [[nodiscard]] bool backgroundBakePending() const { return baking_; }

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
    // Clears `atlas` and bakes the stand-in and every font of `fonts` into it; any thread, one
    // atlas per thread. Returns the stand-in.
    static ImFont* bakeInto(ImFontAtlas& atlas, std::map<Key, ImFont*>& fonts, bool hasSystemFonts);

    struct Baked;  // an atlas built off the main thread, with its fonts by key
    struct BakedDeleter {
        void operator()(Baked* b) const;
    };
    using BakedPtr = std::unique_ptr<Baked, BakedDeleter>;
    void startBake(std::set<Key> keys);

    ImFontAtlas*& atlas_;
    std::map<Key, ImFont*> fonts_;  // null until baked
    ImFont* standIn_ = nullptr;
    bool pending_ = false;
    bool hasSystemFonts_ = false;
    bool baking_ = false;
    std::set<Key> wanted_;  // what the last background bake was asked for
    BakedPtr baked_;        // a finished bake, set by the main-queue hop from the worker
    std::jthread worker_;   // the running or last background bake; joined before the rest goes
    // Checked by the worker's main-queue hop, so a bake finishing after the library is gone does
    // nothing.
    std::shared_ptr<ImGuiFontLibrary*> alive_ = std::make_shared<ImGuiFontLibrary*>(this);
};

}  // namespace platform::ui
