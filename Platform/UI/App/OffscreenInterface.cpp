/*
 * Renders one frame of a view tree over an optional scene into a caller's framebuffer, using
 * ImGui's OpenGL backend without a platform backend. initialize() must succeed before drawFrame(),
 * which dereferences the fonts, blur and renderer made there. Each frame builds and lays out the
 * tree, paints the scene or a plain colour, blurs that picture, then draws the interface over it.
 */
#include "Platform/UI/App/OffscreenInterface.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>

#include "Platform/UI/App/GlBackdropBlur.h"
#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/App/ImGuiViewRenderer.h"
#include "Platform/UI/Layout.h"

namespace platform::ui {

struct OffscreenInterface::Impl {
    std::unique_ptr<ImGuiFontLibrary> fonts;
    std::unique_ptr<ImGuiViewRenderer> renderer;
    std::unique_ptr<GlBackdropBlur> blur;
    // Set only once the OpenGL backend is up, so after a failed initialize() the destructor does
    // not shut down or destroy anything a second time.
    bool imguiReady = false;
};

OffscreenInterface::OffscreenInterface() : impl_(std::make_unique<Impl>()) {}

OffscreenInterface::~OffscreenInterface() {
    impl_->blur.reset();
    if (impl_->imguiReady) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
    }
}

platform::Expected<void> OffscreenInterface::initialize() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui::DestroyContext();
        return platform::fail("cannot set up the interface's OpenGL renderer");
    }
    impl_->imguiReady = true;
    impl_->fonts = std::make_unique<ImGuiFontLibrary>(io.Fonts);
    impl_->renderer = std::make_unique<ImGuiViewRenderer>(*impl_->fonts);
    impl_->blur = std::make_unique<GlBackdropBlur>();
    return {};
}

void OffscreenInterface::drawFrame(const std::function<View()>& body, HostedScene* scene, int width,
                                   int height, unsigned framebuffer, double deltaSec) {
    ImGuiFontLibrary& fonts = *impl_->fonts;
    const Rect bounds{0, 0, static_cast<float>(width), static_cast<float>(height)};
    View tree = body();
    layoutTree(tree, bounds, fonts);
    // The first layout can call for fonts the atlas lacks. A rebuild makes the uploaded texture
    // stale, so it is replaced, and the tree is measured again with the new fonts.
    if (fonts.rebuildIfNeeded()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        layoutTree(tree, bounds, fonts);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    if (scene) {
        const View* hosted = findHostedView(tree);
        scene->render(hosted ? hosted->layout.frame : bounds, width, height);
    } else {
        glClearColor(0.10f, 0.11f, 0.13f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Captured after the scene and before the interface, so panels blur only what lies behind
    // them.
    impl_->blur->capture(width, height, framebuffer);
    impl_->renderer->setBackdrop(Backdrop{impl_->blur->texture(), true});

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {static_cast<float>(width), static_cast<float>(height)};
    io.DisplayFramebufferScale = {1, 1};
    // ImGui requires a positive step after its first frame: a deltaSec of 0 becomes 0.0001.
    io.DeltaTime = static_cast<float>(std::max(deltaSec, 1e-4));
    io.MousePos = {-1e6f, -1e6f};  // nothing hovered
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    impl_->renderer->draw(tree);
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace platform::ui
