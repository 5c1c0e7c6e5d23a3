// A broadcast to 200 connected loopback peers, timed on the main thread: encoding the blueprint
// and handing one shared message to every connection. Writing to the sockets happens on the
// network thread; between iterations the timer stops until every peer has read its copy, so the
// next broadcast starts from empty queues. Target: at most 5 ms.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Net/InMemoryDnsSdService.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int connectLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

template <class Done>
void drainUntil(platform::MainQueue& queue, Done done) {
    while (!done()) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_BroadcastToConnectedPeers(benchmark::State& state) {
    const auto peers = static_cast<std::size_t>(state.range(0));
    platform::MainQueue queue;
    auto dnsSd = std::make_shared<platform::InMemoryDnsSdService>(queue);
    zentrel::ZentrelBonjourBridge bridge({dnsSd, "127.0.0.1", &queue});
    bridge.startHost("Bench Bay", {});
    drainUntil(queue, [&] { return bridge.advertisedName().has_value(); });

    std::vector<int> fds;
    for (std::size_t i = 0; i < peers; ++i) fds.push_back(connectLoopback(*bridge.hostPort()));
    drainUntil(queue, [&] { return bridge.activeConnectionCount() == peers; });

    // The peers: one thread reads every socket and counts the bytes.
    std::atomic<std::size_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<pollfd> polls;
        for (int fd : fds) polls.push_back({fd, POLLIN, 0});
        char buf[65536];
        while (!stop.load()) {
            if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
            for (auto& p : polls) {
                if (!(p.revents & POLLIN)) continue;
                const ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) received.fetch_add(static_cast<std::size_t>(n));
            }
        }
    });

    zentrel::Zentrel3DBlueprint blueprint;
    blueprint.title = "Vantor · 2-Car EV Bay";
    blueprint.presetID = "2-Car EV Bay";
    blueprint.parameters = {{"bayWidthFt", 22}, {"bayDepthFt", 22}, {"steerDeg", 14}};
    blueprint.flags = {{"carDoor", true}, {"liftgate", true}, {"garageDoor", true}, {"evCharger", true}};
    std::size_t expected = 0;
    std::size_t lineBytes = 0;
    for (auto _ : state) {
        const auto package = bridge.broadcastBlueprint(blueprint);
        state.PauseTiming();
        lineBytes = package.shareCode.size() + 1;
        expected += lineBytes * peers;
        while (received.load() < expected) std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.ResumeTiming();
    }
    state.counters["peers"] = static_cast<double>(bridge.activeConnectionCount());
    state.counters["lineBytes"] = static_cast<double>(lineBytes);
    stop = true;
    reader.join();
    bridge.stop();
    for (int fd : fds) ::close(fd);
}
BENCHMARK(BM_BroadcastToConnectedPeers)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
