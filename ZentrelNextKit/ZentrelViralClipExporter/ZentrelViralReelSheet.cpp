/*
 * Builds the reel sheet's view from a small shared state and runs the export that changes that
 * state. The render button calls exportNow, which marks the state busy, takes a snapshot and hands
 * a request to the exporter. The completion later writes either a receipt or an error text into
 * the same state. body reads the state afresh on each call and picks the button label, the receipt
 * panel and the error line from it. The state has no lock: the completion is posted to the default
 * main queue, so it meets the other calls on one thread.
 */
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralReelSheet.h"

#include <cstdio>
#include <utility>

#include "Platform/UI/Presentation.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

namespace zentrel {

using namespace platform::ui;

ZentrelViralReelSheet::ZentrelViralReelSheet(std::string appName, std::string subtitle, Color accent,
                                             CaptureSnapshot captureSnapshot,
                                             ZentrelViralClipExporter::ExportOptions options)
    : appName_(std::move(appName)),
      subtitle_(std::move(subtitle)),
      accent_(accent),
      captureSnapshot_(std::move(captureSnapshot)),
      options_(std::move(options)) {}

void ZentrelViralReelSheet::exportNow() {
    // This flag, not just the disabled button, keeps exports from overlapping, because exportNow
    // is public and can be called directly.
    if (state_->isExporting) return;
    state_->isExporting = true;
    state_->errorText.reset();  // an earlier receipt stays until the new result
    // 90 frames at 60 fps make 1.5 seconds of video. Without a capture function the snapshot is
    // null, which the exporter accepts. No outputURL is set, so the clip goes to a new randomly
    // named file.
    VerticalReelRequest request{.title = appName_,
                                .subtitle = subtitle_,
                                .accentRGB = {0.08, 0.88, 0.78},
                                .sourceSnapshot = captureSnapshot_ ? captureSnapshot_() : nullptr,
                                .width = 1080,
                                .height = 1920,
                                .fps = 60,
                                .frameCount = 90};
    // The default stop token has no source behind it, so this export cannot be cancelled. The
    // completion captures a copy of the state_ pointer and not the sheet itself; capturing `this`
    // would dangle if the sheet were destroyed during the render.
    ZentrelViralClipExporter::exportVerticalReel(
        std::move(request), std::stop_token{},
        [state = state_](ViralClipExportResult result) {
            // Cleared before the result is examined, so a failed export also frees the button for
            // another try.
            state->isExporting = false;
            if (result) {
                // Only success replaces the receipt. After a failure an earlier one remains, and
                // body then shows the ready panel and the error line together.
                state->receipt = *result;
                ZentrelSoundFab3Foley::shared().play(SoundFab3FoleyCue::uiGlassConfirm);
            } else {
                state->errorText = describe(result.error());
            }
        },
        options_);
}

// The casts make the integer arguments match %lld on platforms where a 64-bit integer is a plain
// long. snprintf cuts the text at 159 bytes plus the terminator, so a long codec name shortens the
// line instead of overrunning the buffer.
std::string ZentrelViralReelSheet::receiptLine(const ViralClipExportReceipt& r) {
    char line[160];
    std::snprintf(line, sizeof line, "%lldx%lld \u00B7 %lld fps %s \u00B7 %.0f KB (%.2fs)",
                  static_cast<long long>(r.width), static_cast<long long>(r.height),
                  static_cast<long long>(r.fps), r.codecName.c_str(), r.sizeKB(), r.encodeSeconds);
    return line;
}

// The button's action captures `this`, so the sheet must outlive any view returned here that can
// still be pressed.
View ZentrelViralReelSheet::body(std::function<void()> dismiss) {
    const State& s = *state_;
    const Font buttonFont = Font::system(TextStyle::headline).bold();
    View renderLabel = s.isExporting ? hstack({progressView().foregroundColor(Color::black()),
                                               text("Rendering 60 fps HEVC...").font(buttonFont)},
                                              8)
                                     : label("Render 9:16 Reel Now", "record.circle.fill").font(buttonFont);
    std::vector<View> items;
    items.push_back(symbol("film.stack.fill").font(Font::system(46)).foregroundColor(accent_));
    items.push_back(text("Export 9:16 Vertical Reel").font(Font::system(TextStyle::title).bold()));
    items.push_back(
        text("Renders a crisp 1080\u00D71920 @ 60 fps HEVC video right on your device for TikTok, "
             "Instagram Reels, or YouTube Shorts \u2014 zero cloud upload.")
            .font(Font::system(TextStyle::subheadline))
            .foregroundColor(Color::secondary())
            .lineLimit(3)
            .tag("reel.explanation"));
    items.push_back(
        std::move(button([this] { exportNow(); }, std::move(renderLabel)
                                                      .foregroundColor(Color::black())
                                                      .frame(Frame{.maxWidth = kInfinity})
                                                      .padding(EdgeInsets::symmetric(12, 9))
                                                      .background(roundedRectangle(10).fill(accent_))))
            .disabled(s.isExporting)
            .padding(EdgeInsets::symmetric(16, 0))
            .tag("reel.render"));
    // Depends on the receipt alone, not on isExporting, so the previous clip can still be shared
    // while a new one renders.
    if (s.receipt) {
        items.push_back(
            vstack({label("CLIP READY", "checkmark.seal.fill")
                        .font(Font::system(TextStyle::headline).bold())
                        .foregroundColor(Color::mint()),
                    text(receiptLine(*s.receipt))
                        .font(Font::system(TextStyle::caption).monospacedDigit())
                        .foregroundColor(Color::secondary())
                        .tag("reel.receipt"),
                    std::move(
                        shareFileLink(label("Share 9:16 Video", "square.and.arrow.up")
                                          .font(Font::system(TextStyle::body).weighted(FontWeight::semibold))
                                          .foregroundColor(Color::black())
                                          .padding(EdgeInsets::symmetric(12, 6))
                                          .background(roundedRectangle(8).fill(accent_)),
                                      s.receipt->fileURL.string()))
                        .tag("reel.share")},
                   8)
                .padding(14)
                .frame(Frame{.maxWidth = kInfinity})
                .background(roundedRectangle(12).fill(Color::secondary().opacity(0.12f)))
                .tag("reel.ready"));
    }
    // exportNow resets this text, so the line is gone from the next body built after a retry
    // starts.
    if (s.errorText) {
        items.push_back(text(*s.errorText)
                            .font(Font::system(TextStyle::caption))
                            .foregroundColor(Color::red())
                            .lineLimit(2)
                            .tag("reel.error"));
    }
    // scroll_ belongs to the sheet and is handed to each view built here, so a rebuild goes on
    // with the same scroll state.
    return navigationStack(
        appName_, {{"Done", ToolbarPlacement::confirmationAction, std::move(dismiss)}},
        scrollView(vstack(std::move(items), 18).padding(16).frame(Frame{.maxWidth = kInfinity}), scroll_));
}

}  // namespace zentrel
