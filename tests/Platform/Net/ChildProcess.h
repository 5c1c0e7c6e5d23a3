#pragma once
// Runs a tool as a child process for integration tests: standard output and error go to files
// the test polls, and the child is ended (SIGTERM, then SIGKILL) when the object goes.
// Also points the process at the test's private system bus for the avahi tests.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace child {

// The avahi tests talk to the avahi-daemon that tools/setup/test-services.sh starts in a network
// namespace of its own; this process and every tool it starts use that bus. False (and a test
// failure) when the services were not started.
inline bool useTestBus() {
    const char* address = std::getenv("ZENTREL_TEST_DBUS_ADDRESS");
    if (!address || !*address) {
        ADD_FAILURE() << "ZENTREL_TEST_DBUS_ADDRESS is not set: run through ./build.sh test, or "
                         "`source tools/setup/test-services.sh start` first";
        return false;
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
    return true;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Process {
  public:
    explicit Process(const std::vector<std::string>& argv, const std::string& stdinPath = "/dev/null") {
        char outName[] = "/tmp/vantor-child-out-XXXXXX";
        char errName[] = "/tmp/vantor-child-err-XXXXXX";
        const int out = ::mkstemp(outName);
        const int err = ::mkstemp(errName);
        outPath_ = outName;
        errPath_ = errName;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out);
        ::close(err);
    }
    ~Process() {
        stop();
        ::unlink(outPath_.c_str());
        ::unlink(errPath_.c_str());
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    std::string out() const { return readFile(outPath_); }
    std::string err() const { return readFile(errPath_); }

    // Polls until `done(out, err)`; false after `seconds` or when the child ended first.
    template <class Done>
    bool waitFor(Done done, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done(out(), err())) return true;
            if (exited()) return done(out(), err());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit status once the child ends by itself within `seconds`; -1 when it had to be killed.
    int wait(double seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!exited() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!exited()) stop();
        return status_;
    }

    // Asks the child to end (SIGTERM, SIGKILL after five seconds); its exit status.
    int stop() {
        if (pid_ <= 0 || exited()) return status_;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 250 && !exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!exited()) {
            ::kill(pid_, SIGKILL);
            int raw = 0;
            ::waitpid(pid_, &raw, 0);
            done_ = true;
            status_ = -1;
        }
        return status_;
    }

  private:
    bool exited() {
        if (done_ || pid_ <= 0) return true;
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        done_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return true;
    }

    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = -1;
    std::string outPath_, errPath_;
};

// Runs a tool to its end (killing it after `seconds`) and gives its standard output.
inline std::string output(const std::vector<std::string>& argv, double seconds = 10) {
    Process p(argv);
    p.wait(seconds);
    return p.out();
}

}  // namespace child
