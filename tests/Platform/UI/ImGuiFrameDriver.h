#pragma once
// Frames of a view tree through a real Dear ImGui context with the real fonts, without a window:
// each frame lays the tree out, draws it and hit-tests it with a simulated pointer. One driver a
// test: ImGui's context is process-wide, and the driver owns it from construction to destruction.

#include <imgui.h>

#include <memory>

#include "Platform/UI/App/ImGuiFontLibrary.h"
#include "Platform/UI/App/ImGuiViewRenderer.h"
#include "Platform/UI/Layout.h"

namespace platform::ui {

class ImGuiFrameDriver {
  public:
    explicit ImGuiFrameDriver(Size window) : window_(window) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {window.width, window.height};
        io.DeltaTime = 1.0f / 60;
        fonts_ = std::make_unique<ImGuiFontLibrary>(io.Fonts);
        renderer_ = std::make_unique<ImGuiViewRenderer>(*fonts_);
    }
    ~ImGuiFrameDriver() {
        renderer_.reset();
        fonts_.reset();
        ImGui::DestroyContext();
    }
    ImGuiFrameDriver(const ImGuiFrameDriver&) = delete;
    ImGuiFrameDriver& operator=(const ImGuiFrameDriver&) = delete;

    // One frame of `tree` with the pointer at `p`, the button held or not; the tree as laid out.
    View frame(View tree, Point p, bool down) {
        const Rect bounds{0, 0, window_.width, window_.height};
        layoutTree(tree, bounds, *fonts_);
        if (fonts_->rebuildIfNeeded()) layoutTree(tree, bounds, *fonts_);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {p.x, p.y};
        io.MouseDown[0] = down;
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        ImGui::NewFrame();
        renderer_->draw(tree);
        ImGui::Render();
        drawnVertices_ = ImGui::GetDrawData()->TotalVtxCount;
        return tree;
    }

    ImGuiFontLibrary& fonts() { return *fonts_; }
    // Vertices the last frame drew.
    int drawnVertices() const { return drawnVertices_; }

  private:
    Size window_;
    std::unique_ptr<ImGuiFontLibrary> fonts_;
    std::unique_ptr<ImGuiViewRenderer> renderer_;
    int drawnVertices_ = 0;
};

}  // namespace platform::ui
