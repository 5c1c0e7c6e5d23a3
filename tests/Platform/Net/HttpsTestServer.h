/*
 * Gives tests a live HTTPS endpoint with certificates made on the spot. TestCertificates::make
 * writes the key and certificate files through runQuietly, and HttpsTestServer::start hands their
 * paths to a child process, so the files must exist before start is called. The child reports its
 * port as one line on its standard output; readPort parses it and url builds addresses from it.
 * The server object owns the child and the parent's two pipe ends, and its destructor stops the
 * child, reaps it and closes them.
 */
#pragma once
// A real HTTPS server on loopback for tests: Python's http.server behind ssl, with a CA and a
// server certificate for 127.0.0.1 made by openssl in a fresh directory. See
// https_test_server.py for the paths it serves. The path of that script comes from the build as
// VANTOR_HTTPS_TEST_SERVER.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Runs a program to its end with its output discarded; true when it exited with status 0.
inline bool runQuietly(const std::vector<std::string>& argv) {
    // The pointers borrow from the strings in argv, which outlive the spawn call; the list has to
    // end with a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number directly, and without a child there is nothing to wait
    // for.
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status has a meaning only after a normal exit, so that is tested first; a program
    // killed by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A certificate authority and one server certificate it signed for IP 127.0.0.1.
struct TestCertificates {
    std::filesystem::path caPem;
    std::filesystem::path serverPem;
    std::filesystem::path serverKey;

    // Three openssl runs build on each other: a self-signed CA, a server key with its request, and
    // the CA's signature on that request. The first failure skips the rest and gives nullopt. Each
    // file name starts with `name`, as in trusted-ca.pem, so several sets fit in one directory.
    static std::optional<TestCertificates> make(const std::filesystem::path& dir, const std::string& name) {
        std::filesystem::create_directories(dir);
        const auto p = [&](const char* suffix) { return (dir / (name + suffix)).string(); };
        TestCertificates c{p("-ca.pem"), p("-server.pem"), p("-server.key")};
        {
            // The inner scope closes the stream, so the text is on disk before openssl reads it.
            std::ofstream ext(p("-ext.cnf"));
            // Clients reach the server by address, so the address itself must be among the
            // certificate's alternative names.
            ext << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
        }
        const std::string ec = "ec_paramgen_curve:prime256v1";
        const bool ok =
            runQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                        p("-ca.key"), "-out", c.caPem.string(), "-days", "2", "-subj",
                        "/CN=" + name + " CA"}) &&
            runQuietly({"openssl", "req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                        c.serverKey.string(), "-out", p("-server.csr"), "-subj", "/CN=127.0.0.1"}) &&
            runQuietly({"openssl", "x509", "-req", "-in", p("-server.csr"), "-CA", c.caPem.string(), "-CAkey",
                        p("-ca.key"), "-CAcreateserial", "-out", c.serverPem.string(), "-days", "2",
                        "-extfile", p("-ext.cnf")});
        if (!ok) return std::nullopt;
        return c;
    }
};

class HttpsTestServer {
  public:
    // Serves `directory` with the certificate; nothing when the server does not come up in 10 s.
    static std::unique_ptr<HttpsTestServer> start(const TestCertificates& certs,
                                                  const std::filesystem::path& directory) {
        // Named from the child's side: it reads from `in` and writes to `out`.
        int in[2], out[2];
        if (pipe(in) != 0) return nullptr;
        if (pipe(out) != 0) return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep the parent's ends; holding the write end of its own input, it
        // could never see that input close.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string python = "/usr/bin/python3", script = VANTOR_HTTPS_TEST_SERVER;
        const std::string cert = certs.serverPem.string(), key = certs.serverKey.string(),
                          dir = directory.string();
        char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                        const_cast<char*>(cert.c_str()),   const_cast<char*>(key.c_str()),
                        const_cast<char*>(dir.c_str()),    nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, a child that dies early shows up as end
        // of file in readPort instead of a wait until the time-out.
        close(in[0]);
        close(out[1]);
        // The object is made even when the spawn failed, so that its destructor closes the pipes;
        // a pid of -1 tells it there is no child.
        auto server =
            std::unique_ptr<HttpsTestServer>(new HttpsTestServer(rc == 0 ? pid : -1, in[1], out[0]));
        if (rc != 0 || !server->readPort()) return nullptr;
        return server;
    }

    ~HttpsTestServer() {
        // The test matters because kill with -1 would signal every process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(stdin_);
        close(stdout_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    HttpsTestServer(pid_t pid, int in, int out) : pid_(pid), stdin_(in), stdout_(out) {}

    // Reads byte by byte up to the newline, waiting up to 10000 ms for each. "45123" gives port
    // 45123; an empty or non-numeric line gives 0 and counts as failure, as does a child that
    // closes its output first.
    bool readPort() {
        std::string line;
        for (;;) {
            pollfd fd{stdout_, POLLIN, 0};
            if (poll(&fd, 1, 10000) <= 0) return false;
            char c = 0;
            if (read(stdout_, &c, 1) != 1) return false;
            if (c == '\n') break;
            line.push_back(c);
        }
        port_ = std::atoi(line.c_str());
        return port_ > 0;
    }

    pid_t pid_;
    int stdin_;
    int stdout_;
    int port_ = 0;
};

}  // namespace testsupport
