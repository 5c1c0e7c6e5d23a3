#pragma once
// The bytes of a text, for building archives and layers in tests.

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}
