/*
 * Starts child programs for tests through posix_spawnp, either run to the end with their output
 * captured or held as an object that can be waited for and stopped. Both paths wire the child's
 * descriptors through a SpawnSetup and build an Environment and an Argv that must live until the
 * spawn call returns. run then serves the pipes with poll under one deadline and reaps the child,
 * while ChildProcess keeps the pid, the streams and the exit code, which marks the child as
 * already reaped.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

extern char** environ;

namespace test_support {

namespace {

// The test's environment with `changes` applied, as posix_spawn wants it.
class Environment {
  public:
    // A change "A=1" sets or replaces A, and a bare "A" removes it. Later changes win over earlier
    // ones.
    explicit Environment(const std::vector<std::string>& changes) {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry;
        }
        for (const std::string& change : changes) {
            const auto eq = change.find('=');
            if (eq == std::string::npos)
                vars.erase(change);
            else
                vars[change.substr(0, eq)] = change;
        }
        for (auto& [name, entry] : vars) entries_.push_back(std::move(entry));
        // Pointers are taken only once entries_ is complete: growing the vector moves the strings,
        // and a short string keeps its characters inside the object, so earlier pointers would
        // dangle.
        for (std::string& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

  private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

class Argv {
  public:
    explicit Argv(const std::vector<std::string>& args) : args_(args) {
        for (std::string& a : args_) pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

  private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

// Spawn settings every child gets: default SIGPIPE (the test may ignore it), no inherited
// descriptors beyond the ones the file actions set up.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without this flag the spawn ignores the signal set stored above, and an ignored SIGPIPE
        // would stay ignored across exec.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same spawn objects twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Close-on-exec keeps these ends out of other children. The copies that dup2 makes on descriptors
// 0 to 2 lack the flag, so they survive exec.
bool makePipe(int fds[2]) {
    return pipe2(fds, O_CLOEXEC) == 0;
}

// The -1 makes a second call harmless and tells the loop in run that this stream has ended.
void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The exit code from a wait status: -1 for a signal.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for `pid` until `end`; its status, or none when it is still running then.
std::optional<int> reapBefore(pid_t pid, std::chrono::steady_clock::time_point end) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return exitCodeOf(status);
        // Nothing is left to wait for, so this reports -1, the same value as death by signal. An
        // interrupted call goes on to the deadline check and tries again.
        if (done < 0 && errno != EINTR) return -1;
        // Checked after waitpid, so even a deadline already in the past gets one look at the
        // child.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace

// Splits at spaces outside single quotes; there are no escapes. The quotes vanish and join what
// touches them: a'b c'd gives the one word "ab cd".
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    // inWord is separate from word being non-empty, so '' yields an empty argument while a run of
    // spaces yields none.
    bool inWord = false, quoted = false;
    for (const char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    return out;
}

std::filesystem::path currentExecutable() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

ProcessResult run(const std::vector<std::string>& args, const ProcessOptions& options) {
    ProcessResult result;
    if (args.empty()) {
        result.startError = "nothing to run";
        return result;
    }
    // A child that stops reading its input must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // An input file wins over input text, and with neither the child reads /dev/null.
    const bool feedInput = !options.inputFile && !options.input.empty();
    if ((feedInput && !makePipe(inPipe)) || !makePipe(outPipe) ||
        (!options.errorsIntoOutput && !makePipe(errPipe))) {
        result.startError = std::strerror(errno);
        for (int* p : {inPipe, outPipe, errPipe}) closeIfOpen(p[0]), closeIfOpen(p[1]);
        return result;
    }
    SpawnSetup setup;
    if (options.inputFile)
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, options.inputFile->c_str(), O_RDONLY,
                                         0);
    else if (feedInput)
        posix_spawn_file_actions_adddup2(&setup.actions, inPipe[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, options.errorsIntoOutput ? outPipe[1] : errPipe[1],
                                     STDERR_FILENO);
    // Actions run in the order they were added, so this comes last: earlier it would close the
    // pipe ends before they were duplicated.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    Environment env(options.env);
    Argv argv(args);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attributes, argv.get(), env.get());
    // The parent must drop the child's ends. While it held a write end, the reads below would
    // never see end of file.
    closeIfOpen(inPipe[0]);
    closeIfOpen(outPipe[1]);
    closeIfOpen(errPipe[1]);
    // posix_spawnp returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        result.startError = "cannot start " + args[0] + ": " + std::strerror(spawned);
        closeIfOpen(inPipe[1]), closeIfOpen(outPipe[0]), closeIfOpen(errPipe[0]);
        return result;
    }

    const auto end = std::chrono::steady_clock::now() + options.timeout;
    std::size_t written = 0;
    // POLLOUT promises only some room. A blocking write of a large input could hang while the
    // child is itself stuck on a full output pipe.
    if (inPipe[1] >= 0) fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    while (outPipe[0] >= 0 || errPipe[0] >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[3];
        int count = 0;
        const auto add = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = {fd, events, 0};
        };
        add(outPipe[0], POLLIN);
        add(errPipe[0], POLLIN);
        add(inPipe[1], POLLOUT);
        // Each wait is at most 1000 ms, which also keeps a long timeout within int; with 2500 ms
        // left and no events, the waits are about 1000, 1000 and 500.
        if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left.count(), 1000))) <
            0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            // Any event leads to a read or write, including hang-up and error, and that call's
            // result then decides whether the stream is finished.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inPipe[1]) {
                const ssize_t n =
                    write(inPipe[1], options.input.data() + written, options.input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    written = options.input.size();  // it stopped reading
                // Closing gives the child end of file on its input.
                if (written == options.input.size()) closeIfOpen(inPipe[1]);
                continue;
            }
            char chunk[65536];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (fds[i].fd == outPipe[0] ? result.out : result.err)
                    .append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                closeIfOpen(fds[i].fd == outPipe[0] ? outPipe[0] : errPipe[0]);
            }
        }
    }
    closeIfOpen(inPipe[1]);
    closeIfOpen(outPipe[0]);
    closeIfOpen(errPipe[0]);
    // The same deadline covers output and exit, so a child that closes its outputs but keeps
    // running still times out here.
    if (auto code = reapBefore(pid, end)) {
        result.exitCode = *code;
    } else {
        result.timedOut = true;
        kill(pid, SIGKILL);
        // Reaps the killed child so no zombie remains. Output collected so far stays in the
        // result.
        waitpid(pid, nullptr, 0);
    }
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Options& options) {
    if (args.empty()) return;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (options.pipes && (!makePipe(inPipe) || !makePipe(outPipe))) {
        for (int* p : {inPipe, outPipe}) closeIfOpen(p[0]), closeIfOpen(p[1]);
        return;
    }
    SpawnSetup setup;
    const std::string log = options.logFile.empty() ? "/dev/null" : options.logFile.string();
    if (options.pipes) {
        posix_spawn_file_actions_adddup2(&setup.actions, inPipe[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], STDOUT_FILENO);
        if (!options.logFile.empty())
            posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, log.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Duplicating instead of opening the log twice gives both streams one file offset, so they
        // don't overwrite each other. It must follow the open of standard output.
        posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // The passed descriptor lands on the fixed number 3, and closing then starts at 4 to spare it.
    // The standard streams are wired by now, so overwriting a pipe end numbered 3 does no harm.
    if (options.passFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, options.passFd, 3);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, options.passFd >= 0 ? 4 : 3);

    Environment env(options.env);
    Argv argv(args);
    // With pid_ at -1, wait returns at once and stop sends no signal.
    if (posix_spawnp(&pid_, args[0].c_str(), &setup.actions, &setup.attributes, argv.get(), env.get()) != 0)
        pid_ = -1;
    closeIfOpen(inPipe[0]);
    closeIfOpen(outPipe[1]);
    if (pid_ > 0 && options.pipes) {
        // The streams now own the descriptors, and fclose closes them. A stream on a pipe is
        // buffered, so text must be flushed before the child can see it.
        in_ = fdopen(inPipe[1], "w");
        out_ = fdopen(outPipe[0], "r");
    } else {
        closeIfOpen(inPipe[1]);
        closeIfOpen(outPipe[0]);
    }
}

// The source is left without pid or streams, so its destructor neither stops the child nor closes
// anything.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)),
      in_(std::exchange(other.in_, nullptr)),
      out_(std::exchange(other.out_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The current child must be ended first, or its pid and streams would be lost. This can
        // block for the whole grace period in stop.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
        in_ = std::exchange(other.in_, nullptr);
        out_ = std::exchange(other.out_, nullptr);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::closeInput() {
    if (in_) std::fclose(in_);
    in_ = nullptr;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    // Once reaped, the pid may belong to another process, so the stored code is returned and
    // waitpid isn't called again.
    if (exitCode_ || pid_ <= 0) return exitCode_;
    // On timeout exitCode_ stays empty, so wait can be called again.
    exitCode_ = reapBefore(pid_, std::chrono::steady_clock::now() + timeout);
    return exitCode_;
}

void ChildProcess::stop() {
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGTERM);
        // The child has 10 seconds to act on SIGTERM. After that SIGKILL, which can't be caught,
        // lets the blocking waitpid below finish, and the exit code becomes -1.
        exitCode_ = reapBefore(pid_, std::chrono::steady_clock::now() + 10s);
        if (!exitCode_) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            exitCode_ = exitCodeOf(status);
        }
    }
    // Also reached when the child had already exited, since its streams stay open until now. The
    // null pointers make a repeated stop harmless.
    closeInput();
    if (out_) std::fclose(out_);
    out_ = nullptr;
}

}  // namespace test_support
