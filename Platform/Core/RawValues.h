#pragma once
// An enum whose cases each stand for a fixed text (its raw value: in files, keys, on the command
// line). The cases and their texts are listed once, side by side, and both directions read that
// one list:
//
//   inline constexpr platform::RawValues<GarageBayLayout, 3> kGarageBayLayoutRawValues{{{
//       {GarageBayLayout::twoCarEV, "2-Car EV Bay"}, ... }}};
//   kGarageBayLayoutRawValues.rawValue(GarageBayLayout::twoCarEV)  // "2-Car EV Bay"
//   kGarageBayLayoutRawValues.fromRawValue("Shop & Lift")          // workshopPro; other text: none
//   static_assert(kGarageBayLayoutRawValues.listsEveryCaseInOrder());

#include <array>
#include <cassert>
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

template <class Enum, std::size_t N>
struct RawValues {
    struct Entry {
        Enum value;
        std::string_view raw;
    };
    std::array<Entry, N> entries;

    // Every case is listed, so a value that is not is a programmer's error (an out-of-range cast).
    constexpr std::string_view rawValue(Enum value) const {
        for (const Entry& e : entries)
            if (e.value == value) return e.raw;
        assert(!"a case missing from its raw-value list");
        return {};
    }

    // Exact match only: any other text is no case.
    [[nodiscard]] constexpr std::optional<Enum> fromRawValue(std::string_view raw) const {
        for (const Entry& e : entries)
            if (e.raw == raw) return e.value;
        return std::nullopt;
    }

    // The cases in the list's order.
    constexpr std::array<Enum, N> all() const {
        std::array<Enum, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = entries[i].value;
        return out;
    }

    // For a static_assert: the list holds the cases 0 ... N-1 in declaration order, texts unique.
    [[nodiscard]] constexpr bool listsEveryCaseInOrder() const {
        for (std::size_t i = 0; i < N; ++i) {
            if (static_cast<std::size_t>(entries[i].value) != i) return false;
            for (std::size_t j = 0; j < i; ++j)
                if (entries[j].raw == entries[i].raw) return false;
        }
        return true;
    }
};

}  // namespace platform
