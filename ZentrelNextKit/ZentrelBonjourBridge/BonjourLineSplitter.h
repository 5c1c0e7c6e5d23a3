#pragma once
// Splits a byte stream into lines at line feeds (0x0A), whatever chunks TCP cuts it into. A line
// longer than maxLineBytes is thrown away up to its line feed, so a peer can never make the
// receiver hold more than maxLineBytes. One splitter per connection; any thread, not shared.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zentrel {

class BonjourLineSplitter {
  public:
    // Longest line kept, without its line feed; a valid share code is at most 5476 bytes.
    static constexpr std::size_t maxLineBytes = 8192;

    using LineHandler = std::function<void(std::span<const std::uint8_t> line)>;

    // Calls `onLine` with every line the chunk completes (without the line feed), in order; the
    // unfinished rest waits for the next chunk.
    void push(std::span<const std::uint8_t> chunk, const LineHandler& onLine);
    // End of the stream: the unfinished rest, if any and not too long, counts as a last line.
    void finish(const LineHandler& onLine);

    // Bytes waiting for their line feed.
    std::size_t pendingBytes() const { return pending_.size(); }

  private:
    std::vector<std::uint8_t> pending_;
    bool discarding_ = false;  // inside a line that grew past maxLineBytes
};

}  // namespace zentrel
