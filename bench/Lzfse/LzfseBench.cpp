// LZFSE encode and decode throughput beside zlib (level 6) on the same data, with the sizes
// against the reference encoder's. Throughput counts uncompressed bytes for both directions.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Compression/Lzfse.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readVector(const std::string& name) {
    std::ifstream f(std::string(LZFSE_VECTOR_DIR) + "/" + name, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "missing vector %s\n", name.c_str());
        std::exit(1);
    }
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

Bytes zlibCompress(const Bytes& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

void report(benchmark::State& state, std::size_t raw, std::size_t compressed, std::size_t reference) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw));
    state.counters["rawBytes"] = static_cast<double>(raw);
    state.counters["compressedBytes"] = static_cast<double>(compressed);
    state.counters["ratio"] = static_cast<double>(raw) / static_cast<double>(compressed);
    if (reference != 0) {
        state.counters["referenceBytes"] = static_cast<double>(reference);
        state.counters["vsReference"] = static_cast<double>(compressed) / static_cast<double>(reference);
    }
}

void BM_LzfseEncode(benchmark::State& state, const char* name) {
    const Bytes input = readVector(std::string(name) + ".bin");
    const std::size_t reference = readVector(std::string(name) + ".lzfse").size();
    std::size_t compressed = 0;
    for (auto _ : state) {
        Bytes out = platform::lzfse::encode(input);
        compressed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report(state, input.size(), compressed, reference);
}

void BM_LzfseDecode(benchmark::State& state, const char* name) {
    const Bytes input = readVector(std::string(name) + ".bin");
    const Bytes stream = platform::lzfse::encode(input);
    for (auto _ : state) {
        auto r = platform::lzfse::decode(stream, input.size());
        if (!r.ok()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(r.bytes.data());
    }
    report(state, input.size(), stream.size(), readVector(std::string(name) + ".lzfse").size());
}

void BM_ZlibCompress(benchmark::State& state, const char* name) {
    const Bytes input = readVector(std::string(name) + ".bin");
    std::size_t compressed = 0;
    for (auto _ : state) {
        Bytes out = zlibCompress(input);
        compressed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report(state, input.size(), compressed, 0);
}

void BM_ZlibInflate(benchmark::State& state, const char* name) {
    const Bytes input = readVector(std::string(name) + ".bin");
    const Bytes stream = zlibCompress(input);
    for (auto _ : state) {
        Bytes out(input.size());  // sized like the LZFSE decode's output, allocation included
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    report(state, input.size(), stream.size(), 0);
}

}  // namespace

BENCHMARK_CAPTURE(BM_LzfseEncode, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_ZlibCompress, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_LzfseDecode, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_ZlibInflate, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_LzfseEncode, mixed_1m, "mixed_1m");
BENCHMARK_CAPTURE(BM_ZlibCompress, mixed_1m, "mixed_1m");
BENCHMARK_CAPTURE(BM_LzfseDecode, mixed_1m, "mixed_1m");
BENCHMARK_CAPTURE(BM_ZlibInflate, mixed_1m, "mixed_1m");

BENCHMARK_MAIN();
