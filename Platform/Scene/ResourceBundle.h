#pragma once
// An application's read-only resources (scene files), looked up by name and extension like a
// bundle's resources. Where its root is (beside the executable, in the installed share folder, in
// the source tree) is the application's knowledge; `findBesideExecutable` is the mechanism.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace platform {

class ResourceBundle {
  public:
    explicit ResourceBundle(std::filesystem::path root) : root_(std::move(root)) {}

    // The first of `candidates` (relative to the running executable's folder) that is a folder.
    [[nodiscard]] static std::optional<std::filesystem::path> findBesideExecutable(
        std::initializer_list<std::filesystem::path> candidates);

    const std::filesystem::path& root() const { return root_; }

    // The regular file `name`.`extension` in `subdirectory` (empty: the root), if it exists.
    // Names with path separators or leading dots are not resource names and find nothing.
    [[nodiscard]] std::optional<std::filesystem::path> url(std::string_view name, std::string_view extension,
                                                           std::string_view subdirectory = {}) const;

  private:
    std::filesystem::path root_;
};

}  // namespace platform
