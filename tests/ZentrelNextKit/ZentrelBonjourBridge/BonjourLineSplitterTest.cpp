/*
 * Feeds chunks of bytes to a BonjourLineSplitter and compares the lines it hands back with a
 * table, so that the way the input is cut cannot change the result. Each row gets a fresh
 * splitter, and its pending bytes are checked against maxLineBytes after each push.
 */
#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourLineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zentrel::BonjourLineSplitter;

std::vector<std::string> split(const std::vector<std::string>& chunks, bool finish) {
    BonjourLineSplitter splitter;
    std::vector<std::string> lines;
    const auto collect = [&](std::span<const std::uint8_t> line) {
        // Copies the bytes out during the callback, so the result does not depend on how long the
        // splitter keeps the span valid.
        lines.emplace_back(line.begin(), line.end());
    };
    for (const std::string& c : chunks) {
        splitter.push(std::span(reinterpret_cast<const std::uint8_t*>(c.data()), c.size()), collect);
        EXPECT_LE(splitter.pendingBytes(), BonjourLineSplitter::maxLineBytes);
    }
    if (finish) splitter.finish(collect);
    return lines;
}

TEST(BonjourLineSplitterTest, LinesComeOutWhateverTheChunksAre) {
    // The two strings sit on either side of the limit, which leaves out the line feed:
    // maxLineBytes bytes pass, one more drops the line. In the row over many chunks the limit is
    // passed before "tail" arrives, so the dropping has to last across pushes.
    const std::string longest(BonjourLineSplitter::maxLineBytes, 'L');
    const std::string tooLong(BonjourLineSplitter::maxLineBytes + 1, 'X');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        bool finish;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one line", {"abc\n"}, false, {"abc"}},
        {"two lines in one chunk", {"abc\ndef\n"}, false, {"abc", "def"}},
        {"a line split over chunks", {"ab", "c", "\n"}, false, {"abc"}},
        {"the rest waits for its line feed", {"abc\nde"}, false, {"abc"}},
        {"the rest counts at the end", {"abc\nde"}, true, {"abc", "de"}},
        {"empty lines pass as empty", {"\n\nx\n"}, false, {"", "", "x"}},
        {"the longest line is kept", {longest.substr(0, 100), longest.substr(100) + "\n"}, false, {longest}},
        {"a too long line is dropped up to its line feed", {tooLong + "\nok\n"}, false, {"ok"}},
        {"a too long line over many chunks",
         {tooLong.substr(0, 5000), tooLong.substr(5000), "tail\nok\n"},
         false,
         {"ok"}},
        {"a too long rest is not a line at the end", {tooLong}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.chunks, c.finish), c.lines);
    }
}

}  // namespace
