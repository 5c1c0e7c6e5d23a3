// The control pill with the real sheets, director, graph (private stores) and catalog (pointed
// at a closed loopback port, so the hub opens offline).

#include "ZentrelNextKit/ZentrelNextToolbar/ZentrelNextControlPill.h"

#include <gtest/gtest.h>

#include <thread>

#include "Platform/Core/MainQueue.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelEcosystemPortals.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"
#include "tests/ZentrelNextKit/PortfolioUnlockGraph/PrivateStoresEnvironment.h"
#include "tests/ZentrelNextKit/ZentrelNextToolbar/SheetTreeSupport.h"

namespace zentrel {
namespace {

using namespace platform::ui;

// Runs while statics are initialised, so the environment is registered before the tests start. The
// framework owns and deletes it; the variable exists to hold the call.
[[maybe_unused]] ::testing::Environment* const stores =
    ::testing::AddGlobalTestEnvironment(new zentrel_test::PrivateStoresEnvironment);

// Builds a pill whose three host callbacks write to the members below. Those are declared after
// pill and so initialised after it, which means the callbacks must not run during its
// construction.
class ControlPillTest : public ::testing::Test {
  protected:
    ControlPillTest()
        : pill(
              ZentrelAppID::workshopBay, VoiceAppDomain::vantor, Color::mint(),
              [this] {
                  // The running number goes into the title, so a test can tell which opening a
                  // blueprint was made for.
                  ++blueprintsMade;
                  Zentrel3DBlueprint b;
                  b.title = "Bay " + std::to_string(blueprintsMade);
                  return b;
              },
              [this](const Zentrel3DBlueprint& b) { imported.push_back(b.title); },
              [this](const VoiceCommandResolution& r) { voiced.push_back(r.actionID); }) {}

    // The sheet with `id` as the pill presents it.
    View sheet(const std::string& id) {
        // content() is called anew each time, so a test has to call sheet() again after an action
        // to see its effect; a tree it already holds stays as it was.
        for (auto& r : pill.sheets()) {
            if (r.id == id) return sheet_test::laidOut(r.content());
        }
        // A fatal assertion needs a void function, so this one records the failure and returns an
        // empty view.
        ADD_FAILURE() << "no sheet " << id;
        return View();
    }

    ZentrelNextControlPill pill;
    int blueprintsMade = 0;
    std::vector<std::string> imported, voiced;
};

TEST_F(ControlPillTest, FiveGlassButtonsWithTheirSymbolsAndLabels) {
    View tree = sheet_test::laidOut(pill.body(), 960, 100);
    const auto buttons = sheet_test::tagged(tree, "pill.");
    std::vector<std::pair<std::string, std::string>> seen;
    // The visit order fixes the order of the pairs, so a moved button fails the comparison too.
    tree.visit([&](const View& v) {
        if (v.kind() == ViewKind::button)
            seen.emplace_back(sheet_test::firstSymbol(v)->text, v.accessibilityLabelValue);
    });
    const std::vector<std::pair<std::string, std::string>> expected{
        {"mic.fill", "Hands-Free Offline Voice"},
        {"film.stack.fill", "Export 9:16 Viral Reel"},
        {"square.and.arrow.up", "Share 3D Blueprint or Live Room"},
        {"door.left.hand.open", "Living Ecosystem Portals & Daily Contracts"},
        {"sparkles.rectangle.stack", "Zentrel Studio Pass"}};
    EXPECT_EQ(seen, expected);
    tree.visit([&](const View& v) {
        if (v.kind() != ViewKind::button) return;
        const View& glyph = *sheet_test::firstSymbol(v);
        EXPECT_EQ(glyph.foreground, Color::mint());
        EXPECT_EQ(glyph.fontStyle->size, 12.5f);
        EXPECT_EQ(v.children.front().layout.frame.width, 27);
    });
    EXPECT_TRUE(ZentrelPortfolioGraph::shared().currentProfile().visitedApps.contains(
        std::string(ZentrelAppID(ZentrelAppID::workshopBay).rawValue())))
        << "coming on screen records the visit";
}

TEST_F(ControlPillTest, EachButtonOpensItsSheetAndDoneClosesIt) {
    const std::vector<std::pair<ZentrelPillSheet, std::string>> sheets{
        {ZentrelPillSheet::voice, "voice"},
        {ZentrelPillSheet::share, "share"},
        {ZentrelPillSheet::ecosystem, "ecosystem"},
        {ZentrelPillSheet::studioPass, "studioPass"}};
    for (const auto& [which, id] : sheets) {
        View tree = sheet_test::laidOut(pill.body(), 960, 100);
        // The sheet's enum value indexes the button table, so the two orders must agree; the label
        // found there completes the button's tag.
        tree.find("pill." +
                  std::string(zentrelPillButtons()[static_cast<std::size_t>(which)].accessibilityLabel))
            ->action();
        EXPECT_TRUE(pill.isShowing(which)) << id;
        View s = sheet(id);
        ASSERT_NE(s.find("toolbar.Done"), nullptr) << id;
        s.find("toolbar.Done")->action();
        EXPECT_FALSE(pill.isShowing(which)) << id;
        EXPECT_TRUE(pill.sheets().empty()) << id;
    }
}

TEST_F(ControlPillTest, TheShareSheetIsMadeFromTheSceneAtEveryOpeningAndImportsWithAToast) {
    pill.open(ZentrelPillSheet::share);
    EXPECT_EQ(sheet("share").find("share.title")->text, "Bay 1");
    pill.dismiss(ZentrelPillSheet::share);
    pill.sheets();
    pill.open(ZentrelPillSheet::share);
    // Two openings made two blueprints although the sheets were read in between, so reading a
    // sheet must not call the host again.
    EXPECT_EQ(blueprintsMade, 2);

    Zentrel3DBlueprint friendBay;
    friendBay.title = "Friend's Bay";
    // The code comes from the real encoder, so the title has to pass through both encoding and
    // decoding to reach the host.
    pill.shareSheet()->importField().setText(ZentrelUGCShareCodec::encode(friendBay).shareCode);
    sheet("share").find("share.load")->action();
    EXPECT_EQ(imported, std::vector<std::string>{"Friend's Bay"});
    EXPECT_EQ(pill.toastText(), "Loaded 3D Blueprint: Friend's Bay");
    EXPECT_FALSE(pill.isShowing(ZentrelPillSheet::share));
    View tree = sheet_test::laidOut(pill.body(), 960, 100);
    EXPECT_EQ(tree.find("toast")->text, "Loaded 3D Blueprint: Friend's Bay");
}

TEST_F(ControlPillTest, AVoiceCommandReachesTheHostAndItsReplyShowsAsAToast) {
    pill.open(ZentrelPillSheet::voice);
    sheet("voice").find("voice.command.Open garage door")->action();
    EXPECT_EQ(voiced, std::vector<std::string>{"toggle_garage_door"});
    ASSERT_TRUE(pill.voiceDirector().lastResolution());
    EXPECT_EQ(pill.toastText(), pill.voiceDirector().lastResolution()->spokenReply);
    EXPECT_FALSE(pill.isShowing(ZentrelPillSheet::voice));
    pill.open(ZentrelPillSheet::voice);
    EXPECT_EQ(sheet("voice").find("voice.transcript")->text, "You said: \"Open garage door\"")
        << "the director and its transcript outlive the sheet";
}

TEST_F(ControlPillTest, TwoToastsOneSecondApartEachStayTheirTime) {
    using namespace std::chrono_literals;
    auto& queue = platform::MainQueue::main();
    pill.flashToast("first");
    // The wait is real because flashToast takes no time argument; the rest of the test passes
    // future times to drain and doesn't wait.
    std::this_thread::sleep_for(1s);
    pill.flashToast("second");
    const auto t2 = platform::MainQueue::Clock::now();
    EXPECT_EQ(pill.toastText(), "second") << "the later toast takes over at once";
    // With 2.2 s per toast, the first one's timer is due by t2 + 1.2 s and the second's by t2 +
    // 2.2 s. Draining at 1.3 s therefore fires just the first, which must leave a text it didn't
    // set.
    queue.drain(t2 + 1300ms);  // the first toast's timer: it finds another message
    EXPECT_EQ(pill.toastText(), "second");
    queue.drain(t2 + 2100ms);
    EXPECT_EQ(pill.toastText(), "second") << "it stays 2.2 s after it was shown";
    // t2 was read after the toast was shown, so its timer is due no later than t2 + 2.2 s and has
    // to fire here.
    queue.drain(t2 + 2300ms);
    EXPECT_FALSE(pill.toastText());
}

TEST_F(ControlPillTest, TheHubOpensOfflineWithTheBuiltInSeasonAndTodaysContracts) {
    pill.open(ZentrelPillSheet::ecosystem);
    View hub = sheet("ecosystem");
    EXPECT_TRUE(sheet_test::hasText(hub, "Zentrel Ecosystem"));
    EXPECT_TRUE(sheet_test::hasText(
        hub, "Daily Studio Contracts \u00B7 " +
                 ZentrelDailyChallengeSeed::todaySeedID(std::chrono::system_clock::now())));
    EXPECT_TRUE(sheet_test::hasText(hub, "Seasonal LiveOps Drops \u00B7 Winter Studio Collection"));
    EXPECT_EQ(sheet_test::tagged(hub, "drop.").size(), ZentrelLiveOpsCatalog::builtInDrops().size());
    // Contract ids begin with the year, as in 2025-03-07_0, so the digit in the prefix picks the
    // tags that carry one.
    const auto contracts = sheet_test::tagged(hub, "contract.2");
    ASSERT_EQ(contracts.size(), 3u);
    EXPECT_EQ(sheet_test::firstSymbol(*contracts[0])->text, "circle");
    contracts[0]->action();
    // contracts points into hub, which keeps the old look but lives to the end of the test, so its
    // tag can still be used to find the row in a new tree.
    EXPECT_EQ(sheet_test::firstSymbol(*sheet("ecosystem").find(contracts[0]->tagValue))->text,
              "checkmark.circle.fill");
    sheet("ecosystem").find(contracts[0]->tagValue)->action();
    EXPECT_FALSE(pill.ecosystemSheet()->contracts()[0].completed) << "a second tap unticks it";
    for (const auto& d : ZentrelEcosystemPortals::allDestinations())
        EXPECT_NE(hub.find("portal.open." + d.id), nullptr) << d.id;
}

}  // namespace
}  // namespace zentrel
