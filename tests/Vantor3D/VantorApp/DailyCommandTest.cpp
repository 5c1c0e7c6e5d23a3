// Drives the real vantor3d binary's daily and hash subcommands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Json/JsonValue.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelDailyContractEngine.h"
#include "support/Process.h"

namespace {

// Runs the built binary with a command line given as one string, then compares its exit status and
// standard output. The expected contracts come from calling the kit's engine in this process with
// the same application and date, while the expected hashes are fixed text. The tests share no
// state, so their order does not matter.
struct CommandRun {
    int status;
    std::string out;  // standard output only
};

CommandRun vantor3d(const std::string& args) {
    std::vector<std::string> argv = test_support::words(args);
    argv.insert(argv.begin(), VANTOR3D_PATH);
    const auto result = test_support::run(argv);
    return {result.exitCode, result.out};
}

TEST(DailyCommandTest, PrintsTheSeedAndTheKitsContracts) {
    const CommandRun run = vantor3d("daily --date 2025-03-07 --app com.zentrel.golflab");
    ASSERT_EQ(run.status, 0);
    // Leaves out the last character before parsing. If the output is empty, the count wraps to the
    // largest size and substr still gives an empty string.
    const auto doc = platform::parseJson(run.out.substr(0, run.out.size() - 1));
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->find("seedID")->asString(), "2025-03-07");
    EXPECT_EQ(*doc->find("appID")->asString(), "com.zentrel.golflab");
    const auto expected =
        zentrel::ZentrelDailyContractEngine::contractsForSeed(zentrel::ZentrelAppID::golfLab, "2025-03-07");
    const auto& contracts = *doc->find("contracts")->asArray();
    // Stops here on a wrong count, because the loop below indexes entries 0 to 2.
    ASSERT_EQ(contracts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*contracts[i].find("id")->asString(), expected[i].id);
        EXPECT_EQ(*contracts[i].find("title")->asString(), expected[i].title);
        EXPECT_EQ(contracts[i].find("rewardPoints")->asInt64(), expected[i].rewardPoints);
        EXPECT_EQ(contracts[i].find("completed")->asBool(), false);
    }
    // Without options: today for this application.
    const CommandRun today = vantor3d("daily");
    // The contracts change with the day of the run, so just the status and the default application
    // are compared.
    EXPECT_EQ(today.status, 0);
    EXPECT_NE(today.out.find("\"appID\":\"com.zentrel.workshopbay3d\""), std::string::npos);
}

TEST(DailyCommandTest, HashPrintsSixteenHexDigits) {
    EXPECT_EQ(vantor3d("hash 2025-03-07 abc").out, "0x3ad7bdf72c3e631a\n");
    EXPECT_EQ(vantor3d("hash '' ''").out, "0xaf63f14c8602103b\n");
}

TEST(DailyCommandTest, BadInputExitsWithoutOutput) {
    // An impossible day, a one-digit month, an option without its value, an unknown application,
    // an identifier in the wrong case, and too few or too many arguments.
    for (const char* args :
         {"daily --date 2025-02-30", "daily --date 2025-3-07", "daily --date", "daily --app nope",
          "daily --app COM.ZENTREL.WORKSHOPBAY3D", "daily extra", "hash onlyone", "hash a b c"}) {
        SCOPED_TRACE(args);
        const CommandRun run = vantor3d(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
