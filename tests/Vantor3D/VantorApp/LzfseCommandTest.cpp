// Drives the real vantor3d binary's lzfse subcommand through files on standard input and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Process.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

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
        EXPECT_TRUE(compressed.out == stream);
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
        EXPECT_EQ(run.err.rfind("vantor3d lzfse: ", 0), 0u) << run.err;
    }
    // Junk after the end block is only worth a warning.
    const CommandRun trailing = lzfse("decompress", kVectors / "trailing_after_eos.lzfse");
    EXPECT_EQ(trailing.status, 0);
    EXPECT_TRUE(trailing.out == readFile(kVectors / "trailing_after_eos.bin"));
    EXPECT_EQ(trailing.err, "vantor3d lzfse: ignored 18 bytes after the end of the stream\n");

    for (const char* args : {"", "inflate", "compress extra"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(lzfse(args, kVectors / "json_600.bin").status, 2);
    }
}

}  // namespace
