// lzfse compress | lzfse decompress: standard input to standard output, in the stream format of
// the platform's compression library.

#include <cstdio>
#include <string_view>
#include <vector>

#include "Platform/Compression/Lzfse.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"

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

int compress(const cli::Invocation& call) {
    std::vector<std::uint8_t> input;
    if (!readAll(stdin, input)) return call.failure("cannot read standard input");
    if (!standard_output::write(platform::lzfse::encode(input)))
        return call.failure(standard_output::lastError());
    return 0;
}

int decompress(const cli::Invocation& call) {
    std::vector<std::uint8_t> input;
    if (!readAll(stdin, input)) return call.failure("cannot read standard input");
    platform::lzfse::DecodeResult r = platform::lzfse::decode(input, kMaxDecompressedBytes);
    if (!r.ok())
        return call.failure(r.status == platform::lzfse::DecodeStatus::outputTooLarge
                                ? "the stream decodes to more than 1 GiB"
                                : platform::lzfse::describe(r.status));
    if (r.trailingBytes != 0)
        std::fprintf(stderr, "vantor3d lzfse: ignored %zu bytes after the end of the stream\n",
                     r.trailingBytes);
    if (!standard_output::write(r.bytes)) return call.failure(standard_output::lastError());
    return 0;
}

constexpr cli::Command kLzfseActions[] = {
    {
        .name = "compress",
        .summary = "compress standard input to an LZFSE stream on standard output",
        .example = "vantor3d lzfse compress < scene.usda > scene.usda.lzfse",
        .run = compress,
    },
    {
        .name = "decompress",
        .summary = "decompress an LZFSE stream on standard input (at most 1 GiB of output)",
        .example = "vantor3d lzfse decompress < scene.usda.lzfse > scene.usda",
        .run = decompress,
    },
};

}  // namespace

constinit const cli::Command kLzfseCommand{
    .name = "lzfse",
    .summary = "compress or decompress LZFSE, standard input to standard output",
    .actions = kLzfseActions,
};

}  // namespace vantor
