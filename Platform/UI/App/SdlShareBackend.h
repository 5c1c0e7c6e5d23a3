#pragma once
// The share service's way to the desktop through SDL: its clipboard (X11 and Wayland alike) and
// SDL_OpenURL, which hands addresses to the desktop's default handler (xdg-open). Needs SDL's
// video subsystem up; main thread only.

#include <string>

#include "Platform/UI/ShareService.h"

namespace platform::ui {

class SdlShareBackend final : public ShareBackend {
  public:
    [[nodiscard]] Expected<void> setClipboardText(const std::string& text) override;
    [[nodiscard]] Expected<void> openURL(const std::string& url) override;

    // The primary selection (middle-click paste); empty when there is none.
    static std::string primarySelection();
    static void setPrimarySelection(const std::string& text);
};

}  // namespace platform::ui
