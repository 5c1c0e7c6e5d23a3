#pragma once
// The day every installation of every sister application agrees on, and a stable 64-bit hash of
// it with a salt: daily content is picked from these identically everywhere, without a server.
// Pure functions, any thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentrel::ZentrelDailyChallengeSeed {

// The UTC calendar day of `date` as "yyyy-MM-dd" (proleptic Gregorian; years before 1 are
// written as their year of era, as a "yyyy" date pattern does). The day turns at midnight UTC
// whatever the user's time zone. Any precision of instant: system_clock::now(), seconds, days.
std::string seedIDForDay(std::chrono::sys_days day);
template <class Duration>
std::string todaySeedID(std::chrono::sys_time<Duration> date) {
    // floor, not truncation: an instant before 1970 belongs to the day that began before it.
    return seedIDForDay(std::chrono::floor<std::chrono::days>(date));
}

// 64-bit FNV-1a over the UTF-8 bytes of seedID + "|" + salt. The separator is not escaped, so
// ("a", "b|c") and ("a|b", "c") hash alike. Callers reduce the hash themselves.
std::uint64_t deterministicHash(std::string_view seedID, std::string_view salt);

}  // namespace zentrel::ZentrelDailyChallengeSeed
