/*
 * Works out per-user base directories from the environment, and checks names and creates
 * directories for files kept there. The path functions only compute; directories come into being
 * in ensurePrivateDirectory.
 */
#include "Platform/Storage/StoragePaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    // Reached when HOME is unset or relative: the user's entry in the password database decides,
    // and the temporary directory is the last resort.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return std::filesystem::temp_directory_path();
}

std::filesystem::path xdgDirectory(const char* variable, const char* fallbackBelowHome) {
    // Relative values are invalid by the XDG rules and must be ignored.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return homeDirectory() / fallbackBelowHome;
}

}  // namespace

std::filesystem::path configHome() {
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path dataHome() {
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

bool isSafeFileName(std::string_view name) {
    // Refusing a leading dot also rules out "." and "..", and the list below has no slash, so a
    // name cannot leave its directory.
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool ensurePrivateDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    // An existing directory keeps whatever permissions it has.
    if (std::filesystem::is_directory(dir, ec)) return true;
    if (!dir.has_parent_path() || dir.parent_path() == dir) return false;
    // The recursion climbs to the nearest existing directory and creates downwards from there: if
    // only /home/u exists, /home/u/a/b makes a, then b.
    if (!ensurePrivateDirectory(dir.parent_path())) return false;
    std::filesystem::create_directory(dir, ec);
    if (ec && !std::filesystem::is_directory(dir)) return false;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    return std::filesystem::is_directory(dir, ec);
}

}  // namespace platform
