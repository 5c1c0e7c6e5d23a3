// lzfse compress | lzfse decompress: standard input to standard output, in the stream format of
// the platform's compression library.

#include <cstdio>
#include <string_view>
#include <vector>

#include "Platform/Compression/Lzfse.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"

namespace vantor {
namespace {

// Enough for any document of ours; a corrupt or hostile stream could otherwise claim gigabytes.
constexpr std::size_t kMaxDecompressedBytes = std::size_t{1} << 30;

bool readAll(std::FILE* in, std::vector<std::uint8_t>& bytes) {
    std::uint8_t chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    return std::ferror(in) == 0;
}

bool writeAll(std::FILE* out, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return false;
    return std::fflush(out) == 0;
}

}  // namespace

int runLzfseCommand(CommandArgs args) {
    const std::string_view mode = args.size() == 1 ? args[0] : std::string_view{};
    if (mode != "compress" && mode != "decompress") {
        std::fprintf(stderr,
                     "usage: vantor3d lzfse compress|decompress  (standard input to standard output)\n");
        return 2;
    }
    std::vector<std::uint8_t> input;
    if (!readAll(stdin, input)) {
        std::fprintf(stderr, "vantor3d lzfse: cannot read standard input\n");
        return 1;
    }
    std::vector<std::uint8_t> output;
    if (mode == "compress") {
        output = platform::lzfse::encode(input);
    } else {
        platform::lzfse::DecodeResult r = platform::lzfse::decode(input, kMaxDecompressedBytes);
        if (!r.ok()) {
            std::fprintf(stderr, "vantor3d lzfse: %s\n",
                         r.status == platform::lzfse::DecodeStatus::outputTooLarge
                             ? "the stream decodes to more than 1 GiB"
                             : platform::lzfse::describe(r.status));
            return 1;
        }
        if (r.trailingBytes != 0)
            std::fprintf(stderr, "vantor3d lzfse: ignored %zu bytes after the end of the stream\n",
                         r.trailingBytes);
        output = std::move(r.bytes);
    }
    if (!writeAll(stdout, output)) {
        std::fprintf(stderr, "vantor3d lzfse: cannot write standard output\n");
        return 1;
    }
    return 0;
}

}  // namespace vantor
