#include "Platform/UI/App/SdlApplication.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "Platform/Core/MainQueue.h"
#include "Platform/UI/App/GlBackdropBlur.h"
#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/App/ImGuiViewRenderer.h"
#include "Platform/UI/App/SdlShareBackend.h"
#include "Platform/UI/Layout.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/ShareService.h"

namespace platform::ui {

namespace {

using Clock = std::chrono::steady_clock;
// One frame of a 60 Hz display.
constexpr Clock::duration kFrameStep =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));

// What a key produced when no text event came with it (control keys, or modifiers that
// suppress text): the desktop's conventional control characters, else the key's own character.
std::string charactersForKey(const SDL_Keysym& k) {
    switch (k.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "\r";
        case SDLK_TAB:
            return "\t";
        case SDLK_ESCAPE:
            return "\x1b";
        case SDLK_BACKSPACE:
            return "\x7f";
        case SDLK_HOME:
        case SDLK_KP_7:
            if (k.sym == SDLK_HOME || !(k.mod & KMOD_NUM)) return std::string(kHomeKeyCharacters);
            break;
        default:
            break;
    }
    if (k.sym >= 32 && k.sym < 127) {
        char c = static_cast<char>(k.sym);
        if ((k.mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return std::string(1, c);
    }
    return {};
}

constexpr float kWheelStep = 40;  // points scrolled per wheel notch

// Edits a key makes in a focused text field; false for keys the field leaves to the screen.
bool editTextField(TextFieldState& field, const SDL_Keysym& k) {
    const bool shift = k.mod & KMOD_SHIFT;
    const bool ctrl = k.mod & (KMOD_CTRL | KMOD_GUI);
    switch (k.sym) {
        case SDLK_LEFT:
            field.apply(TextEditKey::left, shift);
            return true;
        case SDLK_RIGHT:
            field.apply(TextEditKey::right, shift);
            return true;
        case SDLK_HOME:
        case SDLK_UP:
            field.apply(TextEditKey::home, shift);
            return true;
        case SDLK_END:
        case SDLK_DOWN:
            field.apply(TextEditKey::end, shift);
            return true;
        case SDLK_BACKSPACE:
            field.apply(TextEditKey::backspace);
            return true;
        case SDLK_DELETE:
            field.apply(TextEditKey::deleteForward);
            return true;
        case SDLK_ESCAPE:  // the screen's: it closes a sheet
        case SDLK_TAB:
            return false;
        default:
            break;
    }
    if (ctrl) {
        switch (k.sym) {
            case SDLK_a:
                field.selectAll();
                break;
            case SDLK_c:
                if (field.hasSelection()) SDL_SetClipboardText(field.selectedText().c_str());
                break;
            case SDLK_x:
                if (field.hasSelection()) SDL_SetClipboardText(field.cutSelection().c_str());
                break;
            case SDLK_v:
                if (char* clip = SDL_GetClipboardText()) {
                    field.insert(clip);
                    SDL_free(clip);
                }
                break;
            default:
                break;
        }
    }
    // Every other key (printable ones arrive as text events) stays with the field.
    return true;
}

}  // namespace

// The pointer as the events so far describe it; buttons: 1 left, 2 right, 4 middle.
struct Pointer {
    float x = 0, y = 0;
    int buttons = 0;
    bool seen = false;
    bool sceneDrag = false;
};

struct SdlApplication::Impl {
    Pointer pointer;
    std::unique_ptr<ImGuiFontLibrary> fonts;
    std::unique_ptr<ImGuiViewRenderer> renderer;
    std::unique_ptr<GlBackdropBlur> blur;
    bool imguiReady = false;
    View tree;  // the last frame's screen: key presses go to it
    bool haveTree = false;
    bool started = false;
    Clock::time_point start;
    SdlShareBackend share;
    std::string lastPrimarySelection;
    int settleTurns = 0;  // turns still drawn after the last input
    Rect treeBounds;
    bool drawnOnce = false;
    int drawnWidth = 0, drawnHeight = 0;
    bool blurValid = false;
    bool blurExact = true;              // the blur on screen is the exact one, not the moving one
    bool sceneChangedLastTurn = false;  // a scene changing on consecutive turns is in motion
    bool treeAnimates = false;          // the last screen moves by itself: build it again next turn
    // When the paced loop wants this turn's frame on screen: the renderer time, as a display link
    // gives it. Unset for a turn run on its own: then the renderer time is when it runs.
    std::optional<Clock::time_point> frameDue;
};

SdlApplication::SdlApplication(WindowOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

SdlApplication::~SdlApplication() {
    impl_->blur.reset();
    if (window_) ShareService::setBackend(nullptr);
    if (impl_->imguiReady) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    if (glContext_) SDL_GL_DeleteContext(glContext_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoReady_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<std::string> SdlApplication::displayProblem() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) return std::nullopt;
    return std::string("no display found (DISPLAY and WAYLAND_DISPLAY are unset)");
}

// Tries the desktop video drivers whose display is named in the environment, X11 first as SDL
// prefers. Left to itself SDL falls back to its offscreen driver when no display answers, and
// the application then spins invisibly instead of saying so.
static platform::Expected<void> initDesktopVideo() {
    struct Desktop {
        const char* driver;
        const char* variable;
    };
    std::string tried;
    for (const Desktop d : {Desktop{"x11", "DISPLAY"}, Desktop{"wayland", "WAYLAND_DISPLAY"}}) {
        const char* display = std::getenv(d.variable);
        if (!display || !*display) continue;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (d.driver == std::string_view("wayland") && display[0] != '/' && (!runtime || !*runtime)) {
            // The socket's folder is unknown: libwayland would only print its own complaint.
            tried += (tried.empty() ? "" : ", nor ") + std::string(d.variable) + "=" + display +
                     " (XDG_RUNTIME_DIR is not set)";
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, d.driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
        tried += (tried.empty() ? "" : ", nor ") + std::string(d.variable) + "=" + display + " (" +
                 SDL_GetError() + ")";
    }
    return platform::fail("cannot open the display " + tried);
}

platform::Expected<void> SdlApplication::open() {
    if (auto problem = displayProblem()) return platform::fail(*problem);
    if (auto video = initDesktopVideo(); !video) return video;
    videoReady_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    const int w = std::max(options_.width, options_.minWidth),
              h = std::max(options_.height, options_.minHeight);
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return platform::fail(std::string("cannot create the window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(window_, options_.minWidth, options_.minHeight);
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_)
        return platform::fail(std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, glContext_);
    // The loop paces itself; a blocking swap would hide the frame's real cost.
    SDL_GL_SetSwapInterval(0);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window_, glContext_);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    impl_->imguiReady = true;
    impl_->fonts = std::make_unique<ImGuiFontLibrary>(io.Fonts);
    impl_->renderer = std::make_unique<ImGuiViewRenderer>(*impl_->fonts);
    impl_->renderer->setPrimarySelectionSource(&SdlShareBackend::primarySelection);
    impl_->blur = std::make_unique<GlBackdropBlur>();
    ShareService::setBackend(&impl_->share);
    return {};
}

int SdlApplication::run(const std::function<View()>& body, HostedScene* scene) {
    if (!window_) return 1;
    // The renderer time is the frame's place on the 60 Hz grid, not the moment the turn woke up: on
    // a busy machine the wake-ups scatter by several milliseconds, and uneven steps move the cable
    // (its hang depends on the step) far enough to draw frames for it while nothing else changes.
    // A turn that ran late still gives the time it really took.
    for (auto nextFrame = Clock::now();;) {
        impl_->frameDue = nextFrame;
        if (!runFrame(body, scene)) break;
        nextFrame += kFrameStep;
        const auto now = Clock::now();
        if (nextFrame > now)
            std::this_thread::sleep_until(nextFrame);
        else
            nextFrame = now;  // running late: do not try to catch up
    }
    return 0;
}

bool SdlApplication::runFrame(const std::function<View()>& body, HostedScene* scene) {
    if (!window_ || quit_) return false;
    ImGuiFontLibrary& fonts = *impl_->fonts;
    const Clock::time_point frameTime = impl_->frameDue.value_or(Clock::now());
    impl_->frameDue.reset();
    if (!impl_->started) {
        // One period before the first frame, so that no frame has the time 0, which the frame step
        // reads as "no frame before".
        impl_->start = frameTime - kFrameStep;
        impl_->started = true;
    }
    View& tree = impl_->tree;

    // A key press may bring its text in a following event; hold it until then.
    std::optional<KeyPress> pendingKey;
    auto flushKey = [&] {
        if (pendingKey && impl_->haveTree && dispatchKeyPress(tree, *pendingKey) == KeyPressResult::ignored &&
            scene)
            scene->keyPress(*pendingKey);
        pendingKey.reset();
    };
    // The focused text field, while it is on screen, takes the keys before the screen does.
    std::shared_ptr<TextFieldState> field = TextFieldState::focused();
    if (field && !(impl_->haveTree && containsTextField(tree, field.get()))) {
        TextFieldState::clearFocus();
        field.reset();
    }
    SDL_Event e;
    bool buttonChanged = false;
    bool input = false;
    // ImGui 1.86 takes one pointer position and button state per frame, and its SDL backend reads
    // them from SDL's newest state rather than from the events: the pointer is tracked here from
    // the events instead, and after a button event the rest wait for the next frame, so every
    // press and release lands where it happened.
    while (!buttonChanged && SDL_PollEvent(&e)) {
        input = true;  // hover, presses, keys, exposure and resizes all may change the picture
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
                if (e.window.event == SDL_WINDOWEVENT_LEAVE && impl_->pointer.buttons == 0) {
                    // Out of the window nothing is hovered; a drag keeps its position from the
                    // motion events that still come while a button is held.
                    impl_->pointer.x = impl_->pointer.y = -1e6f;
                }
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                    (e.window.data1 < options_.minWidth || e.window.data2 < options_.minHeight)) {
                    // Only a window manager honours the minimum-size hint; without one, undo the shrink.
                    SDL_SetWindowSize(window_, std::max(e.window.data1, options_.minWidth),
                                      std::max(e.window.data2, options_.minHeight));
                }
                ImGui_ImplSDL2_ProcessEvent(&e);
                break;
            case SDL_KEYDOWN:
                flushKey();
                if (field && editTextField(*field, e.key.keysym)) break;
                pendingKey = KeyPress{charactersForKey(e.key.keysym),
                                      e.key.repeat ? KeyPressPhase::repeat : KeyPressPhase::down};
                // Text events carry the real characters for printable keys.
                if (!(e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) && e.key.keysym.sym >= 32 &&
                    e.key.keysym.sym < 127) {
                    pendingKey->characters.clear();
                }
                break;
            case SDL_TEXTINPUT:
                if (field) {
                    field->insert(e.text.text);
                    break;
                }
                if (pendingKey && pendingKey->characters.empty()) pendingKey->characters = e.text.text;
                break;
            case SDL_KEYUP:
                flushKey();
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL: {
                ImGui_ImplSDL2_ProcessEvent(&e);
                Pointer& p = impl_->pointer;
                if (e.type == SDL_MOUSEMOTION) {
                    p.x = static_cast<float>(e.motion.x);
                    p.y = static_cast<float>(e.motion.y);
                } else if (e.type != SDL_MOUSEWHEEL) {
                    p.x = static_cast<float>(e.button.x);
                    p.y = static_cast<float>(e.button.y);
                    const int bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                                    : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                                          : 4;
                    p.buttons = e.type == SDL_MOUSEBUTTONDOWN ? (p.buttons | bit) : (p.buttons & ~bit);
                    buttonChanged = true;
                }
                p.seen = true;
                // A drag that starts on the scene stays the scene's until the buttons are up,
                // even when it passes over a panel.
                const bool overInterface =
                    (impl_->haveTree && interfaceCovers(tree, {p.x, p.y})) || ImGui::IsAnyItemActive();
                if (e.type == SDL_MOUSEBUTTONDOWN && p.buttons == (p.buttons & -p.buttons))
                    p.sceneDrag = !overInterface;
                if (e.type == SDL_MOUSEWHEEL && !p.sceneDrag && impl_->haveTree &&
                    scrollAt(tree, {p.x, p.y}, -static_cast<float>(e.wheel.y) * kWheelStep))
                    break;
                if (scene && e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
                    e.button.clicks == 2 && !overInterface)
                    scene->doubleClick(p.x, p.y);
                if (scene && (p.sceneDrag || (!overInterface && p.buttons == 0))) {
                    float wheel = e.type == SDL_MOUSEWHEEL ? static_cast<float>(e.wheel.y) : 0;
                    scene->pointer(p.x, p.y, p.buttons, wheel);
                }
                if (p.buttons == 0) p.sceneDrag = false;
                break;
            }
            default:
                break;
        }
    }
    flushKey();
    if (auto focused = TextFieldState::focused(); focused && focused->hasSelection()) {
        // Selecting text offers it for a middle-click paste, as X11 programs do.
        std::string selected = focused->selectedText();
        if (selected != impl_->lastPrimarySelection) {
            SdlShareBackend::setPrimarySelection(selected);
            impl_->lastPrimarySelection = std::move(selected);
        }
    }

    // Work posted by timers and other threads; the scene's own per-frame work runs below.
    const bool queuedWorkRan = MainQueue::main().drain() > 0;
    if (scene) {
        scene->frameCallback(std::chrono::duration<double>(frameTime - impl_->start).count());
        MainQueue::main().drain();
    }

    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    const bool sceneChanged = scene && scene->needsRender(dw, dh);
    const Rect bounds{0, 0, static_cast<float>(w), static_cast<float>(h)};
    // The model's own word is asked every turn, so a change is never left for a later one; main-
    // queue work from timers and other threads, and a screen in motion, count as changes too.
    const bool modelChanged =
        !bodyMayHaveChanged_ || bodyMayHaveChanged_() || queuedWorkRan || impl_->treeAnimates;
    bool treeChanged = false;
    // Actions run after a turn's drawing, so the turns after input build the screen again too.
    if (modelChanged || input || impl_->settleTurns > 0 || !impl_->haveTree || bounds != impl_->treeBounds) {
        View next = body();
        if (auto toast = ShareService::toasts().visible(animationClock())) {
            // The share service's confirmations sit over everything, at the top centre, where
            // neither the top bar nor a sheet keeps anything.
            next = zstack({std::move(next), vstack({toastView(*toast), spacer()}).padding({.top = 12})});
        }
        // A background bake holds every font laid out so far: the layout stays as it was.
        if (fonts.adoptBackgroundBake()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        layoutTree(next, bounds, fonts);
        bool fontsRebuilt = false;
        if (fonts.rebuildIfNeeded()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            layoutTree(next, bounds, fonts);
            fontsRebuilt = true;
        }
        treeChanged = !impl_->haveTree || fontsRebuilt || !drawsSame(next, tree);
        tree = std::move(next);
        impl_->haveTree = true;
        impl_->treeBounds = bounds;
        impl_->treeAnimates = animates(tree) || ShareService::toasts().animating(animationClock());
    }

    if (input) impl_->settleTurns = 3;
    const bool sizeChanged = dw != impl_->drawnWidth || dh != impl_->drawnHeight;
    // A scene that changes turn after turn moves: its frames get the cheaper blur, and the first
    // turn it keeps still is drawn again with the exact one, so a settled frame never keeps it.
    const bool sceneMoving = sceneChanged && impl_->sceneChangedLastTurn && !sizeChanged;
    impl_->sceneChangedLastTurn = sceneChanged;
    const bool draw = !impl_->drawnOnce || sizeChanged || sceneChanged || treeChanged ||
                      impl_->settleTurns > 0 || !impl_->blurExact;
    if (impl_->settleTurns > 0) --impl_->settleTurns;
    if (!draw) return !quit_;  // the window keeps showing the last picture
    impl_->drawnOnce = true;
    impl_->drawnWidth = dw;
    impl_->drawnHeight = dh;

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    if (scene) {
        // The scene covers the whole window: no clear needed under it.
        const View* hostedView = findHostedView(tree);
        scene->render(hostedView ? hostedView->layout.frame : bounds, dw, dh);
    } else {
        glClearColor(0.10f, 0.11f, 0.13f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The blur of an unchanged picture is the one already made.
    if (sceneChanged || sizeChanged || !impl_->blurValid || !impl_->blurExact) {
        impl_->blur->capture(dw, dh, 0, sceneMoving ? BlurQuality::moving : BlurQuality::exact);
        impl_->blurExact = !sceneMoving;
    }
    impl_->blurValid = true;
    impl_->renderer->setBackdrop(Backdrop{impl_->blur->texture(), true});

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (impl_->pointer.seen) {
        // While the scene owns a drag, the interface sees no button held.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {impl_->pointer.x, impl_->pointer.y};
        const int buttons = impl_->pointer.sceneDrag ? 0 : impl_->pointer.buttons;
        io.MouseDown[0] = buttons & 1;
        io.MouseDown[1] = buttons & 2;
        io.MouseDown[2] = buttons & 4;
    }
    ImGui::NewFrame();
    impl_->renderer->draw(tree);
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window_);
    if (fontsToPrepare_) fonts.bakeInBackground(*std::exchange(fontsToPrepare_, std::nullopt));

    return !quit_;
}

}  // namespace platform::ui
