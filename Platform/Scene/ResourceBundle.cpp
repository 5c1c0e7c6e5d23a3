/*
 * Finds a resource folder near the running program and looks up files in it. Failures of the file
 * system calls come back as an empty result through error codes rather than as exceptions.
 */
#include "Platform/Scene/ResourceBundle.h"

#include <system_error>

namespace platform {

namespace {

// Refusing slashes and leading dots rules out "..", so each part stays a single path component. A
// NUL would cut the path short in system calls.
bool isPlainName(std::string_view s) {
    return !s.empty() && s.front() != '.' && s.find('/') == std::string_view::npos &&
           s.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> ResourceBundle::findBesideExecutable(
    std::initializer_list<std::filesystem::path> candidates) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    for (const auto& candidate : candidates) {
        const std::filesystem::path dir = exe.parent_path() / candidate;
        // An error counts as not a folder, and the next candidate is tried.
        if (std::filesystem::is_directory(dir, ec)) return dir;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> ResourceBundle::url(std::string_view name, std::string_view extension,
                                                         std::string_view subdirectory) const {
    if (!isPlainName(name) || (!extension.empty() && !isPlainName(extension))) return std::nullopt;
    if (!subdirectory.empty() && !isPlainName(subdirectory)) return std::nullopt;
    std::filesystem::path p = subdirectory.empty() ? root_ : root_ / subdirectory;
    std::string file(name);
    // The dot is added here, so the extension is passed without one: "a" and "txt" give "a.txt".
    if (!extension.empty()) file += "." + std::string(extension);
    p /= file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

}  // namespace platform
