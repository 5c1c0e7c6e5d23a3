// vantor3d bridge host [--name LABEL] [--listen ADDRESS]  share live; print each received blueprint
// vantor3d bridge browse [--seconds N]                     list the hosts on the local network
// vantor3d bridge send HOST_NAME [--seconds N] [FILE]      send one blueprint to a host
// How two machines share blueprints without the window. Statuses go to standard error, results to
// standard output.

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "Platform/Core/MainQueue.h"
#include "Platform/Net/AsioTcpClient.h"
#include "Platform/Net/AvahiDnsSdService.h"
#include "Vantor3D/VantorApp/Commands/BlueprintDiagnosis.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"

namespace vantor {

namespace {

// A handler may safely do little more than set a flag of this type; volatile makes the loop read
// it afresh. Nothing sets it back to 0, so after one signal each later runLoop returns at once.
volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) {
    interrupted = 1;
}

// Far beyond any blueprint; keeps a stray pipe from filling memory.
constexpr std::size_t kMaxInputBytes = 16 * 1024 * 1024;

// Reads to the end of the stream and leaves closing it to the caller; `what` names the source in
// the messages.
platform::Expected<std::string> readAll(std::FILE* in, const std::string& what) {
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        text.append(buf, n);
        // Tested after the append, so the text can pass the limit by at most one 64 KiB buffer
        // before reading stops.
        if (text.size() > kMaxInputBytes) return platform::fail(what + " holds more than 16 MiB");
    }
    // fread returns 0 both at the end and on an error; without this check a failed read would pass
    // for a complete, shorter document.
    if (std::ferror(in)) return platform::fail("cannot read " + what);
    return text;
}

// No file and "-" both mean standard input, which is left open. The result of a named file is held
// until after fclose, so the file is closed when reading fails too.
platform::Expected<std::string> readInput(std::optional<std::string_view> file) {
    if (!file || *file == "-") return readAll(stdin, "standard input");
    const std::string path(*file);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return platform::fail("cannot open " + path);
    auto text = readAll(in, path);
    std::fclose(in);
    return text;
}

// --seconds: a positive number of seconds up to a day, or `fallback` when not given.
std::optional<double> seconds(const cli::Invocation& call, double fallback) {
    // None is the answer for a bad value, never for an absent one, so callers can turn it straight
    // into a usage error.
    const auto text = call.value("--seconds");
    if (!text) return fallback;
    double value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be consumed, so "5s" is refused. Writing !(value > 0) rather than value
    // <= 0 also refuses NaN, which fails every comparison; infinity falls to the upper limit.
    if (ec != std::errc() || end != text->data() + text->size() || !(value > 0) || value > 86400)
        return std::nullopt;
    return value;
}

// The steady clock keeps a wait the same length when the system time is changed. The cast is
// needed because fractional seconds do not convert implicitly to the clock's whole ticks.
std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}

// Drains the main queue until `done`, the deadline or an interrupt.
template <class Done>
void runLoop(Done done, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    // The condition is tested before the deadline, so a result that arrived in the last drain
    // still counts. The loop returns without saying which of the three ended it; callers look at
    // their own variables to tell. The 5 ms sleep keeps polling from using a whole core.
    auto& queue = platform::MainQueue::main();
    while (!interrupted && !done()) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return;
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Ignoring SIGPIPE turns a write to a closed pipe or socket into an ordinary error; by default it
// would end the process before the failure could be reported.
void catchSignals() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

std::string defaultLabel() {
    // The buffer starts zeroed and its last byte is withheld from gethostname, so the name is
    // terminated even if it was cut short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "Vantor 3D";
    return std::string("Vantor 3D on ") + host;
}

std::shared_ptr<platform::DnsSdService> avahi() {
    return std::make_shared<platform::AvahiDnsSdService>(platform::MainQueue::main());
}

// Runs until a signal, a bridge failure or lost output. The callbacks only print or set flags; the
// loop below sees the flags, and the exit status is decided after the bridge has stopped.
int host(const cli::Invocation& call) {
    const std::string label = call.value("--name") ? std::string(*call.value("--name")) : defaultLabel();
    zentrel::ZentrelBonjourBridge::Backends backends{avahi()};
    if (const auto address = call.value("--listen")) backends.listenAddress = std::string(*address);
    catchSignals();
    zentrel::ZentrelBonjourBridge bridge(std::move(backends));
    std::optional<std::string> failed;
    (void)bridge.subscribe([&](std::string_view property) {
        if (property != zentrel::bonjour_property::lastStatus) return;
        const std::string& status = bridge.lastStatus();
        std::fprintf(stderr, "%s\n", status.c_str());
        // Outcomes are recognised by how the status text begins, so these prefixes must match the
        // bridge's wording. If a failure prefix changed there, `failed` would stay empty and the
        // command would wait on for an interrupt.
        if (status.starts_with("Hosting Live Sync") && bridge.advertisedName() && bridge.hostPort())
            std::fprintf(stderr, "published as \"%s\" on port %u\n", bridge.advertisedName()->c_str(),
                         unsigned(*bridge.hostPort()));
        if (status.starts_with("Host stopped: ") || status.starts_with("Bonjour unavailable: "))
            failed = status;
    });
    // Set when a blueprint could not be printed. The flush matters because output to a pipe is
    // normally held back until a buffer fills, so a reader would get blueprints late and a closed
    // pipe would go unnoticed.
    bool lostOutput = false;
    bridge.startHost(label, [&](const zentrel::Zentrel3DBlueprint& blueprint) {
        const auto json = zentrel::writeBlueprintJson(blueprint);
        if (!json) return;  // a decoded blueprint always writes; nothing half-printed otherwise
        if (!standard_output::line(*json) || std::fflush(stdout) != 0) lostOutput = true;
    });
    // No deadline is given: hosting has no time limit, and an interrupt leaves both flags unset
    // and ends in status 0.
    runLoop([&] { return failed.has_value() || lostOutput; });
    bridge.stop();
    if (failed) return call.failure(*failed);
    if (lostOutput) return call.failure(standard_output::lastError());
    return 0;
}

int browse(const cli::Invocation& call) {
    const auto wait = seconds(call, 3);
    if (!wait) return call.usageError("--seconds wants a number of seconds above 0 and up to 86400");
    catchSignals();
    zentrel::ZentrelBonjourBridge bridge({avahi()});
    bridge.startBrowsing({});
    // Browsing that stops by itself is the failure case, so a normal run lasts the full time. An
    // interrupt cuts it short, and the hosts found so far are still listed.
    runLoop([&] { return !bridge.isBrowsing(); }, after(*wait));
    if (!bridge.isBrowsing()) return call.failure(bridge.lastStatus());
    for (const auto& peer : bridge.discoveredPeers())
        if (!standard_output::line(peer.name)) return call.failure(standard_output::lastError());
    // The closing status goes to standard error so that standard output holds nothing but names.
    std::fprintf(stderr, "%s\n", bridge.lastStatus().c_str());
    bridge.stop();
    return 0;
}

// Works in stages, each starting only if the one before succeeded: read and check the blueprint,
// encode it, find the host by name, resolve it to an address, send. Input problems are therefore
// reported before the network is touched.
int send(const cli::Invocation& call) {
    const std::string hostName(call.arguments()[0]);
    const auto wait = seconds(call, 5);
    if (!wait) return call.usageError("--seconds wants a number of seconds above 0 and up to 86400");
    const auto input =
        readInput(call.arguments().size() > 1 ? std::optional(call.arguments()[1]) : std::nullopt);
    if (!input) return call.failure(input.error().message);
    // The strict reader decides; the diagnosis runs only after a refusal, to say why.
    const auto blueprint = zentrel::readBlueprintJson(*input);
    if (!blueprint)
        return call.failure("not a blueprint JSON document: " +
                            diagnoseBlueprintJson(*input).value_or("it cannot be read"));
    const auto package = zentrel::ZentrelUGCShareCodec::encode(*blueprint);
    if (!package.isValid) {
        std::string notes;
        for (const auto& note : package.validationNotes) notes += (notes.empty() ? "" : "; ") + note;
        return call.failure("the blueprint cannot be shared: " + notes);
    }
    // Installed only now, so that an interrupt while standard input is being read still ends the
    // program; the handler's flag is looked at by runLoop alone.
    catchSignals();
    // One deadline covers finding and resolving, and it starts after the input is read, so a slow
    // pipe costs no search time. With --seconds 5 and a host found after 2 s, resolving has 3 s
    // left.
    const auto deadline = after(*wait);
    platform::AvahiDnsSdService dnsSd(platform::MainQueue::main());
    std::optional<platform::DnsSdServiceInstance> found;
    std::optional<platform::Error> failure;
    auto browsing = dnsSd.browse(std::string(zentrel::ZentrelBonjourBridge::serviceType),
                                 {.results =
                                      [&](const std::vector<platform::DnsSdServiceInstance>& services) {
                                          // The name must match exactly, including case. If
                                          // several entries in a list carry it, the last one is
                                          // kept.
                                          for (const auto& s : services)
                                              if (s.name == hostName) found = s;
                                      },
                                  .failed = [&](const platform::Error& e) { failure = e; }});
    runLoop([&] { return found || failure; }, deadline);
    browsing.reset();
    if (failure) return call.failure(failure->message);
    if (!found) return call.failure("no host named \"" + hostName + "\" found");

    // Two layers: the outer optional is empty until an answer comes, and the Expected inside tells
    // an address from an error. That keeps a timeout and a failed resolve apart below.
    std::optional<platform::Expected<platform::DnsSdResolvedService>> resolved;
    auto resolving = dnsSd.resolve(
        *found, [&](platform::Expected<platform::DnsSdResolvedService> r) { resolved = std::move(r); });
    runLoop([&] { return resolved.has_value(); }, deadline);
    resolving.reset();
    if (!resolved) return call.failure("resolving \"" + hostName + "\" timed out");
    if (!*resolved) return call.failure(resolved->error().message);
    const auto& target = **resolved;
    const std::string line = package.shareCode + "\n";
    // May be close to zero or negative by now, so sending gets at least one second: with 0.3 s
    // left it is given 1.0. The command can thus outlast --seconds a little.
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    const auto sent = platform::AsioTcpClient::sendMessage(
        target.address, target.port,
        std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), std::max(left, 1.0));
    if (!sent) return call.failure(sent.error().message);
    std::fprintf(stderr, "sent %zu B to \"%s\" at %s port %u\n", line.size(), target.name.c_str(),
                 target.address.c_str(), unsigned(target.port));
    return 0;
}

constexpr cli::Option kHostOptions[] = {
    {"--name", "LABEL",
     "the name the host is published under (default: \"Vantor 3D on\" and the machine's name)"},
    {"--listen", "ADDRESS", "the numeric address to accept peers on (default: :: for every interface)"},
};
// The default of 3 here and of 5 in the options below repeat the fallbacks that browse and send
// pass to seconds(); change them together.
constexpr cli::Option kBrowseOptions[] = {
    {"--seconds", "N", "how long to look (default: 3)"},
};
constexpr cli::Option kSendOptions[] = {
    {"--seconds", "N", "how long to look for the host and send (default: 5)"},
};

// The argument counts matter to the code above: send reads arguments()[0] without a check and
// relies on minArguments being 1, while the second argument is optional and tested.
constexpr cli::Command kBridgeActions[] = {
    {
        .name = "host",
        .summary = "publish this machine and print each blueprint peers send, as JSON, one a line, until "
                   "interrupted",
        .options = kHostOptions,
        .example = "vantor3d bridge host --name 'Garage Bay'",
        .run = host,
    },
    {
        .name = "browse",
        .summary = "print the names of the hosts on the local network, one a line",
        .options = kBrowseOptions,
        .example = "vantor3d bridge browse --seconds 5",
        .run = browse,
    },
    {
        .name = "send",
        .summary = "send one blueprint JSON document (standard input when no FILE) to a host as a share code",
        .arguments = "HOST_NAME [FILE]",
        .minArguments = 1,
        .maxArguments = 2,
        .options = kSendOptions,
        .example = "vantor3d bridge send 'Garage Bay' Resources/Examples/garage-bay.blueprint.json",
        .run = send,
    },
};

}  // namespace

// Has no run of its own; the work is in the actions, whose names also feed the shell completion.
constinit const cli::Command kBridgeCommand{
    .name = "bridge",
    .summary = "share blueprints on the local network: host, browse, or send one to a host",
    .actions = kBridgeActions,
};

}  // namespace vantor
