#pragma once
// USDZ packages: a zip of stored (uncompressed) entries whose first USD file is the root layer.
// Reading goes through libzip and accepts the ASCII layer (.usda) only; writing is our own, since
// the format asks every entry's data to start on a 64-byte boundary, which libzip cannot arrange.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Scene/Scene.h"

namespace platform {

// Nothing when the file is missing, not a zip, has no readable .usda root layer, or the layer
// does not parse. Never reports why (callers drop the object).
std::shared_ptr<Scene> loadUsdzScene(const std::filesystem::path& path);
std::shared_ptr<Scene> readUsdzScene(std::span<const std::uint8_t> bytes);

struct UsdzEntry {
    std::string name;  // path inside the package, e.g. "fab_vt_workbench.usda"
    std::vector<std::uint8_t> data;
};

// A package of stored entries in the given order (the root layer first), each entry's data
// 64-byte aligned by padding in its local header's extra field. Deterministic: no time stamps.
std::vector<std::uint8_t> makeUsdzArchive(const std::vector<UsdzEntry>& entries);

// Writes through a temporary file and a rename, so a reader never sees half a package.
bool writeUsdzFile(const std::filesystem::path& path, const std::vector<UsdzEntry>& entries);

}  // namespace platform
