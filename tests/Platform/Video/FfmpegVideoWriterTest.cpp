/*
 * Encodes small painted clips through the real writer and reads the files back with the ffprobe
 * and ffmpeg tools. A test takes a started writer, borrows buffers from its pool, paints them and
 * appends them with rising times, waiting for readiness before it borrows again. Finishing marks
 * the input as done and then blocks until the completion callback arrives. Other tests cover
 * refused settings, folders that cannot be written and a writer destroyed midway. Waits on the
 * writer are bounded by 60 seconds, so a stuck encoder fails a test instead of hanging it.
 */
#include "Platform/Video/FfmpegVideoWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tests/Platform/Video/MediaProbe.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The folder name joins the process id and the current test's name, so tests running side by side
// do not share files. It can only be built inside a running test, because current_test_info() is
// null outside one.
struct TempDir {
    fs::path path =
        fs::temp_directory_path() / ("video-writer-test-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        // Setting KEEP in the environment leaves the folder behind, so the clips of a failing test
        // can be inspected.
        if (!std::getenv("KEEP")) fs::remove_all(path);
    }
};

// Every field set here is valid, so a test that changes one of them knows which one caused a
// refusal. 30 frames a second with a key frame interval of 15 allows half a second between key
// frames.
VideoWriterSettings smallSettings() {
    VideoWriterSettings s;
    s.width = 160;
    s.height = 96;
    s.averageBitRate = 400'000;
    s.expectedFrameRate = 30;
    s.maxKeyFrameInterval = 15;
    s.encoderThreads = 2;
    return s;
}

// Top half red, bottom half blue, with a white column whose x grows with the frame index.
void paint(std::uint8_t* pixels, std::size_t stride, int w, int h, int frame) {
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = row + x * 4;
            // Columns are 8 pixels wide, so a width of 160 has 20 of them and the pattern repeats
            // every 20 frames. Frame 13 whitens x 104 to 111; frame 39 whitens column 19, x 152 to
            // 159.
            const bool white = x / 8 == frame % (w / 8);
            const bool top = y < h / 2;
            p[0] = white ? 255 : top ? 0 : 255;  // B
            p[1] = white ? 255 : 0;              // G
            p[2] = white ? 255 : top ? 255 : 0;  // R
            p[3] = 255;
        }
    }
}

// A failed ASSERT returns only from this helper, and the caller runs on with the failure recorded.
// The status is checked on each pass, so an encoder that fails ends the wait at once rather than
// after the full minute.
void waitUntilReady(VideoWriter& writer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writer.isReadyForMoreMediaData()) {
        ASSERT_EQ(writer.status(), VideoWriterStatus::writing);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Finishes and waits for the completion; true when it came.
bool finish(VideoWriter& writer) {
    std::promise<void> done;
    writer.markAsFinished();
    writer.finishWriting([&] { done.set_value(); });
    return done.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// EXPECT is used because ASSERT needs a function returning void. Only a failed creation gives
// null, which callers check before use; a refused input or start is recorded as a test failure but
// still returns the writer.
std::unique_ptr<FfmpegVideoWriter> started(const fs::path& file, const VideoWriterSettings& s) {
    auto writer = FfmpegVideoWriter::create(file.string());
    EXPECT_TRUE(writer.has_value());
    if (!writer) return nullptr;
    const auto added = (*writer)->addInput(s);
    EXPECT_TRUE(added.has_value()) << added.error().message;
    EXPECT_TRUE((*writer)->startWriting());
    return std::move(*writer);
}

TEST(FfmpegVideoWriter, WritesHevcInMpeg4WithTheTagTimingAndKeyFramesAsked) {
    TempDir dir;
    const fs::path file = dir.path / "clip.mp4";
    const VideoWriterSettings s = smallSettings();
    auto writer = started(file, s);
    ASSERT_TRUE(writer);
    auto pool = writer->pixelBufferPool();
    ASSERT_TRUE(pool);
    constexpr int frames = 40;
    for (int i = 0; i < frames; ++i) {
        waitUntilReady(*writer);
        auto buffer = pool->createPixelBuffer();
        ASSERT_TRUE(buffer) << "ready means a buffer is free";
        std::uint8_t* pixels = buffer->lockBaseAddress();
        paint(pixels, buffer->bytesPerRow(), s.width, s.height, i);
        buffer->unlockBaseAddress();
        // The time is a count over a rate: frame i is shown at i/30 seconds, so the last one, 39,
        // starts at 1.3. The buffer is moved in, so the loop must borrow a new one for each frame.
        ASSERT_TRUE(writer->append(std::move(*buffer), {i, s.expectedFrameRate}));
    }
    ASSERT_TRUE(finish(*writer));
    ASSERT_EQ(writer->status(), VideoWriterStatus::completed) << writer->error().value_or(Error{}).message;
    EXPECT_FALSE(writer->error().has_value());

    auto stream = media_probe::videoStream(file.string());
    EXPECT_EQ(stream["codec_name"], "hevc");
    EXPECT_EQ(stream["codec_tag_string"], "hvc1");
    EXPECT_EQ(stream["width"], "160");
    EXPECT_EQ(stream["height"], "96");
    EXPECT_EQ(stream["r_frame_rate"], "30/1");
    EXPECT_EQ(stream["nb_frames"], "40");
    // The duration includes the last frame's own display time: 40 frames at 30 a second last 1.333
    // seconds, although the last one starts at 1.3.
    EXPECT_NEAR(std::stod(stream["duration"]), 40.0 / 30, 1e-6);
    // At most maxKeyFrameInterval frames between key frames.
    const std::vector<double> keys = media_probe::keyFrameTimes(file.string());
    ASSERT_FALSE(keys.empty());
    EXPECT_DOUBLE_EQ(keys.front(), 0.0);
    double previous = 0;
    for (double t : keys) {
        EXPECT_LE(t - previous, 15.0 / 30 + 1e-9);
        previous = t;
    }
    // The loop above compares only neighbouring key frames. This checks the stretch after the last
    // one, so a file with a single key frame at 0 fails here, 1.333 being more than 0.5.
    EXPECT_LE(40.0 / 30 - previous, 15.0 / 30 + 1e-9);

    // The index sits in front of the media data (+faststart).
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

    // Frames come back upright, in order, with their colours.
    const auto decoded = media_probe::decodeFrames(file.string(), s.width, s.height, {0, 13, 39});
    ASSERT_EQ(decoded.size(), 3u);
    const int at[] = {0, 13, 39};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(at[k]);
        const auto& f = decoded[k];
        // The middle of the white column, clear of its blurred edges: 4 for frame 0, 108 for frame
        // 13 and 156 for frame 39.
        const int whiteX = (at[k] % (s.width / 8)) * 8 + 4;
        // Five columns further right, wrapping at the edge: for frame 39, 156 + 40 = 196 becomes
        // 36.
        const int otherX = (whiteX + 40) % s.width;
        // Rows 20 and 76 lie well inside the halves, which meet at row 48. Samples come back as R,
        // G, B although paint writes B, G, R, so swapped channels would fail. The limits of 200
        // and 50 leave room for lossy compression.
        const auto red = f.at(otherX, 20), blue = f.at(otherX, 76), white = f.at(whiteX, 20);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[2], 50);
        EXPECT_GT(blue[2], 200);
        EXPECT_LT(blue[0], 50);
        for (int c : white) EXPECT_GT(c, 200);
    }
}

TEST(FfmpegVideoWriter, ReadinessFollowsThePoolAndTheQueue) {
    TempDir dir;
    VideoWriterSettings s = smallSettings();
    // Two buffers are few enough for the test to hold them all, which makes the writer unready
    // without any frame waiting to be encoded.
    s.pixelBufferCount = 2;
    auto writer = started(dir.path / "ready.mp4", s);
    ASSERT_TRUE(writer);
    auto pool = writer->pixelBufferPool();
    EXPECT_TRUE(writer->isReadyForMoreMediaData());
    auto a = pool->createPixelBuffer();
    auto b = pool->createPixelBuffer();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(writer->isReadyForMoreMediaData()) << "no free buffer";
    EXPECT_FALSE(pool->createPixelBuffer().has_value());
    paint(a->lockBaseAddress(), a->bytesPerRow(), s.width, s.height, 0);
    paint(b->lockBaseAddress(), b->bytesPerRow(), s.width, s.height, 1);
    ASSERT_TRUE(writer->append(std::move(*a), {0, 30}));
    // The same time as the frame before is refused, not only an earlier one. The buffer is given
    // up even so, as the wait below relies on.
    EXPECT_FALSE(writer->append(std::move(*b), {0, 30})) << "times must increase";
    // The refused buffer went back to the pool; the appended one comes back once converted.
    waitUntilReady(*writer);
    auto c = pool->createPixelBuffer();
    ASSERT_TRUE(c);
    paint(c->lockBaseAddress(), c->bytesPerRow(), s.width, s.height, 2);
    EXPECT_TRUE(writer->append(std::move(*c), {1, 30}));
    writer->markAsFinished();
    EXPECT_FALSE(writer->isReadyForMoreMediaData()) << "nothing more is taken after the input is finished";
    // The first frame's buffer comes back once it is converted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop also ends at the deadline without a free buffer; the assertion on late then reports
    // it.
    while (pool->freeCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto late = pool->createPixelBuffer();
    ASSERT_TRUE(late);
    EXPECT_FALSE(writer->append(std::move(*late), {2, 30}));
    // finish() marks the input as finished a second time, so the writer has to accept the repeated
    // call.
    ASSERT_TRUE(finish(*writer));
    EXPECT_EQ(writer->status(), VideoWriterStatus::completed);
    // Four appends were tried and two taken, at 0 and 1/30 seconds. The repeated time and the
    // frame after the end must leave no trace in the file.
    EXPECT_EQ(media_probe::videoStream((dir.path / "ready.mp4").string())["nb_frames"], "2");
}

TEST(FfmpegVideoWriter, ZeroFramesStillCompleteAFile) {
    TempDir dir;
    auto writer = started(dir.path / "empty.mp4", smallSettings());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(finish(*writer));
    EXPECT_EQ(writer->status(), VideoWriterStatus::completed) << writer->error().value_or(Error{}).message;
    EXPECT_GT(fs::file_size(dir.path / "empty.mp4"), 0u);
}

TEST(FfmpegVideoWriter, RefusesSettingsTheEncoderCannotTake) {
    TempDir dir;
    struct Case {
        const char* name;
        void (*change)(VideoWriterSettings&);
    };
    const Case cases[] = {
        {"odd width", [](VideoWriterSettings& s) { s.width = 161; }},
        {"odd height", [](VideoWriterSettings& s) { s.height = 95; }},
        {"zero size", [](VideoWriterSettings& s) { s.width = s.height = 0; }},
        {"zero frame rate", [](VideoWriterSettings& s) { s.expectedFrameRate = 0; }},
        {"negative frame rate", [](VideoWriterSettings& s) { s.expectedFrameRate = -60; }},
        {"no bit rate", [](VideoWriterSettings& s) { s.averageBitRate = 0; }},
        {"no buffers", [](VideoWriterSettings& s) { s.pixelBufferCount = 0; }},
    };
    // Each case needs a writer of its own, because a refused one ends up failed and cannot be
    // started.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto writer = FfmpegVideoWriter::create((dir.path / "bad.mp4").string());
        ASSERT_TRUE(writer.has_value());
        VideoWriterSettings s = smallSettings();
        k.change(s);
        const auto added = (*writer)->addInput(s);
        ASSERT_FALSE(added.has_value());
        EXPECT_FALSE(added.error().message.empty());
        EXPECT_FALSE((*writer)->startWriting()) << "no input, no writing";
        EXPECT_EQ((*writer)->status(), VideoWriterStatus::failed);
        EXPECT_EQ((*writer)->pixelBufferPool(), nullptr);
        bool called = false;
        (*writer)->finishWriting([&] { called = true; });
        // The flag is read straight after the call with no wait, so the callback has to run inside
        // finishWriting itself.
        EXPECT_TRUE(called) << "a writer that never started completes at once";
        EXPECT_TRUE((*writer)->error().has_value());
    }
    // A writer takes one input: the second is refused even though its settings are the same valid
    // ones.
    auto twice = FfmpegVideoWriter::create((dir.path / "twice.mp4").string());
    ASSERT_TRUE(twice.has_value());
    ASSERT_TRUE((*twice)->addInput(smallSettings()).has_value());
    EXPECT_FALSE((*twice)->addInput(smallSettings()).has_value());
}

TEST(FfmpegVideoWriter, CannotCreateAFileInAMissingOrReadOnlyFolder) {
    TempDir dir;
    const auto missing = FfmpegVideoWriter::create((dir.path / "nowhere" / "clip.mp4").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message.find("nowhere"), std::string::npos);
    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directories(dir.path / "locked");
        fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(FfmpegVideoWriter::create((dir.path / "locked" / "clip.mp4").string()).has_value());
        // Write permission is restored so that TempDir's destructor could also delete a file left
        // inside.
        fs::permissions(dir.path / "locked", fs::perms::owner_all);
    }
}

TEST(FfmpegVideoWriter, DestroyingAWriterMidwayStopsWithoutCompleting) {
    TempDir dir;
    const VideoWriterSettings s = smallSettings();
    bool completed = false;
    {
        auto writer = started(dir.path / "cut.mp4", s);
        ASSERT_TRUE(writer);
        auto pool = writer->pixelBufferPool();
        for (int i = 0; i < 3; ++i) {
            waitUntilReady(*writer);
            auto buffer = pool->createPixelBuffer();
            paint(buffer->lockBaseAddress(), buffer->bytesPerRow(), s.width, s.height, i);
            ASSERT_TRUE(writer->append(std::move(*buffer), {i, 30}));
        }
        // Both this buffer and the pool handle are still in scope when the writer is reset, so the
        // writer must shut down without waiting for everything lent out to come back.
        auto held = pool->createPixelBuffer();  // a buffer the caller still holds
        (void)held;
        writer.reset();
        (void)completed;
    }
    EXPECT_TRUE(fs::exists(dir.path / "cut.mp4")) << "left unfinished, not deleted";
    const auto stream = media_probe::videoStream((dir.path / "cut.mp4").string());
    // ffprobe prints no fields for such a file, so the map is empty. count() is used because
    // operator[] would need a map that is not const.
    EXPECT_EQ(stream.count("codec_name"), 0u) << "an unfinished file has no index to read";
}

}  // namespace
}  // namespace platform
