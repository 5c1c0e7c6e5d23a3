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
        const auto bits = rng();
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const double d = std::bit_cast<double>(bits);
        if (std::isfinite(f)) {
            const auto back = parseJson(canonical(JsonValue(f)));
            ASSERT_TRUE(back && back->asFloat()) << f;
            // -0 is written "-0", which JSON readers take as the integer 0: equal, not same bits.
            ASSERT_TRUE(f == 0 ? *back->asFloat() == 0
                               : std::bit_cast<std::uint32_t>(*back->asFloat()) ==
                                     std::bit_cast<std::uint32_t>(f))
                << canonical(JsonValue(f));
        }
        if (std::isfinite(d)) {
            const auto back = parseJson(canonical(JsonValue(d)));
            ASSERT_TRUE(back && back->asDouble()) << d;
            ASSERT_TRUE(d == 0 ? *back->asDouble() == 0
                               : std::bit_cast<std::uint64_t>(*back->asDouble()) == bits)
                << canonical(JsonValue(d));
        }
    }
}

TEST(JsonValueTest, CanonicalSortsEveryLevelAndPlainKeepsInsertionOrder) {
    const auto doc = JsonValue::object()
                         .set("b", JsonValue::array().push(JsonValue::object().set("z", 1).set("a", true)))
                         .set("a", "x")
                         .set("B", nullptr)
                         .set("\xc3\xa9", 1)  // é sorts after ASCII by code point
                         .set("a", "y");      // replaces, keeps its place
    EXPECT_EQ(canonical(doc), R"({"B":null,"a":"y","b":[{"a":true,"z":1}],"é":1})");
    EXPECT_EQ(writeJson(doc).value_or(""), R"({"b":[{"z":1,"a":true}],"a":"y","B":null,"é":1})");
}

TEST(JsonValueTest, StringsAreEscapedAndReadBack) {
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
        EXPECT_FALSE(writeCanonicalJson(c.value));
        EXPECT_FALSE(writeJson(c.value));
    }
}

TEST(JsonValueTest, ParserRejectsAnythingButOneStrictDocument) {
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
        EXPECT_EQ(r.float64("i"), -3.0);
        EXPECT_EQ(r.float64("e"), 1e39);
        EXPECT_EQ(r.float32("f"), 1.0f);
        EXPECT_EQ(r.string("s"), "t");
        EXPECT_FALSE(r.boolean("b"));
        EXPECT_EQ(r.array("a").size(), 1u);
        EXPECT_TRUE(r.object("o").empty());
        EXPECT_EQ(r.int64("x"), 2);  // the last of duplicate keys
        EXPECT_TRUE(r);
    }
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
        JsonObjectReader r(*doc);
        c.read(r);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.string("s"), "");  // stays failed
        EXPECT_FALSE(r);
    }
    EXPECT_FALSE(JsonObjectReader(JsonValue::array()));
    EXPECT_FALSE(parseJson("[1e400]"));  // beyond the double range
}
