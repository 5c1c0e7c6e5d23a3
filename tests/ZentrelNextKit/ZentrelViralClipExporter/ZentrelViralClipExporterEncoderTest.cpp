// Reels through the real FFmpeg writer, read back with the real ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipExporter.h"
#include "tests/Platform/Video/MediaProbe.h"
#include "tests/ZentrelNextKit/ZentrelViralClipExporter/ReelFrames.h"

namespace zentrel {
namespace {

namespace fs = std::filesystem;

// A folder for one test, named after the process and the running test so that parallel runs don't
// share files. It has to be created inside a test body, because current_test_info() is null
// outside one. The destructor also clears the folder when an ASSERT returns early.
struct TempDir {
    fs::path path =
        fs::temp_directory_path() / ("reel-encoder-test-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// Runs the export on the calling thread and expects success. The check is not fatal: after a
// failure the caller goes on with an empty receipt, so code that restores state after the call
// still runs.
ViralClipExportReceipt exported(const VerticalReelRequest& request) {
    auto result = ZentrelViralClipExporter::exportVerticalReelNow(request, {});
    EXPECT_TRUE(result.has_value()) << (result ? "" : describe(result.error()));
    return result.value_or(ViralClipExportReceipt{});
}

// The counterpart for exports that are to fail. A success or a cancellation has no exporter error
// to return, so a finishFailed with its own text stands in, which cannot equal the
// writerCreationFailed that callers compare with.
ZentrelViralClipError failure(const VerticalReelRequest& request) {
    auto result = ZentrelViralClipExporter::exportVerticalReelNow(request, {});
    EXPECT_FALSE(result.has_value());
    if (result || !std::holds_alternative<ZentrelViralClipError>(result.error()))
        return ZentrelViralClipError::finishFailed("not an exporter error");
    return std::get<ZentrelViralClipError>(result.error());
}

// Decoded and composed pixels agree within what HEVC at 4.8 Mbit/s in 4:2:0 changes.
void expectClose(std::array<int, 3> decoded, std::array<int, 3> composed, const char* what) {
    SCOPED_TRACE(what);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded[c], composed[c], 10) << "channel " << c;
}

// Thin lines lose colour in 4:2:0 (chroma is shared by 2 × 2 pixels) but keep their brightness.
double luma(std::array<int, 3> rgb) {
    // The weights are those of Rec. 709 and add up to 1, so a grey of value v has luma v and the
    // tolerances used with it stay on the 0 to 255 scale.
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

TEST(ZentrelViralClipExporterEncoder, TheDefaultReelIsHevcInMpeg4AsAskedAndLooksAsComposed) {
    TempDir dir;
    VerticalReelRequest request;  // 1080 × 1920, 60 fps, 90 frames, no snapshot
    request.outputURL = dir.path / "reel.mp4";
    const ViralClipExportReceipt r = exported(request);
    EXPECT_EQ(r.fileURL, dir.path / "reel.mp4");
    EXPECT_EQ(r.codecName, "HEVC");
    EXPECT_EQ(r.fileSizeBytes, static_cast<std::int64_t>(fs::file_size(dir.path / "reel.mp4")));
    EXPECT_DOUBLE_EQ(r.durationSeconds(), 1.5);
    EXPECT_GT(r.encodeSeconds, 0);

    const std::string file = (dir.path / "reel.mp4").string();
    auto stream = media_probe::videoStream(file);
    EXPECT_EQ(stream["codec_name"], "hevc");
    EXPECT_EQ(stream["codec_tag_string"], "hvc1");
    EXPECT_EQ(stream["width"], "1080");
    EXPECT_EQ(stream["height"], "1920");
    EXPECT_EQ(stream["nb_frames"], "90");
    EXPECT_EQ(stream["r_frame_rate"], "60/1");
    EXPECT_NEAR(std::stod(stream["duration"]), 1.5, 1e-6);
    EXPECT_NEAR(std::stod(stream["bit_rate"]), 4.8e6, 0.6e6) << "near the average asked for";
    // A player can seek only to key frames, so their spacing is checked over the whole reel: the
    // first at 0, neighbours at most 60 frames (60 / 60 = 1 s) apart, and the last no more than 1
    // s before the end at 1.5 s.
    const auto keys = media_probe::keyFrameTimes(file);
    ASSERT_FALSE(keys.empty());
    EXPECT_DOUBLE_EQ(keys.front(), 0);
    for (std::size_t k = 1; k < keys.size(); ++k)
        EXPECT_LE(keys[k] - keys[k - 1], 1.0 + 1e-9) << "at most 60 apart";
    EXPECT_LE(1.5 - keys.back(), 1.0 + 1e-9);

    // Frames 0 and 89 are the two ends of the motion, p = 0 and p = 1. The composer below gets the
    // same size, accent, missing snapshot and frame count as the export, so its pixels are what
    // the encoder was given.
    const auto decoded = media_probe::decodeFrames(file, 1080, 1920, {0, 89});
    ASSERT_EQ(decoded.size(), 2u);
    ViralClipFrameComposer composer(1080, 1920, request.accentRGB, nullptr, 90);
    const auto first = reel_frames::paint(composer, 1080, 1920, 0);
    const auto last = reel_frames::paint(composer, 1080, 1920, 89);
    const auto& d0 = decoded[0];
    const auto& d1 = decoded[1];
    expectClose(d0.atFromBottom(90, 125), first.rgb(90, 125), "bar on frame 0");
    expectClose(d0.atFromBottom(160, 125), first.rgb(160, 125), "no bar beyond 5 % on frame 0");
    // Closeness to the composed frame would also hold if the composer painted no bar at all.
    // Comparing two points of the same decoded frame shows that the bar is really there: its green
    // is more than 100 above the spot beside it.
    EXPECT_GT(d0.atFromBottom(90, 125)[1], d0.atFromBottom(160, 125)[1] + 100);
    expectClose(d1.atFromBottom(990, 125), last.rgb(990, 125), "full bar on the last frame");
    expectClose(d1.atFromBottom(242, 190), last.rgb(242, 190), "badge");
    expectClose(d0.atFromBottom(1000, 60), first.rgb(1000, 60), "band");
    EXPECT_NEAR(luma(d0.atFromBottom(900, 1440)), luma(first.rgb(900, 1440)), 8) << "guide line";
    expectClose(d0.atFromBottom(900, 1450), first.rgb(900, 1450), "beside the guide line");
    EXPECT_GT(luma(d0.atFromBottom(900, 1440)), luma(d0.atFromBottom(900, 1450)) + 10);
    // The glow has drifted from the left to the right.
    expectClose(d0.atFromBottom(324, 1116), first.rgb(324, 1116), "glow at p = 0");
    expectClose(d1.atFromBottom(756, 1116), last.rgb(756, 1116), "glow at p = 1");
    // The two points mirror each other across the width (324 + 756 = 1080). Each is compared with
    // itself at the other end of the reel, so a glow that stood still would fail here even though
    // it matched the composer.
    EXPECT_GT(d0.atFromBottom(324, 1116)[1], d1.atFromBottom(324, 1116)[1] + 40);
    EXPECT_GT(d1.atFromBottom(756, 1116)[1], d0.atFromBottom(756, 1116)[1] + 40);
}

TEST(ZentrelViralClipExporterEncoder, ASquareSnapshotPansFromItsOffsetStart) {
    TempDir dir;
    // Left half red, right half blue.
    constexpr int side = 256;
    std::vector<std::uint8_t> pixels;
    // Each row is the same, so the colour at a point depends on x alone and the height at which
    // the frames are sampled below does not matter.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.insert(pixels.end(), x < side / 2 ? std::initializer_list<std::uint8_t>{230, 20, 20, 255}
                                                     : std::initializer_list<std::uint8_t>{20, 20, 230, 255});
    VerticalReelRequest request;
    request.sourceSnapshot = platform::Image::make(side, side, platform::PixelFormat::rgba8,
                                                   platform::AlphaMode::straight, std::move(pixels));
    // Two frames are enough for both ends of the pan: the first is p = 0, the second p = 1.
    request.frameCount = 2;
    request.outputURL = dir.path / "square.mp4";
    exported(request);
    const auto decoded = media_probe::decodeFrames((dir.path / "square.mp4").string(), 1080, 1920, {0, 1});
    ASSERT_EQ(decoded.size(), 2u);
    // At p = 0 the picture is 1920 wide from x = −378: its halves meet at x = 582.
    expectClose(decoded[0].atFromBottom(560, 1000), {230, 20, 20}, "left half");
    // Both samples lie 22 pixels from the seam at 582 (560 and 604), clear of the strip where
    // scaling and shared chroma mix red with blue.
    expectClose(decoded[0].atFromBottom(604, 1000), {20, 20, 230}, "right half");
    // At p = 1 (the second of two frames) it is 9 % larger and panned on: they meet further left.
    const double w = 1920 * 1.09, meet = (1080 - w) * 0.55 + w / 2;
    expectClose(decoded[1].atFromBottom(static_cast<int>(meet) - 20, 1000), {230, 20, 20},
                "left half at the end");
    expectClose(decoded[1].atFromBottom(static_cast<int>(meet) + 20, 1000), {20, 20, 230},
                "right half at the end");
}

TEST(ZentrelViralClipExporterEncoder, FreshNamesWriteNewFilesAndAGivenNameIsReplaced) {
    TempDir dir;
    // TMPDIR belongs to the whole process, so the old value has to come back before the test ends,
    // or be unset again if there was none. It is copied into a string because setenv may
    // invalidate the pointer getenv returned. The test's own folder was made before the change and
    // so lies in the usual place.
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", dir.path.c_str(), 1);
    VerticalReelRequest request;
    request.width = 128;
    request.height = 128;
    request.frameCount = 3;
    const auto a = exported(request);
    const auto b = exported(request);
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_NE(a.fileURL, b.fileURL);
    EXPECT_EQ(a.fileURL.parent_path(), dir.path);
    EXPECT_TRUE(fs::exists(a.fileURL) && fs::exists(b.fileURL));

    // The longer reel goes first: if the old file stayed, the count read back would be 5 and not
    // 3.
    request.outputURL = dir.path / "same.mp4";
    request.frameCount = 5;
    exported(request);
    request.frameCount = 3;
    const auto again = exported(request);
    EXPECT_EQ(media_probe::videoStream(again.fileURL.string())["nb_frames"], "3")
        << "the second replaced the first";
}

TEST(ZentrelViralClipExporterEncoder, SettingsTheEncoderRefusesFailToCreateTheWriterAndLeaveNoFile) {
    TempDir dir;
    struct Case {
        const char* name;
        std::int64_t width, height, fps;
        fs::path out;
    };
    // The rows are refused for different reasons. HEVC in 4:2:0 shares chroma between pixel pairs,
    // so an odd width has no whole number of them. The rate 1 << 33 has only zeros in its low 32
    // bits, so a narrowing conversion would turn it into 0. The last row has valid settings but a
    // folder that does not exist.
    const Case cases[] = {
        {"odd width", 1081, 1920, 60, dir.path / "odd.mp4"},
        {"zero size", 0, 0, 60, dir.path / "zero.mp4"},
        {"zero fps", 1080, 1920, 0, dir.path / "fps0.mp4"},
        {"fps beyond 32 bits", 1080, 1920, std::int64_t{1} << 33, dir.path / "fps.mp4"},
        {"missing folder", 1080, 1920, 60, dir.path / "nowhere" / "reel.mp4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VerticalReelRequest request;
        request.width = k.width;
        request.height = k.height;
        request.fps = k.fps;
        request.frameCount = 3;
        request.outputURL = k.out;
        EXPECT_EQ(failure(request), ZentrelViralClipError::writerCreationFailed());
        EXPECT_FALSE(fs::exists(k.out));
    }
}

TEST(ZentrelViralClipExporterEncoder, CancellingLeavesTheFileUnfinished) {
    TempDir dir;
    VerticalReelRequest request;
    // Long enough that 590 frames are still to come when the progress callback asks for the stop
    // at frame 10, so the export cannot complete before it notices.
    request.frameCount = 600;
    request.outputURL = dir.path / "cancelled.mp4";
    std::stop_source cancel;
    ZentrelViralClipExporter::ExportOptions options;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done == 10) cancel.request_stop();
    };
    const auto result = ZentrelViralClipExporter::exportVerticalReelNow(request, cancel.get_token(), options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<ViralClipExportCancelled>(result.error()));
    // A cancelled export does not delete what it has written. The partial file stays on disk for
    // the caller to deal with, and ffprobe finds no stream in it because an MPEG-4 file cannot be
    // read without its index.
    EXPECT_TRUE(fs::exists(request.outputURL.value()));
    EXPECT_EQ(media_probe::videoStream(request.outputURL->string()).count("codec_name"), 0u)
        << "no index was written";
}

}  // namespace
}  // namespace zentrel
