// The export's steps against a scripted video writer: what it appends, when it waits, skips,
// fails and cancels, and how its result comes back. The real encoder is in the encoder tests.
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipExporter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "Platform/Core/BackgroundPriority.h"

namespace zentrel {
namespace {

namespace fs = std::filesystem;
using platform::MediaTime;
using platform::VideoWriterStatus;

// What the scripted writer saw, shared with the test after the writer is gone.
struct Log {
    // Held by append while it records a frame. The other fields are written without it, and the
    // tests read the log after the export has returned.
    std::mutex mutex;
    std::vector<MediaTime> appended;
    std::vector<std::vector<std::uint8_t>> frames;  // copies of the appended pixels
    platform::VideoWriterSettings settings;
    bool finished = false;
    // Counts each question, including those answered with no, so a test can tell polling from a
    // single look.
    int readinessQueries = 0;
};

// What the writer is to do wrong. Left at its defaults it accepts each step and finishes well, so
// a test sets just the failure it is about.
struct Script {
    bool failAdd = false;
    bool failStart = false;
    std::set<std::int64_t> noBufferFor;  // frames for which the pool is empty when asked
    bool neverReady = false;
    bool failMidway = false;                 // after the second frame: status failed, never ready again
    std::optional<std::string> finishError;  // finish fails with this error ("" = no error object)
    bool keepPixels = true;
};

// Plays the writer's part in the export: addInput records the settings, startWriting builds the
// pool from them, a positive readiness answer opens a frame, append logs it, and finishWriting
// settles the status. Failures after the start show in the status and not in append's result,
// which is true throughout.
class ScriptedWriter final : public platform::VideoWriter {
  public:
    ScriptedWriter(Script script, std::shared_ptr<Log> log)
        : script_(std::move(script)), log_(std::move(log)) {}

    platform::Expected<void> addInput(const platform::VideoWriterSettings& s) override {
        // Recorded before the refusal, and needed by startWriting, which takes the pool's size
        // from the log.
        log_->settings = s;
        if (script_.failAdd) return platform::fail("refused");
        return {};
    }
    bool startWriting() override {
        if (script_.failStart) return false;
        // A pool of one buffer lets the script empty it by taking that buffer. It also means each
        // frame depends on the previous one's buffer having been given back; append keeps no hold
        // on what it receives.
        pool_ = platform::PixelBufferPool::make(log_->settings.width, log_->settings.height, 1);
        status_ = VideoWriterStatus::writing;
        return true;
    }
    std::shared_ptr<platform::PixelBufferPool> pixelBufferPool() const override { return pool_; }
    // A refusal uses up no frame number; just a positive answer moves the count on. The script's
    // frame numbers therefore match the export's as long as it stops asking once it hears yes. The
    // method is const in the interface, hence the mutable counter and buffer.
    bool isReadyForMoreMediaData() const override {
        ++log_->readinessQueries;
        if (script_.neverReady || status_ == VideoWriterStatus::failed) return false;
        // Each frame starts with one positive answer: hold the pool's one buffer through the
        // frames that are to find no buffer.
        const std::int64_t frame = framesAnswered_++;
        // With {1, 3}, the answer for frame 1 takes the buffer and the export finds the pool
        // empty; the answer for frame 2 gives it back before returning, so that frame can be
        // painted. For neighbouring frames such as {1, 2} the buffer already held is simply kept.
        if (script_.noBufferFor.count(frame)) {
            if (!held_) held_ = pool_->createPixelBuffer();
        } else {
            held_.reset();
        }
        return true;
    }
    bool append(platform::PixelBuffer buffer, MediaTime time) override {
        std::lock_guard lock(log_->mutex);
        log_->appended.push_back(time);
        // Copies whole rows, any padding at their ends included, because the buffer goes back to
        // the pool and is painted over by the next frame.
        if (script_.keepPixels)
            log_->frames.emplace_back(buffer.data(), buffer.data() + buffer.bytesPerRow() * buffer.height());
        // The second frame is still accepted and logged; the failure shows up at the next
        // readiness question, which is where the export would otherwise wait without end.
        if (script_.failMidway && log_->appended.size() == 2) status_ = VideoWriterStatus::failed;
        return true;
    }
    void markAsFinished() override {}
    // The status is settled before the completion runs, so whoever it wakes reads the final one. A
    // writer that broke midway stays failed and is not turned into a completed one. The join means
    // the completion has returned by the time this method does.
    void finishWriting(std::function<void()> completion) override {
        log_->finished = true;
        if (script_.finishError)
            status_ = VideoWriterStatus::failed;
        else if (status_ != VideoWriterStatus::failed)
            status_ = VideoWriterStatus::completed;
        // From another thread, as a real writer's completion comes.
        std::thread(std::move(completion)).join();
    }
    VideoWriterStatus status() const override { return status_; }
    // An empty finishError gives a failed status with no error object, the case in which the
    // export has to find words of its own.
    std::optional<platform::Error> error() const override {
        if (script_.finishError && !script_.finishError->empty())
            return platform::Error{*script_.finishError};
        if (script_.failMidway) return platform::Error{"the encoder broke"};
        return std::nullopt;
    }

  private:
    mutable std::int64_t framesAnswered_ = 0;
    Script script_;
    std::shared_ptr<Log> log_;
    std::shared_ptr<platform::PixelBufferPool> pool_;
    mutable std::optional<platform::PixelBuffer> held_;
    // Atomic because the completion runs on another thread and may ask for the status there.
    std::atomic<VideoWriterStatus> status_{VideoWriterStatus::unknown};
};

struct Run {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    ViralClipExportResult result;
};

// Small frames keep painting and copying quick. The path is there for the request's sake: the
// scripted writer creates no file at it.
VerticalReelRequest smallRequest(std::int64_t frames) {
    VerticalReelRequest r;
    r.width = 96;
    r.height = 160;
    r.fps = 30;
    r.frameCount = frames;
    r.outputURL = fs::temp_directory_path() / ("scripted-reel-" + std::to_string(::getpid()) + ".mp4");
    return r;
}

// Runs one export on the calling thread with a scripted writer in place of the real one. The
// factory ignores the path and shares the run's log with the writer, so the log can be read after
// the export has let the writer go.
Run exportWith(Script script, const VerticalReelRequest& request, std::stop_token cancel = {}) {
    Run run;
    ZentrelViralClipExporter::ExportOptions options;
    options.makeWriter = [script, log = run.log](const fs::path&) {
        return platform::Expected<std::unique_ptr<platform::VideoWriter>>(
            std::make_unique<ScriptedWriter>(script, log));
    };
    run.result = ZentrelViralClipExporter::exportVerticalReelNow(request, cancel, options);
    return run;
}

// An unexpected success is already recorded as a failure by the first check; the value returned
// then just avoids reading an error that isn't there. A cancellation instead fails the second
// check and makes std::get throw, which ends the test.
ZentrelViralClipError errorOf(const Run& run) {
    EXPECT_FALSE(run.result.has_value());
    if (run.result) return ZentrelViralClipError::writerCreationFailed();
    EXPECT_TRUE(std::holds_alternative<ZentrelViralClipError>(run.result.error()));
    return std::get<ZentrelViralClipError>(run.result.error());
}

TEST(ZentrelViralClipError, DescriptionsAreTheUsersWords) {
    EXPECT_EQ(ZentrelViralClipError::finishFailed("disk full").description(),
              "Video finalization failed: disk full");
    EXPECT_EQ(ZentrelViralClipError::writerCreationFailed().description(),
              "Could not initialize hardware video writer.");
    EXPECT_EQ(ZentrelViralClipError::pixelBufferPoolMissing().description(),
              "Could not allocate hardware pixel buffer pool.");
    // The same words have to come out when the error is wrapped in the variant an export returns.
    EXPECT_EQ(describe(ViralClipExportFailure{ZentrelViralClipError::writerCreationFailed()}),
              "Could not initialize hardware video writer.");
}

TEST(ViralClipExportReceipt, DerivesSizeAndDuration) {
    ViralClipExportReceipt r;
    r.fileSizeBytes = 1536;
    r.frameCount = 90;
    r.fps = 60;
    // 1536 / 1024 = 1.5, so a KB is 1024 bytes here; below, 90 frames / 60 fps = 1.5 s.
    EXPECT_DOUBLE_EQ(r.sizeKB(), 1.5);
    EXPECT_DOUBLE_EQ(r.durationSeconds(), 1.5);
    r.fps = 0;
    EXPECT_DOUBLE_EQ(r.durationSeconds(), 90.0) << "fps 0 divides by 1";
}

TEST(ZentrelViralClipExporter, AppendsEveryFrameAtItsTimeWithTheWritersSettings) {
    const auto run = exportWith({}, smallRequest(4));
    ASSERT_TRUE(run.result.has_value());
    const auto& s = run.log->settings;
    EXPECT_EQ(s.width, 96);
    EXPECT_EQ(s.height, 160);
    // The bit rate does not follow the frame size: 96 × 160 gets the same 4.8 Mbit/s as a
    // full-size reel. The key frame interval does follow the request, at one second's worth of
    // frames, here 30.
    EXPECT_EQ(s.averageBitRate, 4'800'000);
    EXPECT_EQ(s.expectedFrameRate, 30);
    EXPECT_EQ(s.maxKeyFrameInterval, 30);
    EXPECT_FALSE(s.expectsMediaDataInRealTime);
    // A time is a frame index over the frame rate, so {3, 30} is 0.1 s and no rounding builds up
    // from frame to frame.
    EXPECT_EQ(run.log->appended, (std::vector<MediaTime>{{0, 30}, {1, 30}, {2, 30}, {3, 30}}));
    EXPECT_TRUE(run.log->finished);
    const ViralClipExportReceipt& r = *run.result;
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.height, 160);
    EXPECT_EQ(r.fps, 30);
    EXPECT_EQ(r.frameCount, 4);
    EXPECT_EQ(r.codecName, "HEVC");
    EXPECT_EQ(r.fileSizeBytes, 0) << "the scripted writer writes no file: the size reads as 0";
    EXPECT_GE(r.encodeSeconds, 0);
    EXPECT_LT(r.encodeSeconds, 60);
}

// Progress runs from the first frame to the last over count − 1 steps. That is −1 for no frames
// and 0 for one, neither of which can be divided by, so these counts are tried along with 2, the
// smallest that has both ends.
TEST(ZentrelViralClipExporter, FrameCountsZeroOneAndTwo) {
    struct Case {
        std::int64_t frames;
        std::size_t appended;
    };
    for (const Case k : {Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(k.frames);
        const auto run = exportWith({}, smallRequest(k.frames));
        ASSERT_TRUE(run.result.has_value());
        EXPECT_EQ(run.log->appended.size(), k.appended);
        EXPECT_TRUE(run.log->finished) << "even without frames the writer is finished";
        EXPECT_EQ(run.result->frameCount, k.frames);
    }
    // Two frames: the second is at the end already (p = 1), so the bar is full.
    const auto two = exportWith({}, smallRequest(2));
    // The accent has to equal the request's default, since smallRequest leaves it unset and the
    // frames are compared byte for byte.
    ViralClipFrameComposer composer(96, 160, {0.08, 0.88, 0.78}, nullptr, 2);
    // Taken from a pool of the same size, because rows may be longer than 96 pixels and the logged
    // copy holds them at full length.
    const std::size_t stride = platform::PixelBufferPool::make(96, 160, 1)->bytesPerRow();
    std::vector<std::uint8_t> expected(stride * 160);
    composer.paint(1, expected.data(), stride);
    EXPECT_EQ(two.log->frames.at(1), expected);
}

TEST(ZentrelViralClipExporter, AFrameWithoutABufferIsSkippedAndLaterFramesKeepTheirTimes) {
    Script script;
    // Frames 1 and 3 are dropped, yet 2 and 4 stay at 2/30 and 4/30. Times come from the frame's
    // index; if they came from the number appended so far, frame 2 would land at 1/30 and the reel
    // would play too fast.
    script.noBufferFor = {1, 3};
    const auto run = exportWith(script, smallRequest(5));
    ASSERT_TRUE(run.result.has_value());
    EXPECT_EQ(run.log->appended, (std::vector<MediaTime>{{0, 30}, {2, 30}, {4, 30}}));
}

// The titles are part of the request but are not drawn. Different texts must give identical
// frames, byte for byte.
TEST(ZentrelViralClipExporter, TitleAndSubtitleDoNotChangeThePixels) {
    auto a = smallRequest(3), b = smallRequest(3);
    a.title = "Garage";
    b.title = "Something else entirely";
    b.subtitle = "with a subtitle";
    EXPECT_EQ(exportWith({}, a).log->frames, exportWith({}, b).log->frames);
}

TEST(ZentrelViralClipExporter, WriterFailuresBecomeTheirErrors) {
    {
        Script s;
        s.failAdd = true;
        EXPECT_EQ(errorOf(exportWith(s, smallRequest(3))), ZentrelViralClipError::writerCreationFailed());
    }
    {
        Script s;
        // The pool is made by a successful start, so after a refused one there is none, and the
        // export reports the missing pool and not a failed creation.
        s.failStart = true;
        EXPECT_EQ(errorOf(exportWith(s, smallRequest(3))), ZentrelViralClipError::pixelBufferPoolMissing());
    }
    {
        Script s;
        s.finishError = "No space left on device";
        EXPECT_EQ(errorOf(exportWith(s, smallRequest(3))).description(),
                  "Video finalization failed: No space left on device");
    }
    {
        Script s;
        s.finishError = "";
        EXPECT_EQ(errorOf(exportWith(s, smallRequest(3))).description(),
                  "Video finalization failed: Unknown error");
    }
    // A writer that cannot even be opened.
    ZentrelViralClipExporter::ExportOptions options;
    options.makeWriter = [](const fs::path&) -> platform::Expected<std::unique_ptr<platform::VideoWriter>> {
        return platform::fail("no such folder");
    };
    const auto result = ZentrelViralClipExporter::exportVerticalReelNow(smallRequest(3), {}, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<ZentrelViralClipError>(result.error()), ZentrelViralClipError::writerCreationFailed());
}

TEST(ZentrelViralClipExporter, AWriterThatFailsMidwayEndsTheExportInsteadOfAWaitForever) {
    Script s;
    // After the second append the status is failed and readiness stays false. The export has to
    // look at the status while it waits, stop there with 48 frames unpainted, and still finish the
    // writer, whose error then becomes the message.
    s.failMidway = true;
    const auto run = exportWith(s, smallRequest(50));
    EXPECT_EQ(errorOf(run).description(), "Video finalization failed: the encoder broke");
    EXPECT_TRUE(run.log->finished);
    EXPECT_EQ(run.log->appended.size(), 2u) << "no frames are painted for a writer that has failed";
}

TEST(ZentrelViralClipExporter, CancellingTheWaitEndsWithACancellationAndNoFinish) {
    Script s;
    s.neverReady = true;
    std::stop_source cancel;
    // The export blocks this thread, so the stop has to come from another one. The 30 ms let it
    // get into its wait first.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancel.request_stop();
    });
    const auto run = exportWith(s, smallRequest(3), cancel.get_token());
    // Joined ahead of the ASSERT, which may return from the test: destroying a thread that is
    // still joinable ends the whole process.
    canceller.join();
    ASSERT_FALSE(run.result.has_value());
    EXPECT_TRUE(std::holds_alternative<ViralClipExportCancelled>(run.result.error()));
    EXPECT_FALSE(run.log->finished) << "a cancelled export leaves the writer unfinished";
    EXPECT_GT(run.log->readinessQueries, 3) << "it polled while waiting";
    EXPECT_EQ(describe(run.result.error()), "The export was cancelled.");
}

TEST(ZentrelViralClipExporter, TheResultComesBackThroughTheQueueOnItsThread) {
    // The export posts its result here from its own thread, and the callback runs inside drain()
    // below. It therefore runs on the test's thread, and result and ranOn need no lock.
    platform::MainQueue queue;
    std::optional<ViralClipExportResult> result;
    std::thread::id ranOn;
    auto log = std::make_shared<Log>();
    ZentrelViralClipExporter::ExportOptions options;
    std::atomic<std::thread::id> exportThread;
    // Outside the range of nice values (−20 to 19), so if the factory never ran, the comparison
    // below would fail.
    std::atomic<int> exportNice = -100;
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // The factory is called on the export's thread, which makes it the place to note that thread's
    // id and priority. Linux keeps a nice value for each thread, so the id from gettid() asks
    // about this one alone.
    options.makeWriter = [log, &exportThread, &exportNice](const fs::path&) {
        exportThread = std::this_thread::get_id();
        exportNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        return platform::Expected<std::unique_ptr<platform::VideoWriter>>(
            std::make_unique<ScriptedWriter>(Script{}, log));
    };
    ZentrelViralClipExporter::exportVerticalReel(
        smallRequest(2), {},
        [&](ViralClipExportResult r) {
            result = std::move(r);
            ranOn = std::this_thread::get_id();
        },
        options, queue);
    // A result that never arrives fails the test after a minute instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!result && std::chrono::steady_clock::now() < deadline) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_NE(exportThread.load(), std::this_thread::get_id()) << "the export itself ran elsewhere";
    // The encoder's threads, made there, inherit it: the window keeps the cores it needs.
    EXPECT_GE(exportNice.load(), platform::kBackgroundNice) << "the export runs as background work";
    // The priority is lowered for the export's thread alone; the caller's is as it was.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), callerNice);
}

TEST(ZentrelViralClipExporter, TemporaryNamesAreFreshAndInTmpdir) {
    // Worked out before TMPDIR changes, so the folder lies in the usual temporary place and not
    // inside itself.
    const fs::path dir = fs::temp_directory_path() / ("reel-tmpdir-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    const fs::path a = ZentrelViralClipExporter::freshTemporaryReelPath();
    const fs::path b = ZentrelViralClipExporter::freshTemporaryReelPath();
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The folder can go before the checks: they compare the paths as text and open nothing.
    fs::remove_all(dir);
    EXPECT_EQ(a.parent_path(), dir);
    const std::regex name("Zentrel_Reel_[0-9A-F]{8}\\.mp4");
    EXPECT_TRUE(std::regex_match(a.filename().string(), name)) << a;
    EXPECT_TRUE(std::regex_match(b.filename().string(), name)) << b;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zentrel
