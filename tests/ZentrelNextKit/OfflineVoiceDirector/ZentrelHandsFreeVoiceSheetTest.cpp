// The voice sheet's view tree over a real director (its speech recorded, never played).

#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelHandsFreeVoiceSheet.h"

#include <gtest/gtest.h>

#include "tests/ZentrelNextKit/ZentrelNextToolbar/SheetTreeSupport.h"

namespace zentrel {
namespace {

using namespace platform::ui;

// The executable's shared portfolio graph lives in private stores (set up beside the director's
// tests).

class SilentSynthesizer final : public platform::SpeechSynthesizer {
  public:
    // Never speaking, so the director has no earlier reply to cut off in these tests.
    bool isSpeaking() override { return false; }
    void stopSpeakingImmediately() override {}
    void speak(const platform::SpeechUtterance& u) override { spoken.push_back(u.text); }
    std::vector<std::string> spoken;
};

// Joins a real director, the sheet over it and counters for its two ways out: resolved commands
// and dismissals. The sheet refers to the director, so it is declared after it and destroyed
// first.
class HandsFreeVoiceSheetTest : public ::testing::Test {
  protected:
    HandsFreeVoiceSheetTest() {
        auto s = std::make_unique<SilentSynthesizer>();
        // The plain pointer is taken before the move, which empties s. It stays usable as long as
        // the director, which then owns the synthesizer.
        speech = s.get();
        director = std::make_unique<ZentrelOfflineVoiceDirector>(ZentrelAppID::workshopBay,
                                                                 VoiceAppDomain::vantor, std::move(s));
        sheet = std::make_unique<ZentrelHandsFreeVoiceSheet>(
            *director, [this](const VoiceCommandResolution& r) { commands.push_back(r); });
    }
    // Builds and lays out a new tree on each call. A tree already held does not show later
    // changes, so tests call this again after running an action.
    View tree() {
        return sheet_test::laidOut(sheet->body([this] { ++dismissed; }));
    }

    SilentSynthesizer* speech = nullptr;
    std::unique_ptr<ZentrelOfflineVoiceDirector> director;
    std::unique_ptr<ZentrelHandsFreeVoiceSheet> sheet;
    std::vector<VoiceCommandResolution> commands;
    int dismissed = 0;
};

TEST_F(HandsFreeVoiceSheetTest, FirstOpeningShowsTheReadyPanelAndTheFourCommandsInTwoRows) {
    View t = tree();
    EXPECT_TRUE(sheet_test::hasText(t, "Hands-Free Voice"));
    EXPECT_EQ(t.find("voice.micSymbol")->text, "mic.circle.fill");
    EXPECT_EQ(t.find("voice.micSymbol")->foreground, Color::cyan());
    EXPECT_EQ(t.find("voice.micText")->text, "Tap to Speak Hands-Free");
    EXPECT_EQ(t.find("voice.transcriptBlock"), nullptr);
    EXPECT_EQ(t.find("voice.status")->text, "100% On-Device Voice Ready");
    const char* phrases[] = {"Open SUV trunk", "Open driver door", "Open garage door", "Connect EV charger"};
    std::vector<Rect> cells;
    // Frames exist only because tree() has laid the views out; the checks below compare positions
    // and do not fix any pixel values.
    for (const char* p : phrases) cells.push_back(t.find(std::string("voice.command.") + p)->layout.frame);
    EXPECT_EQ(cells[0].y, cells[1].y);
    EXPECT_LT(cells[0].x, cells[1].x);
    EXPECT_EQ(cells[2].y, cells[3].y);
    EXPECT_GT(cells[2].y, cells[0].y);
    EXPECT_NEAR(cells[0].width, cells[1].width, 0.5) << "two equal flexible columns";
}

// Tapping the microphone leaves its symbol and colour as they were and does not close the sheet;
// only the status text points the user to the quick commands.
TEST_F(HandsFreeVoiceSheetTest, TheMicrophoneChangesOnlyTheStatusLine) {
    tree().find("voice.mic")->action();
    View t = tree();
    EXPECT_EQ(t.find("voice.status")->text, "Tap any quick command below to execute hands-free.");
    EXPECT_EQ(t.find("voice.micSymbol")->text, "mic.circle.fill");
    EXPECT_EQ(t.find("voice.micSymbol")->foreground, Color::cyan());
    EXPECT_EQ(dismissed, 0);
}

// One tap must hand over exactly one resolution, speak nothing and dismiss the sheet once.
TEST_F(HandsFreeVoiceSheetTest, AQuickCommandRunsOnceSilentlyClosesAndShowsOnReopening) {
    tree().find("voice.command.Open garage door")->action();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].actionID, "toggle_garage_door");
    EXPECT_TRUE(speech->spoken.empty());
    EXPECT_EQ(dismissed, 1);

    // A second sheet over the same director, with empty callbacks that drawing alone must not
    // call. What it shows can only come from the director, which therefore keeps the last command
    // between openings.
    ZentrelHandsFreeVoiceSheet reopened(*director, {});
    View t = sheet_test::laidOut(reopened.body({}));
    EXPECT_EQ(t.find("voice.transcript")->text, "You said: \"Open garage door\"");
    EXPECT_EQ(t.find("voice.reply")->text, commands[0].spokenReply);
    EXPECT_EQ(t.find("voice.reply")->foreground, Color::mint());
    // The parse time differs from run to run, so the expected note is built from the measured
    // value.
    EXPECT_EQ(t.find("voice.status")->text, ZentrelOfflineVoiceDirector::executedNote(commands[0].parseMs));
}

// Closing by Done leaves the director with no transcript and hands no command to the callback.
TEST_F(HandsFreeVoiceSheetTest, DoneStopsListeningAndClosesWithoutRunningAnything) {
    tree().find("toolbar.Done")->action();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(director->isListening());
    EXPECT_TRUE(director->liveTranscript().empty());
}

}  // namespace
}  // namespace zentrel
