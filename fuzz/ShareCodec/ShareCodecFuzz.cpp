// Share-code decoding of any text. The first byte picks the form: odd, the rest is the text as
// pasted; even, the rest is a payload wrapped into a code with a matching digest, so inflation and
// blueprint reading behind the digest check get exercised too. Whatever decodes must survive a
// round trip through encode.

#include "Platform/Crypto/Sha256.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include <cstdlib>
#include <string>

namespace codec = zentrel::ZentrelUGCShareCodec;

namespace {

std::string base64Url(const std::uint8_t* data, std::size_t size) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint32_t v = std::uint32_t(data[i]) << 16;
        if (i + 1 < size) v |= std::uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) v |= data[i + 2];
        const std::size_t chars = size - i >= 3 ? 4 : size - i + 1;
        for (std::size_t k = 0; k < chars; ++k) out.push_back(a[(v >> (18 - 6 * k)) & 63]);
    }
    return out;
}

std::string wrapped(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    const auto inflated = codec::zlibDecompress(payload);
    const auto json = inflated ? std::span<const std::uint8_t>(*inflated) : payload;
    return "ZT3D-" + platform::hexUpper(platform::sha256(json)).substr(0, 8) + "-" + base64Url(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text = data[0] & 1 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                         : wrapped(data + 1, size - 1);
    const auto blueprint = codec::decode(text);
    if (!blueprint) return 0;
    const auto package = codec::encode(*blueprint);
    if (package.shareCode.empty() || codec::decode(package.shareCode) != blueprint) std::abort();
    return 0;
}
