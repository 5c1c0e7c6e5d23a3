#pragma once
// Sharing and links: text and addresses go on the clipboard, confirmed with a toast; a file's
// path goes on the clipboard and its folder opens; links open with the desktop's default handler.
// The window installs the backend that reaches the desktop; without one every call fails with a
// reason. Main thread only.

#include <string>
#include <string_view>

#include "Platform/Core/Error.h"
#include "Platform/UI/Presentation.h"

namespace platform::ui {

class ShareBackend {
  public:
    virtual ~ShareBackend() = default;
    [[nodiscard]] virtual Expected<void> setClipboardText(const std::string& text) = 0;
    [[nodiscard]] virtual Expected<void> openURL(const std::string& url) = 0;
};

namespace ShareService {

// The backend stays the caller's; nullptr removes it.
void setBackend(ShareBackend* backend);

[[nodiscard]] Expected<void> shareText(std::string_view text, std::string_view subject = {});
[[nodiscard]] Expected<void> shareFile(const std::string& path);
[[nodiscard]] Expected<void> openURL(std::string_view url);

// An absolute address: a scheme, "://" and a host, no white space or control characters.
bool isOpenableURL(std::string_view url);

// The confirmations, drawn by the window over everything.
ToastState& toasts();
// How long a confirmation stays before it fades.
inline constexpr double kConfirmationSeconds = 2.2;

}  // namespace ShareService

}  // namespace platform::ui
