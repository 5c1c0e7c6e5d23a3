/*
 * Feeds hand-made state packets to the interpolator and checks what it samples back: which ticks a
 * slot keeps, how values are blended between packets and carried past the newest one, and what
 * happens with equal or backward stamps. Ticks decide whether a packet is accepted, while stamps
 * decide where it lies in time, so the tests vary the two separately. The last test runs writers
 * and readers on one interpolator at once and checks bounds that hold for every interleaving.
 */
#include "ZentrelNextKit/ZeroServerNetSync/PeerSnapshotInterpolator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using zentrel::PeerSnapshotInterpolator;
using zentrel::ZeroServerMatchMode;
using zentrel::ZeroServerStatePacket;

// Puts the fields that the tests vary most first and gives the rest defaults. The constructor
// wants another order, with the stamp last.
ZeroServerStatePacket packet(std::uint8_t slot, std::uint32_t tick, std::uint32_t timeMs,
                             platform::Float3 pos = {}, platform::Float2 vel = {}, float yaw = 0,
                             std::uint32_t flags = 0, std::int32_t score = 0) {
    return ZeroServerStatePacket(ZeroServerMatchMode::dominoesMatch4P, slot, tick, pos, yaw, 0, vel, flags,
                                 score, timeMs);
}

// The ticks a slot keeps, read back through sampling: each packet sits at time 10 × tick, x = tick.
std::vector<std::uint32_t> keptTicks(const PeerSnapshotInterpolator& interp, std::uint8_t slot,
                                     std::uint32_t maxTick) {
    // The velocity must be zero for this to work. With ticks 5, 6 and 7 kept, times before 50
    // return the newest packet (x = 7) and times after 70 hold x = 7, so neither matches its own
    // tick. The y of 1 marks packets made for this check.
    std::vector<std::uint32_t> kept;
    for (std::uint32_t tick = 0; tick <= maxTick; ++tick) {
        // A sample exactly on a kept packet's stamp bracketed by a later one returns its x.
        auto s = interp.samplePeer(slot, 10 * tick);
        if (s && s->position.x == static_cast<float>(tick) && s->position.y == 1.0f) kept.push_back(tick);
    }
    return kept;
}

TEST(PeerSnapshotInterpolatorTest, DropsStaleAndDuplicateTicksAndKeepsTheLast16) {
    PeerSnapshotInterpolator interp;
    // 5 is accepted, 3 is older and the second 5 is a repeat, so both are dropped; 6 and 7 follow.
    for (std::uint32_t tick : {5u, 3u, 5u, 6u, 7u}) {
        interp.ingest(packet(1, tick, 10 * tick, {static_cast<float>(tick), 1, 0}));
    }
    EXPECT_EQ(keptTicks(interp, 1, 10), (std::vector<std::uint32_t>{5, 6, 7}));

    for (std::uint32_t tick = 8; tick < 25; ++tick) {  // 20 accepted in all
        interp.ingest(packet(1, tick, 10 * tick, {static_cast<float>(tick), 1, 0}));
    }
    // Of the 20 accepted ticks, 5 to 24, the four oldest (5 to 8) have been pushed out.
    std::vector<std::uint32_t> last16;
    for (std::uint32_t tick = 9; tick < 25; ++tick) last16.push_back(tick);
    EXPECT_EQ(keptTicks(interp, 1, 30), last16);
}

TEST(PeerSnapshotInterpolatorTest, SamplesBetweenAndBeyondPackets) {
    PeerSnapshotInterpolator interp;
    interp.ingest(packet(2, 1, 1000, {0, 0, 0}, {0, 0}, 0.0f, 0x1, 10));
    interp.ingest(packet(2, 2, 1100, {1, 2, -4}, {1, 0}, 1.0f, 0x2, 20));
    struct Case {
        const char* name;
        std::uint32_t timeMs;
        platform::Float3 position;
        float yaw;
        std::uint32_t flags;
        std::int32_t score;
    };
    // Between packets, position and yaw are blended: at 1050, t = 50 / 100 = 0.5. Flags and score
    // are never blended but come from the newer packet. Past the newest, velocity in units per
    // second moves the position: 50 ms at 1 gives 1 + 0.05 = 1.05. At 2000 the lead is 900 ms but
    // counts as 200, giving 1.2.
    const Case cases[] = {
        {"midpoint", 1050, {0.5f, 1.0f, -2.0f}, 0.5f, 0x2, 20},
        {"on the newer", 1100, {1, 2, -4}, 1.0f, 0x2, 20},
        {"on the older: its position, the newer's flags", 1000, {0, 0, 0}, 0.0f, 0x2, 20},
        {"50 ms ahead", 1150, {1.05f, 2, -4}, 1.0f, 0x2, 20},
        {"held at 200 ms ahead", 2000, {1.2f, 2, -4}, 1.0f, 0x2, 20},
        {"before the oldest: the newest unchanged", 900, {1, 2, -4}, 1.0f, 0x2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = interp.samplePeer(2, c.timeMs);
        ASSERT_TRUE(s);
        EXPECT_FLOAT_EQ(s->position.x, c.position.x);
        EXPECT_FLOAT_EQ(s->position.y, c.position.y);
        EXPECT_FLOAT_EQ(s->position.z, c.position.z);
        EXPECT_FLOAT_EQ(s->yaw, c.yaw);
        EXPECT_EQ(s->flags, c.flags);
        EXPECT_EQ(s->score, c.score);
    }
}

TEST(PeerSnapshotInterpolatorTest, EqualStampsSingleAndUnknownSlots) {
    PeerSnapshotInterpolator interp;
    interp.ingest(packet(0, 1, 1000, {3, 0, 0}, {}, 0, 0x1, 1));
    // A higher tick with the same stamp is still accepted, so the pair has a span of zero, which
    // must not become a division by zero.
    interp.ingest(packet(0, 2, 1000, {9, 0, 0}, {}, 0, 0x4, 4));
    const auto equal = interp.samplePeer(0, 1000);
    ASSERT_TRUE(equal);
    EXPECT_EQ(equal->position.x, 3.0f);  // t = 0, the span counts as 1 ms
    EXPECT_EQ(equal->flags, 0x4u);
    EXPECT_EQ(equal->score, 4);

    // A slot with a single packet returns it unchanged at every time, even after its stamp: the
    // velocity of 100 is there to show that nothing is extrapolated from it.
    interp.ingest(packet(9, 1, 5000, {7, 8, 9}, {100, 100}, 0.25f, 0x8, -3));
    for (std::uint32_t t : {0u, 4999u, 5000u, 6000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(interp.samplePeer(9, t), (zentrel::PeerSample{{7, 8, 9}, 0.25f, 0x8, -3}));
    }
    // Asking for a slot that never received a packet gives nothing and must not create it, as the
    // slot list read next shows.
    EXPECT_FALSE(interp.samplePeer(4, 5000));
    EXPECT_EQ(interp.activePeerSlots(), (std::vector<std::uint8_t>{0, 9}));
}

TEST(PeerSnapshotInterpolatorTest, NewestBracketWinsWhenStampsRunBackwards) {
    PeerSnapshotInterpolator interp;
    // Ticks rise but the sender's clock jumped back: 1000, 2000, then 1500.
    interp.ingest(packet(3, 1, 1000, {0, 0, 0}));
    interp.ingest(packet(3, 2, 2000, {10, 0, 0}));
    // Accepted despite its earlier stamp, because only the tick is compared on arrival.
    interp.ingest(packet(3, 3, 1500, {20, 0, 0}));
    // The newest pair (2000, 1500) brackets nothing, so the older pair answers.
    EXPECT_FLOAT_EQ(interp.samplePeer(3, 1750)->position.x, 7.5f);
    // 1500 is also the newest packet's own stamp, yet the pair (1000, 2000) answers: t = 0.5 gives
    // 5, not 20.
    EXPECT_FLOAT_EQ(interp.samplePeer(3, 1500)->position.x, 5.0f);
}

TEST(PeerSnapshotInterpolatorTest, ConcurrentIngestAndSampleKeepTheInvariant) {
    PeerSnapshotInterpolator interp;
    constexpr int kWriters = 4, kReaders = 3, kPerWriter = 5000;
    std::atomic<bool> done{false};
    std::atomic<int> badSamples{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            // Every writer feeds the same two slots with interleaved ticks; positions follow x = time.
            for (int i = 1; i <= kPerWriter; ++i) {
                // Ticks run from 4 to 20003 without repeats. As i * 4 is even, the slot follows
                // the parity of w: writers 0 and 2 share slot 0, writers 1 and 3 share slot 1.
                const auto tick = static_cast<std::uint32_t>(i * kWriters + w);
                const std::uint8_t slot = static_cast<std::uint8_t>(tick % 2);
                // The tick doubles as the stamp, and 1000 units per second is 1 per ms, so
                // extrapolated samples stay on the line x = time too.
                interp.ingest(packet(slot, tick, tick, {static_cast<float>(tick), 0, 0}, {1000, 0}));
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            std::uint32_t t = 0;
            while (!done.load()) {
                for (std::uint8_t slot : {0, 1}) {
                    if (auto s = interp.samplePeer(slot, t)) {
                        // Between any two kept packets x = time, so a sample lies on that line
                        // or, extrapolated, at most 200 ms (x + 200) past the newest.
                        if (!(s->position.x >= 0 &&
                              s->position.x <= static_cast<float>(kPerWriter * kWriters + kWriters) + 200))
                            badSamples.fetch_add(1);
                    }
                }
                // 37 shares no factor with 20000, so the reader's times wrap around through all
                // values instead of repeating a few.
                t = (t + 37) % static_cast<std::uint32_t>(kPerWriter * kWriters);
                (void)interp.activePeerSlots();
            }
        });
    }
    // The writers are the first kWriters threads. They are joined before done is set, so the
    // readers sample during the whole of the writing; the readers loop until done, so joining them
    // earlier would hang.
    for (int w = 0; w < kWriters; ++w) threads[w].join();
    done = true;
    for (std::size_t i = kWriters; i < threads.size(); ++i) threads[i].join();

    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_EQ(interp.activePeerSlots(), (std::vector<std::uint8_t>{0, 1}));
    // Whatever the interleaving, the newest tick of each slot was accepted last and is kept.
    const std::uint32_t newest = kPerWriter * kWriters + kWriters - 1;
    for (std::uint8_t slot : {0, 1}) {
        // The newest tick is 20003, which belongs to slot 1; slot 0 ends at 20002.
        const std::uint32_t last = (newest % 2 == slot) ? newest : newest - 1;
        EXPECT_FLOAT_EQ(interp.samplePeer(slot, last)->position.x, static_cast<float>(last));
    }
}

}  // namespace
