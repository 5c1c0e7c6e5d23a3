/*
 * Puts text or file paths on the clipboard and opens addresses through one installed backend,
 * reporting failures as Expected errors. The share functions check for the backend, do the
 * clipboard step, and only when that succeeds call confirm(), which shows a toast and schedules
 * its removal on the main queue. The backend pointer and the toast state are function-local
 * statics without locking, so calls belong on the main thread.
 */
#include "Platform/UI/ShareService.h"

#include <filesystem>

#include "Platform/Core/MainQueue.h"

namespace platform::ui {

namespace {

// Returns a reference to the pointer, so setBackend can assign through it.
ShareBackend*& backendSlot() {
    static ShareBackend* backend = nullptr;  // main thread only
    return backend;
}

// The toast is shown before `message` is moved into the delayed task. That task clears by text, so
// it leaves a different, newer message alone.
void confirm(std::string message) {
    ShareService::toasts().show(message, animationClock());
    MainQueue::main().postAfter(ShareService::kConfirmationSeconds, [message = std::move(message)] {
        ShareService::toasts().clearIf(message, animationClock());
    });
}

bool isSchemeChar(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

namespace ShareService {

void setBackend(ShareBackend* backend) {
    backendSlot() = backend;
}

ToastState& toasts() {
    static ToastState state;  // main thread only
    return state;
}

Expected<void> shareText(std::string_view text, std::string_view subject) {
    ShareBackend* b = backendSlot();
    if (!b) return fail("no desktop to share with");
    if (auto r = b->setClipboardText(std::string(text)); !r) return r;
    confirm(subject.empty() ? "Copied to Clipboard" : "Copied " + std::string(subject) + " to Clipboard");
    return {};
}

Expected<void> shareFile(const std::string& path) {
    ShareBackend* b = backendSlot();
    if (!b) return fail("no desktop to share with");
    std::error_code ec;
    // The error_code overloads report a bad path through `ec` instead of throwing.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::exists(absolute, ec)) return fail("no such file: " + path);
    if (auto r = b->setClipboardText(absolute.string()); !r) return r;
    // The folder opens as a file address; a failure to open it leaves the path on the clipboard.
    (void)b->openURL("file://" + absolute.parent_path().string());
    confirm("Copied File Path · Opened Folder");
    return {};
}

Expected<void> openURL(std::string_view url) {
    // The address is checked first, so a malformed one gives the same error with or without a
    // backend.
    if (!isOpenableURL(url)) return fail("not an address: " + std::string(url));
    ShareBackend* b = backendSlot();
    if (!b) return fail("no desktop to open links with");
    return b->openURL(std::string(url));
}

bool isOpenableURL(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    for (std::size_t i = 0; i < sep; ++i) {
        if (!isSchemeChar(url[i], i == 0)) return false;
    }
    for (char c : url) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    const std::string_view rest = url.substr(sep + 3);
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    return !host.empty();
}

}  // namespace ShareService

}  // namespace platform::ui
