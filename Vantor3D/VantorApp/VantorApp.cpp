#include "Vantor3D/VantorApp/VantorApp.h"

#include <cstdio>
#include <memory>

#include "Platform/UI/App/SdlApplication.h"
#include "Vantor3D/VantorRootView/VantorRootView.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace vantor {

namespace {

// The one store of the process, created on first use and kept until it ends.
VantorStore& sharedStore() {
    static VantorStore* store = new VantorStore();
    return *store;
}

}  // namespace

int runVantorApp() {
    platform::ui::WindowOptions options;
    options.title = "Vantor 3D";
    options.width = 960;
    options.height = 680;
    platform::ui::SdlApplication app(options);
    if (auto problem = app.open()) {
        std::fprintf(stderr, "vantor3d: %s; run `vantor3d --headless` to render offscreen instead\n", problem->c_str());
        return 1;
    }
    VantorStore& store = sharedStore();
    VantorRootView root(store);
    return app.run([&root] { return root.body(); }, nullptr);
}

}  // namespace vantor
