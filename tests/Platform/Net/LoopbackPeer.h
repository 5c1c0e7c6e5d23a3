#pragma once
// A plain blocking TCP client on loopback for tests of listeners: connects, writes, reads with a
// deadline, and drives a main queue while it waits for something to happen.

#include "Platform/Core/MainQueue.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace loopback {

// Drains `queue` until `done()` or `seconds` pass; true when done.
template <class Done>
bool drainUntil(platform::MainQueue& queue, Done done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class Peer {
  public:
    explicit Peer(std::uint16_t port, const char* address = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &to.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) close();
    }
    ~Peer() { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads what is there (waiting up to `seconds` for the first byte); appends to `received()`.
    // False when the peer closed or the socket broke.
    bool readAvailable(double seconds = 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return true;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        received_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    // Reads until `bytes` bytes arrived or `seconds` passed.
    const std::string& readAtLeast(std::size_t bytes, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (received_.size() < bytes && std::chrono::steady_clock::now() < deadline)
            if (!readAvailable(0.05)) break;
        return received_;
    }

    // True once the other side closed (waiting up to `seconds`).
    bool closedByPeer(double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline)
            if (!readAvailable(0.05)) return true;
        return false;
    }

    const std::string& received() const { return received_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    std::string received_;
};

}  // namespace loopback
