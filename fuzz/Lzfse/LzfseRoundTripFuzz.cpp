// Any input, repeated a few times so that larger inputs take the LZFSE path with long matches:
// the stream must decode to exactly the input, within a limit of exactly its size.

#include <cstdlib>
#include <vector>

#include "Platform/Compression/Lzfse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> input(data, data + size);
    const std::size_t copies = size == 0 ? 1 : 1 + data[0] % 16;
    for (std::size_t i = 1; i < copies; ++i) {
        input.insert(input.end(), data, data + size);
        input.back() = static_cast<std::uint8_t>(input.back() + i);  // near, not exact, repeats
    }
    const auto r = platform::lzfse::decode(platform::lzfse::encode(input), input.size());
    if (!r.ok() || r.bytes != input) std::abort();
    return 0;
}
