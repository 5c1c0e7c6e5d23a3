// Installs the build into a temporary prefix with `cmake --install` and checks what a desktop
// finds there: the program runs from any folder and finds its models, and the desktop entry and
// metainfo pass the freedesktop validators.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class InstallTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("vantor-install-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "elsewhere");
        installed_ = run("cmake --install '" VANTOR_BUILD_DIR "' --prefix '" + (root_ / "prefix").string() +
                         "' >'" + (root_ / "install.log").string() + "' 2>&1") == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    static fs::path prefix() { return root_ / "prefix"; }

    static inline fs::path root_;
    static inline bool installed_ = false;
};

TEST_F(InstallTest, LaysOutTheDesktopFiles) {
    ASSERT_TRUE(installed_) << readFile(root_ / "install.log");
    for (const char* file :
         {"bin/vantor3d", "share/vantor3d/Resources/FabAssets/fab_vt_ev_suv.usdz",
          "share/applications/" VANTOR_APP_ID ".desktop", "share/metainfo/" VANTOR_APP_ID ".metainfo.xml",
          "share/icons/hicolor/scalable/apps/" VANTOR_APP_ID ".svg",
          "share/icons/hicolor/48x48/apps/" VANTOR_APP_ID ".png",
          "share/icons/hicolor/256x256/apps/" VANTOR_APP_ID ".png", "share/man/man1/vantor3d.1",
          "share/bash-completion/completions/vantor3d"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(prefix() / file));
    }
    EXPECT_EQ(run("desktop-file-validate '" +
                  (prefix() / "share/applications/" VANTOR_APP_ID ".desktop").string() + "'"),
              0);
    EXPECT_EQ(run("appstreamcli validate --no-net '" +
                  (prefix() / "share/metainfo/" VANTOR_APP_ID ".metainfo.xml").string() + "' >/dev/null"),
              0);
    // The metainfo carries the program's own version.
    EXPECT_NE(readFile(prefix() / "share/metainfo/" VANTOR_APP_ID ".metainfo.xml")
                  .find("<release version=\"" VANTOR_VERSION "\""),
              std::string::npos);
}

// The same frame from the build tree and from the installed copy run in another folder: the
// installed program found its models through its own location. One frame: it steps by the first
// frame's fixed 1/60 s. Later frames step by the wall-clock time since the frame before, and a garage
// at rest shows frames again in a few milliseconds, so two runs of several frames differ in the cable.
TEST_F(InstallTest, InstalledProgramRendersTheGarageFromAnyFolder) {
    ASSERT_TRUE(installed_) << readFile(root_ / "install.log");
    const fs::path installedFrame = root_ / "installed.png";
    const fs::path buildFrame = root_ / "build.png";
    ASSERT_EQ(run("cd '" + (root_ / "elsewhere").string() + "' && '" + (prefix() / "bin/vantor3d").string() +
                  "' --headless --frames 1 --screenshot '" + installedFrame.string() + "' >/dev/null 2>&1"),
              0);
    ASSERT_EQ(run("'" VANTOR3D_PATH "' --headless --frames 1 --screenshot '" + buildFrame.string() +
                  "' >/dev/null 2>&1"),
              0);
    const std::string a = readFile(installedFrame), b = readFile(buildFrame);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "the installed program drew a different frame";

    FILE* pipe = ::popen(("'" + (prefix() / "bin/vantor3d").string() + "' --version").c_str(), "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    EXPECT_EQ(std::string(line), "vantor3d " VANTOR_VERSION "\n");
}

}  // namespace
