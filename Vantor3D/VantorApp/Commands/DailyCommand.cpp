// vantor3d daily [--date YYYY-MM-DD] [--app NAME]: the UTC day's seed and its three contracts as JSON.
// vantor3d hash SEED SALT: the day-seed hash of SEED and SALT as 16 hexadecimal digits.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelDailyContractEngine.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"

namespace vantor {

namespace {

// Exactly four digits, two, two, and a real calendar day from year 1 on. Year 0 is refused: the
// seed writes years as their year of era, so it would print a different day than was asked for.
std::optional<std::chrono::sys_days> parseDay(std::string_view text) {
    // The length is checked first, which keeps the fixed positions below in range; "2025-3-7" has
    // 8 characters and is refused here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Reads exactly n digits from position at, and gives nullopt on a sign, a blank or another
    // character. The caller keeps at + n within the text, and four digits cannot overflow.
    auto number = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
        unsigned v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return v;
    };
    // In "2025-03-07" the fields start at 0, 5 and 8.
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d || *y == 0) return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year{static_cast<int>(*y)}, std::chrono::month{*m},
                                          std::chrono::day{*d}};
    // Refuses month 13 or 2025-02-30 but takes 2024-02-29. Without it the conversion below would
    // turn 2025-02-30 into 2 March.
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_days{day};
}

// Tries the case name first and then the stored value, so both "workshopBay" and
// "com.zentrel.workshopbay3d" are looked up. An empty result means neither matched.
std::optional<zentrel::ZentrelAppID> parseApp(std::string_view text) {
    if (auto app = zentrel::ZentrelAppID::fromCaseName(text)) return app;
    return zentrel::ZentrelAppID::fromRawValue(text);
}

// Joins the case names with commas for the error message about an unknown application.
std::string appNames() {
    std::string names;
    for (const zentrel::ZentrelAppID app : zentrel::ZentrelAppID::allCases())
        names += (names.empty() ? "" : ", ") + std::string(app.caseName());
    return names;
}

// Built from the same list that the error message uses, and run only when the command's help is
// asked for.
std::string appDetails() {
    std::string text = "applications (the name, or the stored value in parentheses):\n";
    for (const zentrel::ZentrelAppID app : zentrel::ZentrelAppID::allCases())
        text += "  " + std::string(app.caseName()) + " (" + std::string(app.rawValue()) + ")\n";
    return text;
}

// Both options are checked before any work starts, so bad usage leaves standard output empty.
int runDaily(const cli::Invocation& call) {
    std::optional<std::chrono::sys_days> day;
    zentrel::ZentrelAppID app = zentrel::ZentrelAppID::workshopBay;
    if (const auto value = call.value("--date")) {
        day = parseDay(*value);
        if (!day)
            return call.usageError("--date wants a calendar day from 0001-01-01 as YYYY-MM-DD, not '" +
                                   std::string(*value) + "'");
    }
    if (const auto value = call.value("--app")) {
        const auto found = parseApp(*value);
        if (!found)
            return call.usageError("unknown application '" + std::string(*value) +
                                   "' (one of: " + appNames() + ")");
        app = *found;
    }
    // The clock is read once and the one seed serves both the contracts and the printed JSON, so a
    // run across midnight cannot mix two days.
    const std::string seed =
        day ? zentrel::ZentrelDailyChallengeSeed::todaySeedID(*day)
            : zentrel::ZentrelDailyChallengeSeed::todaySeedID(std::chrono::system_clock::now());
    auto contracts = platform::JsonValue::array();
    for (const auto& c : zentrel::ZentrelDailyContractEngine::contractsForSeed(app, seed)) {
        contracts.push(platform::JsonValue::object()
                           .set("id", c.id)
                           .set("title", c.title)
                           .set("rewardPoints", c.rewardPoints)
                           .set("seedID", c.seedID)
                           .set("completed", c.completed));
    }
    // contracts is moved into the document and must not be used after this.
    const auto text = platform::writeJson(platform::JsonValue::object()
                                              .set("seedID", seed)
                                              .set("appID", app.rawValue())
                                              .set("contracts", std::move(contracts)));
    // Writing JSON can yield no text; that counts as a failed job with status 1, not as bad usage.
    if (!text) return call.failure("could not write the result");
    if (!standard_output::line(*text)) return call.failure(standard_output::lastError());
    return 0;
}

// The row's limits of exactly two arguments are enforced before this runs, so both indexes exist.
int runHash(const cli::Invocation& call) {
    const std::uint64_t h =
        zentrel::ZentrelDailyChallengeSeed::deterministicHash(call.arguments()[0], call.arguments()[1]);
    char text[32];
    // Zeros fill the number to 16 digits: a hash of 0xab prints as 0x00000000000000ab. With the
    // prefix and the final null that takes 19 of the 32 characters.
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h);
    if (!standard_output::line(text)) return call.failure(standard_output::lastError());
    return 0;
}

constexpr cli::Option kDailyOptions[] = {
    {"--date", "YYYY-MM-DD", "the UTC day to plan (default: today)"},
    {"--app", "NAME", "the sister application, as workshopBay or com.zentrel.workshopbay3d"},
};

}  // namespace

// No positional arguments are allowed, so "daily 2025-03-07" is refused as an unexpected argument;
// the day must follow --date.
constinit const cli::Command kDailyCommand{
    .name = "daily",
    .summary = "print the UTC day's seed and its three studio contracts as JSON",
    .options = kDailyOptions,
    .example = "vantor3d daily --date 2025-03-07 --app golfLab",
    .details = appDetails,
    .run = runDaily,
};

// runHash indexes its arguments without a check of its own, so the minimum must stay at 2 or more.
constinit const cli::Command kHashCommand{
    .name = "hash",
    .summary = "print the 64-bit hash of a day seed and a salt in hexadecimal",
    .arguments = "SEED SALT",
    .minArguments = 2,
    .maxArguments = 2,
    .example = "vantor3d hash 2025-03-07 contracts",
    .run = runHash,
};

}  // namespace vantor
