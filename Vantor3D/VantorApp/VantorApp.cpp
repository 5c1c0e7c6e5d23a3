#include "Vantor3D/VantorApp/VantorApp.h"

#include <cstdio>

namespace vantor {

namespace {

platform::ui::WindowOptions windowOptions() {
    platform::ui::WindowOptions options;
    options.title = "Vantor 3D";
    // The window opens at its minimum content size.
    options.width = options.minWidth = 960;
    options.height = options.minHeight = 680;
    return options;
}

}  // namespace

VantorStore& sharedStore() {
    static VantorStore* store = new VantorStore();  // lives until the process ends
    return *store;
}

// The hosted 3D view; none until the scene renderer is wired in.
struct VantorApp::Scene {};

VantorApp::VantorApp() : store_(sharedStore()), root_(store_), window_(windowOptions()) {}

VantorApp::~VantorApp() = default;

std::optional<std::string> VantorApp::open() { return window_.open(); }

int VantorApp::run() {
    return window_.run([this] { return root_.body(); }, nullptr);
}

bool VantorApp::runFrame() {
    return window_.runFrame([this] { return root_.body(); }, nullptr);
}

int runVantorApp() {
    VantorApp app;
    if (auto problem = app.open()) {
        std::fprintf(stderr, "vantor3d: %s; run `vantor3d --headless` to render offscreen instead\n", problem->c_str());
        return 1;
    }
    return app.run();
}

}  // namespace vantor
