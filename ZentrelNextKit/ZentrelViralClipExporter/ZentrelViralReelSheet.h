#pragma once
// The reel sheet: renders the current 3D view into a 1.5-second vertical HEVC clip and offers
// the file. Idle → exporting (button disabled, spinner) → idle with a "CLIP READY" panel, or idle
// with an error line. The export runs off the main thread and is not tied to the sheet: closing
// the sheet lets it finish, and its result lands in state the export itself keeps alive.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Scene/Image.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/View.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralClipExporter.h"

namespace zentrel {

class ZentrelViralReelSheet {
  public:
    using CaptureSnapshot = std::function<std::shared_ptr<const platform::Image>()>;

    ZentrelViralReelSheet(std::string appName, std::string subtitle, platform::ui::Color accent,
                          CaptureSnapshot captureSnapshot = {},
                          ZentrelViralClipExporter::ExportOptions options = {});

    // Starts a render unless one is running.
    void exportNow();

    bool isExporting() const { return state_->isExporting; }
    const std::optional<ViralClipExportReceipt>& receipt() const { return state_->receipt; }
    const std::optional<std::string>& errorText() const { return state_->errorText; }

    // "1080x1920 · 60 fps HEVC · 1465 KB (2.35s)".
    static std::string receiptLine(const ViralClipExportReceipt& receipt);

    platform::ui::View body(std::function<void()> dismiss);

  private:
    struct State {
        bool isExporting = false;
        std::optional<ViralClipExportReceipt> receipt;
        std::optional<std::string> errorText;
    };
    std::string appName_, subtitle_;
    platform::ui::Color accent_;
    CaptureSnapshot captureSnapshot_;
    ZentrelViralClipExporter::ExportOptions options_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<platform::ui::ScrollState> scroll_ = std::make_shared<platform::ui::ScrollState>();
};

}  // namespace zentrel
