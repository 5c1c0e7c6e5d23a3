// FFmpeg backend of the video writer (libavformat, libavcodec with libx265, libswscale).
//   [x] MPEG-4 with HEVC Main (4:2:0, 8 bits), tag hvc1, index at the front (+faststart).
//   [x] Average bit rate, maximum key-frame interval, expected frame rate; BT.709 colours, tagged.
//   [x] A pool of BGRA buffers painted in place; BGRA → YUV on a converter thread (swscale, sliced
//       over cores), encoding and muxing on an encoder thread, x265's own workers under it.
//   [ ] One video input only; no audio, no other codecs, no pausing or cancelling a finish.
//   [ ] Real-time input only drops the encoder's look-ahead; nothing is ever dropped for speed.

#include "Platform/Video/FfmpegVideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

// The last error FFmpeg logged on this thread: its return codes alone rarely say what was wrong.
thread_local std::string lastLoggedError;

void logToErrors(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;  // the program writes no log; errors become messages
    char line[512];
    int prefix = 0;
    av_log_format_line2(object, level, format, args, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    lastLoggedError = std::move(text);
}

void quietLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logToErrors); });
}

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string message = text;
    if (!lastLoggedError.empty()) message += " (" + std::exchange(lastLoggedError, {}) + ")";
    return message;
}

// Appended frames waiting for conversion, and converted ones waiting for the encoder: small, so
// readiness turns false as soon as the encoder falls behind.
constexpr std::size_t kConvertedQueue = 3;

struct Appended {
    std::optional<PixelBuffer> buffer;
    std::int64_t pts = 0;
};

}  // namespace

struct FfmpegVideoWriter::Impl {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* sws = nullptr;
    VideoWriterSettings settings;
    bool inputAdded = false;
    bool fileOpened = false;     // this writer created (or truncated) the file
    bool headerWritten = false;  // until then the file is an empty placeholder, removed on failure
    std::shared_ptr<PixelBufferPool> pool;

    mutable std::mutex mutex;
    std::condition_variable changed;   // any change below
    std::deque<Appended> appended;     // guarded by mutex
    std::deque<AVFrame*> converted;    // guarded by mutex
    bool convertedAll = false;         // guarded by mutex: the converter has passed the last frame on
    bool markedFinished = false;       // guarded by mutex
    bool finishRequested = false;      // guarded by mutex
    bool stopping = false;             // guarded by mutex: the writer is being destroyed
    std::function<void()> completion;  // guarded by mutex
    std::optional<Error> failure;      // guarded by mutex
    std::atomic<VideoWriterStatus> state{VideoWriterStatus::unknown};
    std::int64_t lastPts = std::numeric_limits<std::int64_t>::min();  // driving thread only
    std::thread converter, encoder;

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (converter.joinable()) converter.join();
        if (encoder.joinable()) encoder.join();
        for (AVFrame* f : converted) av_frame_free(&f);
        appended.clear();
        sws_freeContext(sws);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        // A writer that never started leaves no empty file behind; a started one stays, finished or not.
        if (fileOpened && !headerWritten) std::remove(path.c_str());
    }

    void failWith(std::string message) {
        {
            std::lock_guard lock(mutex);
            if (!failure) failure = Error{std::move(message)};
        }
        state = VideoWriterStatus::failed;
        changed.notify_all();
    }

    bool failed() const { return state.load() == VideoWriterStatus::failed; }

    void convertLoop() {
        AVFrame* source = av_frame_alloc();
        for (;;) {
            Appended item;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !appended.empty() || finishRequested; });
                if (stopping) break;
                if (appended.empty()) {  // finish requested and nothing left
                    convertedAll = true;
                    changed.notify_all();
                    break;
                }
                item = std::move(appended.front());
                appended.pop_front();
            }
            AVFrame* frame = failed() || !source ? nullptr : convert(*source, *item.buffer);
            item.buffer.reset();  // back to the pool as soon as it is read
            changed.notify_all();
            if (!frame) continue;
            frame->pts = item.pts;
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || converted.size() < kConvertedQueue; });
            if (stopping) {
                av_frame_free(&frame);
                break;
            }
            converted.push_back(frame);
            changed.notify_all();
        }
        av_frame_free(&source);
    }

    AVFrame* convert(AVFrame& source, const PixelBuffer& buffer) {
        source.format = AV_PIX_FMT_BGRA;
        source.width = buffer.width();
        source.height = buffer.height();
        source.data[0] = const_cast<std::uint8_t*>(buffer.data());
        source.linesize[0] = static_cast<int>(buffer.bytesPerRow());
        AVFrame* frame = av_frame_alloc();
        if (!frame) {
            failWith("out of memory for a video frame");
            return nullptr;
        }
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = codec->width;
        frame->height = codec->height;
        frame->color_range = AVCOL_RANGE_MPEG;
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        int rc = av_frame_get_buffer(frame, 64);
        if (rc >= 0) rc = sws_scale_frame(sws, frame, &source);
        source.data[0] = nullptr;
        if (rc < 0) {
            av_frame_free(&frame);
            failWith("could not convert a frame to YUV: " + averror(rc));
            return nullptr;
        }
        return frame;
    }

    // Hands every packet the encoder has ready to the muxer.
    bool drainPackets(AVPacket* packet) {
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) {
                failWith("the HEVC encoder failed: " + averror(rc));
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (written < 0) {
                failWith("could not write " + path + ": " + averror(written));
                return false;
            }
        }
    }

    void encodeLoop() {
        AVPacket* packet = av_packet_alloc();
        if (!packet) failWith("out of memory for a video packet");
        for (;;) {
            AVFrame* frame = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !converted.empty() || convertedAll; });
                if (stopping) break;
                if (converted.empty()) break;  // everything is in; finish below
                frame = converted.front();
                converted.pop_front();
            }
            changed.notify_all();
            if (!failed()) {
                const int rc = avcodec_send_frame(codec, frame);
                if (rc < 0)
                    failWith("the HEVC encoder refused a frame: " + averror(rc));
                else
                    drainPackets(packet);
            }
            av_frame_free(&frame);
        }
        bool stop = false;
        {
            std::lock_guard lock(mutex);
            stop = stopping;
        }
        if (!stop) finish(packet);
        av_packet_free(&packet);
    }

    void finish(AVPacket* packet) {
        if (!failed()) {
            const int rc = avcodec_send_frame(codec, nullptr);
            if (rc < 0 && rc != AVERROR_EOF)
                failWith("the HEVC encoder could not flush: " + averror(rc));
            else
                drainPackets(packet);
        }
        if (!failed()) {
            // With +faststart the trailer also moves the index in front of the media data.
            const int rc = av_write_trailer(format);
            if (rc < 0) failWith("could not complete " + path + ": " + averror(rc));
        }
        const int closed = avio_closep(&format->pb);
        if (closed < 0 && !failed()) failWith("could not close " + path + ": " + averror(closed));
        if (!failed()) state = VideoWriterStatus::completed;
        std::function<void()> done;
        {
            std::lock_guard lock(mutex);
            done = std::move(completion);
        }
        changed.notify_all();
        if (done) done();
    }
};

FfmpegVideoWriter::FfmpegVideoWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FfmpegVideoWriter::~FfmpegVideoWriter() = default;

Expected<std::unique_ptr<FfmpegVideoWriter>> FfmpegVideoWriter::create(const std::string& path) {
    quietLogging();
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    int rc = avformat_alloc_output_context2(&impl->format, nullptr, "mp4", path.c_str());
    if (rc < 0 || !impl->format) return fail("cannot make an MPEG-4 file: " + averror(rc));
    rc = avio_open(&impl->format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return fail("cannot write " + path + ": " + averror(rc));
    impl->fileOpened = true;
    return std::unique_ptr<FfmpegVideoWriter>(new FfmpegVideoWriter(std::move(impl)));
}

std::string FfmpegVideoWriter::x265Preset() {
    return "superfast";
}

std::string FfmpegVideoWriter::x265Parameters(const VideoWriterSettings& s) {
    // x265's average bit rate alone undershoots a short, calm clip by two thirds; a one-second
    // buffer at the same rate with strict adherence keeps it near the average asked for.
    const std::string kbps = std::to_string(std::max<std::int64_t>(s.averageBitRate / 1000, 1));
    std::string params =
        "bitrate=" + kbps + ":vbv-maxrate=" + kbps + ":vbv-bufsize=" + kbps + ":strict-cbr=1";
    // keyint=N puts key frames N frames apart at most (0, N, 2N, ...).
    params += ":keyint=" + std::to_string(s.maxKeyFrameInterval);
    // Every frame x265 holds costs it 10 to 25 MB at 1080 × 1920: a short look-ahead, no B-frames
    // and two frame threads keep a clip's export under 300 MB while the cores stay busy.
    params += ":rc-lookahead=3:bframes=0:frame-threads=2";
    if (s.encoderThreads > 0) params += ":pools=" + std::to_string(s.encoderThreads);
    return params + ":log-level=none";
}

Expected<void> FfmpegVideoWriter::addInput(const VideoWriterSettings& s) {
    Impl& m = *impl_;
    if (m.inputAdded) return fail("the writer has its video input already");
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2)
        return fail("HEVC 4:2:0 needs a positive, even width and height, not " + std::to_string(s.width) +
                    " × " + std::to_string(s.height));
    if (s.expectedFrameRate <= 0)
        return fail("the frame rate must be positive, not " + std::to_string(s.expectedFrameRate));
    if (s.maxKeyFrameInterval <= 0 || s.averageBitRate <= 0)
        return fail("the key-frame interval and the bit rate must be positive");
    if (s.pixelBufferCount == 0) return fail("the writer needs at least one pixel buffer");
    const AVCodec* x265 = avcodec_find_encoder_by_name("libx265");
    if (!x265) return fail("this FFmpeg has no libx265 encoder");
    AVCodecContext* c = avcodec_alloc_context3(x265);
    if (!c) return fail("out of memory for the HEVC encoder");
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, s.expectedFrameRate};
    c->framerate = AVRational{s.expectedFrameRate, 1};
    c->bit_rate = s.averageBitRate;
    c->gop_size = s.maxKeyFrameInterval;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->codec_tag =
        MKTAG('h', 'v', 'c', '1');  // parameter sets in the sample entry, as other platforms' players want
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", x265Preset().c_str(), 0);
    if (s.expectsMediaDataInRealTime) av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "x265-params", x265Parameters(s).c_str(), 0);
    const int rc = avcodec_open2(c, x265, &options);
    av_dict_free(&options);
    if (rc < 0) {
        avcodec_free_context(&c);
        return fail("the HEVC encoder does not take " + std::to_string(s.width) + " × " +
                    std::to_string(s.height) + " at " + std::to_string(s.expectedFrameRate) +
                    " fps: " + averror(rc));
    }
    AVStream* stream = avformat_new_stream(m.format, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, c) < 0) {
        avcodec_free_context(&c);
        return fail("cannot add a video track to " + m.path);
    }
    stream->time_base = c->time_base;
    stream->avg_frame_rate = c->framerate;
    stream->codecpar->codec_tag = c->codec_tag;

    SwsContext* sws = sws_alloc_context();
    if (sws) {
        av_opt_set_int(sws, "srcw", s.width, 0);
        av_opt_set_int(sws, "srch", s.height, 0);
        av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(sws, "dstw", s.width, 0);
        av_opt_set_int(sws, "dsth", s.height, 0);
        av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
        // Slices over every core, as ffmpeg's scale filter does, unless the caller keeps cores free.
        av_opt_set_int(sws, "threads", std::max(s.encoderThreads, 0), 0);
        if (sws_init_context(sws, nullptr, nullptr) < 0) {
            sws_freeContext(sws);
            sws = nullptr;
        } else {
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
    }
    if (!sws) {
        avcodec_free_context(&c);
        return fail("cannot convert BGRA frames to YUV");
    }
    m.codec = c;
    m.stream = stream;
    m.sws = sws;
    m.settings = s;
    m.inputAdded = true;
    return {};
}

bool FfmpegVideoWriter::startWriting() {
    Impl& m = *impl_;
    if (m.state != VideoWriterStatus::unknown) return false;
    if (!m.inputAdded) {
        m.failWith("no video input was added");
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(m.format, &options);
    av_dict_free(&options);
    if (rc < 0) {
        m.failWith("could not start " + m.path + ": " + averror(rc));
        return false;
    }
    m.headerWritten = true;
    m.pool = PixelBufferPool::make(m.settings.width, m.settings.height, m.settings.pixelBufferCount);
    if (!m.pool) {
        m.failWith("out of memory for the pixel buffers");
        return false;
    }
    m.state = VideoWriterStatus::writing;
    m.converter = std::thread([&m] { m.convertLoop(); });
    m.encoder = std::thread([&m] { m.encodeLoop(); });
    return true;
}

std::shared_ptr<PixelBufferPool> FfmpegVideoWriter::pixelBufferPool() const {
    return impl_->pool;
}

bool FfmpegVideoWriter::isReadyForMoreMediaData() const {
    const Impl& m = *impl_;
    if (m.state.load() != VideoWriterStatus::writing || !m.pool || m.pool->freeCount() == 0) return false;
    std::lock_guard lock(m.mutex);
    return !m.markedFinished && m.appended.empty();
}

bool FfmpegVideoWriter::append(PixelBuffer buffer, MediaTime time) {
    Impl& m = *impl_;
    if (m.state.load() != VideoWriterStatus::writing || time.timeScale <= 0 || !buffer.data() ||
        buffer.width() != m.settings.width || buffer.height() != m.settings.height)
        return false;
    const std::int64_t pts = av_rescale_q(time.value, AVRational{1, time.timeScale}, m.codec->time_base);
    if (pts <= m.lastPts) return false;
    {
        std::lock_guard lock(m.mutex);
        if (m.markedFinished) return false;
        m.appended.push_back(Appended{std::move(buffer), pts});
    }
    m.lastPts = pts;
    m.changed.notify_all();
    return true;
}

void FfmpegVideoWriter::markAsFinished() {
    std::lock_guard lock(impl_->mutex);
    impl_->markedFinished = true;
}

void FfmpegVideoWriter::finishWriting(std::function<void()> completion) {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mutex);
        if (!m.converter.joinable()) {
            // Never started: nothing more will happen.
            if (!m.failure) m.failure = Error{"writing never started"};
            m.state = VideoWriterStatus::failed;
        } else if (!m.finishRequested) {
            m.markedFinished = true;
            m.finishRequested = true;
            m.completion = std::move(completion);
            completion = nullptr;
        }
    }
    m.changed.notify_all();
    if (completion) completion();
}

VideoWriterStatus FfmpegVideoWriter::status() const {
    return impl_->state.load();
}

std::optional<Error> FfmpegVideoWriter::error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->failure;
}

}  // namespace platform
