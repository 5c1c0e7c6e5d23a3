/*
 * Turns a calendar day into text and folds such a text with a salt into one number, keeping no
 * state between calls.
 */
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"

#include <cstdio>

namespace zentrel::ZentrelDailyChallengeSeed {

std::string seedIDForDay(std::chrono::sys_days date) {
    using namespace std::chrono;
    const year_month_day day{date};
    int year = static_cast<int>(day.year());
    // Year 0 becomes 1 and year -4 becomes 5, so no minus sign is ever printed.
    if (year <= 0) year = 1 - year;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

namespace {

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        // Without the cast, a byte above 0x7F could sign-extend and flip the upper hash bits too.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= fnvPrime;
    }
    return hash;
}

}  // namespace

std::uint64_t deterministicHash(std::string_view seedID, std::string_view salt) {
    // Each result seeds the next call, which hashes the joined text without building it.
    return fnv1a(fnv1a(fnv1a(fnvOffsetBasis, seedID), "|"), salt);
}

}  // namespace zentrel::ZentrelDailyChallengeSeed
