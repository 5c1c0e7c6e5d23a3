/*
 * Plays queued buffers back to back through a ring indexed by three counters that only grow, with
 * released_ <= head_ <= tail_. Scheduling advances tail_, rendering advances head_, and the
 * control thread's calls advance released_ as they take finished buffers out. Each of those calls
 * collects under the lock and then frees after unlocking, so the two steps must stay paired.
 */
#include "Platform/Audio/AudioPlayerNode.h"

namespace platform {

bool AudioPlayerNode::scheduleBuffer(SharedPcmBuffer buffer) {
    if (!buffer || buffer->frameLength() == 0 || buffer->format().sampleRate != kAudioGraphSampleRate) {
        return false;
    }
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        releaseFinishedLocked();
        // Finished entries still occupy slots until collected, so the room is measured from
        // released_. With tail_ at 256 and three buffers collected, 253 slots are in use and the
        // new buffer goes into slot 0.
        if (tail_ - released_ < kQueueCapacity) {
            ring_[tail_ % kQueueCapacity] = std::move(buffer);
            ++tail_;
            ++scheduledCount_;
            accepted = true;
        }
    }
    freeReleased();
    return accepted;
}

void AudioPlayerNode::stop() {
    playing_.store(false, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        // Marking everything as finished lets the ordinary release path drop the queue, including
        // the buffer partly played.
        head_ = tail_;
        position_ = 0;
        releaseFinishedLocked();
    }
    freeReleased();
}

// The pointers are not owning; the player may drop its reference to a buffer in a later call that
// collects finished ones.
std::vector<const PcmBuffer*> AudioPlayerNode::queuedBuffers() {
    std::vector<const PcmBuffer*> out;
    {
        std::lock_guard lock(mutex_);
        releaseFinishedLocked();
        for (std::uint64_t i = head_; i < tail_; ++i) out.push_back(ring_[i % kQueueCapacity].get());
    }
    freeReleased();
    return out;
}

std::size_t AudioPlayerNode::queuedCount() {
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        releaseFinishedLocked();
        count = static_cast<std::size_t>(tail_ - head_);
    }
    freeReleased();
    return count;
}

void AudioPlayerNode::releaseFinishedLocked() {
    // At most kQueueCapacity entries can be pending, so releasedBuffers_ cannot overflow as long
    // as freeReleased() empties it after each collection.
    for (; released_ < head_; ++released_)
        releasedBuffers_[releasedCount_++] = std::move(ring_[released_ % kQueueCapacity]);
}

void AudioPlayerNode::freeReleased() {
    for (std::size_t i = 0; i < releasedCount_; ++i) releasedBuffers_[i].reset();
    releasedCount_ = 0;
}

void AudioPlayerNode::render(float* left, float* right, std::size_t frames) {
    std::size_t done = 0;
    if (playing_.load(std::memory_order_acquire)) {
        std::lock_guard lock(mutex_);
        while (done < frames && head_ < tail_) {
            const PcmBuffer& buffer = *ring_[head_ % kQueueCapacity];
            const float* l = buffer.floatChannelData(0);
            // A mono buffer feeds both sides from its single channel.
            const float* r = buffer.format().channelCount > 1 ? buffer.floatChannelData(1) : l;
            std::size_t n = buffer.frameLength() - position_;
            // A 700-frame buffer gives 512 frames to one full block and 188 to the next, which
            // continues with the following buffer without a gap.
            if (n > frames - done) n = frames - done;
            for (std::size_t i = 0; i < n; ++i) {
                left[done + i] = l[position_ + i];
                right[done + i] = r[position_ + i];
            }
            done += n;
            position_ += static_cast<std::uint32_t>(n);
            if (position_ >= buffer.frameLength()) {
                ++head_;  // the main thread releases it
                position_ = 0;
            }
        }
    }
    // Fills whatever the queue could not supply, which is the whole block when stopped.
    for (; done < frames; ++done) left[done] = right[done] = 0.0f;
}

}  // namespace platform
