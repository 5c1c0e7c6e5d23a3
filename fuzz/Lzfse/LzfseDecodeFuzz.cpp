// Any stream a user hands us: decoding must stay inside the input and the output limit, and
// whatever decodes must survive our own encoder unchanged.

#include <cstdlib>

#include "Platform/Compression/Lzfse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kLimit = 4u << 20;
    const auto r = platform::lzfse::decode({data, size}, kLimit);
    if (!r.ok()) {
        if (!r.bytes.empty()) std::abort();
        return 0;
    }
    if (r.bytes.size() > kLimit) std::abort();
    if (!r.bytes.empty() && platform::lzfse::decode({data, size}, r.bytes.size() - 1).status !=
                                platform::lzfse::DecodeStatus::outputTooLarge)
        std::abort();
    const auto again = platform::lzfse::decode(platform::lzfse::encode(r.bytes), r.bytes.size());
    if (!again.ok() || again.bytes != r.bytes) std::abort();
    return 0;
}
