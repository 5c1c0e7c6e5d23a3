// vantor3d daily [--date YYYY-MM-DD] [--app RAW]: the UTC day's seed and its three contracts as JSON.
// vantor3d hash SEED SALT: the day-seed hash of SEED and SALT as 16 hexadecimal digits.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelDailyContractEngine.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"

namespace vantor {

namespace {

int fail(const char* command, const std::string& message) {
    std::fprintf(stderr, "vantor3d %s: %s\n", command, message.c_str());
    return 2;
}

// Exactly four digits, two, two, and a real calendar day.
std::optional<std::chrono::sys_days> parseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
        unsigned v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return v;
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d) return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year{static_cast<int>(*y)}, std::chrono::month{*m},
                                          std::chrono::day{*d}};
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_days{day};
}

}  // namespace

int runDailyCommand(CommandArgs args) {
    std::optional<std::chrono::sys_days> day;
    zentrel::ZentrelAppID app = zentrel::ZentrelAppID::workshopBay;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        if ((option == "--date" || option == "--app") && i + 1 < args.size()) {
            const std::string_view value = args[++i];
            if (option == "--date") {
                day = parseDay(value);
                if (!day)
                    return fail("daily", "--date wants a calendar day as YYYY-MM-DD, not '" +
                                             std::string(value) + "'");
            } else {
                const auto found = zentrel::ZentrelAppID::fromRawValue(value);
                if (!found) return fail("daily", "unknown application '" + std::string(value) + "'");
                app = *found;
            }
        } else {
            return fail("daily", "usage: vantor3d daily [--date YYYY-MM-DD] [--app RAW]");
        }
    }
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
    const auto text = platform::writeJson(platform::JsonValue::object()
                                              .set("seedID", seed)
                                              .set("appID", app.rawValue())
                                              .set("contracts", std::move(contracts)));
    if (!text) return fail("daily", "could not write the result");
    std::printf("%s\n", text->c_str());
    return 0;
}

int runHashCommand(CommandArgs args) {
    if (args.size() != 2) return fail("hash", "usage: vantor3d hash SEED SALT");
    const std::uint64_t h = zentrel::ZentrelDailyChallengeSeed::deterministicHash(args[0], args[1]);
    std::printf("0x%016" PRIx64 "\n", h);
    return 0;
}

}  // namespace vantor
