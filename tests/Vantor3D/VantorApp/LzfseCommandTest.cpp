// Drives the real vantor3d binary's lzfse subcommand through files on standard input and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Vantor3D/VantorApp/Vantor3dRun.h"
#include "support/Process.h"

namespace {

namespace fs = std::filesystem;

// Feeds files to the lzfse subcommand on standard input and checks its exit status, output and
// error text. Stored pairs of raw and compressed files serve for both directions, and damaged
// streams for the failures. The last test builds its own input, whose declared size is just over
// the limit, and runs it through another runner that can cap the address space.
std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The two streams stay apart because the data goes to standard output, where a warning mixed in
// would change the bytes.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

CommandRun lzfse(const std::string& args, const fs::path& input) {
    std::vector<std::string> argv = test_support::words(args);
    argv.insert(argv.begin(), {VANTOR3D_PATH, "lzfse"});
    const auto result = test_support::run(argv, {.inputFile = input});
    return {result.exitCode, result.out, result.err};
}

const fs::path kVectors = LZFSE_VECTOR_DIR;

TEST(LzfseCommandTest, CompressesLikeTheReferenceAndDecompressesBack) {
    for (const char* name : {"empty", "json_600", "json_5k", "mixed_1m"}) {
        SCOPED_TRACE(name);
        const std::string stream = readFile(kVectors / (std::string(name) + ".lzfse"));
        const std::string raw = readFile(kVectors / (std::string(name) + ".bin"));
        const CommandRun compressed = lzfse("compress", kVectors / (std::string(name) + ".bin"));
        EXPECT_EQ(compressed.status, 0);
        // Compression has to match the stored stream byte for byte, so an encoder making different
        // choices fails even if its result decodes correctly. EXPECT_TRUE keeps up to a megabyte
        // of binary out of the failure message.
        EXPECT_TRUE(compressed.out == stream);
        // Decodes the stored stream, not the one just made, so a compression fault cannot hide or
        // cause a failure here.
        const CommandRun decompressed = lzfse("decompress", kVectors / (std::string(name) + ".lzfse"));
        EXPECT_EQ(decompressed.status, 0);
        EXPECT_TRUE(decompressed.out == raw);
        EXPECT_EQ(decompressed.err, "");
    }
}

TEST(LzfseCommandTest, BadStreamsExitWithOneLine) {
    for (const char* name : {"corrupt_truncated_eos", "corrupt_flip_lmd_rawsize", "corrupt_lzvn_badopcode"}) {
        SCOPED_TRACE(name);
        const CommandRun run = lzfse("decompress", kVectors / (std::string(name) + ".lzfse"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        // Searching from position 0 backwards can match just at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.err.rfind("vantor3d lzfse: ", 0), 0u) << run.err;
    }
    // Junk after the end block is only worth a warning.
    const CommandRun trailing = lzfse("decompress", kVectors / "trailing_after_eos.lzfse");
    EXPECT_EQ(trailing.status, 0);
    EXPECT_TRUE(trailing.out == readFile(kVectors / "trailing_after_eos.bin"));
    EXPECT_EQ(trailing.err, "vantor3d lzfse: ignored 18 bytes after the end of the stream\n");

    // Mistakes on the command line give status 2, whereas a bad stream gives 1.
    for (const char* args : {"", "inflate", "compress extra"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(lzfse(args, kVectors / "json_600.bin").status, 2);
    }
}

// One LZVN block of 'a' (a literal, then 271-byte matches at distance 1) and a raw block of zeros,
// declaring 2^30 + 1 bytes in about 8 MB: one byte over the command's limit.
std::string streamDeclaringOneByteOverAGibibyte() {
    // The 5 is what the first four payload bytes decode to: 5 + 271 * 3962146 + 254 = 1073741825.
    constexpr std::uint32_t tail = 254;         // (2^30 + 1 - 5) % 271
    constexpr std::uint32_t matches = 3962146;  // (2^30 + 1 - 5) / 271
    std::string payload = {'\xE1', 'a', '\x08', '\x01'};
    for (std::uint32_t i = 0; i < matches; ++i) payload += "\xF0\xFF";
    // The explicit length is needed because the text holds zero bytes. Without it the string would
    // end after the first byte.
    payload += std::string("\x06\0\0\0\0\0\0\0", 8);
    // Low byte first: 254 becomes FE 00 00 00.
    auto le32 = [](std::uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    };
    // The first block declares 1073741571 bytes, still 253 under 2^30, and the second adds 254.
    // Neither is over the limit alone, so the command has to add up the blocks.
    return "bvxn" + le32(5 + 271 * matches) + le32(static_cast<std::uint32_t>(payload.size())) + payload +
           "bvx-" + le32(tail) + std::string(tail, '\0') + "bvx$";
}

TEST(LzfseCommandTest, AStreamDeclaringTooMuchIsRefusedBeforeItIsDecoded) {
    const fs::path input = fs::temp_directory_path() / ("vantor-lzfse-big-" + std::to_string(::getpid()));
    {
        // The inner scope closes the file, so its last bytes are written out before the command
        // reads it.
        std::ofstream f(input, std::ios::binary);
        const std::string stream = streamDeclaringOneByteOverAGibibyte();
        f.write(stream.data(), static_cast<std::streamsize>(stream.size()));
    }
    vantor::testing::Vantor3dOptions options{.stdinPath = input.string()};
#if !defined(__SANITIZE_ADDRESS__)
    // Far below the gibibyte that decoding it first would fill.
    options.addressSpace = rlim_t{256} << 20;
#endif
    const auto run = vantor::testing::runVantor3d({"lzfse", "decompress"}, options);
    // Removed before the checks, so a failed one leaves no file behind.
    fs::remove(input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantor3d lzfse: the stream decodes to more than 1 GiB\n");
}

}  // namespace
