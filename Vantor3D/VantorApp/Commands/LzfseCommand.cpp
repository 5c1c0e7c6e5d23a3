// lzfse compress | lzfse decompress: standard input to standard output, in the stream format of
// the platform's compression library. Input is read into one buffer of its final size where the
// size is known (a file) and assembled once otherwise (a pipe); the decoded output is allocated
// once, at the size the stream's headers declare, and written from there.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Compression/Lzfse.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"

namespace vantor {
namespace {

// Enough for any document of ours; a corrupt or hostile stream could otherwise claim gigabytes.
constexpr std::size_t kMaxDecompressedBytes = std::size_t{1} << 30;

// Bytes whose memory is not cleared before use: every byte is written before it is read.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;

    std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

// Reads into `to` until it is full or the input ends; the bytes read, or -1 on an error.
long long readSome(int fd, std::uint8_t* to, std::size_t room) {
    std::size_t got = 0;
    while (got < room) {
        const ssize_t n = ::read(fd, to + got, room - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

platform::Expected<Buffer> readStandardInput() {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<Buffer> chunks;
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const off_t here = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (here >= 0 && here < info.st_size) expected = static_cast<std::size_t>(info.st_size - here);
    }
    std::size_t total = 0;
    for (;;) {
        // A file is read into one buffer of its size; whatever follows (a pipe, a growing file)
        // into chunks that are put together once at the end.
        const std::size_t room = chunks.empty() && expected != 0 ? expected : kChunk;
        Buffer chunk{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[room]), 0};
        const long long n = readSome(STDIN_FILENO, chunk.data.get(), room);
        if (n < 0) return platform::fail(std::string("cannot read standard input: ") + std::strerror(errno));
        chunk.size = static_cast<std::size_t>(n);
        total += chunk.size;
        const bool full = chunk.size == room;
        if (chunk.size != 0) chunks.push_back(std::move(chunk));
        if (!full) break;
    }
    if (chunks.size() == 1) return std::move(chunks.front());
    Buffer all{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[total == 0 ? 1 : total]), total};
    std::size_t at = 0;
    for (Buffer& c : chunks) {
        std::memcpy(all.data.get() + at, c.data.get(), c.size);
        at += c.size;
        c.data.reset();  // so the input is held about once, not twice
    }
    return all;
}

// "compressed 41% of 300 MB" on standard error, when it is a terminal, at most four times a second.
class Progress {
  public:
    explicit Progress(std::size_t total) : total_(total), shown_(::isatty(STDERR_FILENO) == 1) {}
    ~Progress() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    void update(std::size_t done) {
        if (!shown_ || total_ < (std::size_t{32} << 20)) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        drawn_ = true;
        std::fprintf(stderr, "\rvantor3d lzfse: compressed %zu%% of %zu MB", done * 100 / total_,
                     total_ >> 20);
    }

  private:
    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

int compress(const cli::Invocation& call) {
    auto input = readStandardInput();
    if (!input) return call.failure(input.error().message);
    std::vector<std::uint8_t> stream;
    {
        Progress progress(input->size);
        stream = platform::lzfse::encode(input->bytes(), [&](std::size_t done) { progress.update(done); });
    }
    input->data.reset();
    if (!standard_output::write(stream)) return call.failure(standard_output::lastError());
    return 0;
}

int decompress(const cli::Invocation& call) {
    auto input = readStandardInput();
    if (!input) return call.failure(input.error().message);
    Buffer output;
    std::size_t decoded = 0, trailing = 0, wanted = 0;
    const platform::lzfse::DecodeStatus status = platform::lzfse::decodeInto(
        input->bytes(), kMaxDecompressedBytes,
        [&](std::size_t n) {
            wanted = n;
            output.data.reset(new (std::nothrow) std::uint8_t[n]);
            return output.data.get();
        },
        &decoded, &trailing);
    if (wanted != 0 && !output.data)
        return call.failure("not enough memory for the " + std::to_string(wanted) + "-byte output");
    if (status != platform::lzfse::DecodeStatus::ok)
        return call.failure(status == platform::lzfse::DecodeStatus::outputTooLarge
                                ? "the stream decodes to more than 1 GiB"
                                : platform::lzfse::describe(status));
    input->data.reset();
    if (trailing != 0)
        std::fprintf(stderr, "vantor3d lzfse: ignored %zu bytes after the end of the stream\n", trailing);
    if (!standard_output::write(std::span<const std::uint8_t>(output.data.get(), decoded)))
        return call.failure(standard_output::lastError());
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
