// Drives the real vantor3d binary's reel command.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Graphics2D/PngImageFile.h"
#include "Platform/Json/JsonValue.h"

namespace {

namespace fs = std::filesystem;

// Runs the reel command as a separate process and checks what a caller sees: the exit status, both
// output streams and the files on disk. Each test makes a TempDir, hands it to vantor3d() with a
// string of arguments and reads the CommandRun that comes back. The arguments pass through a
// shell, so the tests wrap paths in single quotes. Together the tests pin three exit statuses: 0
// for a written reel, 1 for an export that fails, 2 for arguments that are refused.
struct CommandRun {
    int status = -1;
    std::string out, err;
};

// The process id and the test's name form the path, so tests running at once in separate processes
// do not share a folder. The destructor also runs when an ASSERT leaves the test early. It can
// only be made inside a running test, because current_test_info() is null elsewhere.
struct TempDir {
    fs::path path =
        fs::temp_directory_path() / ("reel-command-test-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// `prefix` runs in the same shell before the program (limits, traps).
CommandRun vantor3d(const TempDir& dir, const std::string& args, const std::string& prefix = "") {
    // The pipe carries standard output alone; standard error goes to a file so that the two can be
    // checked apart.
    const std::string errFile = (dir.path / "stderr.txt").string();
    const std::string command = prefix + std::string(VANTOR3D_PATH) + " " + args + " 2>'" + errFile + "'";
    // popen's shell starts a second one with the command in double quotes. The single quotes
    // inside survive to that second shell, so a path with a space stays one argument; a double
    // quote or dollar sign in `args` would be taken by the first shell.
    FILE* pipe = ::popen(("sh -c \"" + command + "\"").c_str(), "r");
    CommandRun run;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
    const int raw = ::pclose(pipe);
    // pclose gives a raw wait status, which holds an exit code only after a normal exit. The -1
    // used otherwise matches none of the statuses the tests expect.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    fs::remove(errFile);
    return run;
}

TEST(ReelCommandTest, PrintsTheReceiptAsJson) {
    TempDir dir;
    const fs::path out = dir.path / "my reel.mp4";  // a space, escaped in the URL
    const CommandRun run =
        vantor3d(dir, "reel --size 128x96 --fps 30 --frames 4 --accent 1,0.5,0 --out '" + out.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress when standard error is not a terminal";
    const auto doc = platform::parseJson(run.out.substr(0, run.out.size() - 1));
    ASSERT_TRUE(doc) << run.out;
    std::string url = "file://" + out.string();
    // Replaces the first space only, so the temporary folder's own path must not contain one.
    url.replace(url.find(' '), 1, "%20");
    EXPECT_EQ(*doc->find("fileURL")->asString(), url);
    EXPECT_EQ(doc->find("width")->asInt64(), 128);
    EXPECT_EQ(doc->find("height")->asInt64(), 96);
    EXPECT_EQ(doc->find("fps")->asInt64(), 30);
    EXPECT_EQ(doc->find("frameCount")->asInt64(), 4);
    EXPECT_EQ(doc->find("fileSizeBytes")->asInt64(), static_cast<std::int64_t>(fs::file_size(out)));
    EXPECT_EQ(*doc->find("codecName")->asString(), "HEVC");
    // 4 frames at 30 per second last about 0.1333 s.
    EXPECT_NEAR(*doc->find("durationSeconds")->asDouble(), 4.0 / 30, 1e-12);
    EXPECT_NEAR(*doc->find("sizeKB")->asDouble(), fs::file_size(out) / 1024.0, 1e-9);
    EXPECT_GT(*doc->find("encodeSeconds")->asDouble(), 0);
}

TEST(ReelCommandTest, MakesAReelOfASnapshot) {
    TempDir dir;
    const auto bay =
        platform::Image::make(64, 48, platform::PixelFormat::rgba8, platform::AlphaMode::straight,
                              std::vector<std::uint8_t>(64 * 48 * 4, 200));
    ASSERT_TRUE(platform::writePngImage(*bay, (dir.path / "bay.png").string()).has_value());
    const CommandRun run =
        vantor3d(dir, "reel --snapshot '" + (dir.path / "bay.png").string() + "' --size 96x160 " +
                          "--frames 2 --out '" + (dir.path / "bay.mp4").string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(fs::file_size(dir.path / "bay.mp4"), 0u);
}

TEST(ReelCommandTest, BadArgumentsSayWhyInOneLineAndTouchNothing) {
    TempDir dir;
    const fs::path keep = dir.path / "keep.mp4";
    std::ofstream(keep) << "an earlier clip";
    std::ofstream(dir.path / "text.png") << "not a picture";
    fs::create_directories(dir.path / "folder.mp4");
    // Cases with this suffix aim at a file that already has content, so a command that opened its
    // output before checking its arguments would fail the comparison at the end of the loop.
    const std::string out = " --out '" + keep.string() + "'";
    struct Case {
        const char* name;
        std::string args;
    };
    // 2147483648 is 2^31, one more than the largest signed 32-bit integer.
    const Case cases[] = {
        {"negative frames", "--frames -1" + out},
        {"frames not a number", "--frames many" + out},
        {"zero fps", "--fps 0" + out},
        {"fps beyond the 32-bit time scale", "--fps 2147483648" + out},
        {"zero size", "--size 0x0" + out},
        {"odd size", "--size 1081x1920" + out},
        {"size without x", "--size 1080" + out},
        {"accent of two numbers", "--accent 0.1,0.2" + out},
        {"accent above 1", "--accent 0.1,0.2,1.5" + out},
        {"missing snapshot", "--snapshot '" + (dir.path / "missing.png").string() + "'" + out},
        {"snapshot that is no PNG", "--snapshot '" + (dir.path / "text.png").string() + "'" + out},
        {"output in a missing folder", "--out '" + (dir.path / "nowhere" / "reel.mp4").string() + "'"},
        {"output that is a folder", "--out '" + (dir.path / "folder.mp4").string() + "'"},
        {"output that is a device", "--out /dev/null"},
        {"unknown option", "--colour red" + out},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CommandRun run = vantor3d(dir, "reel " + k.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(run.err.rfind("vantor3d reel: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        std::ifstream kept(keep);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier clip");
    }
    // A command that deleted its output path after a failure could have removed the device itself.
    EXPECT_TRUE(fs::exists("/dev/null"));
    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directories(dir.path / "locked");
        fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(vantor3d(dir, "reel --out '" + (dir.path / "locked" / "r.mp4").string() + "'").status, 2);
        // Deleting entries of a folder needs write permission on it, so it is given back before
        // TempDir cleans up.
        fs::permissions(dir.path / "locked", fs::perms::owner_all);
    }
}

TEST(ReelCommandTest, AFailedExportExitsOneWithTheErrorsText) {
    TempDir dir;
    // Writes beyond 64 KB fail (the signal that would end the process is ignored), so the writer
    // cannot finish the file.
    const CommandRun run = vantor3d(dir, "reel --frames 40 --out '" + (dir.path / "big.mp4").string() + "'",
                                    "ulimit -f 128; trap '' XFSZ; ");
    // The limit counts blocks of 512 bytes, so 128 of them make 65536. An ignored signal stays
    // ignored in the program the shell starts, so the write returns an error that the command can
    // report.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("vantor3d reel: Video finalization failed: ", 0), 0u) << run.err;
}

}  // namespace
