#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipFrameComposer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrel {
namespace {

using platform::DeviceColor;
using platform::Rect2D;

constexpr DeviceColor kBackground{0.04, 0.06, 0.10, 1};
constexpr DeviceColor kBand{0.02, 0.04, 0.07, 0.72};
constexpr DeviceColor kGlowEnd{0.04, 0.07, 0.12, 0};
constexpr int kMaxBands = 8;

}  // namespace

// Threads that each run one band of the current frame, started with the composer and stopped
// with it, so a frame costs no thread creation.
class ViralClipFrameComposer::Helpers {
  public:
    explicit Helpers(int count) {
        for (int k = 0; k < count; ++k) threads_.emplace_back([this, k] { loop(k); });
    }
    ~Helpers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Runs job(k) for k = 0 … count on the helpers (k ≥ 1) and the calling thread (k = 0).
    void run(const std::function<void(int)>& job) {
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            pending_ = static_cast<int>(threads_.size());
            ++generation_;
        }
        wake_.notify_all();
        job(0);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
        job_ = nullptr;
    }

  private:
    void loop(int k) {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(int)>* job = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) return;
                seen = generation_;
                job = job_;
            }
            (*job)(k + 1);
            std::lock_guard lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;  // guarded by mutex_
    int pending_ = 0;                                // guarded by mutex_
    std::uint64_t generation_ = 0;                   // guarded by mutex_
    bool stopping_ = false;                          // guarded by mutex_
};

ViralClipFrameComposer::ViralClipFrameComposer(int width, int height, AccentRGB accentRGB,
                                               std::shared_ptr<const platform::Image> snapshot,
                                               std::int64_t frameCount, Glow glow, int bands)
    : width_(width),
      height_(height),
      accent_(accentRGB),
      snapshotSource_(std::move(snapshot)),
      frameCount_(frameCount),
      glow_(glow) {
    snapshot_ = platform::CairoImage::from(snapshotSource_);
    if (bands <= 0) bands = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // Bands of at least 64 rows: below that the threads cost more than they save.
    bands_ = std::clamp(std::min(bands, height / 64), 1, kMaxBands);
    if (bands_ > 1) helpers_ = std::make_unique<Helpers>(bands_ - 1);
}

ViralClipFrameComposer::~ViralClipFrameComposer() = default;

double ViralClipFrameComposer::progress(std::int64_t i) const {
    const double d = frameCount_ >= 3 ? static_cast<double>(frameCount_ - 1) : 1.0;
    return static_cast<double>(i) / d;
}

Rect2D ViralClipFrameComposer::snapshotRect(double W, double H, double iw, double ih, double p) {
    const double z = 1 + 0.09 * p;
    const double a = iw / std::max(ih, 1.0);
    const double f = W / H;
    double w = 0, h = 0;
    if (f < a) {
        h = H * z;
        w = h * a;
    } else {
        w = W * z;
        h = w / a;
    }
    return {(W - w) * (0.45 + 0.1 * p), (H - h) * 0.5, w, h};
}

platform::RadialGradient ViralClipFrameComposer::glowAt(double centerX) const {
    const platform::Point2D center{centerX, height_ * 0.55};
    return {
        center, 40, center, width_ * 0.85, {{0, {accent_[0], accent_[1], accent_[2], 0.52}}, {1, kGlowEnd}}};
}

void ViralClipFrameComposer::prepareGlow() {
    if (snapshotSource_ || glow_ != Glow::cached || glowStrip_) return;
    // The glow only slides sideways (its centre from 0.3 W to 0.7 W), so one strip wider than the
    // frame by the whole drift holds every position: a frame is the strip's window that starts at
    // the drift still to come.
    const int drift = static_cast<int>(std::ceil(width_ * 0.4)) + 1;
    auto strip = platform::CairoBitmapContext::create(width_ + drift, height_);
    if (!strip) {
        glow_ = Glow::direct;
        return;
    }
    glowStripCenterX_ = width_ * 0.7;
    strip->fill({0, 0, static_cast<double>(strip->width()), static_cast<double>(height_)}, kBackground);
    strip->draw(glowAt(glowStripCenterX_));
    glowStrip_ = std::move(*strip);
}

void ViralClipFrameComposer::paintGlow(platform::CairoBitmapContext& frame, double p, int topRow) {
    const double centerX = width_ * (0.3 + 0.4 * p);
    if (glow_ == Glow::direct || !glowStrip_) {
        frame.fill({0, 0, static_cast<double>(width_), static_cast<double>(height_)}, kBackground);
        frame.draw(glowAt(centerX));
        return;
    }
    // Shifting by whole pixels moves the glow at most half a pixel from its exact place, which
    // changes its smooth falloff by less than one step of 8-bit colour.
    const long shift = std::clamp(std::lround(glowStripCenterX_ - centerX), 0L,
                                  static_cast<long>(glowStrip_->width() - width_));
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < frame.height(); ++y) {
        std::memcpy(frame.pixels() + static_cast<std::size_t>(y) * frame.bytesPerRow(),
                    glowStrip_->pixels() + static_cast<std::size_t>(topRow + y) * glowStrip_->bytesPerRow() +
                        static_cast<std::size_t>(shift) * 4,
                    rowBytes);
    }
}

void ViralClipFrameComposer::paintBackdrop(platform::CairoBitmapContext& frame, double p, int topRow) {
    const double W = width_, H = height_;
    if (snapshotSource_) {
        const Rect2D r = snapshotRect(W, H, snapshotSource_->width, snapshotSource_->height, p);
        // An opaque picture that covers the frame hides the background fill entirely.
        const bool covers = snapshot_ && snapshot_->opaque() && r.x <= 0 && r.y <= 0 && r.x + r.width >= W &&
                            r.y + r.height >= H;
        if (!covers) frame.fill({0, 0, W, H}, kBackground);
        // An empty picture (no pixels) takes part in the geometry but draws nothing.
        if (snapshot_) frame.drawImage(*snapshot_, r, platform::ImageFilter::medium);
        return;
    }
    paintGlow(frame, p, topRow);
    platform::Path2D lines;
    for (int k = 0; k < 12; ++k) {
        const double y = H * 0.15 + H * 0.06 * k;
        lines.moveTo({80, y});
        lines.lineTo({W - 80, y});
    }
    frame.stroke(lines, {accent_[0], accent_[1], accent_[2], 0.25}, 2);
}

bool ViralClipFrameComposer::paintBand(double p, std::uint8_t* pixels, std::size_t bytesPerRow, int topRow,
                                       int rows) {
    auto frame = platform::CairoBitmapContext::over(pixels + static_cast<std::size_t>(topRow) * bytesPerRow,
                                                    width_, rows, bytesPerRow);
    if (!frame) return false;
    // The band's bottom row is the frame's row H − topRow − rows counted from the bottom.
    frame->translate(0, -(height_ - topRow - rows));
    const double W = width_;
    const auto [r, g, b] = accent_;
    paintBackdrop(*frame, p, topRow);
    frame->fill({0, 0, W, 320}, kBand);
    frame->fill({72, 120, (W - 144) * std::max(p, 0.05), 10}, {r, g, b, 0.92});
    platform::Path2D badge;
    badge.addRoundedRect({72, 158, 340, 64}, 32, 32);
    frame->fill(badge, {r, g, b, 0.22}, platform::FillRule::nonZero);
    frame->stroke(badge, {r, g, b, 0.85}, 2.5);
    return true;
}

bool ViralClipFrameComposer::paint(std::int64_t frameIndex, std::uint8_t* pixels, std::size_t bytesPerRow) {
    // Checked once for the whole frame, so a frame is painted entirely or not at all.
    if (!platform::CairoBitmapContext::over(pixels, width_, height_, bytesPerRow)) return false;
    prepareGlow();
    const double p = progress(frameIndex);
    if (!helpers_) return paintBand(p, pixels, bytesPerRow, 0, height_);
    std::atomic<bool> ok = true;
    helpers_->run([&](int k) {
        const int top = height_ * k / bands_, bottom = height_ * (k + 1) / bands_;
        if (!paintBand(p, pixels, bytesPerRow, top, bottom - top)) ok = false;
    });
    return ok;
}

}  // namespace zentrel
