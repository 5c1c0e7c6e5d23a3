/*
 * Received bytes are checked strictly as UTF-8 and then handed to the share codec, whose own
 * scalar reader does not verify continuation bytes.
 */
#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourFraming.h"

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include <string_view>

namespace zentrel::BonjourFraming {

bool isUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        std::size_t extra = 0;
        std::uint32_t code = 0;
        // Smallest code point that needs this length; a lower result means an overlong form, such
        // as C0 80 for zero.
        std::uint32_t least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, code = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, code = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, code = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // i + extra is the index of the last byte needed, so a sequence cut off by the end fails
        // before it is read.
        if (i + extra >= bytes.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t c = bytes[i + k];
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        // F4 90 80 80 decodes to 0x110000 and fails the upper limit.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<Zentrel3DBlueprint> decodeFramedPacket(std::span<const std::uint8_t> bytes) {
    if (!isUtf8(bytes)) return std::nullopt;
    // The view borrows the received bytes for the length of this call.
    return ZentrelUGCShareCodec::decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zentrel::BonjourFraming
