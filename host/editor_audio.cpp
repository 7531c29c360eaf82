#include "host/editor_audio.h"

#include "host/audio_output.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace tandem::host {

EditorAudio::EditorAudio(TandemPlug* plug, Audio loop, int block,
                         std::unique_ptr<AudioOutput> output)
    : plug_(plug), loop_(std::move(loop)), block_(block), output_(std::move(output)),
      level_(std::numeric_limits<double>::quiet_NaN()) {}

EditorAudio::~EditorAudio() {
    Stop();
}

void EditorAudio::Start() {
    // A second Start while running does nothing; assigning over a thread that is still joinable
    // would end the process.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { Run(); });
}

void EditorAudio::Stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
}

void EditorAudio::Run() {
    using Clock = std::chrono::steady_clock;
    const std::int64_t loopFrames = loop_.Frames();
    std::vector<float> in(std::size_t(block_) * 2), out(in.size());
    // The level is measured over whole turns of the loop: steady settings give the same
    // figure every turn, so that a change of it is the settings' doing.
    const std::int64_t window = std::max<std::int64_t>(loopFrames, block_);
    double sum = 0;
    std::int64_t summed = 0, position = 0, done = 0;
    const Clock::time_point start = Clock::now();
    while (running_.load(std::memory_order_relaxed)) {
        // The next block of the loop, wrapping at its end.
        for (int i = 0; i < block_; ++i) {
            const std::int64_t f = loopFrames > 0 ? (position + i) % loopFrames : 0;
            in[2 * std::size_t(i)] = loopFrames > 0 ? loop_.samples[2 * std::size_t(f)] : 0.0f;
            in[2 * std::size_t(i) + 1] =
                loopFrames > 0 ? loop_.samples[2 * std::size_t(f) + 1] : 0.0f;
        }
        position = loopFrames > 0 ? (position + block_) % loopFrames : 0;
        plug_->Ops->RenderEffect(plug_, in.data(), out.data(), block_);
        for (const float s : out)
            sum += double(s) * s;
        summed += block_;
        if (summed >= window) {
            // Each frame adds two samples, hence the factor 2. Blocks are summed whole: a loop of
            // 1000 frames in blocks of 512 is measured over 1024.
            const double rms = std::sqrt(sum / double(2 * summed));
            // An RMS of 0.5 gives about -6 dB; the floor keeps log10 away from zero.
            level_.store(rms > 1e-10 ? 20 * std::log10(rms) : -200.0, std::memory_order_release);
            sum = 0;
            summed = 0;
        }
        // Counted from the start, so the deadline below is absolute and late wake-ups do not add
        // up.
        done += block_;
        frames_.store(done, std::memory_order_release);
        if (output_) {
            output_->Write(out.data(), block_);
        } else {
            // No device: the clock sets the pace, a block every block / rate seconds.
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(double(done) / loop_.rate)));
        }
    }
}

AutomationPlayer::AutomationPlayer(TandemPlug* plug, std::vector<AutomationPoint> points,
                                   const EditorAudio& clock)
    : plug_(plug), points_(std::move(points)), clock_(clock) {
    thread_ = std::thread([this] {
        for (const AutomationPoint& p : points_) {
            while (running_.load(std::memory_order_relaxed) && clock_.Frames() < p.frame)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The wait also ends on a stop, and then the point must not be sent early.
            if (!running_.load(std::memory_order_relaxed)) return;
            plug_->Ops->ParamExchange(plug_, p.index, p.value,
                                      TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
            played_.fetch_add(1, std::memory_order_acq_rel);
        }
    });
}

AutomationPlayer::~AutomationPlayer() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
}

} // namespace tandem::host
