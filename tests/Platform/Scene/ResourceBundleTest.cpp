/*
 * Looks up folders relative to the running test binary, so the results do not depend on the
 * working directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Scene/ResourceBundle.h"

namespace {

std::filesystem::path executableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(ResourceBundleTest, FindBesideExecutableTakesTheFirstFolderThatExists) {
    using platform::ResourceBundle;
    // Paths compare by their text, so the expected value keeps the trailing dots. Both existing
    // folders would do, and the earlier one wins.
    EXPECT_EQ(ResourceBundle::findBesideExecutable({"no-such-folder", "..", "."}), executableFolder() / "..");
    EXPECT_EQ(ResourceBundle::findBesideExecutable({"."}), executableFolder() / ".");
    EXPECT_EQ(ResourceBundle::findBesideExecutable({"no-such-folder", "also/missing"}), std::nullopt);
    // A file is not a resource root.
    const auto self = std::filesystem::read_symlink("/proc/self/exe").filename();
    EXPECT_EQ(ResourceBundle::findBesideExecutable({self}), std::nullopt);
}

}  // namespace
