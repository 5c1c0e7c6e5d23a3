#pragma once
// Error: the one way this code base says "failed, because". It carries a readable message, which
// is what every caller so far shows or logs; there are no codes to switch on. A function that can
// fail for a reason returns `Expected<T>` (`Expected<void>` when there is no value) and is
// [[nodiscard]]; `std::optional<T>` stays for "no result, no reason".
//
//   [[nodiscard]] platform::Expected<Image> readPng(const std::string& path);
//   if (auto image = readPng(path); !image) std::fprintf(stderr, "%s\n", image.error().message.c_str());
//   return platform::fail("cannot open " + path);

#include <expected>
#include <string>
#include <utility>

namespace platform {

struct Error {
    std::string message;

    bool operator==(const Error&) const = default;
};

template <class T>
using Expected = std::expected<T, Error>;

// `return fail("why");` from any function returning Expected<T>.
inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace platform
