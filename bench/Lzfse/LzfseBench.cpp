// LZFSE encode and decode throughput beside zlib (level 6) on the same data, with the sizes
// against the reference encoder's. Throughput counts uncompressed bytes for both directions.
// Beside the reference vectors, generated inputs of the kinds that stress a match finder: long
// runs of one byte, long repeats of an incompressible block, short runs, random bytes and text.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Compression/Lzfse.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A missing file ends the whole process, so no benchmark runs on empty input by mistake.
Bytes readVector(const std::string& name) {
    std::ifstream f(std::string(LZFSE_VECTOR_DIR) + "/" + name, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "missing vector %s\n", name.c_str());
        std::exit(1);
    }
    // Stream-buffer iterators copy each byte as it is; formatted extraction would skip white
    // space.
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Deterministic generated inputs, by name: "zeros", "repeats", "runs", "random" or "text".
Bytes generated(std::string_view kind, std::size_t size) {
    // The fixed seed gives repeated runs of one build the same bytes, so their times and sizes can
    // be compared.
    std::mt19937_64 rng(12);
    Bytes out;
    out.reserve(size);
    if (kind == "zeros") {
        out.assign(size, 0);
    } else if (kind == "repeats") {  // one incompressible 64 KiB block, over and over
        // Random bytes inside the block leave nothing to gain there; the savings come from matches
        // reaching back 65536 bytes. An input of 4 MiB holds 64 copies.
        Bytes block(65536);
        for (auto& b : block) b = static_cast<std::uint8_t>(rng());
        while (out.size() < size) out.insert(out.end(), block.begin(), block.end());
        // Whole blocks are appended, so the last one can overshoot and is cut to the exact size.
        out.resize(size);
    } else if (kind == "runs") {  // runs of 1 to 4096 equal bytes
        while (out.size() < size) out.insert(out.end(), 1 + rng() % 4096, static_cast<std::uint8_t>(rng()));
        out.resize(size);
    } else if (kind == "random") {
        while (out.size() < size) out.push_back(static_cast<std::uint8_t>(rng()));
    } else {  // words of a small vocabulary with punctuation and line breaks, like prose or logs
        static constexpr std::string_view words[] = {
            "the",   "garage", "bay",    "door",     "opens",  "slowly",  "charger", "cable",  "hangs",
            "from",  "wall",   "and",    "liftgate", "clears", "ceiling", "by",      "inches", "while",
            "wheel", "turns",  "twenty", "degrees",  "left",   "of",      "centre",  "light",  "falls"};
        while (out.size() < size) {
            const std::string_view w = words[rng() % std::size(words)];
            out.insert(out.end(), w.begin(), w.end());
            // Values 0, 1 and 2 give a line break, a comma and a full stop; the other 13 of 16
            // give a space.
            const auto r = rng() % 16;
            out.push_back(r == 0 ? '\n' : r == 1 ? ',' : r == 2 ? '.' : ' ');
        }
        out.resize(size);
    }
    return out;
}

// `size` goes in as the capacity and comes back as the length written. Starting from
// `compressBound` means the buffer cannot be too small, and the vector is then trimmed to the real
// length.
Bytes zlibCompress(const Bytes& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

// Multiplies the uncompressed size by the iterations, so encode and decode rates share one scale.
// With 1000 raw bytes, 250 compressed and a reference of 200, `ratio` is 4 and `vsReference` 1.25;
// below 1 means smaller than the reference.
void report(benchmark::State& state, std::size_t raw, std::size_t compressed, std::size_t reference) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw));
    state.counters["rawBytes"] = static_cast<double>(raw);
    state.counters["compressedBytes"] = static_cast<double>(compressed);
    state.counters["ratio"] = static_cast<double>(raw) / static_cast<double>(compressed);
    // Zero stands for no reference size: both counters are left out, which also avoids dividing by
    // zero.
    if (reference != 0) {
        state.counters["referenceBytes"] = static_cast<double>(reference);
        state.counters["vsReference"] = static_cast<double>(compressed) / static_cast<double>(reference);
    }
}

// Both files are read before the loop, so disk access is not timed. The reference stream serves
// only for its length.
void BM_LzfseEncode(benchmark::State& state, const char* name) {
    const Bytes input = readVector(std::string(name) + ".bin");
    const std::size_t reference = readVector(std::string(name) + ".lzfse").size();
    std::size_t compressed = 0;
    for (auto _ : state) {
        Bytes out = platform::lzfse::encode(input);
        compressed = out.size();
        // Marks the output as used, so the compiler cannot discard the work being timed.
        benchmark::DoNotOptimize(out.data());
    }
    report(state, input.size(), compressed, reference);
}

// Decodes a stream from our own encoder, made once before timing starts. The reference file is not
// decoded; its size is read after the loop for the report.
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

// The timed work includes allocating the worst-case buffer in `zlibCompress`, since each iteration
// builds a new vector.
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
        // Set afresh in each iteration because `uncompress` reads it as the capacity and
        // overwrites it with the decoded length.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    report(state, input.size(), stream.size(), 0);
}

// The benchmark argument is in MiB and the shift by 20 turns it into bytes: 4 becomes 4194304.
// Generating the input stays outside the timed loop.
void BM_LzfseEncodeGenerated(benchmark::State& state, const char* kind) {
    const Bytes input = generated(kind, static_cast<std::size_t>(state.range(0)) << 20);
    std::size_t compressed = 0;
    for (auto _ : state) {
        Bytes out = platform::lzfse::encode(input);
        compressed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    report(state, input.size(), compressed, 0);
}

// Encoding happens once, outside the loop, so a slow encode of some kind of data does not show in
// the decode time.
void BM_LzfseDecodeGenerated(benchmark::State& state, const char* kind) {
    const Bytes input = generated(kind, static_cast<std::size_t>(state.range(0)) << 20);
    const Bytes stream = platform::lzfse::encode(input);
    for (auto _ : state) {
        auto r = platform::lzfse::decode(stream, input.size());
        if (!r.ok()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(r.bytes.data());
    }
    report(state, input.size(), stream.size(), 0);
}

}  // namespace

// The second argument labels the case in the results and the third is passed as `name`, here
// selecting json_60k.bin and json_60k.lzfse. Each LZFSE case is followed by its zlib counterpart,
// so the two rows stand together in the output.
BENCHMARK_CAPTURE(BM_LzfseEncode, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_ZlibCompress, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_LzfseDecode, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_ZlibInflate, json_60k, "json_60k");
BENCHMARK_CAPTURE(BM_LzfseEncode, mixed_1m, "mixed_1m");
BENCHMARK_CAPTURE(BM_ZlibCompress, mixed_1m, "mixed_1m");
BENCHMARK_CAPTURE(BM_LzfseDecode, mixed_1m, "mixed_1m");
BENCHMARK_CAPTURE(BM_ZlibInflate, mixed_1m, "mixed_1m");

// Sizes in MiB; the encode cost must grow linearly with them whatever the kind of data.
BENCHMARK_CAPTURE(BM_LzfseEncodeGenerated, zeros, "zeros")->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
// Two sizes make the growth visible: at linear cost, 16 MiB takes about four times as long as 4
// MiB.
BENCHMARK_CAPTURE(BM_LzfseEncodeGenerated, repeats, "repeats")
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzfseEncodeGenerated, runs, "runs")->Arg(16)->Unit(benchmark::kMillisecond);
// Random bytes hardly compress, so this case shows what the encoder spends when there is little to
// find.
BENCHMARK_CAPTURE(BM_LzfseEncodeGenerated, random, "random")->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzfseEncodeGenerated, text, "text")->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzfseDecodeGenerated, zeros, "zeros")->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzfseDecodeGenerated, repeats, "repeats")->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzfseDecodeGenerated, random, "random")->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzfseDecodeGenerated, text, "text")->Arg(16)->Unit(benchmark::kMillisecond);

// Supplies `main`; the registrations above have already run as static initialisers by then.
BENCHMARK_MAIN();
