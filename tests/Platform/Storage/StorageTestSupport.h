#pragma once
// Shared by the storage tests: private XDG directories per test, and a way to wait for
// notifications that arrive through a main queue.

#include "Platform/Core/MainQueue.h"
#include "Platform/Storage/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace storage_test {

inline platform::ByteValue bytes(std::string_view text) {
    return platform::ByteValue(text.begin(), text.end());
}

// The lines of a value, as a set.
inline std::set<std::string> linesOf(const std::optional<platform::ByteValue>& value) {
    std::set<std::string> lines;
    if (!value) return lines;
    std::string line;
    for (const std::uint8_t b : *value) {
        if (b == '\n') {
            lines.insert(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(b));
        }
    }
    if (!line.empty()) lines.insert(line);
    return lines;
}

// A conflict-free merge for the tests: a value is a set of lines, and merging is their union.
inline platform::ByteValue unionOfLines(const std::optional<platform::ByteValue>& stored,
                                        const platform::ByteValue& incoming) {
    std::set<std::string> lines = linesOf(stored);
    lines.merge(linesOf(incoming));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return bytes(text);
}

// `writers` threads, each merging `each` lines of its own through `write(writer, line)`; the lines
// every writer was meant to leave.
inline std::set<std::string> mergeFromThreads(
    int writers, int each, const std::function<void(int writer, const std::string&)>& write) {
    std::set<std::string> expected;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < each; ++i) expected.insert("w" + std::to_string(w) + "." + std::to_string(i));
        threads.emplace_back([w, each, &write] {
            for (int i = 0; i < each; ++i) write(w, "w" + std::to_string(w) + "." + std::to_string(i));
        });
    }
    for (std::thread& t : threads) t.join();
    return expected;
}

// Points XDG_CONFIG_HOME and XDG_DATA_HOME at a fresh directory for the test's lifetime.
class TemporaryXdgHome {
  public:
    TemporaryXdgHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-storage-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ~TemporaryXdgHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }
    // An embedded cloud database inside the directory, its folder not yet made.
    std::filesystem::path cloudDatabase() const { return root_ / "data" / "studio" / "cloud-kv.sqlite3"; }

  private:
    std::filesystem::path root_;
};

// Drains `queue` until `done` holds or a few seconds pass; true when it held.
inline bool drainUntil(platform::MainQueue& queue, const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        queue.drain();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    queue.drain();
    return done();
}

}  // namespace storage_test
