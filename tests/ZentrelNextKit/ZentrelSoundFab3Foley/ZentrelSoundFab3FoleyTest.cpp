/*
 * Drives the whole foley engine against an output that consumes nothing and reads back what was
 * queued. Plays advance a cursor per cue, and the tests compare that cursor with the variants
 * found in the player's queue, with muting and with haptics in play. Further tests cover the audio
 * graph, which appears on the first audible play and takes over the acoustic space stored until
 * then, and the tables behind the spaces. The output factory is shared by the process, so the
 * fixture installs it before an engine is made and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Audio/NullAudioOutput.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

namespace zentrel {
namespace {

// Engines made here play into a null output: nothing consumes the player's queue, so the queue
// is the record of what each play scheduled.
class FoleyPlaybackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::AudioEngine::setDefaultOutputFactory(
            [] { return std::make_unique<platform::NullAudioOutput>(); });
    }
    void TearDown() override { platform::AudioEngine::setDefaultOutputFactory(nullptr); }

    // Which variant of `cue` each queued buffer of that cue is, in queue order.
    static std::vector<int> queuedVariants(const ZentrelSoundFab3Foley& foley, SoundFab3FoleyCue cue) {
        // Buffers are recognised by address, so this works as long as the player queues the pool's
        // own buffers and not copies. Before the first audible play there is no player and the
        // result is empty; buffers of other cues are skipped.
        std::vector<int> out;
        if (foley.player() == nullptr) return out;
        const auto& pool = foley.pools().at(cue);
        for (const platform::PcmBuffer* queued : foley.player()->queuedBuffers()) {
            for (std::size_t v = 0; v < pool.size(); ++v) {
                if (pool[v].get() == queued) out.push_back(static_cast<int>(v));
            }
        }
        return out;
    }
};

TEST_F(FoleyPlaybackTest, EachCueCyclesThroughItsOwnVariants) {
    ZentrelSoundFab3Foley foley;
    ZentrelSoundFab3Foley withHaptics;
    const auto glass = SoundFab3FoleyCue::uiGlassConfirm;
    for (int i = 0; i < 5; ++i) {
        foley.play(glass);
        withHaptics.play(glass, ZentrelHapticSignature::successChime);
        // Other cues are played between the second and third glass plays; if the cursor were
        // shared, the glass sequence would skip variants here.
        if (i == 1) {
            foley.play(SoundFab3FoleyCue::hydraulicDoor, ZentrelHapticSignature::rumbleImpact);
            foley.play(SoundFab3FoleyCue::timberStep);
        }
    }
    EXPECT_EQ(queuedVariants(foley, glass), (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(queuedVariants(foley, SoundFab3FoleyCue::hydraulicDoor), std::vector<int>{0});
    // Five glass plays, one door and one timber step.
    EXPECT_EQ(foley.player()->queuedBuffers().size(), 7u) << "plays queue behind each other";
    EXPECT_TRUE(foley.player()->isPlaying());
    // The cursor holds the variant to play next: after five plays of four variants it is 5 mod 4 =
    // 1.
    EXPECT_EQ(foley.roundRobinCursor().at(glass), 1);
    EXPECT_EQ(queuedVariants(withHaptics, glass), queuedVariants(foley, glass)) << "haptics change nothing";
}

TEST_F(FoleyPlaybackTest, MutedPlaysNeitherScheduleNorAdvance) {
    ZentrelSoundFab3Foley foley;
    int notifications = 0;
    // The comparison adds 1 for a change of isMuted and 0 for other properties.
    foley.subscribe([&](std::string_view property) { notifications += property == "isMuted"; });
    const auto door = SoundFab3FoleyCue::hydraulicDoor;

    foley.setMuted(true);
    foley.play(door);
    EXPECT_EQ(foley.engine(), nullptr) << "a muted play does not even build the graph";
    foley.setMuted(false);
    foley.play(door);
    foley.setMuted(true);
    foley.play(door);
    foley.play(door);
    EXPECT_EQ(queuedVariants(foley, door), std::vector<int>{0});
    // The two muted plays just before left the cursor where the single audible play had put it.
    EXPECT_EQ(foley.roundRobinCursor().at(door), 1);
    foley.setMuted(false);
    foley.play(door);
    EXPECT_EQ(queuedVariants(foley, door), (std::vector<int>{0, 1}));
    // One for each of the four setMuted calls, all of which change the value; the plays add none.
    EXPECT_EQ(notifications, 4);
}

TEST_F(FoleyPlaybackTest, GraphIsBuiltOnFirstPlayWithTheStoredSpace) {
    ZentrelSoundFab3Foley foley;
    EXPECT_EQ(foley.acousticSpace(), SoundFabAcousticSpace::studioIndoor);
    EXPECT_EQ(foley.sampleRate(), 44100.0);
    // With no graph yet, the space is merely remembered; the first play below has to apply it.
    foley.setAcousticSpace(SoundFabAcousticSpace::muffledInterior);
    EXPECT_EQ(foley.engine(), nullptr);

    foley.play(SoundFab3FoleyCue::softCloseLatch);
    ASSERT_NE(foley.engine(), nullptr);
    EXPECT_TRUE(foley.engine()->isRunning());
    ASSERT_EQ(foley.eqNode()->bandCount(), 1u);
    // The reference is kept across the later change of space, so reading the new frequency through
    // it shows that the same band was retuned.
    platform::AudioUnitEQBand& band = foley.eqNode()->band(0);
    EXPECT_EQ(band.filterType(), platform::AudioUnitEQFilterType::lowPass);
    EXPECT_EQ(band.frequency(), 800.0f);
    EXPECT_FALSE(band.bypass());
    EXPECT_EQ(foley.reverbNode()->wetDryMix(), 34.0f);

    // A live graph is retuned in place.
    platform::AudioEngine* engine = foley.engine();
    // The space changes before the second play, which must reuse the engine instead of building
    // another.
    foley.setAcousticSpace(SoundFabAcousticSpace::outdoorOpen);
    foley.play(SoundFab3FoleyCue::softCloseLatch);
    EXPECT_EQ(foley.engine(), engine);
    EXPECT_EQ(band.frequency(), 15575.0f);
    EXPECT_EQ(foley.reverbNode()->wetDryMix(), 8.0f);
}

TEST(FoleyAcousticSpaceTest, SpacesAndTheirTuning) {
    struct Row {
        const char* raw;
        SoundFabAcousticSpace space;
        float hz;
        float percent;
    };
    const Row rows[] = {
        {"outdoorOpen", SoundFabAcousticSpace::outdoorOpen, 15575, 8},
        {"studioIndoor", SoundFabAcousticSpace::studioIndoor, 6800, 24},
        {"muffledInterior", SoundFabAcousticSpace::muffledInterior, 800, 34},
        {"concertArena", SoundFabAcousticSpace::concertArena, 12000, 48},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(soundFabAcousticSpaceFromRawValue(row.raw), row.space);
        EXPECT_EQ(lowPassHz(row.space), row.hz);
        EXPECT_EQ(reverbWetDryPercent(row.space), row.percent);
    }
    // Raw names are matched with their case, and an unknown name gives no value rather than a
    // default.
    EXPECT_EQ(soundFabAcousticSpaceFromRawValue("StudioIndoor"), std::nullopt);
    EXPECT_EQ(soundFab3FoleyCueFromRawValue("steelHawserCreak"), SoundFab3FoleyCue::steelHawserCreak);
    EXPECT_EQ(soundFab3FoleyCueFromRawValue("door"), std::nullopt);
}

}  // namespace
}  // namespace zentrel
