/*
 * Runs real listeners and loopback TCP peers against each other and checks delivery, ordering, how
 * connections end and why listening fails. A test opens a Host, connects peers to its port, then
 * drains the Host's queue until the condition it waits for holds, because the accept handler and
 * receive handlers report through that queue. Connection counts come from a static counter on the
 * listener, so tests compare them with a value taken before their own Host exists rather than with
 * zero.
 */
#include "Platform/Net/AsioTcpListener.h"

#include "Platform/Net/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using loopback::drainUntil;

// Owns the host side of a test. The accept handler captures `this`, so a Host must stay at one
// address. Members are destroyed in reverse order, so the listener goes first, while the queue and
// the vector its handler uses still exist.
struct Host {
    platform::MainQueue queue;
    std::vector<std::shared_ptr<platform::TcpConnection>> accepted;
    std::unique_ptr<platform::AsioTcpListener> listener;

    Host() {
        // Port 0 lets the kernel pick a free port, so runs don't clash; port() tells peers which
        // one it was.
        auto made = platform::AsioTcpListener::listen(
            "127.0.0.1", 0,
            [this](std::shared_ptr<platform::TcpConnection> c) { accepted.push_back(std::move(c)); }, queue);
        EXPECT_TRUE(made.has_value()) << made.error().message;
        if (made) listener = std::move(*made);
    }
    std::uint16_t port() const { return listener->port(); }
    // Here `n` is the total accepted since the Host was made, not the number of new connections.
    bool waitAccepted(std::size_t n) {
        return drainUntil(queue, [&] { return accepted.size() >= n; });
    }
};

// Keeps asking for chunks until the stream ends, the way a receive loop does.
struct Collector {
    std::vector<platform::TcpChunk> chunks;
    bool ended = false;
    void start(platform::TcpConnection& c) {
        // One receive answers with one chunk, so the handler asks again itself. It holds
        // references to both the collector and the connection, and both must outlive the pending
        // receive.
        c.receive([this, &c](platform::TcpChunk chunk) {
            // Read the end markers before the chunk is moved into the vector. An error ends the
            // stream just as completion does.
            ended = chunk.isComplete || chunk.error;
            chunks.push_back(std::move(chunk));
            if (!ended) start(c);
        });
    }
    std::string bytes() const {
        std::string out;
        for (const auto& c : chunks) out.append(c.bytes.begin(), c.bytes.end());
        return out;
    }
};

// The buffer is const and shared, so several sends can use the same bytes without a copy for each
// connection.
std::shared_ptr<const std::vector<std::uint8_t>> message(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(AsioTcpListenerTest, ReceivesEveryByteInChunksOfAtMost8192AndClosesWhenThePeerGoes) {
    const std::size_t before = platform::AsioTcpListener::openConnectionCount();
    Host host;
    loopback::Peer peer(host.port());
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(host.waitAccepted(1));
    EXPECT_EQ(platform::AsioTcpListener::openConnectionCount(), before + 1);
    EXPECT_TRUE(host.accepted[0]->remoteEndpoint().starts_with("127.0.0.1:"));

    std::string sent;
    // The alphabet repeats every 26 bytes, which doesn't divide 8192 (315 * 26 + 2), so a lost or
    // misplaced full chunk shifts the letters by two and shows in the comparison.
    for (int i = 0; i < 100000; ++i) sent.push_back(static_cast<char>('a' + i % 26));
    Collector collector;
    collector.start(*host.accepted[0]);
    ASSERT_TRUE(peer.write(sent));
    // Closing after the write puts the end of the stream behind the last byte, so `ended` also
    // means that all data was seen.
    peer.close();
    ASSERT_TRUE(drainUntil(host.queue, [&] { return collector.ended; }));

    EXPECT_EQ(collector.bytes(), sent);
    // At least one chunk with data and the final empty one; this also makes the back() calls below
    // valid.
    ASSERT_GE(collector.chunks.size(), 2u);
    // The last chunk is left out because it marks the end and carries no bytes.
    for (std::size_t i = 0; i + 1 < collector.chunks.size(); ++i) {
        EXPECT_GE(collector.chunks[i].bytes.size(), 1u);
        EXPECT_LE(collector.chunks[i].bytes.size(), platform::TcpConnection::maxChunkBytes);
    }
    EXPECT_TRUE(collector.chunks.back().isComplete);
    EXPECT_TRUE(collector.chunks.back().bytes.empty());
    // The count drops although `accepted` still holds the connection object: it follows the open
    // socket, not the object's lifetime.
    EXPECT_EQ(platform::AsioTcpListener::openConnectionCount(), before);

    // Asking again after the end answers at once with the reason instead of hanging.
    std::optional<platform::TcpChunk> late;
    host.accepted[0]->receive([&](platform::TcpChunk c) { late = std::move(c); });
    ASSERT_TRUE(drainUntil(host.queue, [&] { return late.has_value(); }));
    EXPECT_TRUE(late->error.has_value());
}

TEST(AsioTcpListenerTest, SendsArriveWholeAndInOrderAtEveryPeer) {
    Host host;
    loopback::Peer a(host.port()), b(host.port());
    ASSERT_TRUE(host.waitAccepted(2));
    std::string expected;
    // The middle text is 70001 bytes, so the peers should read 6 + 70001 + 6 = 70013 bytes. The
    // sends are issued back to back, which would expose a long one being overtaken by the short
    // one after it.
    for (const std::string& text :
         {std::string("first\n"), std::string(70000, 'x') + "\n", std::string("third\n")}) {
        const auto shared = message(text);  // one buffer for both peers
        for (auto& c : host.accepted) c->send(shared);
        expected += text;
    }
    EXPECT_EQ(a.readAtLeast(expected.size()), expected);
    EXPECT_EQ(b.readAtLeast(expected.size()), expected);
}

TEST(AsioTcpListenerTest, CancelEndsAConnectionWithoutAnsweringItsReceive) {
    Host host;
    loopback::Peer kept(host.port()), cancelled(host.port());
    ASSERT_TRUE(host.waitAccepted(2));
    // Which socket was accepted first is the kernel's business: find them by their ports.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(cancelled.fd(), reinterpret_cast<sockaddr*>(&local), &size);
    // The peer's own local port is the remote port the host sees. It is stored in network byte
    // order, hence ntohs.
    const std::string cancelledEnd = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
    auto& victim = host.accepted[0]->remoteEndpoint() == cancelledEnd ? host.accepted[0] : host.accepted[1];
    // Compares element addresses, not connections, to pick whichever entry `victim` doesn't refer
    // to.
    auto& other = &victim == &host.accepted[0] ? host.accepted[1] : host.accepted[0];

    bool answered = false;
    victim->receive([&](platform::TcpChunk) { answered = true; });
    victim->cancel();
    // Seeing the close from the peer's side first means the cancel has taken effect before the
    // queue is drained for a stray answer.
    EXPECT_TRUE(cancelled.closedByPeer());
    host.queue.drain();
    EXPECT_FALSE(answered);

    // The listener stops accepting; what it accepted keeps working.
    host.listener->cancel();
    // The acceptor closes on the network thread: wait until connecting is refused.
    EXPECT_TRUE(drainUntil(host.queue, [&] { return !loopback::Peer(host.port()).connected(); }));
    other->send(message("still here\n"));
    EXPECT_EQ(kept.readAtLeast(11), "still here\n");
}

// A peer that never reads must not make the host hold its broadcasts without bound.
TEST(AsioTcpListenerTest, APeerThatStopsReadingIsClosed) {
    const std::size_t before = platform::AsioTcpListener::openConnectionCount();
    Host host;
    loopback::Peer sleeper(host.port());
    ASSERT_TRUE(host.waitAccepted(1));
    const auto block = message(std::string(64 * 1024, 'z'));
    // Kernel buffers on both sides take a few megabytes before the host's own queue fills.
    for (int i = 0; i < 400 && platform::AsioTcpListener::openConnectionCount() > before; ++i) {
        host.accepted[0]->send(block);
        if (i % 16 == 15) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // `sleeper` is still open here, so the drop in the count comes from the host's side.
    EXPECT_TRUE(
        drainUntil(host.queue, [&] { return platform::AsioTcpListener::openConnectionCount() == before; }));
}

TEST(AsioTcpListenerTest, ListeningFailsWithAReason) {
    platform::MainQueue queue;
    const auto notNumeric = platform::AsioTcpListener::listen("localhost", 0, {}, queue);
    ASSERT_FALSE(notNumeric);
    EXPECT_NE(notNumeric.error().message.find("not a numeric address"), std::string::npos);

    auto first = platform::AsioTcpListener::listen("127.0.0.1", 0, {}, queue);
    ASSERT_TRUE(first);
    // `first` is still alive and holds its port, which is what makes this second listen fail.
    const auto taken = platform::AsioTcpListener::listen("127.0.0.1", (*first)->port(), {}, queue);
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().message.find("cannot listen on 127.0.0.1:"), std::string::npos)
        << taken.error().message;
}

}  // namespace
