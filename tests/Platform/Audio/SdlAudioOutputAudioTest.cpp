// Through SDL's real audio drivers: the disk driver (a file of what was mixed) and the dummy
// fallback when the requested driver does not exist.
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

#include "Platform/Audio/AudioEngine.h"
#include "Platform/Audio/AudioPlayerNode.h"
#include "Platform/Audio/SdlAudioOutput.h"

namespace platform {
namespace {

constexpr AudioFormat kStereo{44100.0, 2};

struct SdlGraph {
    SdlAudioOutput* output = new SdlAudioOutput;
    AudioEngine engine{std::unique_ptr<AudioOutput>(output)};
    std::shared_ptr<AudioPlayerNode> player = std::make_shared<AudioPlayerNode>();
    SdlGraph() {
        engine.attach(player);
        EXPECT_TRUE(engine.connect(*player, engine.mainMixerNode(), kStereo));
    }
};

SharedPcmBuffer ramp(std::uint32_t frames) {
    auto buffer = PcmBuffer::create(kStereo, frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t j = 0; j < frames; ++j) {
        buffer->floatChannelData(0)[j] = float(j + 1) / float(frames);
        buffer->floatChannelData(1)[j] = -float(j + 1) / float(frames);
    }
    return buffer;
}

std::vector<float> readFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

TEST(SdlAudioOutputAudioTest, DiskDriverRecordsExactlyWhatWasMixed) {
    const auto file =
        std::filesystem::temp_directory_path() / ("vantor-disk-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const auto buffer = ramp(3000);
    {
        SdlGraph g;
        ASSERT_TRUE(g.player->scheduleBuffer(buffer));
        g.player->play();
        ASSERT_TRUE(g.engine.start());
        EXPECT_STREQ(g.output->driverName(), "disk");
        // The disk driver runs in real time: 3000 frames take 68 ms. Then let a few blocks of
        // silence follow so the buffer's last block has surely been written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!g.player->queuedBuffers().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }  // closing the device closes the file
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");

    const std::vector<float> mixed = readFloats(file);
    std::filesystem::remove(file);
    std::size_t start = 0;
    while (start < mixed.size() && mixed[start] == 0.0f) ++start;
    ASSERT_EQ(start % 2, 0u) << "frames are interleaved left, right";
    ASSERT_GE(mixed.size(), start + 2 * 3000 + 2) << "the whole buffer was recorded";
    for (std::uint32_t j = 0; j < 3000; ++j) {
        ASSERT_EQ(mixed[start + 2 * j], buffer->floatChannelData(0)[j]) << "frame " << j;
        ASSERT_EQ(mixed[start + 2 * j + 1], buffer->floatChannelData(1)[j]) << "frame " << j;
    }
    for (std::size_t i = start + 6000; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], 0.0f) << "sample " << i;
}

bool drains(AudioPlayerNode& player) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!player.queuedBuffers().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return player.queuedBuffers().empty();
}

TEST(SdlAudioOutputAudioTest, FallsBackToTheDummyDriverWhenNoDeviceOpens) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlGraph g;
    ASSERT_TRUE(g.engine.start());
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_STREQ(g.output->driverName(), "dummy");

    // The dummy driver still pulls in real time, so what is scheduled gets consumed.
    ASSERT_TRUE(g.player->scheduleBuffer(ramp(2205)));
    g.player->play();
    EXPECT_TRUE(drains(*g.player));
    g.engine.stop();
    EXPECT_FALSE(g.engine.isRunning());
}

// SDL's dummy driver has a single device: a second output is refused rather than allowed to
// restart the driver under the first, and can start once the first has stopped.
TEST(SdlAudioOutputAudioTest, ASecondOutputNeverCutsOffTheFirst) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlGraph first, second;
    ASSERT_TRUE(first.engine.start());
    EXPECT_FALSE(second.engine.start());
    ASSERT_TRUE(first.player->scheduleBuffer(ramp(2205)));
    first.player->play();
    EXPECT_TRUE(drains(*first.player));
    EXPECT_TRUE(first.engine.isRunning());

    first.engine.stop();
    ASSERT_TRUE(second.engine.start());
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(second.player->scheduleBuffer(ramp(2205)));
    second.player->play();
    EXPECT_TRUE(drains(*second.player));
}

}  // namespace
}  // namespace platform
