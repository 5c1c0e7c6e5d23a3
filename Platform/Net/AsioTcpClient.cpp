/*
 * Sends one message by chaining asynchronous steps on a private io_context that the calling thread
 * runs until no work is left. The name is resolved synchronously first; connecting, writing and
 * draining then each start from the handler of the step before. A timer closes the shared socket
 * at the deadline, which makes the pending step end with an error. The handlers record the outcome
 * in local variables, which become the result after the run.
 */
#include "Platform/Net/AsioTcpClient.h"

#include <asio.hpp>

#include <array>
#include <chrono>
#include <optional>

namespace platform::AsioTcpClient {

using Tcp = asio::ip::tcp;

Expected<void> sendMessage(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> message,
                           double timeoutSec) {
    asio::io_context io;
    Tcp::socket socket(io);
    asio::steady_timer deadline(io);
    bool timedOut = false;
    // A zero or negative timeout expires at once.
    deadline.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeoutSec > 0 ? timeoutSec : 0)));
    deadline.async_wait([&](const asio::error_code& ec) {
        // An error here means that the timer was cancelled, so the socket is left alone.
        if (ec) return;
        timedOut = true;
        asio::error_code ignored;
        socket.close(ignored);
    });

    const std::string where = host + ":" + std::to_string(port);
    std::optional<Error> error;
    bool sent = false;
    std::array<std::uint8_t, 512> drain{};
    std::function<void()> readUntilClosed = [&] {
        socket.async_read_some(asio::buffer(drain), [&](const asio::error_code& ec, std::size_t) {
            if (ec) {
                // A pending timer counts as work, so without this cancel io.run() would go on
                // until the deadline.
                deadline.cancel();  // closed by the peer (or broken after everything was written)
                return;
            }
            readUntilClosed();
        });
    };

    Tcp::resolver resolver(io);
    asio::error_code ec;
    const auto endpoints = resolver.resolve(host, std::to_string(port), Tcp::resolver::numeric_service, ec);
    if (ec) return fail("cannot find " + host + ": " + ec.message());
    asio::async_connect(socket, endpoints, [&](const asio::error_code& connectError, const Tcp::endpoint&) {
        if (connectError) {
            error = Error{"cannot connect to " + where + ": " +
                          (timedOut ? std::string("timed out") : connectError.message())};
            deadline.cancel();
            return;
        }
        asio::async_write(socket, asio::buffer(message.data(), message.size()),
                          [&](const asio::error_code& writeError, std::size_t) {
                              if (writeError) {
                                  error = Error{"cannot send to " + where + ": " +
                                                (timedOut ? std::string("timed out") : writeError.message())};
                                  deadline.cancel();
                                  return;
                              }
                              sent = true;
                              asio::error_code ignored;
                              // Ends the sending side only, so the peer sees the end of the stream
                              // while its remaining bytes can still be read and dropped.
                              socket.shutdown(Tcp::socket::shutdown_send, ignored);
                              readUntilClosed();
                          });
    });
    io.run();
    if (error) return std::unexpected(*error);
    if (!sent) return fail("cannot send to " + where + ": timed out");
    return {};
}

}  // namespace platform::AsioTcpClient
