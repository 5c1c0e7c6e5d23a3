// The whole default reel (90 frames of 1080 × 1920 at 60 fps) through the exporter, side by side
// with the ffmpeg command line encoding the same frames, piped in as raw BGRA as they are composed,
// with the same libx265 preset and parameters (target: ours at most 1.0× its time). Runs
// alternate, and the medians are compared.
//   build/release/bench/ViralClipExporter/bench_reel_vs_ffmpeg [--x265-threads N] [--runs K]
//                                                              [--snapshot IMAGE.png]
// --x265-threads 0 (the default) lets both use all cores; 2 limits x265 to two worker threads
// (pools=2) in both.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics2D/PngImageFile.h"
#include "Platform/Video/FfmpegVideoWriter.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipFrameComposer.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipExporter.h"

// Times whole encodes of one reel by two routes. One is a single in-process call, the other a
// child process fed with composed frames through a pipe. The options are parsed once, and both
// routes get the same thread count and snapshot. Each run returns its wall time in seconds, or -1
// if it failed, and a negative time ends the program before medians are taken. Outputs go to a
// folder of this process that is removed before the result is printed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1080, kHeight = 1920, kFps = 60, kFrames = 90;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Composes the frames as the exporter does and pipes them into ffmpeg; seconds until it exits.
double runFfmpeg(const std::filesystem::path& out, int threads,
                 const std::shared_ptr<const platform::Image>& snapshot) {
    platform::VideoWriterSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    // The argument list below spells this rate again as 4800k (4800 × 1000 = 4,800,000), so the
    // two must change together.
    settings.averageBitRate = 4'800'000;
    settings.expectedFrameRate = kFps;
    settings.maxKeyFrameInterval = kFps;
    settings.encoderThreads = threads;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string preset = platform::FfmpegVideoWriter::x265Preset();
    // The x265 parameters come from the settings, so the thread limit reaches ffmpeg only through
    // this string.
    const std::string params = platform::FfmpegVideoWriter::x265Parameters(settings);
    const std::string fps = std::to_string(kFps), outPath = out.string();
    std::vector<std::string> args = {
        "ffmpeg",   "-v",      "error",  "-y",      "-f",        "rawvideo",   "-pix_fmt",     "bgra",
        "-s",       size,      "-r",     fps,       "-i",        "pipe:0",     "-sws_flags",   "bilinear",
        "-pix_fmt", "yuv420p", "-c:v",   "libx265", "-preset",   preset,       "-x265-params", params,
        "-b:v",     "4800k",   "-tag:v", "hvc1",    "-movflags", "+faststart", outPath};
    // These pointers reach into the strings of args, which must stay alive and unchanged until the
    // spawn. The list must end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The clock starts before the pipe and the spawn, so process start-up and frame composing
    // count towards ffmpeg's time.
    const auto start = Clock::now();
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads the pipe as its standard input, matching pipe:0. It also closes its copy of
    // the write end, since with that open it would never see the end of the input.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // posix_spawnp returns an error number, zero on success. The read end is already closed here,
    // so only the write end is left to release.
    if (spawned != 0) {
        ::close(fds[1]);
        return -1;
    }
    zentrel::ViralClipFrameComposer composer(kWidth, kHeight, {0.08, 0.88, 0.78}, snapshot, kFrames);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int i = 0; i < kFrames; ++i) {
        composer.paint(i, frame.data(), kWidth * 4);
        // A frame is 1080 × 1920 × 4 = 8,294,400 bytes and one write may take only part of it, so
        // the loop goes on from done. A write interrupted by a signal is retried from the same
        // place.
        for (std::size_t done = 0; done < frame.size();) {
            const ssize_t n = ::write(fds[1], frame.data() + done, frame.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fds[1]);
    // Closing the write end tells ffmpeg that the input is over. It has to come before the wait,
    // or each process would wait for the other.
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = secondsSince(start);
    // Only a normal exit with code 0 counts as a run. The time was taken after the wait, so it
    // includes finishing the output file.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double runExporter(const std::filesystem::path& out, int threads,
                   const std::shared_ptr<const platform::Image>& snapshot) {
    zentrel::VerticalReelRequest request;
    request.sourceSnapshot = snapshot;
    request.outputURL = out;
    zentrel::ZentrelViralClipExporter::ExportOptions options;
    options.encoderThreads = threads;
    const auto start = Clock::now();
    const auto result = zentrel::ZentrelViralClipExporter::exportVerticalReelNow(request, {}, options);
    // The time is taken before the result is looked at, so reporting an error is not part of it.
    const double seconds = secondsSince(start);
    if (!result) {
        std::fprintf(stderr, "export failed: %s\n", zentrel::describe(result.error()).c_str());
        return -1;
    }
    return seconds;
}

// Takes a copy, so the caller's list keeps its order. With an even count it picks the upper middle
// value: for 4 runs that is index 2, the third smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 0, runs = 3;
    std::shared_ptr<const platform::Image> snapshot;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Run with the Google Benchmark programs: their flags are ignored, their filter obeyed.
        if (option.starts_with("--benchmark_filter=")) {
            // 19 is the length of the flag up to and including its equals sign; the rest is
            // searched as a regular expression. A filter that doesn't match ends the program with
            // code 0.
            if (!std::regex_search("ReelVsFfmpeg", std::regex(std::string(option.substr(19))))) return 0;
            continue;
        }
        // These flags carry their value in the same argument, so they must be passed over before
        // the next argument is taken as a value.
        if (option.starts_with("--benchmark_")) continue;
        if (i + 1 >= argc) break;
        const std::string_view value = argv[++i];
        if (option == "--x265-threads")
            std::from_chars(value.data(), value.data() + value.size(), threads);
        else if (option == "--runs")
            std::from_chars(value.data(), value.data() + value.size(), runs);
        else if (option == "--snapshot") {
            auto image = platform::readPngImage(std::string(value));
            // An unreadable snapshot exits with 2, apart from the 1 used for a failed run.
            if (!image) {
                std::fprintf(stderr, "%s\n", image.error().message.c_str());
                return 2;
            }
            snapshot = *image;
        }
    }
    // The process id in the name keeps simultaneous runs of this program apart.
    const auto folder = std::filesystem::temp_directory_path() / ("bench-reel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<double> ours, theirs;
    for (int r = 0; r < runs; ++r) {
        // Alternate who goes first, so neither always meets a warmer or busier machine.
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs the exporter first (0 + 0 is even), round 1 runs ffmpeg first (1 + 0 is
            // odd), and so on.
            if ((r + k) % 2 == 0)
                ours.push_back(runExporter(folder / "ours.mp4", threads, snapshot));
            else
                theirs.push_back(runFfmpeg(folder / "theirs.mp4", threads, snapshot));
        }
    }
    std::filesystem::remove_all(folder);
    if (std::ranges::any_of(ours, [](double s) { return s < 0; }) ||
        std::ranges::any_of(theirs, [](double s) { return s < 0; })) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    // The printed ratio is exporter over ffmpeg: 3 s against 4 s gives 0.75, so below 1 the
    // exporter is faster.
    const double a = median(ours), b = median(theirs);
    std::printf("x265 threads %s, %d runs each: exporter %.3f s, ffmpeg %.3f s (medians), ratio %.2f\n",
                threads > 0 ? std::to_string(threads).c_str() : "all", runs, a, b, a / b);
    return 0;
}
