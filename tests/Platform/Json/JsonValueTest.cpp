/*
 * Checks that JSON values survive writing and parsing unchanged, and that both directions refuse
 * what JSON cannot hold. Documents are built with object(), array(), set() and push() or parsed
 * from text, then written with sorted keys (canonical) or in insertion order (plain). Parsing and
 * writing return a result that tests false on failure. JsonObjectReader instead remembers a
 * failure: its getters return plain values, and the reader itself is tested after the reads.
 */
#include "Platform/Json/JsonValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

using platform::JsonObjectReader;
using platform::JsonValue;
using platform::parseJson;
using platform::writeCanonicalJson;
using platform::writeJson;

namespace {

// The fallback text is not valid JSON, so a failed write shows up both in a text comparison and
// when the result is parsed again.
std::string canonical(const JsonValue& v) {
    return writeCanonicalJson(v).value_or("<failed>");
}

}  // namespace

TEST(JsonValueTest, NumbersAreWrittenShortestAtTheirOwnPrecision) {
    struct Case {
        const char* name;
        JsonValue value;
        const char* text;
    };
    // A value must remember whether it came as float or double. Widened to double, 0.1f would need
    // the text 0.10000000149011612, while as a float "0.1" is enough to read back the same bits.
    const Case cases[] = {
        {"float tenth", 0.1f, "0.1"},
        {"double tenth", 0.1, "0.1"},
        {"float third", 1.0f / 3.0f, "0.33333334"},
        {"double third", 1.0 / 3.0, "0.3333333333333333"},
        {"float widened is not double text", static_cast<float>(22.3), "22.3"},
        {"whole double", 22.0, "22"},
        {"negative zero", -0.0, "-0"},
        {"large double", 1e20, "1e+20"},
        {"float max", std::numeric_limits<float>::max(), "3.4028235e+38"},
        {"float denormal", std::numeric_limits<float>::denorm_min(), "1e-45"},
        {"int64 min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {"uint64 max", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonical(c.value), c.text);
    }
}

TEST(JsonValueTest, RandomFloatsAndDoublesReadBackBitForBit) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 50000; ++i) {
        // One 64-bit draw serves both types: the double takes all the bits, the float the low 32.
        const auto bits = rng();
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const double d = std::bit_cast<double>(bits);
        // Random bits can form NaN or infinity, which the writer refuses, so those draws are
        // skipped.
        if (std::isfinite(f)) {
            const auto back = parseJson(canonical(JsonValue(f)));
            ASSERT_TRUE(back && back->asFloat()) << f;
            // Bit for bit, -0 included: a stored document must hash the same after a load.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*back->asFloat()), std::bit_cast<std::uint32_t>(f))
                << canonical(JsonValue(f));
        }
        if (std::isfinite(d)) {
            const auto back = parseJson(canonical(JsonValue(d)));
            ASSERT_TRUE(back && back->asDouble()) << d;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*back->asDouble()), bits) << canonical(JsonValue(d));
        }
    }
    // Random draws practically never hit a zero, so both signs are tried here. The sign is
    // compared because 0.0 == -0.0 is true.
    for (const double zero : {0.0, -0.0}) {
        SCOPED_TRACE(zero);
        const auto back = parseJson(canonical(JsonValue(zero)));
        ASSERT_TRUE(back && back->asDouble() && back->asFloat());
        EXPECT_EQ(std::signbit(*back->asDouble()), std::signbit(zero));
        EXPECT_EQ(std::signbit(*back->asFloat()), std::signbit(zero));
    }
}

TEST(JsonValueTest, NegativeZeroKeepsItsSignWhereverItStands) {
    struct Case {
        const char* name;
        const char* text;
        const char* rewritten;  // canonical text of the parsed document
    };
    // The string case checks that a -0 inside quotes is left alone. In "\"-0" the escaped quote
    // does not end the string, while in "x\\" the backslash is itself escaped and the next quote
    // does end it.
    const Case cases[] = {
        {"alone", "-0", "-0"},
        {"in an array among other numbers", "[1,-0,0,-1,-0.0,2e0]", "[1,-0,0,-1,-0,2]"},
        {"as a member", R"({"b":-0,"a":0})", R"({"a":0,"b":-0})"},
        {"after strings that look like numbers", R"(["-0","\"-0",-0,"x\\",-0])",
         R"(["-0","\"-0",-0,"x\\",-0])"},
        {"with white space", " [ -0 , 0 ] ", "[-0,0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = parseJson(c.text);
        ASSERT_TRUE(doc);
        EXPECT_EQ(canonical(*doc), c.rewritten);
    }
    // An integer field written as -0 by another writer still reads as the integer 0.
    const auto doc = parseJson(R"({"n":-0})");
    ASSERT_TRUE(doc);
    JsonObjectReader r(*doc);
    // Integers have no negative zero, so the sign is dropped without failing the reader.
    EXPECT_EQ(r.int64("n"), 0);
    EXPECT_TRUE(r);
}

TEST(JsonValueTest, LargeObjectsAreBuiltWithUniqueKeysInInsertionOrder) {
    // Far past the size where a scan per member would take minutes: object building stays linear.
    constexpr int count = 300000;
    JsonValue doc = JsonValue::object();
    for (int i = 0; i < count; ++i) doc.set("k" + std::to_string(i), i);
    for (int i = 0; i < count; i += 1000) doc.set("k" + std::to_string(i), -i);  // replaced in place
    doc.set("k0", "first");
    // Setting an existing key adds no member, so the size is still the number of distinct keys,
    // and member i is still the one named k followed by i.
    ASSERT_EQ(doc.asObject()->size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; i += 997) {
        SCOPED_TRACE(i);
        const auto& [key, value] = (*doc.asObject())[static_cast<std::size_t>(i)];
        EXPECT_EQ(key, "k" + std::to_string(i));
        if (i == 0)
            EXPECT_EQ(value, JsonValue("first"));
        else
            EXPECT_EQ(value, JsonValue(i % 1000 == 0 ? -i : i));
    }
    // A parsed object (duplicates kept) that is then built on: set() replaces the last duplicate.
    std::string text = "{";
    // The keys d0 to d19 are written twice, so d3 stands at position 3 with value 3 and at
    // position 23 with value 23.
    for (int i = 0; i < 40; ++i) text += "\"d" + std::to_string(i % 20) + "\":" + std::to_string(i) + ",";
    // Turns the last comma into the closing brace.
    text.back() = '}';
    auto parsed = parseJson(text);
    ASSERT_TRUE(parsed);
    parsed->set("d3", "new").set("fresh", true);
    // 40 parsed members plus "fresh"; "d3" replaced one and added none.
    EXPECT_EQ(parsed->asObject()->size(), 41u);
    EXPECT_EQ((*parsed->asObject())[3].second, JsonValue(3));
    EXPECT_EQ((*parsed->asObject())[23].second, JsonValue("new"));
    EXPECT_EQ(*parsed->find("d3"), JsonValue("new"));
    // The index is a cache: copies and equality see only the members.
    JsonValue copy = doc;
    EXPECT_EQ(copy, doc);
    copy.set("k1", 7);
    // Changing the copy must leave the original as it was.
    EXPECT_NE(copy, doc);
    EXPECT_EQ(*copy.find("k1"), JsonValue(7));
}

TEST(JsonValueTest, CanonicalSortsEveryLevelAndPlainKeepsInsertionOrder) {
    const auto doc = JsonValue::object()
                         .set("b", JsonValue::array().push(JsonValue::object().set("z", 1).set("a", true)))
                         .set("a", "x")
                         .set("B", nullptr)
                         .set("\xc3\xa9", 1)  // é sorts after ASCII by code point
                         .set("a", "y");      // replaces, keeps its place
    // Order goes by character code, not by alphabet: B is 0x42 and comes before a, 0x61. The
    // object inside the array is sorted as well.
    EXPECT_EQ(canonical(doc), R"({"B":null,"a":"y","b":[{"a":true,"z":1}],"é":1})");
    EXPECT_EQ(writeJson(doc).value_or(""), R"({"b":[{"z":1,"a":true}],"a":"y","B":null,"é":1})");
}

TEST(JsonValueTest, StringsAreEscapedAndReadBack) {
    // The NUL is appended as a char because inside the literal it would end the string.
    const std::string raw = std::string("q\"b\\s/n\nt\tc\x01 ") + '\0' + "· 🚗";
    const std::string text = canonical(JsonValue(raw));
    EXPECT_EQ(text, std::string("\"q\\\"b\\\\s/n\\nt\\tc\\u0001 \\u0000· 🚗\""));
    const auto back = parseJson(text);
    ASSERT_TRUE(back && back->asString());
    EXPECT_EQ(*back->asString(), raw);
}

TEST(JsonValueTest, WritingFailsOnValuesJsonCannotCarry) {
    struct Case {
        const char* name;
        JsonValue value;
    };
    // The byte strings are malformed UTF-8 of different kinds. C0 AF would decode to 0x2F, a slash
    // that fits in one byte; ED A0 80 to the surrogate U+D800; F4 90 80 80 to U+110000, one past
    // the last code point.
    const Case cases[] = {
        {"nan double", std::nan("")},
        {"infinite float", std::numeric_limits<float>::infinity()},
        {"nested nan", JsonValue::object().set("a", JsonValue::array().push(-HUGE_VAL))},
        {"lone continuation byte", "\x80"},
        {"truncated sequence", "a\xc3"},
        {"overlong slash", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80"},
        {"invalid key", JsonValue::object().set("\xff", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both writers must fail as a whole, even when the bad value or key is nested, instead of
        // leaving it out.
        EXPECT_FALSE(writeCanonicalJson(c.value));
        EXPECT_FALSE(writeJson(c.value));
    }
}

TEST(JsonValueTest, ParserRejectsAnythingButOneStrictDocument) {
    // These two sit on either side of the default depth limit: 64 nested arrays parse, 65 do not.
    // An explicit limit counts the same way, so [[1]] needs 2.
    const std::string deep64 = std::string(64, '[') + std::string(64, ']');
    const std::string deep65 = std::string(65, '[') + std::string(65, ']');
    EXPECT_TRUE(parseJson(deep64));
    EXPECT_TRUE(parseJson("[[1]]", 2));
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"trailing value", "{} {}"},
        {"trailing comma", "[1,]"},
        {"comment", "/* c */ {}"},
        {"single quotes", "{'a':1}"},
        {"leading plus", "+1"},
        {"nan literal", "NaN"},
        {"invalid utf-8 in string", "\"\xff\""},
        {"unterminated", "{\"a\":"},
        {"too deep", deep65},
        {"deep object", std::string(100000, '{')},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseJson(c.text));
    }
    EXPECT_FALSE(parseJson("[[1]]", 1));
}

TEST(JsonValueTest, ObjectReaderRequiresEveryKeyWithItsType) {
    const auto doc = parseJson(
        R"({"i":-3,"big":18446744073709551615,"f":1.0,"e":1e39,"s":"t","b":false,"n":null,"a":[1],"o":{},"x":1,"x":2})");
    ASSERT_TRUE(doc);
    {
        JsonObjectReader r(*doc);
        EXPECT_EQ(r.int64("i"), -3);
        // An integer also reads as a double, but not the reverse: "f" holds 1.0 and is refused as
        // an integer below, although its value is whole.
        EXPECT_EQ(r.float64("i"), -3.0);
        // 1e39 fits a double but is above the largest float, about 3.4e38, so float32 fails on the
        // same key.
        EXPECT_EQ(r.float64("e"), 1e39);
        EXPECT_EQ(r.float32("f"), 1.0f);
        EXPECT_EQ(r.string("s"), "t");
        EXPECT_FALSE(r.boolean("b"));
        EXPECT_EQ(r.array("a").size(), 1u);
        EXPECT_TRUE(r.object("o").empty());
        EXPECT_EQ(r.int64("x"), 2);  // the last of duplicate keys
        EXPECT_TRUE(r);
    }
    // Captureless lambdas convert to plain function pointers, which lets the table hold the read
    // to try. "big" is 2^64 - 1, above the int64 maximum of 2^63 - 1.
    const struct {
        const char* name;
        void (*read)(JsonObjectReader&);
    } failing[] = {
        {"missing", [](JsonObjectReader& r) { r.string("nope"); }},
        {"null for string", [](JsonObjectReader& r) { r.string("n"); }},
        {"fraction for integer", [](JsonObjectReader& r) { r.int64("f"); }},
        {"beyond int64", [](JsonObjectReader& r) { r.int64("big"); }},
        {"beyond float range", [](JsonObjectReader& r) { r.float32("e"); }},
        {"number for bool", [](JsonObjectReader& r) { r.boolean("i"); }},
        {"string for number", [](JsonObjectReader& r) { r.float64("s"); }},
        {"object for array", [](JsonObjectReader& r) { r.array("o"); }},
        {"array for object", [](JsonObjectReader& r) { r.object("a"); }},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        // Each case needs a new reader because a failure sticks: "s" holds "t", yet reads as empty
        // text afterwards.
        JsonObjectReader r(*doc);
        c.read(r);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.string("s"), "");  // stays failed
        EXPECT_FALSE(r);
    }
    // A reader over anything but an object has failed before its first read.
    EXPECT_FALSE(JsonObjectReader(JsonValue::array()));
    EXPECT_FALSE(parseJson("[1e400]"));  // beyond the double range
}
