// Drives the real vantor3d binary's catalog, invite and spoken voice commands: the catalog
// against a real HTTPS server on loopback, speech through SDL's disk driver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Audio/WavFile.h"
#include "Platform/Json/JsonValue.h"
#include "Platform/Net/HttpsTestServer.h"

namespace {

// Checks three commands from outside, each as a child process with its own arguments, standard
// input and environment. The environment steers them: it names the certificate to trust, the web
// endpoint the addresses are built on, and the audio driver that writes to a file. The tests then
// compare the printed JSON and, for speech, the samples in two files. vantor3d() uses one input
// file per process id, so its calls within a process must follow one another.
struct CommandRun {
    int status = -1;
    std::string out;
};

// Runs vantor3d with `args` (no shell), `input` on its standard input, `env` added to ours.
CommandRun vantor3d(std::vector<std::string> args, const std::string& input = "",
                    const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), VANTOR3D_PATH);
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which must not change from here until the child
    // has been spawned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(env);
    // The inherited variables come after the given ones, so a lookup that takes the first match
    // finds the test's value when a name occurs twice.
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto inFile =
        std::filesystem::temp_directory_path() / ("vantor-cmd-in-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // child opens it. A file also gives the child an end of input without anyone feeding a pipe.
    std::ofstream(inFile) << input;
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    // The child carries these actions out in the order they are added.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VANTOR3D_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The read loop below ends only when no write end is open, so the parent has to close its own
    // copy first.
    close(fds[1]);
    CommandRun run;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) run.out.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int raw = 0;
    // Waiting comes after reading, because a child with more output than the pipe holds would
    // block until someone read it. If the spawn failed, the loop above ends at once and status
    // stays -1.
    if (spawned == 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    std::filesystem::remove(inFile);
    return run;
}

std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("vantor-cmd-" + std::to_string(::getpid()) + "-" + name);
}

TEST(CatalogCommandNetTest, PrintsTheRefreshedCatalogOrTheBuiltInOne) {
    const auto dir = scratch("catalog");
    const auto certs = testsupport::TestCertificates::make(dir, "catalog");
    ASSERT_TRUE(certs.has_value());
    std::ofstream(dir / "liveops.json")
        << R"({"schemaVersion":1,"seasonTitle":"Spring Garage Refresh","drops":[{"id":"drop_a","title":"Epoxy Floor",)"
           R"("subtitle":"Grey flake","badge":"HOT","presetKey":"epoxy","priceLabel":"Free"}]})";
    const auto server = testsupport::HttpsTestServer::start(*certs, dir);
    ASSERT_TRUE(server);
    // Makes the child accept the server's certificate, which is signed by the authority made for
    // this test.
    const std::vector<std::string> trust{"ZENTREL_HTTPS_CA_FILE=" + certs->caPem.string()};

    const auto fresh = vantor3d({"catalog", "--endpoint", server->url("/liveops.json")}, "", trust);
    ASSERT_EQ(fresh.status, 0);
    // The whole line is compared, so the order of the members counts too. `refreshed` is added in
    // front and the served `schemaVersion` is not repeated.
    EXPECT_EQ(
        fresh.out,
        R"({"refreshed":true,"seasonTitle":"Spring Garage Refresh","drops":[{"id":"drop_a","title":"Epoxy Floor",)"
        R"("subtitle":"Grey flake","badge":"HOT","presetKey":"epoxy","priceLabel":"Free"}]})"
        "\n");

    // The default address, on the web endpoint setting, where nothing serves the catalog: built in.
    const auto builtIn =
        vantor3d({"catalog"}, "",
                 {trust[0], "ZENTREL_WEB_ENDPOINT=https://127.0.0.1:" + std::to_string(server->port())});
    // A catalog that cannot be fetched is no failure of the command: it still exits 0 and tells
    // the cases apart by `refreshed`.
    ASSERT_EQ(builtIn.status, 0);
    const auto doc = platform::parseJson(builtIn.out.substr(0, builtIn.out.size() - 1));
    ASSERT_TRUE(doc.has_value()) << builtIn.out;
    EXPECT_EQ(*doc->find("refreshed"), platform::JsonValue(false));
    EXPECT_EQ(*doc->find("seasonTitle")->asString(), "Winter Studio Collection");
    EXPECT_EQ(doc->find("drops")->asArray()->size(), 3u);

    EXPECT_EQ(vantor3d({"catalog", "--endpoint"}).status, 2);
    std::filesystem::remove_all(dir);
}

TEST(InviteCommandTest, PrintsTheInvitationOfTheBlueprintOnStandardInput) {
    const std::string blueprint =
        R"({"schemaVersion":1,"kind":"roomLayout","title":"Vantor · 2-Car EV Bay","presetID":"2-Car EV Bay",)"
        R"("parameters":{"bayWidthFt":22,"bayDepthFt":22,"steerDeg":14},)"
        R"("flags":{"carDoor":true,"liftgate":true,"garageDoor":true,"evCharger":true},"nodes":[]})";
    const auto run = vantor3d({"invite", "--prefix", "Vantor 3D"}, blueprint,
                              {"ZENTREL_WEB_ENDPOINT=https://rooms.example"});
    ASSERT_EQ(run.status, 0);
    // The expected code is a fixed text, so the same blueprint has to give the same room on every
    // run. The relay address keeps host and path and turns https into wss.
    EXPECT_EQ(run.out, R"({"roomCode":"VAN-4M7","previewURL":"https://rooms.example/room/VAN-4M7",)"
                       R"("relayWebSocketURL":"wss://rooms.example/room/VAN-4M7"})"
                       "\n");
    // Input that cannot be read as a blueprint gives 1, a missing option gives 2.
    EXPECT_EQ(vantor3d({"invite", "--prefix", "Vantor 3D"}, "not json").status, 1);
    EXPECT_EQ(vantor3d({"invite"}, blueprint).status, 2);
}

TEST(VoiceSpeechCommandAudioTest, SpeaksTheReplyIntoTheDiskDriverAndRendersItToAFile) {
    // The disk driver writes the samples that would have been played to this file, while the
    // command renders the same reply to the WAV file.
    const auto raw = scratch("spoken.raw");
    const auto wavPath = scratch("reply.wav");
    const auto spoken = vantor3d(
        {"voice", "--domain", "vantor", "--speak", "--speech-out", wavPath.string(), "open the liftgate"}, "",
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string()});
    ASSERT_EQ(spoken.status, 0);
    EXPECT_NE(spoken.out.find(R"("actionID":"toggle_liftgate")"), std::string::npos);

    const auto wav = platform::readWavFloat(wavPath);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->sampleRate, 44100u);
    EXPECT_EQ(wav->channelCount, 2u);
    // The samples of both channels are interleaved, so 176400 of them are 88200 frames, or 2 s at
    // 44100 Hz.
    const double renderedSec = double(wav->interleaved.size()) / 2 / 44100;
    EXPECT_GT(renderedSec, 1.5) << "\"Opening SUV power liftgate to check overhead clearance.\"";

    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops an incomplete sample at the end of the file.
    std::vector<float> mixed(bytes.size() / sizeof(float));
    std::memcpy(mixed.data(), bytes.data(), mixed.size() * sizeof(float));
    // Starting values chosen so that silence, or an empty file, leaves first >= last. The check
    // after the loop then stops the test before the division by the sample count.
    std::size_t first = mixed.size(), last = 0;
    double energy = 0;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        energy += double(mixed[i]) * mixed[i];
        if (mixed[i] != 0.0f) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last) << "nothing was heard";
    EXPECT_GT(std::sqrt(energy / mixed.size()), 0.02);
    // Measures from the first to the last sample that is not zero, so silence before and after the
    // speech does not count.
    EXPECT_NEAR(double(last - first) / 2 / 44100, renderedSec, 0.1) << "heard whole, as rendered";
    std::filesystem::remove(raw);
    std::filesystem::remove(wavPath);
}

}  // namespace
