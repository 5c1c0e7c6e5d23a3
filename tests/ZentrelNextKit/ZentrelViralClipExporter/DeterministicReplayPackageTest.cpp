/*
 * Checks the replay codec, which turns a package into compact JSON, compresses it with LZFSE and
 * refuses blobs at or over the size limit. Round trips run through the codec's own two functions.
 * Other tests go around one half of it: they decompress a blob to see the exact JSON, or compress
 * hand-written text to give the decoder documents the encoder would not write. The last test
 * searches for inputs whose blobs land exactly on both sides of the limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "Platform/Compression/Lzfse.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/DeterministicReplayPackage.h"

namespace {

using namespace zentrel;
namespace seed = zentrel::ZentrelDailyChallengeSeed;
using Bytes = std::vector<std::uint8_t>;

// Compresses any text as it stands, without the package encoder's checks or its size limit.
Bytes compress(const std::string& text) {
    return platform::lzfse::encode(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string decompress(const Bytes& blob) {
    // The second argument, 16777216 bytes, is far above the size of the texts decompressed here.
    const auto r = platform::lzfse::decode(blob, 1 << 24);
    EXPECT_TRUE(r.ok());
    return std::string(r.bytes.begin(), r.bytes.end());
}

// The values sit where number and string handling tends to fail: the smallest subnormal and
// smallest normal float, the largest float, negative zero, a two-byte UTF-8 character and quotes
// that need escaping. The times are out of order on purpose of the comparison: keyframes must come
// back in the order given, not sorted.
DeterministicReplayPackage samplePackage() {
    return DeterministicReplayPackage{
        "com.zentrel.workshopbay3d",
        "2026-12-18",
        1766000000,
        {
            {0.5f, "toggle_liftgate", 1, 0},
            {0.1f, "set_bay_width", -35.25f, 3},
            {1e-45f, "set_steering_angle", std::numeric_limits<float>::max(), -0.0f},
            {123456.79f, "connect_cable \xC2\xB7 \"quoted\"", 1.17549435e-38f, 0.3f},
        }};
}

TEST(DeterministicReplay, PackagesComeBackEqual) {
    // The default package covers empty strings and an empty keyframe list.
    for (const DeterministicReplayPackage& p : {samplePackage(), DeterministicReplayPackage{}}) {
        const auto blob = seed::encodeReplayUnder50KB(p);
        ASSERT_TRUE(blob);
        const auto back = seed::decodeReplay(*blob);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, p);
    }
}

TEST(DeterministicReplay, JsonIsCompactInDeclarationOrder) {
    // 0.1f must be written as 0.1, the shortest text that reads back as the same float, and a
    // whole number such as 1 without a decimal point.
    DeterministicReplayPackage p{"app", "2026-12-18", -5, {{0.25f, "toggle_liftgate", 1, 0.1f}}};
    const auto blob = seed::encodeReplayUnder50KB(p);
    ASSERT_TRUE(blob);
    EXPECT_EQ(decompress(*blob),
              R"({"appID":"app","dailySeedID":"2026-12-18","createdEpochSec":-5,)"
              R"("keyframes":[{"tSec":0.25,"actionTag":"toggle_liftgate","valueA":1,"valueB":0.1}]})");
}

// Written by the reference LZFSE encoder from JSON with sorted keys.
TEST(DeterministicReplay, ReadsStreamsFromTheReferenceEncoder) {
    std::ifstream f(std::string(LZFSE_VECTOR_DIR) + "/json_600.lzfse", std::ios::binary);
    const Bytes blob(std::istreambuf_iterator<char>(f), {});
    const auto p = seed::decodeReplay(blob);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->appID, "com.zentrel.workshopbay3d");
    EXPECT_EQ(p->dailySeedID, "2026-12-18");
    EXPECT_EQ(p->createdEpochSec, 1766000000);
    ASSERT_EQ(p->keyframes.size(), 8u);
    EXPECT_EQ(p->keyframes[0], (ReplayKeyframe{0.5f, "toggle_driver_door", 1, 0}));
}

TEST(DeterministicReplay, BadBlobsDecodeToNothing) {
    const std::string kf = R"({"tSec":0.5,"actionTag":"t","valueA":1,"valueB":0})";
    auto doc = [&](const std::string& members) { return "{" + members + "}"; };
    // Ends in a comma so that further members can follow; the first case puts it last and
    // therefore cuts the comma off.
    const std::string head = R"("appID":"a","dailySeedID":"d",)";
    struct Case {
        const char* name;
        Bytes blob;
        bool decodes;
    };
    // The fixed generator seed makes these bytes the same on each run, so a failure can be
    // repeated.
    Bytes junk(300);
    std::mt19937 rng(3);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    // Most rows damage a single thing in an otherwise complete document, so a row that decodes by
    // mistake points to the missing check. One bad keyframe must reject the package as a whole,
    // even beside a good one. 1e39 is valid JSON but exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"extra members and any order",
         compress(doc(R"("keyframes":[],"x":[1,{}],"createdEpochSec":1,)" + head.substr(0, head.size() - 1))),
         true},
        {"empty blob", {}, false},
        {"random bytes", junk, false},
        {"stream of text that is no JSON", compress("not json at all"), false},
        {"JSON that is no object", compress("[1,2,3]"), false},
        {"missing appID", compress(doc(R"("dailySeedID":"d","createdEpochSec":1,"keyframes":[])")), false},
        {"missing dailySeedID", compress(doc(R"("appID":"a","createdEpochSec":1,"keyframes":[])")), false},
        {"missing createdEpochSec", compress(doc(head + R"("keyframes":[])")), false},
        {"missing keyframes", compress(doc(head + R"("createdEpochSec":1)")), false},
        {"fractional createdEpochSec", compress(doc(head + R"("createdEpochSec":1.5,"keyframes":[])")),
         false},
        {"createdEpochSec as text", compress(doc(head + R"("createdEpochSec":"1","keyframes":[])")), false},
        {"keyframes as object", compress(doc(head + R"("createdEpochSec":1,"keyframes":{})")), false},
        {"keyframe as number", compress(doc(head + R"("createdEpochSec":1,"keyframes":[)" + kf + ",3]")),
         false},
        {"keyframe without valueB",
         compress(doc(head + R"("createdEpochSec":1,"keyframes":[{"tSec":0.5,"actionTag":"t","valueA":1}])")),
         false},
        {"tSec as text",
         compress(doc(
             head +
             R"("createdEpochSec":1,"keyframes":[{"tSec":"0.5","actionTag":"t","valueA":1,"valueB":0}])")),
         false},
        {"tSec beyond a float",
         compress(
             doc(head +
                 R"("createdEpochSec":1,"keyframes":[{"tSec":1e39,"actionTag":"t","valueA":1,"valueB":0}])")),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seed::decodeReplay(c.blob).has_value(), c.decodes);
    }
}

TEST(DeterministicReplay, UnwritableValuesEncodeToNothing) {
    DeterministicReplayPackage p = samplePackage();
    // JSON has no notation for NaN or infinity, so the encoder must give up rather than write
    // something that cannot be read back.
    p.keyframes[1].valueA = std::nanf("");
    EXPECT_FALSE(seed::encodeReplayUnder50KB(p));
    // Starts from a fresh sample so that the infinity is the sole bad value.
    p = samplePackage();
    p.keyframes[0].tSec = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(seed::encodeReplayUnder50KB(p));
}

// The blob must be strictly smaller than 50 000 bytes. An incompressible appID of n characters
// gives a blob of about 0.73 n bytes, in steps of 2 to 4 bytes; find appIDs that land on 49 999
// and on 50 000 bytes exactly, trying other noise while one size is stepped over.
TEST(DeterministicReplay, ABlobOfExactly50000BytesIsRefused) {
    std::string noise(80000, ' ');
    // Captures the noise by reference, so each refill below changes what it measures. Its text
    // must match the encoder's output byte for byte, or the sizes found here would not hold for
    // the real packages.
    auto blobSize = [&](std::size_t n) {
        return compress(R"({"appID":")" + noise.substr(0, n) +
                        R"(","dailySeedID":"2026-12-18","createdEpochSec":0,"keyframes":[]})")
            .size();
    };
    std::string atLimit, belowLimit;
    for (unsigned noiseSeed = 1; noiseSeed <= 12 && (atLimit.empty() || belowLimit.empty()); ++noiseSeed) {
        std::mt19937 rng(noiseSeed);
        // 57 different characters carry about 5.83 bits each, which is where the 0.73 bytes per
        // character come from. The range stops just short of the quote (0x22) and the backslash
        // (0x5C).
        for (char& c : noise) c = static_cast<char>(0x23 + rng() % 0x39);  // '#'..'[': no escapes
        std::size_t lo = 1000, hi = noise.size();  // blobSize(lo) < 50000 <= blobSize(hi)
        // Halves the range until lo and hi are neighbours around the crossing, near 50000 / 0.73,
        // or about 68500 characters.
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            (blobSize(mid) < seed::kMaxReplayBlobBytes ? lo : hi) = mid;
        }
        // The size does not grow evenly with n, so the lengths around the crossing are tried one
        // by one for an exact hit.
        for (std::size_t n = lo - 12; n < lo + 12; ++n) {
            const std::size_t size = blobSize(n);
            if (size == seed::kMaxReplayBlobBytes) atLimit = noise.substr(0, n);
            if (size == seed::kMaxReplayBlobBytes - 1) belowLimit = noise.substr(0, n);
        }
    }
    ASSERT_FALSE(atLimit.empty() || belowLimit.empty())
        << "no appID compresses to exactly 50000 and 49999 bytes";
    auto package = [](const std::string& appID) {
        return DeterministicReplayPackage{appID, "2026-12-18", 0, {}};
    };
    EXPECT_FALSE(seed::encodeReplayUnder50KB(package(atLimit)));
    const auto accepted = seed::encodeReplayUnder50KB(package(belowLimit));
    ASSERT_TRUE(accepted);
    // Also confirms that the encoder's blob has the size measured on the hand-written text.
    EXPECT_EQ(accepted->size(), seed::kMaxReplayBlobBytes - 1);
    EXPECT_EQ(seed::decodeReplay(*accepted), package(belowLimit));
}

}  // namespace
