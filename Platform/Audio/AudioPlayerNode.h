#pragma once
// Plays scheduled buffers one after another. A buffer scheduled with no start time plays after
// whatever is already queued. The queue is a fixed ring: scheduling is O(1) and allocates nothing,
// the audio thread only advances an index, and buffers it finished are released later on the main
// thread so no sample memory is ever freed on the audio thread.
//
// "Main thread" below means the one thread that controls the player; a player fed from a worker
// (speech) may be controlled from several threads when the caller serialises the calls itself.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/Audio/AudioNode.h"
#include "Platform/Audio/PcmBuffer.h"

namespace platform {

class AudioPlayerNode final : public AudioNode {
  public:
    // Buffers waiting or playing at most; a schedule beyond that is dropped.
    static constexpr std::size_t kQueueCapacity = 256;

    // Main thread. Queues the buffer after everything already scheduled. False when the buffer is
    // empty, not at the graph's rate, or the queue is full.
    [[nodiscard]] bool scheduleBuffer(SharedPcmBuffer buffer);

    // Main thread. Starts consuming the queue; stays playing until stop(), even when it runs dry.
    void play() { playing_.store(true, std::memory_order_release); }
    // Main thread. Stops and drops every scheduled buffer.
    void stop();
    [[nodiscard]] bool isPlaying() const { return playing_.load(std::memory_order_acquire); }

    // Main thread. The buffers still waiting or playing, oldest first.
    std::vector<const PcmBuffer*> queuedBuffers();
    // Main thread. How many buffers are still waiting or playing, without copying the list.
    std::size_t queuedCount();
    // Main thread. Buffers accepted by scheduleBuffer since creation.
    std::uint64_t scheduledCount() const { return scheduledCount_; }

    void render(float* left, float* right, std::size_t frames) override;

  private:
    // Moves finished buffers out of the ring under the lock; freeReleased() drops them after it,
    // so freeing a buffer's samples never holds up the audio thread.
    void releaseFinishedLocked();
    void freeReleased();

    std::mutex mutex_;  // guards the indices below; held only for O(1) work or one block's copy
    std::array<SharedPcmBuffer, kQueueCapacity> ring_;
    std::uint64_t released_ = 0;  // main thread frees ring entries in [released_, head_)
    std::uint64_t head_ = 0;      // the buffer now playing
    std::uint64_t tail_ = 0;      // where the next schedule goes
    std::uint32_t position_ = 0;  // frame within the head buffer
    std::atomic<bool> playing_{false};
    std::uint64_t scheduledCount_ = 0;
    std::array<SharedPcmBuffer, kQueueCapacity> releasedBuffers_;  // main thread only
    std::size_t releasedCount_ = 0;
};

}  // namespace platform
