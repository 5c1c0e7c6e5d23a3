#pragma once
// Paints the frames of a vertical reel: a slow zoom and pan over a snapshot (or, without one, a
// glow drifting left to right over twelve guide lines), then a bottom band with a progress bar
// and a pill-shaped badge in the accent colour. Frame index → pixels, knowing nothing of encoders.
//
//   ViralClipFrameComposer composer(1080, 1920, {0.08, 0.88, 0.78}, snapshot, 90);
//   composer.paint(i, pixels, bytesPerRow);  // B, G, R, A premultiplied, rows top first
//
// Threads: one composer paints on one thread at a time (it keeps the glow between frames). A frame
// is painted in horizontal bands, one per helper thread the composer owns plus the caller's: each
// band's pixels are exactly those of painting the whole frame at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Graphics2D/CairoBitmapContext.h"
#include "Platform/Scene/Image.h"

namespace zentrel {

// Red, green, blue from 0 to 1.
using AccentRGB = std::array<double, 3>;

class ViralClipFrameComposer {
  public:
    // How the glow is drawn: `cached` renders it once and shifts it per frame (the same picture to
    // within half a pixel of drift), `direct` renders the gradient every frame.
    enum class Glow { cached, direct };

    // `bands` 0 picks one per core, up to 8.
    ViralClipFrameComposer(int width, int height, AccentRGB accentRGB,
                           std::shared_ptr<const platform::Image> snapshot, std::int64_t frameCount,
                           Glow glow = Glow::cached, int bands = 0);
    ~ViralClipFrameComposer();
    ViralClipFrameComposer(const ViralClipFrameComposer&) = delete;
    ViralClipFrameComposer& operator=(const ViralClipFrameComposer&) = delete;

    // Paints frame i over the memory (which need not be cleared); false when no drawing context
    // can be made over it, in which case the memory is untouched.
    bool paint(std::int64_t frameIndex, std::uint8_t* pixels, std::size_t bytesPerRow);

    // i / D with D = frameCount − 1 from three frames on, else 1.
    double progress(std::int64_t frameIndex) const;
    // Where the snapshot is drawn at progress p (origin bottom-left); for an image iw × ih.
    static platform::Rect2D snapshotRect(double width, double height, double imageWidth, double imageHeight,
                                         double p);

  private:
    class Helpers;
    bool paintBand(double p, std::uint8_t* pixels, std::size_t bytesPerRow, int topRow, int rows);
    void prepareGlow();
    void paintBackdrop(platform::CairoBitmapContext& frame, double p, int topRow);
    void paintGlow(platform::CairoBitmapContext& frame, double p, int topRow);
    platform::RadialGradient glowAt(double centerX) const;

    int width_, height_;
    AccentRGB accent_;
    std::shared_ptr<const platform::Image> snapshotSource_;
    std::shared_ptr<const platform::CairoImage> snapshot_;
    std::int64_t frameCount_;
    Glow glow_;
    // The background with the glow centred at its rightmost position, wider than the frame by the
    // glow's whole drift; made on first use.
    std::optional<platform::CairoBitmapContext> glowStrip_;
    double glowStripCenterX_ = 0;
    int bands_ = 1;
    std::unique_ptr<Helpers> helpers_;
};

}  // namespace zentrel
