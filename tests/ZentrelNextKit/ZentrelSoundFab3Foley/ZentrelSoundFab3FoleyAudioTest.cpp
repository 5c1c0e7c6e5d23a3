// A play through the real SDL output, recorded by SDL's disk driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

namespace zentrel {
namespace {

// Share of a signal's energy in its first difference: it grows with the share of high frequencies.
double roughness(const float* x, std::size_t n, std::size_t stride) {
    // Yields 0 for a constant signal and 4 for one alternating between 1 and -1. The stride picks
    // one channel out of interleaved samples. The signal must not be silent, as its energy is the
    // divisor.
    double energy = 0, diff = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double a = x[i * stride], b = x[(i - 1) * stride];
        energy += a * a;
        diff += (a - b) * (a - b);
    }
    return diff / energy;
}

double energy(const float* x, std::size_t from, std::size_t to, std::size_t stride) {
    double e = 0;
    for (std::size_t i = from; i < to; ++i) e += double(x[i * stride]) * x[i * stride];
    return e;
}

TEST(ZentrelSoundFab3FoleyAudioTest, HydraulicDoorReachesTheDeviceLowPassedWithATail) {
    // The process id keeps test runs at the same time from writing to one file.
    const auto file =
        std::filesystem::temp_directory_path() / ("vantor-foley-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // Lives outside the block below because the pools go away with the engine.
    std::vector<float> dryCopy;
    {
        // The driver variables are set before this object exists, and its scope ends before the
        // recording is read.
        ZentrelSoundFab3Foley foley;
        foley.setAcousticSpace(SoundFabAcousticSpace::muffledInterior);
        foley.play(SoundFab3FoleyCue::hydraulicDoor, ZentrelHapticSignature::rumbleImpact);
        const float* dry = foley.pools().at(SoundFab3FoleyCue::hydraulicDoor)[0]->floatChannelData(0);
        dryCopy.assign(dry, dry + 15876);
        // The disk driver runs in real time: wait out the 0.36 s cue, then 0.4 s of its reverb.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The deadline turns a stalled device into a failed check further down instead of an
        // endless wait.
        while (!foley.player()->queuedBuffers().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    std::vector<float> mixed(bytes.size() / sizeof(float));
    std::memcpy(mixed.data(), bytes.data(), mixed.size() * sizeof(float));

    std::size_t start = 0;
    while (start < mixed.size() && mixed[start] == 0.0f) ++start;
    // Rounds down to an even index so that a left sample comes first: if the first non-zero sample
    // is the right one at 1001, reading starts at 1000.
    start -= start % 2;
    const std::size_t frames = (mixed.size() - start) / 2;
    ASSERT_GT(frames, 15876u + 8820u) << "the cue and 0.2 s after it were recorded";
    const float* left = mixed.data() + start;

    EXPECT_GT(energy(left, 0, 15876, 2), 1.0) << "non-silent";
    // The recording is interleaved stereo, hence stride 2, while the dry copy is a single channel
    // with stride 1.
    EXPECT_LT(roughness(left, 15876, 2), 0.5 * roughness(dryCopy.data(), 15876, 1))
        << "an 800 Hz low-pass leaves less energy at high frequencies than the dry cue has";
    // The window runs from 0.05 s to 0.2 s after the cue's last frame, past its direct sound.
    EXPECT_GT(energy(left, 15876 + 2205, 15876 + 8820, 2), 1e-4) << "the room rings on after the cue";
}

}  // namespace
}  // namespace zentrel
