// usdz_load_timer FILE...: loads each USDZ package as the application does and prints how many
// nodes and triangles it gave. A timed end-to-end command for the loader: run it under
// /usr/bin/time -v with files from make_hostile_usdz.py to see time and peak memory.
#include "Platform/Scene/UsdzArchive.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: usdz_load_timer FILE...\n", stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto scene = platform::loadUsdzScene(argv[i]);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::size_t nodes = 0, triangles = 0;
        if (scene) {
            scene->rootNode()->enumerateHierarchy([&](platform::Node& n) {
                ++nodes;
                if (n.geometry) triangles += n.geometry->mesh().indices.size() / 3;
                return true;
            });
        }
        std::printf("%s: %s, %zu nodes, %zu triangles, %.1f ms\n", argv[i], scene ? "scene" : "no scene",
                    nodes, triangles, ms);
    }
    return 0;
}
