// The command line every vantor3d command shares: help, option placement, the error shape, and
// never exiting 0 after output was lost. Drives the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Vantor3dRun.h"

namespace {

using vantor::testing::runVantor3d;
using vantor::testing::Stdout;
using vantor::testing::Vantor3dOptions;
using vantor::testing::Vantor3dRun;

namespace fs = std::filesystem;

// Runs the real binary through runVantor3d() and compares exit status, standard output and
// standard error with tables of cases. Successful commands print their result to standard output,
// while errors leave it empty and put one line on standard error that starts with the command's
// name. Status 2 marks wrong usage and 1 a failure in the data or the output. Further tests
// redirect output to places that can't take it, feed damaged copies of the example blueprint
// below, and name displays that don't exist.
const fs::path kExampleBlueprint = fs::path(SOURCE_DIR) / "Resources/Examples/garage-bay.blueprint.json";

// Counts line breaks, so a last line without one isn't counted. An expected count of 1 therefore
// also fails for an error message that doesn't end its line.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Drops the last character, the line break after the JSON, and guards the empty case, where size()
// - 1 would wrap around. Output that doesn't parse, a missing key and a value that isn't a string
// all give "(none)", so the comparison in the test fails with a readable value instead of a crash.
std::string jsonString(const std::string& out, const char* key) {
    const auto doc = platform::parseJson(std::string_view(out).substr(0, out.empty() ? 0 : out.size() - 1));
    if (!doc || !doc->find(key) || !doc->find(key)->asString()) return "(none)";
    return *doc->find(key)->asString();
}

// Covers top-level commands as well as actions below them, since each has a usage text of its own.
TEST(CommandLineTest, EveryCommandPrintsItsHelpAndExitsZero) {
    const std::vector<std::vector<std::string>> commands = {
        {"--headless"},
        {"demo"},
        {"share"},
        {"share", "encode"},
        {"share", "decode"},
        {"foley"},
        {"foley", "render"},
        {"foley", "report"},
        {"daily"},
        {"hash"},
        {"voice"},
        {"catalog"},
        {"invite"},
        {"lzfse"},
        {"lzfse", "compress"},
        {"lzfse", "decompress"},
    };
    for (const auto& command : commands) {
        std::string name;
        // Joins the words with single spaces, so {"share", "encode"} becomes "share encode", the
        // form in which the usage line has to show it.
        for (const auto& word : command) name += (name.empty() ? "" : " ") + word;
        SCOPED_TRACE(name);
        for (const char* flag : {"--help", "-h"}) {
            // A fresh copy for each flag, otherwise the second run would carry both --help and -h.
            auto args = command;
            args.push_back(flag);
            const Vantor3dRun run = runVantor3d(args);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(run.out.starts_with("usage: vantor3d " + name)) << run.out;
            EXPECT_NE(run.out.find("example"), std::string::npos) << run.out;
        }
    }
    // Help wins wherever it stands, even after arguments that would be wrong.
    const Vantor3dRun late = runVantor3d({"voice", "open", "trunk", "--help"});
    // "open trunk" as two words and a trailing --help still give the help text with status 0, not
    // a voice result.
    EXPECT_EQ(late.status, 0);
    EXPECT_TRUE(late.out.starts_with("usage: vantor3d voice")) << late.out;
    const Vantor3dRun program = runVantor3d({"--help"});
    EXPECT_EQ(program.status, 0);
    for (const char* name :
         {"--headless", "demo", "share", "foley", "daily", "hash", "voice", "catalog", "invite", "lzfse"})
        EXPECT_NE(program.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
}

// Each case picks a field of the JSON output that reveals how the arguments were read, such as the
// transcript for the plain words and the domain for the option's value.
TEST(CommandLineTest, OptionsAreRecognisedWhereverTheyStand) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* key;
        const char* expected;
    } cases[] = {
        {"option after the phrase", {"voice", "open trunk", "--domain", "golfLab"}, "domain", "golfLab"},
        {"phrase after the option",
         {"voice", "--domain", "golfLab", "open trunk"},
         "transcript",
         "open trunk"},
        {"--opt=value", {"voice", "--domain=golfLab", "read the wind"}, "domain", "golfLab"},
        {"-- ends the options", {"voice", "--", "--domain", "golfLab"}, "transcript", "--domain golfLab"},
        {"words around an option",
         {"voice", "open", "--domain", "vantor", "trunk"},
         "transcript",
         "open trunk"},
        {"date given with =", {"daily", "--date=2025-03-07"}, "seedID", "2025-03-07"},
        {"app by its case name",
         {"daily", "--app", "golfLab", "--date", "2025-03-07"},
         "appID",
         "com.zentrel.golflab"},
        {"app by its stored value",
         {"daily", "--app=com.zentrel.workshopbay3d"},
         "appID",
         "com.zentrel.workshopbay3d"},
        {"the last of a repeated option",
         {"daily", "--date", "2025-01-01", "--date", "2025-03-07"},
         "seedID",
         "2025-03-07"},
    };
    // Words given separately are expected back joined by one space: "open", "--domain", "vantor",
    // "trunk" gives the transcript "open trunk", with the option and its value taken out. After
    // "--" the same option name is plain text and ends up in the transcript.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vantor3dRun run = runVantor3d(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(jsonString(run.out, c.key), c.expected) << run.out;
    }
}

TEST(CommandLineTest, EveryErrorIsOneLineNamingTheCommand) {
    // The prefix is compared at the start of the message and the other text anywhere in it, so the
    // rest of the wording can change freely. Most cases are usage errors with status 2. The bad
    // share code has status 1, because the command line itself is correct and only its data is
    // wrong.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* prefix;
        const char* says;
    } cases[] = {
        {"unknown command", {"fly"}, 2, "vantor3d: ", "unknown command 'fly'"},
        {"unknown option", {"daily", "--verbose"}, 2, "vantor3d daily: ", "unknown option '--verbose'"},
        {"missing value", {"daily", "--date"}, 2, "vantor3d daily: ", "--date needs a value"},
        {"year zero", {"daily", "--date", "0000-02-29"}, 2, "vantor3d daily: ", "'0000-02-29'"},
        {"unknown app lists the names",
         {"daily", "--app", "nope"},
         2,
         "vantor3d daily: ",
         "workshopBay, circuitLab"},
        {"too few arguments", {"hash", "onlyone"}, 2, "vantor3d hash: ", "missing SEED SALT"},
        {"too many arguments", {"hash", "a", "b", "c"}, 2, "vantor3d hash: ", "unexpected argument 'c'"},
        {"demo refuses what it does not know",
         {"demo", "--frames", "3"},
         2,
         "vantor3d demo: ",
         "unknown option '--frames'"},
        {"demo refuses arguments", {"demo", "now"}, 2, "vantor3d demo: ", "unexpected argument 'now'"},
        {"flag given a value", {"daily", "--help=yes"}, 2, "vantor3d daily: ", "unknown option '--help'"},
        {"no action", {"share"}, 2, "vantor3d share: ", "needs a command: encode or decode"},
        {"unknown action", {"lzfse", "inflate"}, 2, "vantor3d lzfse: ", "unknown lzfse command 'inflate'"},
        {"bad share code",
         {"share", "decode", "ZT3D-nonsense"},
         1,
         "vantor3d share: ",
         "Invalid or incomplete ZT3D share code."},
        {"headless bad size", {"--headless", "--size=10x10"}, 2, "vantor3d --headless: ", "--size needs"},
        {"unknown domain", {"voice", "--domain", "Vantor", "hi"}, 2, "vantor3d voice: ", "one of: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vantor3dRun run = runVantor3d(c.args);
        EXPECT_EQ(run.status, c.status);
        // A failed command must leave standard output empty, so that a script reading it never
        // takes an error for a result.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.prefix)) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// The seven commands that print to standard output, each with arguments that succeed.
const std::vector<std::vector<std::string>>& printingCommands() {
    // Built on the first call and shared by later ones. The first call comes from a running test,
    // when the example path above is already initialised.
    static const std::vector<std::vector<std::string>> commands = {
        {"share", "encode", kExampleBlueprint.string()},
        {"share", "decode",
         "zentrel-3d://blueprint?code=ZT3D-3FFB7738-XY_NToNQEIVfhcz6lpSr0ZSlRZMmXePCuJjC9EIKXDJMr"
         "Uh4Lvc-mSMGUVeTMz_fnDPAsULXQTxAhpx4zxALn8kAvWwLZEc_DYeMjn6vVOVRHAp969HAqWxyiIG9r_fY-"
         "7OAgcbnpPynYZ5esKpmtIEuw0oBkYFXiFc23BjoVYZWK14SchBv1gbedHgVRqNZMJ5PB2qy4j_EhjcTY70Q7"
         "O2MGJ8NtBqkJiGeYh-wT6iV4kF0T7-qfizzRXdCxBMlutaILVNHskvUgV1tkYP7NLjDfjJRUI2pYkvfTGaklC9"
         "bkGIjnoOP9-DPyfgJ"},
        {"daily", "--date", "2025-03-07"},
        {"hash", "2025-03-07", "abc"},
        {"voice", "open the liftgate"},
        {"invite", "--prefix", "Vantor 3D", kExampleBlueprint.string()},
        {"foley", "report"},
        {"demo"},
        {"daily", "--help"},
    };
    return commands;
}

TEST(CommandLineTest, LostOutputIsNeverASuccess) {
    // Each sink accepts the start of the command and fails only when output is written. On Linux,
    // /dev/full opens normally, but writes to it fail as if the disk had no space left. SIGPIPE is
    // ignored in the pipe case so that the write returns an error the command can report, instead
    // of the signal ending the process.
    const struct {
        const char* name;
        Vantor3dOptions options;
    } sinks[] = {
        {"full disk", {.stdoutTo = Stdout::file, .stdoutPath = "/dev/full"}},
        {"file size limit",
         {.stdoutTo = Stdout::file,
          .stdoutPath = (fs::temp_directory_path() / ("vantor-fsize-" + std::to_string(::getpid()))).string(),
          .noFileSize = true}},
        {"closed pipe, SIGPIPE ignored", {.stdoutTo = Stdout::closedPipe, .ignoreSigpipe = true}},
    };
    // Tries each sink with each command, as a command that skips the check of its output would go
    // unnoticed if only one were tested.
    for (const auto& sink : sinks) {
        for (const auto& args : printingCommands()) {
            // The remainder keeps the index in range for a command of a single word: with
            // {"demo"}, 1 % 1 is 0 and the trace shows "demo demo" instead of reading past the
            // end.
            SCOPED_TRACE(std::string(sink.name) + ": " + args[0] + " " + args[1 % args.size()]);
            const Vantor3dRun run = runVantor3d(args, sink.options);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(lines(run.err), 1u) << run.err;
            EXPECT_NE(run.err.find("cannot write standard output"), std::string::npos) << run.err;
        }
        // Only the size-limit case makes a temporary file. The path of the full-disk case is a
        // device and must not be removed, hence the second condition.
        if (!sink.options.stdoutPath.empty() && sink.options.noFileSize) fs::remove(sink.options.stdoutPath);
    }
    // With SIGPIPE at its default the process may end quietly, but never with status 0.
    for (const auto& args : printingCommands()) {
        SCOPED_TRACE("closed pipe: " + args[0]);
        const Vantor3dRun run = runVantor3d(args, {.stdoutTo = Stdout::closedPipe});
        EXPECT_NE(run.status, 0);
    }
}

// Goes through a round trip first: encode from a file, encode the same text from standard input,
// then decode the resulting code. After that, copies of the example with one thing wrong in each
// have to be refused with a message that names the place.
TEST(CommandLineTest, ShareEncodeReadsTheExampleAndNamesWhatIsWrong) {
    const Vantor3dRun example = runVantor3d({"share", "encode", kExampleBlueprint.string()});
    ASSERT_EQ(example.status, 0) << example.err;
    // Cuts off the closing line break before parsing. The status check above stops the test first
    // if the command failed.
    const auto package = platform::parseJson(example.out.substr(0, example.out.size() - 1));
    ASSERT_TRUE(package);
    EXPECT_EQ(package->find("isValid")->asBool(), true);
    // Without a file argument the command reads standard input, and the result has to be identical
    // to the one for the named file.
    const Vantor3dRun fromStdin = runVantor3d({"share", "encode"}, {.stdinPath = kExampleBlueprint.string()});
    EXPECT_EQ(fromStdin.out, example.out);
    const Vantor3dRun back = runVantor3d({"share", "decode", *package->find("shareCode")->asString()});
    ASSERT_EQ(back.status, 0);
    EXPECT_NE(back.out.find("\"kind\":\"wallCharger\""), std::string::npos) << back.out;

    std::ifstream file(kExampleBlueprint);
    const std::string good((std::istreambuf_iterator<char>(file)), {});
    // Returns a copy of the example with the first occurrence of the text replaced, leaving the
    // original intact for the next case. If the example file is edited and the text no longer
    // occurs, the expectation fails and names it, which explains why the case then runs on an
    // unchanged document.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // Node positions in the messages count from 0, so nodes[1] is the second node. Putting 7 in
    // front of the workbench makes the number the second entry and moves the workbench to the
    // third. The value 1e39 fits a double but exceeds the largest 32-bit float, about 3.4e38, so
    // it has to be caught before it is narrowed to infinity.
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not JSON", "{\"schemaVersion\": 1,", "not valid JSON"},
        {"not an object", "[1, 2]", "must be an object, not an array"},
        {"missing key", replaced("\"title\"", "\"name\""), "\"title\" is missing"},
        {"wrong type", replaced("\"schemaVersion\": 1", "\"schemaVersion\": \"1\""),
         "\"schemaVersion\" must be an integer, not a string"},
        {"fraction for an integer", replaced("\"schemaVersion\": 1", "\"schemaVersion\": 1.5"),
         "\"schemaVersion\" must be an integer"},
        {"null counts as missing", replaced("\"presetID\": \"2-Car EV Bay\"", "\"presetID\": null"),
         "\"presetID\" is missing"},
        {"unknown kind", replaced("\"roomLayout\"", "\"garage\""),
         "'garage' is not a scene kind (one of: roomLayout"},
        {"parameter not a number", replaced("\"steerDeg\": 14", "\"steerDeg\": true"),
         "parameters: \"steerDeg\" must be a finite number, not a boolean"},
        {"flag not a boolean", replaced("\"liftgate\": true", "\"liftgate\": 1"),
         "flags: \"liftgate\" must be a boolean, not a number"},
        {"node key missing", replaced("\"yawDeg\": 270, ", ""), "nodes[1]: \"yawDeg\" is missing"},
        {"node float out of range", replaced("\"x\": 2.6", "\"x\": 1e39"),
         "nodes[1]: \"x\" must be a number within 32-bit float range"},
        {"node not an object", replaced("{\"kind\": \"workbench\"", "7, {\"kind\": \"workbench\""),
         "nodes[1]: must be an object, not a number"},
    };
    // The process id keeps test processes that run at the same time from overwriting each other's
    // input.
    const fs::path input =
        fs::temp_directory_path() / ("vantor-share-" + std::to_string(::getpid()) + ".json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases reuse one path, so the old content is truncated. The stream is a temporary,
        // closed at the end of the statement, and the text is complete before the command starts.
        std::ofstream(input, std::ios::binary | std::ios::trunc) << c.text;
        const Vantor3dRun run = runVantor3d({"share", "encode"}, {.stdinPath = input.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with("vantor3d share: not a blueprint JSON document: ")) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    fs::remove(input);
}

// Renders the same sound twice, to a file and to standard output with "-" as the path, and expects
// the same bytes. The two runs also spell the variant differently and place the options on
// different sides of the name, which must not matter.
TEST(CommandLineTest, FoleyRenderWritesTheWavToStandardOutput) {
    const fs::path file = fs::temp_directory_path() / ("vantor-foley-" + std::to_string(::getpid()) + ".wav");
    // Stops the test here if the render fails, as there would be nothing to compare with.
    ASSERT_EQ(runVantor3d({"foley", "render", "timberStep", "--variant=1", "--out", file.string()}).status,
              0);
    std::ifstream in(file, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    fs::remove(file);
    const Vantor3dRun run = runVantor3d({"foley", "render", "--out", "-", "timberStep", "--variant", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard output holds the raw sound data, so no message may be mixed into it, and standard
    // error has to stay empty as well.
    EXPECT_EQ(run.err, "");
    // Rules out a pass by two empty or nearly empty results that happen to be equal.
    ASSERT_GT(expected.size(), 1000u);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes. EXPECT_EQ would dump the
    // binary data into the log.
    EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes against " << expected.size();
}

TEST(CommandLineTest, HeadlessChecksTheScreenshotPathBeforeRendering) {
    // A million frames would take minutes: the refusal has to come first.
    const Vantor3dRun run =
        runVantor3d({"--headless", "--frames", "1000000", "--screenshot", "/nonexistent-dir/bay.png"});
    // Status 1 and not 2, because the arguments are well formed and it is the file system that
    // refuses the path.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared, so nothing may be printed besides the refusal and
    // the system's reason for it.
    EXPECT_EQ(run.err,
              "vantor3d --headless: cannot write /nonexistent-dir/bay.png: No such file or directory\n");
}

// A display that is named but not there (a stale DISPLAY, WAYLAND_DISPLAY over ssh): one line that
// names it and points at --headless, at once, instead of a window that never shows.
TEST(CommandLineTest, AStaleDisplayIsNamedInOneLine) {
    // X servers on Linux keep their sockets in this folder under the display number. The search
    // starts at 90 and moves up while a socket exists, so if X90 is taken and X91 is not, the test
    // uses ":91".
    int unused = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const std::string display = ":" + std::to_string(unused);
    // An entry without an equals sign carries no value, so only a display that is given one is
    // expected in the message. When both are set, the same single line has to name both.
    const struct {
        const char* name;
        std::vector<std::string> environment;
        std::vector<std::string> names;
    } cases[] = {
        {"X11", {"WAYLAND_DISPLAY", "DISPLAY=" + display}, {"DISPLAY=" + display}},
        {"Wayland", {"DISPLAY", "WAYLAND_DISPLAY=vantor-none-0"}, {"WAYLAND_DISPLAY=vantor-none-0"}},
        {"both",
         {"DISPLAY=" + display, "WAYLAND_DISPLAY=vantor-none-0", "XDG_RUNTIME_DIR=/tmp"},
         {"DISPLAY=" + display, "WAYLAND_DISPLAY=vantor-none-0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SDL's video start leaves a buffer of libdbus behind, which LeakSanitizer would report.
        auto environment = c.environment;
        // Added to a copy, because the cases are constant.
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        // No arguments at all selects the normal start with a window, the path that needs a
        // display. The time limit keeps a program that waits for the display from blocking the
        // whole test run.
        const Vantor3dRun run = runVantor3d({}, {.environment = environment, .timeoutSec = 60});
        // A signal other than 0 means that the process had to be ended from outside or crashed, so
        // it didn't exit by itself with an error.
        EXPECT_EQ(run.signal, 0) << "still running after a minute";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        for (const std::string& name : c.names) EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
        // Naming the display isn't enough: the same line also has to offer the way to run without
        // one.
        EXPECT_NE(run.err.find("vantor3d --headless"), std::string::npos) << run.err;
    }
}

}  // namespace
