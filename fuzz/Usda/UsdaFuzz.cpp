// Feeds arbitrary text to the USDA reader and the scene builder: neither may crash, hang or
// exhaust memory on a damaged file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/Scene/UsdScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto scene = platform::readUsdaScene(text)) {
        // Walking the result touches every node and mesh the builder made.
        std::size_t triangles = 0;
        scene->rootNode()->enumerateHierarchy([&](platform::Node& n) {
            if (n.geometry) triangles += n.geometry->mesh().indices.size() / 3;
            return true;
        });
        (void)triangles;
    }
    return 0;
}
