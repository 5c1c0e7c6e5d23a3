/*
 * Passes text and addresses to the desktop through SDL; a failed clipboard or open call becomes an
 * error carrying SDL's own message.
 */
#include "Platform/UI/App/SdlShareBackend.h"

#include <SDL.h>

namespace platform::ui {

Expected<void> SdlShareBackend::setClipboardText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0)
        return fail(std::string("cannot set the clipboard: ") + SDL_GetError());
    return {};
}

Expected<void> SdlShareBackend::openURL(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) return fail(std::string("cannot open ") + url + ": " + SDL_GetError());
    return {};
}

std::string SdlShareBackend::primarySelection() {
    // SDL allocates this string for the caller, so it is copied before SDL_free releases it.
    char* text = SDL_GetPrimarySelectionText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SdlShareBackend::setPrimarySelection(const std::string& text) {
    SDL_SetPrimarySelectionText(text.c_str());
}

}  // namespace platform::ui
