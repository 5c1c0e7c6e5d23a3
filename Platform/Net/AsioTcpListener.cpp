/*
 * Accepts TCP connections and carries their bytes between one process-wide network thread and the
 * main queue. listen opens and binds the socket on the calling thread, then hands it to the
 * network thread, where accept, wait, read and write handlers run one at a time and so need no
 * locks. Each accepted socket becomes a Stream, which the main thread reaches through a handle
 * that posts receive, send and close to it; results travel back through a MainQueueHop. Pending
 * handlers hold a shared pointer to their Stream or Acceptor, so neither dies while one is
 * outstanding.
 */
#include "Platform/Net/AsioTcpListener.h"

#include "Platform/Net/MainQueueHop.h"

#include <asio.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Tcp = asio::ip::tcp;

// [SECTION] The shared network thread

struct NetworkThread {
    // Declaration order matters: the thread runs io as soon as it is constructed, so io and the
    // work guard must exist before it. The guard keeps run() from returning while no socket has
    // anything pending.
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread{[this] { io.run(); }};

    // Never destroyed: sockets may be released on this thread until the process ends.
    static NetworkThread& shared() {
        static auto* thread = new NetworkThread;
        return *thread;
    }
};

// A bare tally that publishes no other data, so relaxed ordering is enough. A Stream adds one when
// built and takes it away once: in close(), or in its destructor if close() never ran.
std::atomic<std::size_t> openConnections{0};

std::string endpointText(const Tcp::endpoint& endpoint) {
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

// Probes after 60 s of silence, then every 10 s; three unanswered probes close the socket.
void keepAlive(Tcp::socket& socket) {
    // Failures are ignored because the options only tune the connection, which works without them.
    // With all set, a vanished peer is noticed after about 60 + 3 * 10 = 90 s.
    asio::error_code ignored;
    socket.set_option(Tcp::socket::keep_alive(true), ignored);
    // Turns off Nagle's algorithm, so a small message is not held back until earlier data is
    // acknowledged.
    socket.set_option(Tcp::no_delay(true), ignored);
    const int fd = socket.native_handle();
    const int idle = 60, interval = 10, count = 3;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// [SECTION] One connection, on the network thread

class Stream : public std::enable_shared_from_this<Stream> {
  public:
    Stream(Tcp::socket socket, std::string remote) : socket_(std::move(socket)), remote_(std::move(remote)) {
        openConnections.fetch_add(1, std::memory_order_relaxed);
    }
    ~Stream() {
        if (open_) openConnections.fetch_sub(1, std::memory_order_relaxed);
    }

    const std::string& remote() const { return remote_; }

    // One receive at a time: there is room for a single callback, so the next call must wait until
    // the previous one was answered.
    void receive(std::shared_ptr<MainQueueHop> hop, std::function<void(TcpChunk)> done) {
        if (!open_) {
            hop->post([done = std::move(done), why = closedBecause_] {
                done(TcpChunk{{}, false, Error{why}});
            });
            return;
        }
        pendingHop_ = std::move(hop);
        pendingDone_ = std::move(done);
        waitReadable();
    }

    void send(std::shared_ptr<const std::vector<std::uint8_t>> message) {
        if (!open_ || !message || message->empty()) return;
        // The total counts the message being written in full until its last byte is out. With
        // 1,000,000 bytes queued, 48,576 more just fit the limit of 1,048,576 and 48,577 close the
        // connection; a single message above the limit does so even on an empty queue.
        if (queuedBytes_ + message->size() > AsioTcpListener::maxQueuedBytes) {
            close("the peer stopped reading");
            return;
        }
        queuedBytes_ += message->size();
        outbox_.push_back(std::move(message));
        if (!writing_) writeNext();
    }

    // The first reason wins: later calls return at once, so closedBecause_ keeps what really ended
    // the connection and the tally drops only once.
    void close(const std::string& why) {
        if (!open_) return;
        open_ = false;
        closedBecause_ = why;
        openConnections.fetch_sub(1, std::memory_order_relaxed);
        asio::error_code ignored;
        socket_.shutdown(Tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);  // a pending wait ends with operation_aborted and answers the receive
        outbox_.clear();
        queuedBytes_ = 0;
    }

  private:
    void waitReadable() {
        socket_.async_wait(Tcp::socket::wait_read,
                           [self = shared_from_this()](const asio::error_code& ec) { self->readable(ec); });
    }

    void readable(const asio::error_code& ec) {
        if (ec) {
            // An aborted wait means close() already ran, so this call changes nothing and the
            // answer carries the reason stored then. Any other error closes the stream here with
            // its own text.
            close(ec == asio::error::operation_aborted ? closedBecause_ : ec.message());
            answer(TcpChunk{{}, false, Error{closedBecause_}});
            return;
        }
        // One buffer for every connection: only the network thread reads.
        static std::array<std::uint8_t, TcpConnection::maxChunkBytes> buffer;
        asio::error_code readError;
        const std::size_t n = socket_.read_some(asio::buffer(buffer), readError);
        // Readiness can be reported with nothing left to read. The receive stays pending and the
        // wait starts again.
        if (readError == asio::error::would_block || readError == asio::error::try_again) {
            waitReadable();
            return;
        }
        if (readError == asio::error::eof) {
            // An orderly end is no error: the chunk is empty with its flag set. A further receive
            // finds the stream closed and gets this text as an Error.
            close("the peer closed the connection");
            answer(TcpChunk{{}, true, std::nullopt});
            return;
        }
        if (readError) {
            close(readError.message());
            answer(TcpChunk{{}, false, Error{closedBecause_}});
            return;
        }
        // The bytes are copied out because the next read, on whichever connection, overwrites the
        // shared buffer while this chunk is still on its way to the main queue.
        answer(TcpChunk{std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + std::ptrdiff_t(n)), false,
                        std::nullopt});
    }

    void answer(TcpChunk chunk) {
        if (!pendingDone_) return;
        auto hop = std::move(pendingHop_);
        hop->post(
            [done = std::move(pendingDone_), chunk = std::move(chunk)]() mutable { done(std::move(chunk)); });
        // A moved-from std::function has an unspecified state, so it is cleared explicitly; the
        // check at the top relies on that to answer each receive once.
        pendingDone_ = nullptr;
    }

    // Needs a non-empty outbox and no write in progress, since two overlapping async_write calls
    // could interleave their bytes. The message stays at the front until written() so that its
    // bytes outlive the operation.
    void writeNext() {
        writing_ = true;
        const auto& front = outbox_.front();
        asio::async_write(
            socket_, asio::buffer(front->data(), front->size()),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t) { self->written(ec); });
    }

    void written(const asio::error_code& ec) {
        writing_ = false;
        if (ec) {
            close(ec.message());
            return;
        }
        if (outbox_.empty()) return;  // closed meanwhile
        queuedBytes_ -= outbox_.front()->size();
        outbox_.pop_front();
        if (!outbox_.empty()) writeNext();
    }

    Tcp::socket socket_;
    const std::string remote_;
    bool open_ = true;
    std::string closedBecause_;
    std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> outbox_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    std::shared_ptr<MainQueueHop> pendingHop_;
    std::function<void(TcpChunk)> pendingDone_;
};

// [SECTION] The main thread's handle of a connection

class AsioTcpConnection final : public TcpConnection {
  public:
    AsioTcpConnection(std::shared_ptr<Stream> stream, MainQueue& queue)
        : stream_(std::move(stream)), hop_(std::make_shared<MainQueueHop>(queue)) {}
    ~AsioTcpConnection() override { cancel(); }

    void receive(std::function<void(TcpChunk)> done) override {
        // Stream is touched only on the network thread, so even a receive on a closed connection
        // goes there and is answered from there.
        asio::post(NetworkThread::shared().io,
                   [stream = stream_, hop = hop_, done = std::move(done)]() mutable {
                       stream->receive(std::move(hop), std::move(done));
                   });
    }

    void send(std::shared_ptr<const std::vector<std::uint8_t>> message) override {
        asio::post(NetworkThread::shared().io, [stream = stream_, message = std::move(message)]() mutable {
            stream->send(std::move(message));
        });
    }

    // Runs from the destructor too; the hop's state makes a second call do nothing. The lambda
    // holds its own reference, so the stream outlives this handle until it is closed.
    void cancel() override {
        if (!hop_->isOpen()) return;
        hop_->close();
        asio::post(NetworkThread::shared().io, [stream = stream_] { stream->close("cancelled"); });
    }

    // Read directly from the calling thread: remote_ is const and set before the stream is shared.
    std::string remoteEndpoint() const override { return stream_->remote(); }

  private:
    std::shared_ptr<Stream> stream_;
    std::shared_ptr<MainQueueHop> hop_;
};

}  // namespace

// [SECTION] Accepting, on the network thread

struct AsioTcpListener::Acceptor : std::enable_shared_from_this<Acceptor> {
    explicit Acceptor(AcceptHandler handler, MainQueue& queue)
        : acceptor(NetworkThread::shared().io),
          retry(NetworkThread::shared().io),
          onAccept(std::move(handler)),
          queue(&queue) {}

    Tcp::acceptor acceptor;
    asio::steady_timer retry;
    AcceptHandler onAccept;  // main thread
    MainQueue* queue;
    // Set by listen before the first accept is posted, because accepted() uses it without a check.
    std::shared_ptr<MainQueueHop> hop;

    void acceptNext() {
        acceptor.async_accept([self = shared_from_this()](const asio::error_code& ec, Tcp::socket socket) {
            self->accepted(ec, std::move(socket));
        });
    }

    void accepted(const asio::error_code& ec, Tcp::socket socket) {
        // An accept that completed just before cancel() closed the acceptor still arrives here
        // without an error; the second test drops its socket and ends the chain.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or memory: try again shortly rather than spin.
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([self = shared_from_this()](const asio::error_code& e) {
                // Cancelling a timer does not recall a handler already queued with success, hence
                // the look at the acceptor as well.
                if (!e && self->acceptor.is_open()) self->acceptNext();
            });
            return;
        }
        asio::error_code ignored;
        // Needed for the would_block branch in Stream::readable: on a blocking socket, a read with
        // no data would stall the network thread and with it every connection.
        socket.non_blocking(true, ignored);
        keepAlive(socket);
        auto remote = socket.remote_endpoint(ignored);
        auto stream = std::make_shared<Stream>(std::move(socket), endpointText(remote));
        // The handle is built inside the task, on the main queue. Should the task be discarded
        // unrun, the stream goes with it and its destructor corrects the tally.
        hop->post([self = shared_from_this(), stream = std::move(stream)]() mutable {
            self->onAccept(std::make_shared<AsioTcpConnection>(std::move(stream), *self->queue));
        });
        acceptNext();
    }
};

Expected<std::unique_ptr<AsioTcpListener>> AsioTcpListener::listen(const std::string& address,
                                                                   std::uint16_t port, AcceptHandler onAccept,
                                                                   MainQueue& queue) {
    asio::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    // No name lookup takes place, so even "localhost" is refused.
    if (ec) return fail("cannot listen on \"" + address + "\": not a numeric address");
    auto acceptor = std::make_shared<Acceptor>(std::move(onAccept), queue);
    Tcp::endpoint endpoint(ip, port);
    auto& a = acceptor->acceptor;
    a.open(endpoint.protocol(), ec);
    if (ec == asio::error::address_family_not_supported && ip.is_v6() && ip.is_unspecified()) {
        // A machine without IPv6: "every interface" means every IPv4 one.
        endpoint = Tcp::endpoint(asio::ip::address_v4::any(), port);
        a.open(endpoint.protocol(), ec);
    }
    if (!ec && ip.is_v6() && ip.is_unspecified()) a.set_option(asio::ip::v6_only(false), ec);
    // Must precede bind. It lets a restarted program take its port again while old connections
    // linger in TIME_WAIT.
    if (!ec) a.set_option(Tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("cannot listen on " + endpointText(endpoint) + ": " + ec.message());
    // Asked of the socket rather than copied from the argument, because with port 0 the kernel
    // makes the choice at bind.
    const std::uint16_t bound = a.local_endpoint(ec).port();
    auto hop = std::make_shared<MainQueueHop>(queue);
    acceptor->hop = hop;
    // The first accept starts on the network thread, which owns the acceptor from here on.
    asio::post(NetworkThread::shared().io, [acceptor] { acceptor->acceptNext(); });
    return std::unique_ptr<AsioTcpListener>(new AsioTcpListener(std::move(acceptor), std::move(hop), bound));
}

AsioTcpListener::AsioTcpListener(std::shared_ptr<Acceptor> acceptor, std::shared_ptr<MainQueueHop> hop,
                                 std::uint16_t port)
    : acceptor_(std::move(acceptor)), hop_(std::move(hop)), port_(port) {}

AsioTcpListener::~AsioTcpListener() {
    cancel();
}

// Stops accepting only; connections already handed out have hops of their own and stay open. The
// acceptor and timer belong to the network thread, so they are closed there.
void AsioTcpListener::cancel() {
    if (!hop_->isOpen()) return;
    hop_->close();
    asio::post(NetworkThread::shared().io, [acceptor = acceptor_] {
        asio::error_code ignored;
        acceptor->acceptor.close(ignored);
        acceptor->retry.cancel();
    });
}

std::size_t AsioTcpListener::openConnectionCount() {
    return openConnections.load(std::memory_order_relaxed);
}

}  // namespace platform
