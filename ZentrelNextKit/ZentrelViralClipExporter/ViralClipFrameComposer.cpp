#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipFrameComposer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zentrel {
namespace {

using platform::DeviceColor;
using platform::Rect2D;

constexpr DeviceColor kBackground{0.04, 0.06, 0.10, 1};
constexpr DeviceColor kBand{0.02, 0.04, 0.07, 0.72};
constexpr DeviceColor kGlowEnd{0.04, 0.07, 0.12, 0};

}  // namespace

ViralClipFrameComposer::ViralClipFrameComposer(int width, int height, AccentRGB accentRGB,
                                               std::shared_ptr<const platform::Image> snapshot,
                                               std::int64_t frameCount, Glow glow)
    : width_(width),
      height_(height),
      accent_(accentRGB),
      snapshotSource_(std::move(snapshot)),
      frameCount_(frameCount),
      glow_(glow) {
    snapshot_ = platform::CairoImage::from(snapshotSource_);
}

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

void ViralClipFrameComposer::paintGlow(platform::CairoBitmapContext& frame, double p) {
    const double centerX = width_ * (0.3 + 0.4 * p);
    if (glow_ == Glow::direct) {
        frame.fill({0, 0, static_cast<double>(width_), static_cast<double>(height_)}, kBackground);
        frame.draw(glowAt(centerX));
        return;
    }
    // The glow only slides sideways (from 0.3 W to 0.7 W), so one strip holds every position:
    // a frame is the strip's window starting at the drift still to come.
    if (!glowStrip_) {
        const int drift = static_cast<int>(std::ceil(width_ * 0.4)) + 1;
        auto strip = platform::CairoBitmapContext::create(width_ + drift, height_);
        if (!strip) {
            glow_ = Glow::direct;
            paintGlow(frame, p);
            return;
        }
        glowStripCenterX_ = width_ * 0.7;
        strip->fill({0, 0, static_cast<double>(strip->width()), static_cast<double>(height_)}, kBackground);
        strip->draw(glowAt(glowStripCenterX_));
        glowStrip_ = std::move(*strip);
    }
    const long shift = std::clamp(std::lround(glowStripCenterX_ - centerX), 0L,
                                  static_cast<long>(glowStrip_->width() - width_));
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        std::memcpy(frame.pixels() + static_cast<std::size_t>(y) * frame.bytesPerRow(),
                    glowStrip_->pixels() + static_cast<std::size_t>(y) * glowStrip_->bytesPerRow() +
                        static_cast<std::size_t>(shift) * 4,
                    rowBytes);
    }
}

void ViralClipFrameComposer::paintBackdrop(platform::CairoBitmapContext& frame, double p) {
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
    paintGlow(frame, p);
    platform::Path2D lines;
    for (int k = 0; k < 12; ++k) {
        const double y = H * 0.15 + H * 0.06 * k;
        lines.moveTo({80, y});
        lines.lineTo({W - 80, y});
    }
    frame.stroke(lines, {accent_[0], accent_[1], accent_[2], 0.25}, 2);
}

bool ViralClipFrameComposer::paint(std::int64_t frameIndex, std::uint8_t* pixels, std::size_t bytesPerRow) {
    auto frame = platform::CairoBitmapContext::over(pixels, width_, height_, bytesPerRow);
    if (!frame) return false;
    const double W = width_, p = progress(frameIndex);
    const auto [r, g, b] = accent_;
    paintBackdrop(*frame, p);
    frame->fill({0, 0, W, 320}, kBand);
    frame->fill({72, 120, (W - 144) * std::max(p, 0.05), 10}, {r, g, b, 0.92});
    platform::Path2D badge;
    badge.addRoundedRect({72, 158, 340, 64}, 32, 32);
    frame->fill(badge, {r, g, b, 0.22}, platform::FillRule::nonZero);
    frame->stroke(badge, {r, g, b, 0.85}, 2.5);
    return true;
}

}  // namespace zentrel
