#pragma once
// The application's read-only resources (scene files), looked up by name and extension like a
// bundle's resources. The main bundle's root is, in order: the root the application sets, a
// "Resources" folder beside the executable, "../share/vantor3d/Resources" from it, and the source
// tree's "Resources" folder (so programs run from the build tree find them).

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class ResourceBundle {
  public:
    explicit ResourceBundle(std::filesystem::path root) : root_(std::move(root)) {}

    // Main thread; set it before the first lookup of the main bundle.
    static const ResourceBundle& main();
    static void setMainRoot(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // The regular file `name`.`extension` in `subdirectory` (empty: the root), if it exists.
    // Names with path separators or leading dots are not resource names and find nothing.
    std::optional<std::filesystem::path> url(std::string_view name, std::string_view extension,
                                             std::string_view subdirectory = {}) const;

  private:
    std::filesystem::path root_;
};

}  // namespace platform
