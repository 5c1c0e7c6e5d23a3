#pragma once
// Child processes for tests: run a program to its end with its output captured, or keep one
// running beside the test. Arguments are passed as they are (no shell), and every wait has a
// deadline, so a hung child fails its test instead of the whole run.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

struct ProcessOptions {
    // Changes to the test's environment: "NAME=value" sets, a bare "NAME" removes.
    std::vector<std::string> env;
    // Standard input: this text, or (when set) this file. Neither: an empty input.
    std::string input;
    std::optional<std::filesystem::path> inputFile;
    bool errorsIntoOutput = false;  // standard error joins standard output, in order
    std::chrono::milliseconds timeout = 120s;
};

struct ProcessResult {
    int exitCode = -1;  // -1: not started, killed by a signal, or stopped at the time-out
    std::string out;    // standard output (and standard error with `errorsIntoOutput`)
    std::string err;
    bool timedOut = false;
    std::string startError;  // why it did not start, if it did not

    bool succeeded() const { return exitCode == 0; }
};

// Starts args[0] (looked up on PATH when it has no '/'), feeds its input, collects its output
// and waits for it to end, killing it at the time-out. The child inherits only 0, 1 and 2.
ProcessResult run(const std::vector<std::string>& args, const ProcessOptions& options = {});

// A test's shorthand for an argument list: words split at spaces, single quotes group ('' is an
// empty argument). Nothing else is special; no shell is involved.
std::vector<std::string> words(const std::string& line);

// The path of the running test executable, to start it again as a helper process.
std::filesystem::path currentExecutable();

// A child that runs beside the test until `stop()` or destruction (SIGTERM, then SIGKILL if it
// lingers). Its output goes to a log file, or to a pipe the test reads.
class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> env;  // as ProcessOptions::env
        // Where standard output and error go: a file, or (empty) /dev/null. Ignored with pipes.
        std::filesystem::path logFile;
        // Standard input and output as pipes the test writes and reads (`in()`, `out()`).
        bool pipes = false;
        // One more descriptor for the child, as its descriptor 3 (e.g. for Xvfb's -displayfd).
        // The child inherits no other descriptor of the test beyond 0, 1 and 2.
        int passFd = -1;
    };

    ChildProcess() = default;
    ChildProcess(const std::vector<std::string>& args, const Options& options);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    FILE* in() const { return in_; }
    FILE* out() const { return out_; }
    // Closes the child's standard input (with pipes), so it reads end of file.
    void closeInput();

    // Waits for the child to end by itself; its exit code, or none at the time-out (it runs on).
    // -1 when a signal ended it.
    std::optional<int> wait(std::chrono::milliseconds timeout = 60s);
    // Ends the child (SIGTERM, SIGKILL after a few seconds) and reaps it. Safe to repeat.
    void stop();

  private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

}  // namespace test_support
