// vantor3d bridge host [--name LABEL] [--listen ADDRESS]   share live: print each received blueprint
// vantor3d bridge browse [--seconds N]                      list the hosts on the local network
// vantor3d bridge send HOST_NAME [--seconds N] < bp.json    send one blueprint to a host
// How two machines share blueprints without the window. Statuses go to standard error, results to
// standard output.

#include "Vantor3D/VantorApp/Commands/Commands.h"

#include "Platform/Core/MainQueue.h"
#include "Platform/Net/AsioTcpClient.h"
#include "Platform/Net/AvahiDnsSdService.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace vantor {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) {
    interrupted = 1;
}

int usage() {
    std::fputs(
        "usage: vantor3d bridge host [--name LABEL] [--listen ADDRESS]\n"
        "       vantor3d bridge browse [--seconds N]\n"
        "       vantor3d bridge send HOST_NAME [--seconds N] < blueprint.json\n",
        stderr);
    return 2;
}

// Far beyond any blueprint; keeps a stray pipe from filling memory.
constexpr std::size_t kMaxInputBytes = 16 * 1024 * 1024;

std::optional<std::string> readStandardInput() {
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxInputBytes) return std::nullopt;
    }
    if (std::ferror(stdin)) return std::nullopt;
    return text;
}

std::optional<double> parseSeconds(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(value > 0) || value > 86400)
        return std::nullopt;
    return value;
}

// Drains the main queue until `done` or the deadline or an interrupt.
template <class Done>
void runLoop(Done done, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    auto& queue = platform::MainQueue::main();
    while (!interrupted && !done()) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return;
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void catchSignals() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

std::string defaultLabel() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "Vantor 3D";
    return std::string("Vantor 3D on ") + host;
}

int host(CommandArgs args) {
    std::string label = defaultLabel();
    zentrel::ZentrelBonjourBridge::Backends backends{
        std::make_shared<platform::AvahiDnsSdService>(platform::MainQueue::main())};
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        if (args[i] == "--name")
            label = std::string(args[i + 1]);
        else if (args[i] == "--listen")
            backends.listenAddress = std::string(args[i + 1]);
        else
            return usage();
    }
    catchSignals();
    zentrel::ZentrelBonjourBridge bridge(std::move(backends));
    bool failed = false;
    (void)bridge.subscribe([&](std::string_view property) {
        if (property == zentrel::bonjour_property::lastStatus) {
            const std::string& status = bridge.lastStatus();
            std::fprintf(stderr, "%s\n", status.c_str());
            if (status.starts_with("Hosting Live Sync") && bridge.advertisedName() && bridge.hostPort())
                std::fprintf(stderr, "published as \"%s\" on port %u\n", bridge.advertisedName()->c_str(),
                             unsigned(*bridge.hostPort()));
            if (status.starts_with("Host stopped: ") || status.starts_with("Bonjour unavailable: "))
                failed = true;
        }
    });
    bridge.startHost(label, [](const zentrel::Zentrel3DBlueprint& blueprint) {
        const auto json = zentrel::writeBlueprintJson(blueprint);
        if (!json) return;  // a decoded blueprint always writes; nothing half-printed otherwise
        std::printf("%s\n", json->c_str());
        std::fflush(stdout);
    });
    if (failed) return 1;
    runLoop([&] { return failed; });
    bridge.stop();
    return failed ? 1 : 0;
}

int browse(CommandArgs args) {
    double seconds = 3;
    if (args.size() == 2 && args[0] == "--seconds") {
        const auto parsed = parseSeconds(args[1]);
        if (!parsed) return usage();
        seconds = *parsed;
    } else if (!args.empty()) {
        return usage();
    }
    catchSignals();
    zentrel::ZentrelBonjourBridge bridge(
        {std::make_shared<platform::AvahiDnsSdService>(platform::MainQueue::main())});
    bridge.startBrowsing({});
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    runLoop([&] { return !bridge.isBrowsing(); }, deadline);
    if (!bridge.isBrowsing()) {
        std::fprintf(stderr, "vantor3d bridge browse: %s\n", bridge.lastStatus().c_str());
        return 1;
    }
    for (const auto& peer : bridge.discoveredPeers()) std::printf("%s\n", peer.name.c_str());
    std::fprintf(stderr, "%s\n", bridge.lastStatus().c_str());
    bridge.stop();
    return 0;
}

int send(CommandArgs args) {
    if (args.empty()) return usage();
    const std::string hostName(args[0]);
    double seconds = 5;
    if (args.size() == 3 && args[1] == "--seconds") {
        const auto parsed = parseSeconds(args[2]);
        if (!parsed) return usage();
        seconds = *parsed;
    } else if (args.size() != 1) {
        return usage();
    }
    const auto input = readStandardInput();
    const auto blueprint = input ? zentrel::readBlueprintJson(*input) : std::nullopt;
    if (!blueprint) {
        std::fputs("vantor3d bridge send: standard input is not a blueprint JSON document.\n", stderr);
        return 1;
    }
    const auto package = zentrel::ZentrelUGCShareCodec::encode(*blueprint);
    if (!package.isValid) {
        std::string notes;
        for (const auto& note : package.validationNotes) notes += (notes.empty() ? "" : "; ") + note;
        std::fprintf(stderr, "vantor3d bridge send: the blueprint cannot be shared: %s\n", notes.c_str());
        return 1;
    }
    catchSignals();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds));
    platform::AvahiDnsSdService dnsSd(platform::MainQueue::main());
    std::optional<platform::DnsSdServiceInstance> found;
    std::optional<platform::Error> failure;
    auto browsing = dnsSd.browse(std::string(zentrel::ZentrelBonjourBridge::serviceType),
                                 {.results =
                                      [&](const std::vector<platform::DnsSdServiceInstance>& services) {
                                          for (const auto& s : services)
                                              if (s.name == hostName) found = s;
                                      },
                                  .failed = [&](const platform::Error& e) { failure = e; }});
    runLoop([&] { return found || failure; }, deadline);
    browsing.reset();
    if (failure) {
        std::fprintf(stderr, "vantor3d bridge send: %s\n", failure->message.c_str());
        return 1;
    }
    if (!found) {
        std::fprintf(stderr, "vantor3d bridge send: no host named \"%s\" found\n", hostName.c_str());
        return 1;
    }
    std::optional<platform::Expected<platform::DnsSdResolvedService>> resolved;
    auto resolving = dnsSd.resolve(
        *found, [&](platform::Expected<platform::DnsSdResolvedService> r) { resolved = std::move(r); });
    runLoop([&] { return resolved.has_value(); }, deadline);
    resolving.reset();
    if (!resolved || !*resolved) {
        std::fprintf(stderr, "vantor3d bridge send: %s\n",
                     resolved ? resolved->error().message.c_str() : "resolving the host timed out");
        return 1;
    }
    const auto& target = **resolved;
    const std::string line = package.shareCode + "\n";
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    const auto sent = platform::AsioTcpClient::sendMessage(
        target.address, target.port,
        std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), std::max(left, 1.0));
    if (!sent) {
        std::fprintf(stderr, "vantor3d bridge send: %s\n", sent.error().message.c_str());
        return 1;
    }
    std::fprintf(stderr, "sent %zu B to \"%s\" at %s port %u\n", line.size(), target.name.c_str(),
                 target.address.c_str(), unsigned(target.port));
    return 0;
}

}  // namespace

int runBridgeCommand(CommandArgs args) {
    if (args.empty()) return usage();
    if (args[0] == "host") return host(args.subspan(1));
    if (args[0] == "browse") return browse(args.subspan(1));
    if (args[0] == "send") return send(args.subspan(1));
    return usage();
}

}  // namespace vantor
