// The receive path of the bridge: a byte stream cut into chunks, split at line feeds, each line
// through the bridge's decodeFramedPacket. The first byte seeds the chunk sizes. Whatever comes in, lines are
// exactly the stream's lines of at most maxLineBytes, nothing pending ever exceeds that, and any
// blueprint decoded survives a round trip through the codec.

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourFraming.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourLineSplitter.h"

#include <cstdlib>
#include <string>
#include <vector>

using zentrel::BonjourLineSplitter;

namespace {

// The same lines by the plainest means: split everything at once.
std::vector<std::string> referenceLines(const std::string& stream) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        if (i == stream.size() || stream[i] == '\n') {
            const std::string line = stream.substr(start, i - start);
            if ((i < stream.size() || !line.empty()) && line.size() <= BonjourLineSplitter::maxLineBytes)
                out.push_back(line);
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint32_t state = data[0] * 2654435761u + 1;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

    BonjourLineSplitter splitter;
    std::vector<std::string> lines;
    const auto collect = [&](std::span<const std::uint8_t> line) {
        if (line.size() > BonjourLineSplitter::maxLineBytes) std::abort();
        lines.emplace_back(line.begin(), line.end());
        if (auto blueprint = zentrel::BonjourFraming::decodeFramedPacket(line)) {
            const auto package = zentrel::ZentrelUGCShareCodec::encode(*blueprint);
            if (package.shareCode.empty() ||
                zentrel::ZentrelUGCShareCodec::decode(package.shareCode) != blueprint)
                std::abort();
        }
    };
    std::size_t at = 0;
    while (at < stream.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t chunk = std::min<std::size_t>(1 + (state >> 8) % 9000, stream.size() - at);
        splitter.push(std::span(reinterpret_cast<const std::uint8_t*>(stream.data() + at), chunk), collect);
        if (splitter.pendingBytes() > BonjourLineSplitter::maxLineBytes) std::abort();
        at += chunk;
    }
    splitter.finish(collect);
    if (lines != referenceLines(stream)) std::abort();
    return 0;
}
