// vantor3d: with no arguments opens the application; with a subcommand runs one job and exits.

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/VantorApp.h"

namespace {

struct Subcommand {
    std::string_view name;
    int (*run)(vantor::CommandArgs);
    std::string_view summary;
};

// One row per subcommand.
constexpr std::array subcommands{
    Subcommand{
        "--headless", vantor::runHeadlessCommand,
        "run the frame loop offscreen; --frames N --size WxH --screenshot out.png --orbit DEG_PER_S --flat"},
    Subcommand{"demo", vantor::runStoreDemoCommand,
               "simulate the bay for three seconds and print its figures"},
    Subcommand{"share", vantor::runShareCommand,
               "encode a blueprint JSON into a share code, or decode a code or link"},
    Subcommand{"foley", vantor::runFoleyCommand,
               "render a foley cue to a WAV file, or print the synthesis report"},
    Subcommand{"daily", vantor::runDailyCommand,
               "print the UTC day's seed and its three studio contracts as JSON"},
    Subcommand{"hash", vantor::runHashCommand,
               "print the 64-bit hash of a day seed and a salt in hexadecimal"},
    Subcommand{"voice", vantor::runVoiceCommand,
               "resolve a spoken-style command phrase offline and print it as JSON"},
    Subcommand{"lzfse", vantor::runLzfseCommand,
               "compress or decompress LZFSE, standard input to standard output"},
};

void printUsage() {
    std::printf("usage: vantor3d [SUBCOMMAND [ARGS...]]\n\nsubcommands:\n");
    for (const Subcommand& s : subcommands) {
        std::printf("  %-12.*s %.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                    static_cast<int>(s.summary.size()), s.summary.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return vantor::runVantorApp();
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printUsage();
        return 0;
    }
    for (const Subcommand& s : subcommands) {
        if (s.name == args[0]) return s.run(vantor::CommandArgs(args).subspan(1));
    }
    std::fprintf(stderr, "vantor3d: unknown subcommand '%.*s' (try --help)\n",
                 static_cast<int>(args[0].size()), args[0].data());
    return 2;
}
