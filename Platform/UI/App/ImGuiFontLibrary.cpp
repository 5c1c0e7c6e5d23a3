#include "Platform/UI/App/ImGuiFontLibrary.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Core/MainQueue.h"
#include "Platform/UI/Symbols.h"

namespace platform::ui {

namespace {

const char* const kInterDir = "/usr/share/fonts/opentype/inter/";
const char* const kComfortaaDir = "/usr/share/fonts/truetype/comfortaa/";
const char* const kJetBrainsDir = "/usr/share/fonts/truetype/jetbrains-mono/";
const char* const kIconFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Latin-1, general punctuation (dashes, bullets, ellipsis), arrows, the minus sign.
const ImWchar kTextRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A,
                               0x2190, 0x2193, 0x2212, 0x2212, 0};

const std::vector<ImWchar>& iconRanges() {
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (const auto& s : symbolGlyphs()) {
            r.push_back(static_cast<ImWchar>(s.codepoint));
            r.push_back(static_cast<ImWchar>(s.codepoint));
        }
        r.push_back(0);
        return r;
    }();
    return ranges;
}

// Gives every digit the advance of the widest one, centring each in its cell: the face's own
// tabular figures, which keep its look (merging another face's digits looked smaller and thinner).
// The minus sign U+2212 gets a cell too, and a hyphen-minus draws as it: beside wide digits the
// narrow, low hyphen left a gap, so "-30" read as "- 30".
void makeDigitsTabular(ImFont* font) {
    constexpr ImWchar kMinus = 0x2212;
    float widest = 0;
    for (ImWchar c = '0'; c <= '9'; ++c) {
        if (const ImFontGlyph* g = font->FindGlyphNoFallback(c)) widest = std::max(widest, g->AdvanceX);
    }
    auto tabular = [&](ImWchar c) {
        auto* g = const_cast<ImFontGlyph*>(font->FindGlyphNoFallback(c));
        if (!g) return;
        const float shift = std::round((widest - g->AdvanceX) / 2);
        g->X0 += shift;
        g->X1 += shift;
        g->AdvanceX = widest;
        if (c < font->IndexAdvanceX.Size) font->IndexAdvanceX[c] = widest;
    };
    for (ImWchar c = '0'; c <= '9'; ++c) tabular(c);
    if (font->FindGlyphNoFallback(kMinus)) {
        tabular(kMinus);
        font->AddRemapChar('-', kMinus);
    }
}

int weightIndex(FontWeight w) {
    return static_cast<int>(w);
}

std::string interFile(FontWeight w) {
    static const char* const names[] = {"Thin",     "ExtraLight", "Light",     "Regular", "Medium",
                                        "SemiBold", "Bold",       "ExtraBold", "Black"};
    return std::string(kInterDir) + "Inter-" + names[weightIndex(w)] + ".otf";
}

std::string comfortaaFile(FontWeight w) {
    const char* name = w <= FontWeight::light ? "Light" : w <= FontWeight::medium ? "Regular" : "Bold";
    return std::string(kComfortaaDir) + "Comfortaa-" + name + ".ttf";
}

std::string jetBrainsFile(FontWeight w) {
    static const char* const names[] = {"Thin",     "ExtraLight", "Light",     "Regular",  "Medium",
                                        "SemiBold", "Bold",       "ExtraBold", "ExtraBold"};
    return std::string(kJetBrainsDir) + "JetBrainsMono-" + names[weightIndex(w)] + ".ttf";
}

// Every face file the library bakes, each path once, so a key names its file by index and a
// lookup (many per layout pass) builds and compares no strings.
struct FaceFiles {
    std::vector<std::string> paths;
    int text[3][9] = {};  // design × weight → index in paths
    int icons = 0;
};

const FaceFiles& faceFiles() {
    static const FaceFiles table = [] {
        FaceFiles t;
        auto intern = [&](std::string path) {
            auto it = std::find(t.paths.begin(), t.paths.end(), path);
            if (it != t.paths.end()) return static_cast<int>(it - t.paths.begin());
            t.paths.push_back(std::move(path));
            return static_cast<int>(t.paths.size() - 1);
        };
        for (int w = 0; w < 9; ++w) {
            const auto weight = static_cast<FontWeight>(w);
            t.text[static_cast<int>(FontDesign::standard)][w] = intern(interFile(weight));
            t.text[static_cast<int>(FontDesign::rounded)][w] = intern(comfortaaFile(weight));
            t.text[static_cast<int>(FontDesign::monospaced)][w] = intern(jetBrainsFile(weight));
        }
        t.icons = intern(kIconFile);
        return t;
    }();
    return table;
}

}  // namespace

struct ImGuiFontLibrary::Baked {
    ImFontAtlas* atlas = nullptr;  // made with IM_NEW
    ImFont* standIn = nullptr;
    std::map<Key, ImFont*> fonts;
};

void ImGuiFontLibrary::BakedDeleter::operator()(Baked* b) const {
    if (b->atlas) IM_DELETE(b->atlas);
    delete b;
}

ImGuiFontLibrary::ImGuiFontLibrary(ImFontAtlas*& atlas) : atlas_(atlas) {
    hasSystemFonts_ = std::filesystem::exists(interFile(FontWeight::regular));
    build();
}

ImGuiFontLibrary::~ImGuiFontLibrary() {
    alive_.reset();
    if (worker_.joinable()) worker_.join();
}

float ImGuiFontLibrary::pixelSize(const Font& font) {
    return std::max(1.0f, std::round(font.size * 2) / 2);
}

// Symbols sit a little larger than the text beside them, as system symbols do.
float ImGuiFontLibrary::symbolPixelSize(const Font& font) {
    return std::round(font.size * 1.25f);
}

ImGuiFontLibrary::Key ImGuiFontLibrary::textKey(const Font& font) const {
    const int file = faceFiles().text[static_cast<int>(font.design)][weightIndex(font.weight)];
    return {file, pixelSize(font), font.monospacedDigits && font.design != FontDesign::monospaced, false};
}

ImGuiFontLibrary::Key ImGuiFontLibrary::symbolKey(const Font& font) const {
    return {faceFiles().icons, symbolPixelSize(font), false, true};
}

ImFont* ImGuiFontLibrary::lookup(const Key& key) {
    auto [it, inserted] = fonts_.try_emplace(key, nullptr);
    if (inserted && hasSystemFonts_) pending_ = true;
    return it->second ? it->second : standIn_;
}

ImFont* ImGuiFontLibrary::textFont(const Font& font) {
    return lookup(textKey(font));
}
ImFont* ImGuiFontLibrary::symbolFont(const Font& font) {
    return lookup(symbolKey(font));
}

bool ImGuiFontLibrary::rebuildIfNeeded() {
    if (!pending_) return false;
    build();
    return true;
}

void ImGuiFontLibrary::build() {
    standIn_ = bakeInto(*atlas_, fonts_, hasSystemFonts_);
    pending_ = false;
}

ImFont* ImGuiFontLibrary::bakeInto(ImFontAtlas& atlas, std::map<Key, ImFont*>& fonts, bool hasSystemFonts) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    ImFontConfig base;
    base.OversampleH = 1;
    base.OversampleV = 1;
    base.PixelSnapH = true;
    ImFont* standIn = nullptr;
    if (hasSystemFonts) {
        base.SizePixels = 13;
        standIn = atlas.AddFontFromFileTTF(interFile(FontWeight::regular).c_str(), 13, &base, kTextRanges);
    } else {
        standIn = atlas.AddFontDefault();
    }
    for (auto& [key, font] : fonts) {
        font = nullptr;
        const std::string& path = faceFiles().paths[static_cast<std::size_t>(key.file)];
        if (!hasSystemFonts || !std::filesystem::exists(path)) continue;
        ImFontConfig cfg = base;
        cfg.SizePixels = key.pixels;
        font = atlas.AddFontFromFileTTF(path.c_str(), key.pixels, &cfg,
                                        key.symbols ? iconRanges().data() : kTextRanges);
    }
    atlas.Build();
    for (auto& [key, font] : fonts) {
        if (font && key.monoDigits) makeDigitsTabular(font);
    }
    return standIn;
}

void ImGuiFontLibrary::bakeInBackground(const FontSet& set) {
    if (baking_ || !hasSystemFonts_) return;
    std::set<Key> keys;
    for (const auto& [key, font] : fonts_) keys.insert(key);
    for (const Font& f : set.text) keys.insert(textKey(f));
    for (const Font& f : set.symbols) {
        keys.insert(symbolKey(f));
        keys.insert(textKey(f));  // a symbol's line is at least the text's line (symbolSize)
    }
    startBake(std::move(keys));
}

void ImGuiFontLibrary::startBake(std::set<Key> keys) {
    if (worker_.joinable()) worker_.join();  // finished: its hop has run
    baking_ = true;
    wanted_ = keys;
    iconRanges();  // the tables are made once, here rather than racing on the worker
    faceFiles();
    const bool hasSystemFonts = hasSystemFonts_;
    worker_ = std::jthread([keys = std::move(keys), hasSystemFonts, alive = std::weak_ptr(alive_)] {
        BakedPtr baked(new Baked);
        baked->atlas = IM_NEW(ImFontAtlas)();
        for (const Key& k : keys) baked->fonts.emplace(k, nullptr);
        baked->standIn = bakeInto(*baked->atlas, baked->fonts, hasSystemFonts);
        // The pixels the renderer uploads, converted here rather than on the main thread.
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        baked->atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
        MainQueue::main().post([alive, baked = std::shared_ptr<Baked>(baked.release(), BakedDeleter{})] {
            auto self = alive.lock();
            if (!self) return;
            ImGuiFontLibrary& library = **self;
            library.baked_.reset(new Baked(std::move(*baked)));
            baked->atlas = nullptr;
        });
    });
}

bool ImGuiFontLibrary::adoptBackgroundBake() {
    if (!baked_) return false;
    BakedPtr baked = std::move(baked_);
    baking_ = false;
    for (const auto& [key, font] : fonts_) {
        if (!baked->fonts.contains(key)) {
            // Asked for while the bake ran: bake again with it; the on-demand path covers it now.
            std::set<Key> keys = wanted_;
            for (const auto& [k, f] : fonts_) keys.insert(k);
            startBake(std::move(keys));
            return false;
        }
    }
    ImFontAtlas* old = atlas_;
    atlas_ = std::exchange(baked->atlas, nullptr);
    IM_DELETE(old);
    standIn_ = baked->standIn;
    fonts_ = std::move(baked->fonts);
    pending_ = false;
    return true;
}

float ImGuiFontLibrary::textWidth(std::string_view text, const Font& font) {
    ImFont* f = textFont(font);
    return f->CalcTextSizeA(pixelSize(font), kInfinity, 0, text.data(), text.data() + text.size()).x;
}

float ImGuiFontLibrary::lineHeight(const Font& font) {
    // The face's own line height, scaled from the baked size to the asked one.
    ImFont* f = textFont(font);
    float px = pixelSize(font);
    if (f->FontSize <= 0) return px;
    return std::ceil((f->Ascent - f->Descent) * px / f->FontSize);
}

Size ImGuiFontLibrary::symbolSize(std::string_view systemName, const Font& font) {
    float px = symbolPixelSize(font);
    if (!symbolCodepoint(systemName)) return {0, lineHeight(font)};
    symbolFont(font);
    return {px, std::max(px, lineHeight(font))};
}

}  // namespace platform::ui
