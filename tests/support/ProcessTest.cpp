/*
 * Exercises child processes with real programs such as sh, cat and sleep, and polling with small
 * counters. One test runs a table of shell scripts to their end and compares exit code and both
 * streams; the next covers input files, PATH lookup, a failed start, a time-out and death by
 * signal. Two more keep a child beside the test, one talking through pipes, one writing to a log
 * and a passed descriptor. The last two check word splitting and the polling deadline.
 */
#include "support/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/Poll.h"

namespace {

using test_support::ChildProcess;
using test_support::ProcessOptions;
using test_support::run;
using namespace std::chrono_literals;

TEST(ProcessTest, RunCapturesOutputExitCodeAndEnvironment) {
    setenv("VANTOR_SUPPORT_DROPPED", "still here", 1);
    // In the descriptor row, 3 is the directory ls itself opens to list, so an inherited
    // descriptor would add a further number. The last newline becomes the trailing space.
    const struct {
        const char* name;
        std::string script;
        ProcessOptions options;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {"separate streams", "echo out; echo err >&2; exit 3", {}, 3, "out\n", "err\n"},
        {"streams joined in order",
         "echo a; echo b >&2; echo c",
         {.errorsIntoOutput = true},
         0,
         "a\nb\nc\n",
         ""},
        {"variables set and removed",
         "echo \"$VANTOR_SUPPORT_SET|${VANTOR_SUPPORT_DROPPED-gone}\"",
         {.env = {"VANTOR_SUPPORT_SET=x=y", "VANTOR_SUPPORT_DROPPED"}},
         0,
         "x=y|gone\n",
         ""},
        {"input text", "tr a-z A-Z", {.input = "hello\n"}, 0, "HELLO\n", ""},
        {"no input reads end of file", "cat; echo done", {}, 0, "done\n", ""},
        // More than a pipe holds in both directions at once: no deadlock.
        {"large input and output",
         "cat",
         {.input = std::string(1 << 20, 'z')},
         0,
         std::string(1 << 20, 'z'),
         ""},
        {"descriptors of the test stay closed",
         "ls /proc/self/fd | sort -n | tr '\\n' ' '",
         {},
         0,
         "0 1 2 3 ",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run({"/bin/sh", "-c", c.script}, c.options);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // Size first, then a plain comparison with a 200-character excerpt: a mismatch in the 1
        // MiB case would otherwise print both strings.
        EXPECT_EQ(result.out.size(), c.out.size());
        EXPECT_TRUE(result.out == c.out) << result.out.substr(0, 200);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(result.timedOut);
    }
    unsetenv("VANTOR_SUPPORT_DROPPED");
}

TEST(ProcessTest, RunReadsInputFilesFindsProgramsOnPathAndReportsFailures) {
    // The process id keeps test processes running at the same time off each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("vantor-support-" + std::to_string(getpid()));
    std::ofstream(file) << "from a file\n";
    EXPECT_EQ(run({"cat"}, {.inputFile = file}).out, "from a file\n");
    std::filesystem::remove(file);

    const auto missing = run({"/no/such/program"});
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_NE(missing.startError, "");

    // The 10 s bound lies well below the 30 s sleep, so passing it means the child was killed, not
    // waited out.
    const auto start = std::chrono::steady_clock::now();
    const auto hung = run({"sleep", "30"}, {.timeout = 300ms});
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    EXPECT_EQ(run({"/bin/sh", "-c", "kill -TERM $$"}).exitCode, -1);  // ended by a signal
}

TEST(ProcessTest, ChildTalksThroughPipesAndStopsOnRequest) {
    ChildProcess echo({"/bin/sh", "-c", "read line; echo \"got $line\"; exit 4"}, {.pipes = true});
    ASSERT_TRUE(echo.started());
    std::fputs("ping\n", echo.in());
    // Without the flush the line stays in the stdio buffer: the shell waits in read while fgets
    // below waits for its answer.
    std::fflush(echo.in());
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, echo.out()), nullptr);
    EXPECT_STREQ(line, "got ping\n");
    EXPECT_EQ(echo.wait(), 4);

    ChildProcess sleeper({"sleep", "30"}, {});
    ASSERT_TRUE(sleeper.started());
    EXPECT_EQ(sleeper.wait(100ms), std::nullopt);  // still running
    const pid_t pid = sleeper.pid();
    sleeper.stop();
    // Signal 0 only asks whether the process exists. A killed but unreaped child would still be
    // found, so the failure shows that stop() also collected it.
    EXPECT_NE(kill(pid, 0), 0) << "reaped";
}

TEST(ProcessTest, ChildWritesItsLogAndGetsThePassedDescriptor) {
    const auto log =
        std::filesystem::temp_directory_path() / ("vantor-support-log-" + std::to_string(getpid()));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        ChildProcess child({"/bin/sh", "-c", "echo to-log; echo to-err >&2; echo passed >&3"},
                           {.logFile = log, .passFd = fds[1]});
        // The child has its own copy by now. With this one left open, the read below would hang
        // instead of seeing end of file if the child wrote nothing.
        close(fds[1]);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(), 0);
    }
    char buf[16] = {};
    // Six letters and the newline make 7 bytes; the spare byte of the zeroed buffer ends the
    // string.
    EXPECT_EQ(read(fds[0], buf, sizeof buf - 1), 7);
    EXPECT_STREQ(buf, "passed\n");
    close(fds[0]);
    std::ifstream in(log);
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text, "to-log\nto-err\n");
    std::filesystem::remove(log);
}

TEST(ProcessTest, WordsSplitAtSpacesAndGroupInQuotes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(test_support::words(""), V{});
    EXPECT_EQ(test_support::words("  a  bc "), (V{"a", "bc"}));
    EXPECT_EQ(test_support::words("hash '' ''"), (V{"hash", "", ""}));
    // Quotes group without ending a word, so x'y z' gives the single word "xy z".
    EXPECT_EQ(test_support::words("say 'two words' x'y z'"), (V{"say", "two words", "xy z"}));
    EXPECT_EQ(test_support::words("no $HOME \\ \"globs*\""), (V{"no", "$HOME", "\\", "\"globs*\""}));
}

TEST(PollTest, WaitsForTheStateAndGivesUpAtTheDeadline) {
    int calls = 0;
    EXPECT_TRUE(test_support::pollUntil([&] { return ++calls == 3; }, 10s, 1ms));
    EXPECT_EQ(calls, 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(test_support::pollUntil([] { return false; }, 100ms, 10ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

}  // namespace
