/*
 * Compares SHA-256 digests with known values and checks the conversion between bytes and
 * hexadecimal text. Digests are compared as lower-case hex, so the first test relies on hexLower,
 * which the second checks by itself.
 */
#include "Platform/Crypto/Sha256.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(Sha256Test, KnownDigests) {
    // The "two blocks" text is 56 bytes; padding needs at least 9 more, and 65 exceeds the 64-byte
    // block. The "embedded nul" input is built with an explicit length, as a plain literal would
    // stop at "a".
    const struct {
        const char* name;
        std::string input;
        const char* hex;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"embedded nul", std::string("a\0b", 3),
         "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexLower(sha256(c.input)), c.hex);
    }
}

TEST(Sha256Test, HexTextBothWays) {
    const std::vector<std::uint8_t> bytes{0x00, 0x0a, 0xb1, 0xff};
    EXPECT_EQ(hexLower(bytes), "000ab1ff");
    EXPECT_EQ(hexUpper(bytes), "000AB1FF");
    EXPECT_EQ(bytesFromHex("000aB1Ff"), bytes);
    EXPECT_EQ(bytesFromHex(""), std::vector<std::uint8_t>{});
    for (const char* bad : {"0", "0g", "zz", " 00", "0x00"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(bytesFromHex(bad));
    }
}
