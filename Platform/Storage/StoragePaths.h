#pragma once
// Where the stores keep their files, after the XDG base directory rules: an absolute
// $XDG_CONFIG_HOME / $XDG_DATA_HOME wins, anything else falls back to ~/.config and ~/.local/share.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

std::filesystem::path configHome();
std::filesystem::path dataHome();

// A name that is safe as one path component: letters, digits, '.', '-', '_', not starting with '.'.
[[nodiscard]] bool isSafeFileName(std::string_view name);

// Creates the directory and its parents, owner-only for the ones it creates. False on failure.
[[nodiscard]] bool ensurePrivateDirectory(const std::filesystem::path& dir);

}  // namespace platform
