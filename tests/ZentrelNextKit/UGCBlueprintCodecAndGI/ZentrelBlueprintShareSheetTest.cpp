// The share sheet with the real codec, room link and portfolio graph (private stores).

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelBlueprintShareSheet.h"

#include <gtest/gtest.h>

#include "Platform/UI/ShareService.h"
#include "tests/ZentrelNextKit/PortfolioUnlockGraph/PrivateStoresEnvironment.h"
#include "tests/ZentrelNextKit/ZentrelNextToolbar/SheetTreeSupport.h"

namespace zentrel {
namespace {

using namespace platform::ui;

// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const stores =
    ::testing::AddGlobalTestEnvironment(new zentrel_test::PrivateStoresEnvironment);

// Leaves schemaVersion and nodes at their defaults; the tests vary only the title.
Zentrel3DBlueprint bay(std::string title) {
    Zentrel3DBlueprint b;
    b.kind = BlueprintSceneKind::cncWorkshop;
    b.title = std::move(title);
    b.presetID = "2-Car EV Bay";
    b.parameters = {{"bayWidthFt", 22}, {"pullInSteerDeg", 14}};
    b.flags = {{"carDoor", true}};
    return b;
}

// Stands in for the system clipboard. It keeps each text in order, so a test can tell one write
// from two, and it reports success for links without opening them.
struct RecordingBackend final : ShareBackend {
    std::vector<std::string> clipboard;
    platform::Expected<void> setClipboardText(const std::string& t) override {
        clipboard.push_back(t);
        return {};
    }
    platform::Expected<void> openURL(const std::string&) override { return {}; }
};

class BlueprintShareSheetTest : public ::testing::Test {
  protected:
    // The import callback captures the fixture, so a sheet must not outlive the test that made it.
    // Each imported blueprint is copied into the list, where both its number and its content can
    // be checked.
    ZentrelBlueprintShareSheet make(Zentrel3DBlueprint b) {
        return ZentrelBlueprintShareSheet(ZentrelAppID::workshopBay, std::move(b),
                                          [this](const Zentrel3DBlueprint& got) { imported.push_back(got); });
    }
    std::vector<Zentrel3DBlueprint> imported;
    int dismissed = 0;
    // Passed to body() in place of a real close action; the counter shows whether a load closed
    // the sheet.
    std::function<void()> dismiss = [this] { ++dismissed; };
};

TEST_F(BlueprintShareSheetTest, ShowsTheCodeTheInvitationAndTheImportField) {
    // The empty title fails the codec's title check, yet encoding still yields a complete code for
    // the sheet to show.
    for (const char* title : {"Vantor \u00B7 2-Car EV Bay", ""}) {
        auto sheet = make(bay(title));
        View tree = sheet_test::laidOut(sheet.body(dismiss));
        EXPECT_TRUE(sheet_test::hasText(tree, "3D Blueprint Share"));
        const std::string code = sheet.package().shareCode;
        EXPECT_TRUE(code.starts_with("ZT3D-")) << "an empty title still has a code";
        EXPECT_EQ(tree.find("share.code")->text, code);
        EXPECT_NE(tree.find("share.shareCode"), nullptr);
        EXPECT_EQ(
            tree.find("share.summary")->text,
            "Compact " + std::to_string(sheet.package().compressedBytes) +
                "-byte share code \u2014 send by message or AirDrop so anyone can open your exact 3D setup.");
        EXPECT_EQ(tree.find("share.roomCode")->text, sheet.invite().roomCode);
        EXPECT_TRUE(sheet.invite().roomCode.starts_with("WOR-")) << "from \"WorkshopBay 3D\"";
        EXPECT_EQ(tree.find("share.importField")->text, "Paste ZT3D-... share code");
        // The status view is absent from the tree, not merely empty, until there is something to
        // report.
        EXPECT_EQ(tree.find("share.status"), nullptr);
    }
}

TEST_F(BlueprintShareSheetTest, LoadingTakesCodesAndLinksAndRefusesAnythingElse) {
    const Zentrel3DBlueprint friendBay = bay("Friend's Bay");
    const std::string code = ZentrelUGCShareCodec::encode(friendBay).shareCode;
    struct Case {
        std::string typed;
        bool loads;
    };
    // The accepted forms are a bare code and a link with white space around it. Cutting four
    // characters removes exactly three payload bytes and leaves the length valid for base64, so
    // that damage has to be caught after the base64 step.
    for (const Case& c : {Case{code, true}, Case{"  zentrel-3d://blueprint?code=" + code + " \n", true},
                          Case{"ZT3D-00000000-AAAA", false}, Case{"hello", false},
                          Case{code.substr(0, code.size() - 4), false}}) {
        // The fixture lives through the whole loop, so results of the previous case have to be
        // cleared.
        imported.clear();
        dismissed = 0;
        // The sheet's own blueprint is titled "Mine", so an import that handed it back would not
        // equal friendBay.
        auto sheet = make(bay("Mine"));
        // The text goes in before body() builds the tree, because the button's disabled state is
        // read from that tree.
        sheet.importField().setText(c.typed);
        View tree = sheet_test::laidOut(sheet.body(dismiss));
        ASSERT_FALSE(tree.find("share.load")->disabledValue) << c.typed;
        // Calls the button's action directly. A successful load reports the blueprint once, sets
        // the banner and dismisses; a failed one does none of the first and last, and shows a
        // message instead.
        tree.find("share.load")->action();
        if (c.loads) {
            ASSERT_EQ(imported.size(), 1u) << c.typed;
            EXPECT_EQ(imported[0], friendBay);
            EXPECT_EQ(sheet.statusBanner(), "Loaded \"Friend's Bay\"!");
            EXPECT_EQ(dismissed, 1);
        } else {
            EXPECT_TRUE(imported.empty()) << c.typed;
            EXPECT_EQ(dismissed, 0);
            // The first tree was built before the attempt, so the message can only be seen in a
            // new one.
            View after = sheet_test::laidOut(sheet.body(dismiss));
            EXPECT_EQ(after.find("share.status")->text, "Invalid or incomplete ZT3D share code.");
            EXPECT_EQ(after.find("share.status")->foreground, Color::cyan());
            EXPECT_EQ(sheet.importField().text(), c.typed) << "the text stays as typed";
        }
    }
}

TEST_F(BlueprintShareSheetTest, TheLoadButtonIsDisabledForBlankText) {
    // Spaces and tabs count as no text, so the button is disabled before any decoding is tried.
    for (const char* blank : {"", "   ", " \t "}) {
        auto sheet = make(bay("Mine"));
        sheet.importField().setText(blank);
        View tree = sheet_test::laidOut(sheet.body(dismiss));
        EXPECT_TRUE(tree.find("share.load")->layout.disabled) << "'" << blank << "'";
    }
}

TEST_F(BlueprintShareSheetTest, ShareCodePutsTheCodeOnTheClipboardAndCountsAShare) {
    RecordingBackend backend;
    // The backend is global and points to a local object, so it must be reset before this test
    // returns. The checks in between are EXPECTs, which let the test run on to that reset when
    // they fail.
    ShareService::setBackend(&backend);
    auto sheet = make(bay("Mine"));
    const auto before = ZentrelPortfolioGraph::shared().currentProfile().milestones;
    sheet.shareCode();
    // Comparing the whole list also proves that the code was written exactly once.
    EXPECT_EQ(backend.clipboard, std::vector<std::string>{sheet.package().shareCode});
    EXPECT_TRUE(
        ZentrelPortfolioGraph::shared().currentProfile().milestones.contains("shared_first_blueprint"));
    ShareService::setBackend(nullptr);
}

}  // namespace
}  // namespace zentrel
