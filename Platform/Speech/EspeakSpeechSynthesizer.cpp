#include "Platform/Speech/EspeakSpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioPlayerNode.h"
#include "Platform/Audio/PcmResampler.h"

namespace platform {

namespace {

// espeak hands over audio in pieces of this many milliseconds: small enough that the first one
// is ready soon after speak(), large enough to keep the calls few.
constexpr int kEspeakBufferMs = 40;
// Later pieces are gathered into buffers of at least this many frames before they are scheduled,
// so a long reply fits the player's queue (256 buffers of 93 ms: 24 s ahead).
constexpr std::uint32_t kMinScheduledFrames = 4096;

// One utterance for the synthesis thread. `sink` receives the resampled mono samples as they are
// made and returns false to abort; `done` runs after the last of them, on the synthesis thread.
struct SpeechJob {
    SpeechUtterance utterance;
    std::function<bool(std::span<const float> mono)> sink;
    std::function<void(bool ok)> done;
};

// The process's espeak-ng: one thread that owns the library (its state is global) and
// synthesises jobs one at a time. Created on first use, never torn down.
class EspeakThread {
  public:
    static EspeakThread& instance() {
        static EspeakThread* const thread = new EspeakThread();
        return *thread;
    }

    void submit(SpeechJob job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

  private:
    EspeakThread() : thread_([this] { run(); }) { thread_.detach(); }

    void run() {
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kEspeakBufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate > 0) espeak_SetSynthCallback(&EspeakThread::callback);
        for (;;) {
            SpeechJob job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            if (rate <= 0) {
                job.done(false);
                continue;
            }
            synthesise(job, static_cast<std::uint32_t>(rate));
        }
    }

    void selectVoice(const std::string& language) {
        if (language == voice_) return;
        std::string name = language;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
            espeak_VOICE wanted{};
            wanted.languages = name.c_str();
            if (espeak_SetVoiceByProperties(&wanted) != EE_OK) espeak_SetVoiceByName("en");
        }
        voice_ = language;
    }

    struct Current {
        SpeechJob* job = nullptr;
        PcmResampler* resampler = nullptr;
        std::vector<float> scratch, out;
        bool aborted = false;
    };

    void synthesise(SpeechJob& job, std::uint32_t espeakRate) {
        selectVoice(job.utterance.language);
        espeak_SetParameter(espeakRATE, EspeakSpeechSynthesizer::wordsPerMinute(job.utterance.rate), 0);
        PcmResampler resampler(espeakRate, static_cast<std::uint32_t>(kAudioGraphSampleRate));
        current_ = Current{&job, &resampler, {}, {}, false};
        const std::string& text = job.utterance.text;
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        bool ok = !current_.aborted;
        if (ok) {
            current_.out.clear();
            resampler.flush(current_.out);
            ok = current_.out.empty() || job.sink(current_.out);
        }
        current_ = Current{};
        job.done(ok);
    }

    // Synthesis thread, inside espeak_Synth. Returning 1 aborts the utterance at once.
    static int callback(short* wav, int count, espeak_EVENT*) {
        Current& c = instance().current_;
        if (c.job == nullptr || c.aborted) return 1;
        if (wav == nullptr || count <= 0) return 0;
        c.scratch.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            c.scratch[static_cast<std::size_t>(i)] = static_cast<float>(wav[i]) / 32768.0f;
        c.out.clear();
        c.resampler->process(c.scratch, c.out);
        if (!c.out.empty() && !c.job->sink(c.out)) {
            c.aborted = true;
            return 1;
        }
        return 0;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<SpeechJob> jobs_;  // guarded by mutex_
    std::string voice_;           // synthesis thread only
    Current current_;             // synthesis thread only
    std::thread thread_;
};

SharedPcmBuffer stereoBuffer(std::span<const float> mono) {
    auto buffer = PcmBuffer::create({kAudioGraphSampleRate, kAudioGraphChannels},
                                    static_cast<std::uint32_t>(mono.size()));
    if (!buffer) return nullptr;
    std::copy(mono.begin(), mono.end(), buffer->floatChannelData(0));
    std::copy(mono.begin(), mono.end(), buffer->floatChannelData(1));
    buffer->setFrameLength(static_cast<std::uint32_t>(mono.size()));
    return buffer;
}

}  // namespace

// What a synthesizer shares with the jobs it submitted. The mutex orders the main thread's stop
// against the synthesis thread's scheduling, so nothing of a stopped utterance is queued after it.
struct EspeakSpeechSynthesizer::Channel {
    std::mutex mutex;
    std::shared_ptr<AudioPlayerNode> player;  // set once, on the main thread, before any job
    std::uint64_t generation = 0;             // guarded by mutex; a job is current while it matches
    bool synthesising = false;                // guarded by mutex

    // Synthesis thread. False once the job's generation is no longer current.
    bool schedule(std::uint64_t job, const SharedPcmBuffer& buffer) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (generation != job) return false;
            if (player->scheduleBuffer(buffer)) break;
            if (player->queuedCount() < AudioPlayerNode::kQueueCapacity) return true;  // unplayable: skip
            // The queue is full of speech still to be heard: wait for the device to catch up.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lock.lock();
        }
        if (!player->isPlaying()) player->play();
        return true;
    }
};

int EspeakSpeechSynthesizer::wordsPerMinute(float rate) {
    const double r = std::isnan(rate) ? 0.5 : std::clamp(static_cast<double>(rate), 0.0, 1.0);
    const double wpm =
        r <= 0.5 ? 80.0 + (r / 0.5) * (175.0 - 80.0) : 175.0 + ((r - 0.5) / 0.5) * (450.0 - 175.0);
    return static_cast<int>(std::lround(wpm));
}

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(AudioEngine* engine)
    : engine_(engine), channel_(std::make_shared<Channel>()) {}

EspeakSpeechSynthesizer::~EspeakSpeechSynthesizer() {
    stopSpeakingImmediately();
}

bool EspeakSpeechSynthesizer::isSpeaking() {
    std::lock_guard lock(channel_->mutex);
    return channel_->synthesising || (channel_->player && channel_->player->queuedCount() > 0);
}

void EspeakSpeechSynthesizer::stopSpeakingImmediately() {
    std::lock_guard lock(channel_->mutex);
    ++channel_->generation;
    channel_->synthesising = false;
    if (channel_->player) channel_->player->stop();
}

void EspeakSpeechSynthesizer::speak(const SpeechUtterance& utterance) {
    if (utterance.text.empty()) return;
    if (!channel_->player) {
        if (engine_ == nullptr) engine_ = &AudioEngine::shared();
        auto player = std::make_shared<AudioPlayerNode>();
        engine_->attach(player);
        // A fresh node of this engine at the graph's own format: nothing can refuse.
        [[maybe_unused]] const bool connected =
            engine_->connect(*player, engine_->mainMixerNode(), {kAudioGraphSampleRate, kAudioGraphChannels});
        assert(connected);
        channel_->player = std::move(player);
    }
    if (!engine_->start()) return;  // no device pulls: the speech would pile up unheard

    std::uint64_t job = 0;
    {
        std::lock_guard lock(channel_->mutex);
        job = ++channel_->generation;
        channel_->player->stop();
        channel_->synthesising = true;
    }
    // The first piece is scheduled as soon as it exists; later ones are gathered.
    auto pending = std::make_shared<std::vector<float>>();
    auto first = std::make_shared<bool>(true);
    std::weak_ptr<Channel> weak = channel_;
    EspeakThread::instance().submit(SpeechJob{utterance,
                                              [weak, job, pending, first](std::span<const float> mono) {
                                                  const auto channel = weak.lock();
                                                  if (!channel) return false;
                                                  pending->insert(pending->end(), mono.begin(), mono.end());
                                                  if (!*first && pending->size() < kMinScheduledFrames)
                                                      return true;
                                                  *first = false;
                                                  const bool current =
                                                      channel->schedule(job, stereoBuffer(*pending));
                                                  pending->clear();
                                                  return current;
                                              },
                                              [weak, job, pending](bool) {
                                                  const auto channel = weak.lock();
                                                  if (!channel) return;
                                                  if (!pending->empty())
                                                      channel->schedule(job, stereoBuffer(*pending));
                                                  std::lock_guard lock(channel->mutex);
                                                  if (channel->generation == job)
                                                      channel->synthesising = false;
                                              }});
}

Expected<WavFloatData> EspeakSpeechSynthesizer::render(const SpeechUtterance& utterance) {
    WavFloatData wav{static_cast<std::uint32_t>(kAudioGraphSampleRate), 2, {}};
    if (utterance.text.empty()) return wav;
    auto mono = std::make_shared<std::vector<float>>();
    auto finished = std::make_shared<std::promise<bool>>();
    auto outcome = finished->get_future();
    EspeakThread::instance().submit(SpeechJob{utterance,
                                              [mono](std::span<const float> samples) {
                                                  mono->insert(mono->end(), samples.begin(), samples.end());
                                                  return true;
                                              },
                                              [finished](bool ok) { finished->set_value(ok); }});
    if (!outcome.get()) return fail("espeak-ng could not synthesise speech (is its voice data installed?)");
    wav.interleaved.resize(mono->size() * 2);
    for (std::size_t i = 0; i < mono->size(); ++i)
        wav.interleaved[2 * i] = wav.interleaved[2 * i + 1] = (*mono)[i];
    return wav;
}

}  // namespace platform
