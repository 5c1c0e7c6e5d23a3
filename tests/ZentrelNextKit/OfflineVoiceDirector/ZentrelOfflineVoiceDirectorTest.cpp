/*
 * Checks what the voice director does with a phrase and in which order. The synthesizer, the
 * director's change notices and the result callback all write into one event log, so a test can
 * compare the whole sequence. The order is: transcript, resolution and reply are published, then
 * the note if its text changed, then the callback, and speech last. The portfolio's command count
 * is read inside the callback, which shows that the phrase was counted before it.
 */
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelOfflineVoiceDirector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"
#include "tests/ZentrelNextKit/PortfolioUnlockGraph/PrivateStoresEnvironment.h"

namespace zentrel {
namespace {

// Registered while statics are initialised, so that it is in place before the tests start.
// GoogleTest owns and deletes the environment; the variable exists only to make the call, hence
// maybe_unused.
[[maybe_unused]] ::testing::Environment* const stores =
    ::testing::AddGlobalTestEnvironment(new zentrel_test::PrivateStoresEnvironment);

// Records what the director asks of its synthesizer into a shared event log.
class RecordingSynthesizer final : public platform::SpeechSynthesizer {
  public:
    // Keeps a reference to the log, which must outlive the synthesizer.
    explicit RecordingSynthesizer(std::vector<std::string>& log) : log_(log) {}
    bool isSpeaking() override { return speaking; }
    void stopSpeakingImmediately() override {
        log_.push_back("stop");
        speaking = false;
    }
    void speak(const platform::SpeechUtterance& u) override {
        log_.push_back("speak " + u.text);
        utterances.push_back(u);
        // Stays true until a stop or until the test clears it, so a reply counts as still being
        // spoken when the next one arrives.
        speaking = true;
    }
    bool speaking = false;
    std::vector<platform::SpeechUtterance> utterances;

  private:
    std::vector<std::string>& log_;
};

// The shared graph keeps counting across tests, so tests compare against a count taken beforehand
// and never against a fixed number.
std::int64_t voiceCount() {
    return ZentrelPortfolioGraph::shared().currentProfile().voiceCommandsExecuted;
}

class ZentrelOfflineVoiceDirectorTest : public ::testing::Test {
  protected:
    ZentrelOfflineVoiceDirectorTest() {
        auto synthesizer = std::make_unique<RecordingSynthesizer>(log);
        speech = synthesizer.get();
        director = std::make_unique<ZentrelOfflineVoiceDirector>(
            ZentrelAppID::workshopBay, VoiceAppDomain::vantor, std::move(synthesizer));
        // Subscribed after construction; each notice adds the name of the property that changed.
        director->subscribe([this](std::string_view p) { log.push_back(std::string(p)); });
    }

    // The log of one executePhrase, with the portfolio count as onResolved saw it.
    VoiceCommandResolution run(std::string_view phrase, bool speakReply) {
        // Earlier events are dropped, so that afterwards the log holds this phrase alone.
        log.clear();
        return director->executePhrase(phrase, speakReply, [this](const VoiceCommandResolution& r) {
            log.push_back("resolved " + r.actionID + " count " + std::to_string(voiceCount()));
        });
    }

    // Declared before the director and so destroyed after it, because both the synthesizer and the
    // subscription write here.
    std::vector<std::string> log;
    RecordingSynthesizer* speech = nullptr;
    std::unique_ptr<ZentrelOfflineVoiceDirector> director;
};

TEST_F(ZentrelOfflineVoiceDirectorTest, StartsReadyAndSilent) {
    EXPECT_FALSE(director->isListening());
    EXPECT_EQ(director->liveTranscript(), "");
    EXPECT_EQ(director->lastReply(), "");
    EXPECT_EQ(director->lastResolution(), std::nullopt);
    EXPECT_EQ(director->statusNote(), "100% On-Device Voice Ready");
    EXPECT_EQ(director->appID(), ZentrelAppID::workshopBay);
    EXPECT_EQ(director->domain(), VoiceAppDomain::vantor);
}

TEST_F(ZentrelOfflineVoiceDirectorTest, EveryPhraseRunsTheNineStepsInOrder) {
    // One phrase the parser knows and one it does not: an unknown phrase goes through the same
    // steps and is counted too.
    struct Row {
        const char* phrase;
        const char* actionID;
        const char* reply;  // empty: whatever the parser answers
    };
    const Row rows[] = {
        {"Open garage door", "toggle_garage_door", "Cycling overhead sectional garage door."},
        {"sing me a song", "unknown", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phrase);
        const std::int64_t before = voiceCount();
        // Taken before the run, to tell afterwards whether the note's text changed and a notice is
        // due.
        const std::string noteBefore = director->statusNote();
        const auto r = run(row.phrase, false);
        EXPECT_EQ(r.actionID, row.actionID);
        if (*row.reply) {
            EXPECT_EQ(r.spokenReply, row.reply);
        }
        EXPECT_EQ(director->liveTranscript(), row.phrase) << "with its capitals";
        // The returned value and the stored one must agree in full, not only in the action.
        EXPECT_EQ(director->lastResolution(), r);
        EXPECT_EQ(director->lastReply(), r.spokenReply);
        EXPECT_EQ(director->statusNote(), ZentrelOfflineVoiceDirector::executedNote(r.parseMs));
        EXPECT_TRUE(director->statusNote().starts_with("Executed offline in "));
        EXPECT_EQ(voiceCount(), before + 1);
        // The portfolio had counted before onResolved ran, and nothing was spoken. The note notifies
        // only when its text changed: two phrases can round to the same parse time.
        std::vector<std::string> expected{"liveTranscript", "lastResolution", "lastReply"};
        if (director->statusNote() != noteBefore) expected.push_back("statusNote");
        expected.push_back("resolved " + r.actionID + " count " + std::to_string(before + 1));
        EXPECT_EQ(log, expected);
    }
    EXPECT_FALSE(director->isListening());
}

TEST_F(ZentrelOfflineVoiceDirectorTest, AReplyCutsOffTheOneBeingSpoken) {
    const auto first = run("open the liftgate", true);
    EXPECT_EQ(log.back(), "speak " + first.spokenReply) << "speech comes after onResolved";
    // rfind with position 0 is a test for the prefix: it finds the word only at the very start of
    // the entry.
    EXPECT_EQ(log[log.size() - 2].rfind("resolved ", 0), 0u);
    ASSERT_EQ(speech->utterances.size(), 1u);
    EXPECT_EQ(speech->utterances[0], (platform::SpeechUtterance{first.spokenReply, 0.51f, "en-US"}));

    const auto second = run("Open garage door", true);  // the first is still being spoken
    ASSERT_GE(log.size(), 2u);
    // Only the last two entries matter here: the stop must come directly before the new reply, or
    // the two would overlap.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"stop", "speak " + second.spokenReply}));

    // Plays the part of a reply that has run to its end, so the next one has nothing to stop.
    speech->speaking = false;
    log.clear();
    director->speak("Done.");
    director->speak("");
    EXPECT_EQ(log, std::vector<std::string>{"speak Done."})
        << "no stop when silent, nothing for an empty text";
}

TEST_F(ZentrelOfflineVoiceDirectorTest, ListeningOnlyChangesTheNoteAndStaysOff) {
    director->startListening();
    EXPECT_EQ(director->statusNote(), "Tap any quick command below to execute hands-free.");
    EXPECT_FALSE(director->isListening());
    director->stopListening();
    EXPECT_FALSE(director->isListening());
    EXPECT_EQ(director->statusNote(), "Tap any quick command below to execute hands-free.");
    // A single entry shows that startListening publishes the note alone and that stopListening,
    // with nothing to change, publishes nothing.
    EXPECT_EQ(log, std::vector<std::string>{"statusNote"});
}

// Times are rounded, not cut off: 0.0372 becomes 0.04. Large values get no thousands separator,
// and zero still shows both decimals.
TEST(ZentrelOfflineVoiceDirectorNoteTest, ParseTimesShowTwoDecimals) {
    struct Row {
        double parseMs;
        const char* note;
    };
    const Row rows[] = {{0.0, "Executed offline in 0.00 ms"},
                        {0.0372, "Executed offline in 0.04 ms"},
                        {1.5, "Executed offline in 1.50 ms"},
                        {1234.5678, "Executed offline in 1234.57 ms"}};
    for (const Row& row : rows) EXPECT_EQ(ZentrelOfflineVoiceDirector::executedNote(row.parseMs), row.note);
}

}  // namespace
}  // namespace zentrel
