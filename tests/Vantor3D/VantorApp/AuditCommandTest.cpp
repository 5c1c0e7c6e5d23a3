// Drives the real vantor3d binary's audit subcommand on PNG files written for the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Graphics2D/PngImageFile.h"
#include "Platform/Json/JsonValue.h"

// Runs the audit subcommand as a child process and checks its exit status and the JSON report on
// its standard output. The fixture gives each test a temporary folder, frame() writes PNG pictures
// with a known share of white into it, and vantor3d() starts the binary on them and collects the
// result. Exit status carries the outcome: 0 for a passed audit, 1 for a failed one, 2 for input
// or arguments that are refused. The declaration below lets the child inherit the test's
// environment through posix_spawn.
extern char** environ;

namespace {

// The status stays -1 when the pipe or the spawn fails or the child is ended by a signal, so such
// a run can't be mistaken for one of the expected exit codes.
struct CommandRun {
    int status = -1;
    std::string out;
};

// Takes the arguments by value because the program path and the subcommand are put in front of
// them, and because argv needs writable strings.
CommandRun vantor3d(std::vector<std::string> args) {
    args.insert(args.begin(), {VANTOR3D_PATH, "audit"});
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn. The list ends with a null pointer, as exec-style calls require.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: standard output goes to the pipe, standard error
    // is discarded, and the read end, which the child has no use for, is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VANTOR3D_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end before reading. While any write end is open,
    // read() never reports the end of the output and the loop below would hang.
    close(fds[1]);
    CommandRun run;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) run.out.append(chunk, static_cast<std::size_t>(n));
    // The output is drained before the wait below. Waiting first could deadlock, as a child with
    // more output than the pipe holds blocks until somebody reads.
    close(fds[0]);
    int raw = 0;
    if (spawned == 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    return run;
}

class AuditCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() / ("audit-command-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A 320 × 240 frame: a vertical ramp from dark to light (a wide tonal range, no text), with
    // the top `whiteRows` rows pure white.
    std::string frame(const std::string& name, int whiteRows) {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 240; ++y) {
            // The ramp runs from 20 in row 0 to 219 in row 239 (20 + 239 * 200 / 240 in integers),
            // so it never reaches 255 and only the rows asked for are pure white.
            const auto v = static_cast<std::uint8_t>(y < whiteRows ? 255 : 20 + y * 200 / 240);
            for (int x = 0; x < 320; ++x) pixels.insert(pixels.end(), {v, v, v, 255});
        }
        const auto image = platform::Image::make(320, 240, platform::PixelFormat::rgba8,
                                                 platform::AlphaMode::straight, std::move(pixels));
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(platform::writePngImage(*image, path));
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(AuditCommandTest, PrintsTheReportAndExitsByTheVerdict) {
    const std::string clean = frame("clean.png", 0);
    const std::string blown = frame("blown.png", 24);  // 10 % of the frame clipped to white

    // Besides the exit status, a case gives the expected application name and the expected result
    // of the blow-out check alone.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* app;
        bool blowoutGate;
    };
    // The last two cases use the same picture: 24 of 240 rows are white, exactly 10 %, which fails
    // under the default limit and passes with a limit of 10, so a value equal to the limit is
    // accepted. The options also stand both before and after the file name.
    const std::vector<Case> cases{
        {"a clean frame passes", {clean}, 0, "Vantor 3D", true},
        {"the application name is carried", {clean, "--app", "Garage Planner"}, 0, "Garage Planner", true},
        {"blow-out over the default limit fails", {blown}, 1, "Vantor 3D", false},
        {"a limit of the blow-out passes it", {"--max-blowout", "10", blown}, 0, "Vantor 3D", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = vantor3d(c.args);
        EXPECT_EQ(run.status, c.status);
        // Only the first line is parsed as the report. Without a line break, find() gives npos and
        // substr() takes the whole output.
        const auto doc = platform::parseJson(run.out.substr(0, run.out.find('\n')));
        ASSERT_TRUE(doc) << run.out;
        platform::JsonObjectReader report(*doc);
        EXPECT_EQ(report.string("appName"), c.app);
        // Both sections have to exist before they are dereferenced below.
        ASSERT_TRUE(doc->find("photorealism") && doc->find("ocr"));
        platform::JsonObjectReader photo(*doc->find("photorealism"));
        EXPECT_EQ(photo.int64("width"), 320);
        EXPECT_EQ(photo.int64("height"), 240);
        EXPECT_EQ(photo.boolean("passedBlowoutGate"), c.blowoutGate);
        platform::JsonObjectReader ocr(*doc->find("ocr"));
        EXPECT_EQ(ocr.int64("recognizedTokenCount"), 0);
        // The verdict in the report has to agree with the exit status: true with 0, false with 1.
        EXPECT_EQ(report.boolean("overallPassed"), c.status == 0);
        EXPECT_TRUE(report && photo && ocr);
    }
}

// Refused input has to end with status 2 and print nothing to standard output, so a caller can
// tell it from a picture that was read and failed with 1. The error text isn't checked here,
// because vantor3d() discards standard error.
TEST_F(AuditCommandTest, RefusesUnreadableImagesAndBadArguments) {
    const std::string clean = frame("clean.png", 0);
    const std::string text = (dir_ / "notes.png").string();
    // The temporary stream is destroyed at the end of the statement, which writes the file out
    // before the command reads it.
    std::ofstream(text) << "not a picture";
    const std::string truncated = (dir_ / "truncated.png").string();
    {
        std::ifstream in(clean, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Half of a valid PNG still starts with the right signature, so the refusal has to come
        // from the incomplete data, unlike for the text file above.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const std::vector<std::vector<std::string>> refused{
        {},
        {(dir_ / "missing.png").string()},
        {text},
        {truncated},
        {clean, "--max-blowout"},
        {clean, "--max-blowout", "lots"},
        {clean, "--max-blowout", "-1"},
        {clean, "--max-blowout", "nan"},
        {clean, "--app"},
        {clean, clean},
        {clean, "--verbose"},
    };
    for (const auto& args : refused) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const CommandRun run = vantor3d(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
