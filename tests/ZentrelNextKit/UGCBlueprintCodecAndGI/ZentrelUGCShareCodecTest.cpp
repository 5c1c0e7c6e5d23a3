/*
 * Pins the share code from both ends: encoding turns a blueprint's canonical JSON into a prefix, a
 * digest and a base64 payload, and decoding gives back an equal blueprint or nothing. The digest
 * covers the JSON, not the payload, so it detects damage whether or not the payload was
 * compressed. Encoding reports failed checks as notes but still makes a code as long as the JSON
 * can be written. The later tests alter codes, wrap them in other text and push the size limits
 * from both sides.
 */
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"

#include "BlueprintSamples.h"
#include "Platform/Crypto/Sha256.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace zentrel;
namespace codec = zentrel::ZentrelUGCShareCodec;

namespace {

// Builds the summary note from the package's own numbers, so tests need not know the compressed
// size. It is expected as the last note unless the payload is too large or the JSON cannot be
// written.
std::string verifiedNote(const BlueprintSharePackage& p) {
    return "Verified " + std::to_string(p.compressedBytes) + " B compressed (" +
           std::to_string(p.rawJSONBytes) + " B JSON) \u00B7 SHA-256 " + p.sha256Prefix;
}

// A title of random printable characters barely compresses, so its length steers the payload size.
std::string noiseTitle(std::size_t length, unsigned seed) {
    // The standard fixes the output of mt19937, and the plain remainder avoids library-dependent
    // distributions, so a seed gives the same title everywhere. The characters run from '!' to
    // '~', without the space.
    std::mt19937 rng(seed);
    std::string s(length, ' ');
    for (auto& c : s) c = static_cast<char>('!' + rng() % 94);
    return s;
}

}  // namespace

TEST(ZentrelUGCShareCodecTest, StoreBlueprintMakesAVerifiedCodeOfItsCanonicalJson) {
    const auto blueprint = samples::storeBlueprint();
    const auto p = codec::encode(blueprint);
    const std::string json = writeBlueprintJson(blueprint).value();
    // Eight upper-case hex digits are the first four bytes of the SHA-256.
    const std::string digest = platform::hexUpper(platform::sha256(json)).substr(0, 8);
    EXPECT_EQ(p.sha256Prefix, digest);
    EXPECT_TRUE(p.isValid);
    EXPECT_EQ(p.validationNotes, std::vector<std::string>{verifiedNote(p)});
    EXPECT_EQ(p.rawJSONBytes, static_cast<std::int64_t>(json.size()));
    EXPECT_LT(p.compressedBytes, p.rawJSONBytes);
    // The prefix takes 5 characters, the digest 8 and the second hyphen 1, so the payload starts
    // at index 14. Other tests here index codes by these positions.
    EXPECT_EQ(p.shareCode.substr(0, 14), "ZT3D-" + digest + "-");
    // This is the URL-safe base64 alphabet, without '=', so a code can stand in a link unescaped.
    EXPECT_EQ(
        p.shareCode.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 14),
        std::string::npos);
    // Unpadded base64 needs 4n / 3 characters rounded up: 3 bytes give 14 / 3 = 4, and 4 bytes
    // give 18 / 3 = 6.
    EXPECT_EQ(p.shareCode.size(), 14 + (static_cast<std::size_t>(p.compressedBytes) * 4 + 2) / 3);
    EXPECT_EQ(p.deepLinkURL, "zentrel-3d://blueprint?code=" + p.shareCode);
    EXPECT_EQ(codec::decode(p.shareCode), blueprint);
}

TEST(ZentrelUGCShareCodecTest, ChecksRunInOrderAndNameTheFirstBadNode) {
    // Applies one change to a copy of the store blueprint, so a case differs from a valid
    // blueprint only where it says so.
    const auto with = [](auto change) {
        auto b = samples::storeBlueprint();
        change(b);
        return b;
    };
    const auto node = [](const char* kind, float x, float y, float z) {
        return BlueprintPlacedNode{kind, x, y, z, 0, 1};
    };
    const std::string empty = "Blueprint title cannot be empty.";
    const std::string count = "Node count exceeds 256 limit.";
    const struct {
        const char* name;
        Zentrel3DBlueprint blueprint;
        // Holds the failures alone, in the order title, node count, coordinates; the summary is
        // added in the loop.
        std::vector<std::string> notesBeforeSummary;
    } cases[] = {
        {"spaces and a line break", with([](auto& b) { b.title = "  \n "; }), {empty}},
        {"unicode spaces", with([](auto& b) { b.title = "\u3000\u00A0\u2028\t"; }), {empty}},
        {"title with inner text", with([](auto& b) { b.title = " a "; }), {}},
        {"256 nodes", samples::sceneWithNodes(256), {}},
        {"257 nodes", samples::sceneWithNodes(257), {count}},
        {"bounds exactly 10000", with([&](auto& b) { b.nodes = {node("edge", 10000, -10000, 10000)}; }), {}},
        {"just past 10000",
         with([&](auto& b) {
             // Floats just above 10000 are about 0.00098 apart, so this literal becomes the first
             // float past the limit. Exactly 10000 still passes, in both signs.
             b.nodes = {node("ok", 1, 2, 3), node("far", 0, 0, 10000.001f)};
         }),
         {"Node 'far' coordinates out of playable bounds."}},
        {"two bad nodes",
         with([&](auto& b) {
             // Both nodes are out of bounds, but only the first is named, so a blueprint gets at
             // most one coordinate note.
             b.nodes = {node("first", -10001, 0, 0), node("second", 0, 20000, 0)};
         }),
         {"Node 'first' coordinates out of playable bounds."}},
        {"yaw and scale unchecked",
         with([](auto& b) {
             // Only positions are limited; extreme yaw and scale values give no note.
             b.nodes = {{"spin", 0, 0, 0, 1e9f, -1e9f}};
         }),
         {}},
        {"empty title, 300 nodes, one far",
         [&] {
             // Fails all three checks at once to fix their order. Node 299 is called rack_5
             // because 299 % 7 is 5.
             auto b = samples::sceneWithNodes(300);
             b.title = "";
             b.nodes[299].x = 1e5f;
             return b;
         }(),
         {empty, count, "Node 'rack_5' coordinates out of playable bounds."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = codec::encode(c.blueprint);
        auto expected = c.notesBeforeSummary;
        expected.push_back(verifiedNote(p));
        EXPECT_EQ(p.validationNotes, expected);
        // The summary is not a failure: a package is valid exactly when nothing comes before it.
        EXPECT_EQ(p.isValid, c.notesBeforeSummary.empty());
        // A failed check still gives a complete code, which decodes to the blueprint as given.
        EXPECT_EQ(codec::decode(p.shareCode), c.blueprint);
    }
}

TEST(ZentrelUGCShareCodecTest, UnwritableJsonGivesOnlyThatNote) {
    const struct {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(Zentrel3DBlueprint&);
    } cases[] = {
        {"nan coordinate",
         [](auto& b) {
             b.nodes = {{"n", std::nanf(""), 0, 0, 0, 1}};
         }},
        {"nan parameter after other failures",
         [](auto& b) {
             // The blank title would earn its own note, but a JSON failure throws away earlier
             // notes.
             b.title = " ";
             b.parameters["w"] = std::nan("");
         }},
        {"infinite coordinate",
         [](auto& b) {
             b.nodes = {{"n", 0, -std::numeric_limits<float>::infinity(), 0, 0, 1}};
         }},
        {"infinite scale",
         [](auto& b) {
             b.nodes = {{"n", 0, 0, 0, 0, std::numeric_limits<float>::infinity()}};
         }},
        {"title not UTF-8", [](auto& b) { b.title = "\xff"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = samples::storeBlueprint();
        c.change(b);
        // Compares the whole package: no code, link or digest, sizes of zero and a single note.
        // JSON has no form for NaN or infinity, and the byte 0xFF never occurs in UTF-8.
        EXPECT_EQ(codec::encode(b), (BlueprintSharePackage{"", "", 0, 0, "", false, {"JSON encode failed"}}));
    }
}

TEST(ZentrelUGCShareCodecTest, PayloadLimitIsExactly4096Bytes) {
    std::optional<BlueprintSharePackage> at4096, at4097;
    std::optional<Zentrel3DBlueprint> blueprint4097;
    // The compressed size cannot be set directly, so the loop searches for it. Each random
    // character carries about 6.55 bits, which puts the titles alone at roughly 3770 to 4260
    // bytes, on both sides of the limit. The fixed seed makes each title the previous one plus a
    // character, so the size creeps up in small steps.
    for (std::size_t length = 4600; length < 5200 && !(at4096 && at4097); ++length) {
        auto b = samples::storeBlueprint();
        b.title = noiseTitle(length, 11);
        const auto p = codec::encode(b);
        if (p.compressedBytes == 4096) at4096 = p;
        if (p.compressedBytes == 4097) at4097 = p, blueprint4097 = b;
    }
    ASSERT_TRUE(at4096 && at4097) << "no title length hit the limit exactly";
    EXPECT_TRUE(at4096->isValid);
    EXPECT_EQ(at4096->validationNotes, std::vector<std::string>{verifiedNote(*at4096)});
    // The 4096 bytes become (4096 * 4 + 2) / 3 = 5462 characters, and the 14 in front make 5476.
    EXPECT_EQ(at4096->shareCode.size(), 5476u);
    EXPECT_FALSE(at4097->isValid);
    // The limit is inclusive, and the note about exceeding it takes the place of the summary.
    EXPECT_EQ(at4097->validationNotes,
              std::vector<std::string>{"Compressed payload (4097 B) exceeds 4 KB share limit."});
    EXPECT_EQ(codec::decode(at4097->shareCode), blueprint4097);  // decoding does not repeat the checks
}

TEST(ZentrelUGCShareCodecTest, DecodesEveryFormThatCarriesTheCode) {
    const auto blueprint = samples::sceneWithNodes(3);
    const auto p = codec::encode(blueprint);
    std::string lowerDigest = p.shareCode;
    // Indices 5 to 12 are the digest, which is matched without regard to case, unlike the payload.
    for (std::size_t i = 5; i < 13; ++i) lowerDigest[i] = static_cast<char>(std::tolower(lowerDigest[i]));
    // A code may stand alone or be the code member of a link's query. The payload alphabet has no
    // '&', so the next member ends it. Padding is optional: a payload length of 3 modulo 4 takes
    // one '=', and a multiple of 4 takes none.
    const struct {
        const char* name;
        std::string text;
    } forms[] = {
        {"bare code", p.shareCode},
        {"deep link", p.deepLinkURL},
        {"spaces and line breaks around", " \t" + p.shareCode + "\r\n"},
        {"unicode spaces around", "\u00A0\u3000" + p.deepLinkURL + "\u2029"},
        {"further query members", p.deepLinkURL + "&room=AB12&x=1"},
        {"code not first in the query", "https://example.org/s?from=chat&code=" + p.shareCode + "&t=1"},
        {"lower-case digest", lowerDigest},
        {"padded payload", p.shareCode + std::string((4 - (p.shareCode.size() - 14) % 4) % 4, '=')},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(codec::decode(f.text), blueprint);
    }
}

TEST(ZentrelUGCShareCodecTest, RejectsAnyAlteredOrMalformedCode) {
    const auto p = codec::encode(samples::storeBlueprint());
    const std::string& code = p.shareCode;
    for (std::size_t i = 5; i < 13; ++i) {
        SCOPED_TRACE("digest digit " + std::to_string(i - 5));
        std::string changed = code;
        // Puts in another valid hex digit, so the refusal has to come from comparing digests and
        // not from a check of the characters.
        changed[i] = changed[i] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(codec::decode(changed));
    }
    for (std::size_t i = 14; i < code.size(); ++i) {
        SCOPED_TRACE("payload character " + std::to_string(i - 14));
        std::string changed = code;
        // Q and R are both in the alphabet and differ only in the lowest of their six bits, so the
        // altered text is still well-formed base64.
        changed[i] = changed[i] == 'Q' ? 'R' : 'Q';
        const auto decoded = codec::decode(changed);
        // The last two characters also carry the stream's padding bits, which change nothing.
        if (i + 2 < code.size()) {
            EXPECT_FALSE(decoded);
        } else if (decoded) {
            EXPECT_EQ(decoded, samples::storeBlueprint());
        }
    }
    // Adds at least one character and stops when a single one is left over after the full groups
    // of four. Its six bits cannot make a byte, so such a payload is malformed.
    std::string lone = code;
    do lone.push_back('A');
    while ((lone.size() - 14) % 4 != 1);
    // These texts break the form itself. The prefix is case-sensitive although the digest is not,
    // and percent escapes are not decoded. In the last case the filler follows '&' and would
    // otherwise be ignored as a further query member, so only its length can cause the refusal.
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"prefix only", "ZT3D-"},
        {"no second hyphen", "ZT3D-" + code.substr(5, 8) + code.substr(14)},
        {"lower-case prefix", "zt3d-" + code.substr(5)},
        {"short digest", "ZT3D-" + code.substr(5, 7) + code.substr(13)},
        {"character outside the alphabet", code + "*"},
        {"padding inside", code.substr(0, 20) + "=" + code.substr(21)},
        {"lone character in the last quad", lone},
        {"code= with nothing", "zentrel-3d://blueprint?code="},
        {"link percent-escaped", "zentrel-3d://blueprint?code=ZT3D%2D" + code.substr(5)},
        {"text too long", p.deepLinkURL + "&" + std::string(codec::maxShareTextBytes, 'x')},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(codec::decode(c.text));
    }
}

TEST(ZentrelUGCShareCodecTest, AcceptsUncompressedPayloadsButCapsInflation) {
    const auto blueprint = samples::storeBlueprint();
    const std::string json = writeBlueprintJson(blueprint).value();
    const std::vector<std::uint8_t> jsonBytes(json.begin(), json.end());
    // Taken over the JSON, so the same digest fits the payload whether it is compressed or not.
    const std::string digest = platform::hexUpper(platform::sha256(json)).substr(0, 8);
    // Base64 by the codec's own rules, through a package of a payload that did not compress.
    const auto base64 = [](const std::vector<std::uint8_t>& bytes) {
        static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            // Packs up to three bytes into the upper end of 24 bits, which are then read out six
            // at a time from the top.
            std::uint32_t v = std::uint32_t(bytes[i]) << 16;
            if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) v |= bytes[i + 2];
            // One remaining byte gives 4 / 3 + 1 = 2 characters, two give 3, and three or more are
            // held to 4 by the minimum.
            const std::size_t chars = std::min<std::size_t>(4, (bytes.size() - i) * 4 / 3 + 1);
            for (std::size_t k = 0; k < chars; ++k) out.push_back(a[(v >> (18 - 6 * k)) & 63]);
        }
        return out;
    };
    // The payload here is the JSON itself, which decoding must accept as it stands.
    EXPECT_EQ(codec::decode("ZT3D-" + digest + "-" + base64(jsonBytes)), blueprint);

    // The longest payload meant to be accepted, uncompressed, with white space that takes the text
    // past the cap: the cap applies to the code, not to what surrounds it.
    auto large = samples::storeBlueprint();
    large.title = std::string(64000, 'a');
    const std::string largeJson = writeBlueprintJson(large).value();
    // Guards the setup: a larger JSON would be refused for its size and not test the white space.
    ASSERT_LE(largeJson.size(), codec::maxInflatedBytes);
    const std::string largeCode = "ZT3D-" + platform::hexUpper(platform::sha256(largeJson)).substr(0, 8) +
                                  "-" + base64(std::vector<std::uint8_t>(largeJson.begin(), largeJson.end()));
    const std::string padded = std::string(30000, ' ') + largeCode + std::string(30000, '\n');
    // Makes sure the white space really takes the text past the cap; otherwise the decode below
    // would show nothing.
    ASSERT_GT(padded.size(), codec::maxShareTextBytes);
    EXPECT_EQ(codec::decode(padded), large);

    // A JSON that inflates past 65536 bytes is cut there, so its digest never matches.
    auto big = samples::storeBlueprint();
    big.title = std::string(70000, 'a');
    // A long run of one letter compresses very well, so a short code can carry a JSON that is too
    // large.
    const auto p = codec::encode(big);
    EXPECT_GT(p.rawJSONBytes, 65536);
    EXPECT_FALSE(codec::decode(p.shareCode));
    EXPECT_EQ(codec::zlibDecompress(*codec::zlibCompress(jsonBytes)), jsonBytes);
    // Empty input gives an empty result in both directions, not a failure.
    EXPECT_EQ(codec::zlibCompress({}), std::vector<std::uint8_t>{});
    EXPECT_EQ(codec::zlibDecompress({}), std::vector<std::uint8_t>{});
    // Inflation beyond the cap returns the first 65536 bytes and reports no error. A caller cannot
    // tell from the result that it was cut, so the digest comparison in decode has to catch it.
    EXPECT_EQ(codec::zlibDecompress(*codec::zlibCompress(std::vector<std::uint8_t>(100000, 'z')))->size(),
              65536u);
}
