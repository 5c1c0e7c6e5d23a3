#include "Platform/Scene/ResourceBundle.h"

#include <memory>
#include <system_error>

namespace platform {

namespace {

std::unique_ptr<ResourceBundle>& mainBundle() {
    static std::unique_ptr<ResourceBundle> bundle;
    return bundle;
}

bool isPlainName(std::string_view s) {
    return !s.empty() && s.front() != '.' && s.find('/') == std::string_view::npos &&
           s.find('\0') == std::string_view::npos;
}

std::filesystem::path locateRoot() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path dir = exe.parent_path();
        for (const auto& candidate : {dir / "Resources", dir / ".." / "share" / "vantor3d" / "Resources"})
            if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return VANTOR_SOURCE_RESOURCE_DIR;
}

}  // namespace

const ResourceBundle& ResourceBundle::main() {
    auto& bundle = mainBundle();
    if (!bundle) bundle = std::make_unique<ResourceBundle>(locateRoot());
    return *bundle;
}

void ResourceBundle::setMainRoot(std::filesystem::path root) {
    mainBundle() = std::make_unique<ResourceBundle>(std::move(root));
}

std::optional<std::filesystem::path> ResourceBundle::url(std::string_view name, std::string_view extension,
                                                         std::string_view subdirectory) const {
    if (!isPlainName(name) || (!extension.empty() && !isPlainName(extension))) return std::nullopt;
    if (!subdirectory.empty() && !isPlainName(subdirectory)) return std::nullopt;
    std::filesystem::path p = subdirectory.empty() ? root_ : root_ / subdirectory;
    std::string file(name);
    if (!extension.empty()) file += "." + std::string(extension);
    p /= file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

}  // namespace platform
