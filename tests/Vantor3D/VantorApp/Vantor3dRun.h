#pragma once
// Runs the real vantor3d binary with exact arguments (no shell) and collects what it printed.
// Standard output can be captured, sent to a device such as /dev/full, or to a pipe whose reader
// has already gone; the child can be given a file size limit of 0 with SIGXFSZ ignored.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vantor::testing {

struct Vantor3dRun {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;  // standard output, when captured
    std::string err;  // standard error
};

enum class Stdout { capture, closedPipe, file };

struct Vantor3dOptions {
    std::string stdinPath = "/dev/null";
    Stdout stdoutTo = Stdout::capture;
    std::string stdoutPath;      // for Stdout::file, e.g. "/dev/full"
    bool noFileSize = false;     // RLIMIT_FSIZE 0 with SIGXFSZ ignored
    bool ignoreSigpipe = false;  // the child starts with SIGPIPE ignored
    rlim_t addressSpace = 0;     // RLIMIT_AS in bytes when not 0 (not under AddressSanitizer)
    // NAME=VALUE sets, a bare NAME removes, applied to the child's environment in order.
    std::vector<std::string> environment;
    int timeoutSec = 0;  // when not 0, the child is killed (SIGKILL) if it runs longer
};

inline std::string readAllFrom(int fd) {
    std::string text;
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

inline Vantor3dRun runVantor3d(std::vector<std::string> args, const Vantor3dOptions& options = {}) {
    args.insert(args.begin(), VANTOR3D_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(options.stdinPath.c_str(), O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        if (options.stdoutTo == Stdout::file) {
            const int fd = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDOUT_FILENO);
        } else {
            ::dup2(out[1], STDOUT_FILENO);
        }
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        if (options.noFileSize) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit zero{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &zero);
        }
        if (options.addressSpace != 0) {
            const rlimit limit{options.addressSpace, options.addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::signal(SIGPIPE, options.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        for (const std::string& e : options.environment) {
            const auto eq = e.find('=');
            if (eq == std::string::npos)
                ::unsetenv(e.c_str());
            else
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Vantor3dRun run;
    if (options.stdoutTo == Stdout::closedPipe) ::close(out[0]);
    std::thread outReader([&] {
        if (options.stdoutTo != Stdout::closedPipe) run.out = readAllFrom(out[0]);
    });
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        if (options.timeoutSec == 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSec);
        while (!finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!finished) ::kill(pid, SIGKILL);
    });
    run.err = readAllFrom(err[0]);
    outReader.join();
    int raw = 0;
    const pid_t waited = ::waitpid(pid, &raw, 0);
    finished = true;
    watchdog.join();
    if (waited == pid) {
        if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) run.signal = WTERMSIG(raw);
    }
    return run;
}

}  // namespace vantor::testing
