// The filter plug-in: four parameters driving one stereo biquad, optional DC removal.
//
// Threads: ParamExchange and TransferState run on the GUI thread or the host's automation
// thread; their writers are serialised by `settingsLock_`, which the audio thread never
// takes. RenderEffect runs on the audio thread: it reads the published coefficients and the
// DC switch once per block, and carries out requests (state clear, new sample rate) that the
// other threads leave for it, so that the filter state is only ever touched by that thread.
#pragma once

#include "dsp/biquad.h"
#include "dsp/biquad_dc.h"
#include "dsp/dc_remover.h"
#include "plugin/native_plug.h"
#include "plugin/params.h"

#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

namespace tandem {

// Once per process, when the library loads (picks the biquad loop for the processor).
void LibraryStarted();

// The most GetItemText writes before its terminating zero.
inline constexpr std::size_t kItemTextLimit = 255;

// What the parameter threads hand to the audio thread: a complete coefficient set, and the
// number of filter-state clears asked for so far (a type change), published together so that
// the first block with a new type's coefficients is also the one that starts from a cleared
// state.
struct FilterUpdate {
    BiquadCoefficients coefficients;
    std::uint32_t clears = 0;
};

// Handed over without a lock: writers (already serialised) bump the sequence to odd, store,
// bump to even. The audio thread never waits: a read that overlaps a write fails, and the
// block runs with the set it already has; the new one takes effect from the next block.
class PublishedUpdate {
public:
    void Publish(const FilterUpdate& update);
    bool TryRead(FilterUpdate& update) const; // audio thread
    FilterUpdate Read() const;                // other threads: retries until it succeeds

private:
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<float> b0_{0}, b1_{0}, b2_{0}, a1_{0}, a2_{0};
    std::atomic<std::uint32_t> clears_{0};
};

class TFilterEditor;

class TTestPlug : public TNativeTandemPlug {
public:
    TTestPlug(std::int32_t tag, TandemHost* host);

    std::intptr_t Dispatch(std::int32_t id, std::intptr_t index, std::intptr_t value) override;
    std::int32_t TransferState(TandemStream* stream, std::int32_t save) override;
    void GetItemText(std::int32_t section, std::int32_t index, std::int32_t value,
                     char* buffer) override;
    std::int32_t ParamExchange(std::int32_t index, std::int32_t value, std::int32_t flags) override;
    void RenderEffect(const float* source, float* dest, std::int32_t length) noexcept override;
    void IdleNotify() override;

    std::u16string ValueText(std::int32_t index) const;
    void ApplySetting(std::int32_t index, float x);

    // Snapshots for tests and the host (any thread).
    std::array<std::int32_t, kParamCount> Values() const;
    BiquadSettings Settings() const;
    BiquadCoefficients Coefficients() const { return published_.Read().coefficients; }
    bool DCRemovalOn() const { return dcRemovalOn_.load(std::memory_order_relaxed); }
    void SetDCRemovalOn(bool on) { dcRemovalOn_.store(on, std::memory_order_relaxed); }
    // The editor form, made hidden at construction (null in a build without an editor).
    TFilterEditor* Editor() const { return editor_; }

    // Audio-thread state; read only while no block is being rendered.
    const BiquadState& FilterState() const { return state_; }
    const DCRemover& Remover() const { return remover_; }

private:
    // Message 0: the editor's panel into the host's window `parent`, or back to its form.
    void MoveEditor(WindowHandle parent);
    // The first time the editor is shown: what it draws without (a helper library missing or
    // damaged), in one status text to the host (message 22).
    void ReportMissingHelpers();
    std::int32_t SaveState(TandemStream* stream);
    std::int32_t LoadState(TandemStream* stream);
    void ApplySettingLocked(std::int32_t index, float x);
    std::u16string ValueTextLocked(std::int32_t index) const;
    // The editor's controls are the GUI thread's: from another thread a change waits there,
    // newest value per control, until the GUI thread next calls in (IdleNotify at the latest).
    bool OnGuiThread() const { return std::this_thread::get_id() == guiThread_; }
    void ShowControl(std::int32_t index, std::int32_t value);
    void ApplyPendingControls();

    // Parameter side, guarded by settingsLock_.
    mutable std::mutex settingsLock_;
    std::array<std::int32_t, kParamCount> values_{};
    BiquadFilter filter_; // settings and the last computed coefficients; its state is unused
    std::uint32_t clears_ = 0;
    PublishedUpdate published_;

    // Requests and switches for the audio thread.
    std::atomic<bool> dcRemovalOn_{true};
    std::atomic<double> pendingRate_{0}; // 0: none

    TFilterEditor* editor_ = nullptr; // EditorForm
    bool helpersReported_ = false;
    std::thread::id guiThread_;
    static constexpr std::int64_t kNoPending = std::numeric_limits<std::int64_t>::min();
    std::array<std::atomic<std::int64_t>, kParamCount> pendingControls_;
    std::atomic<int> pendingCenter_{-1}; // -1: none, else 0 or 1

    // Audio thread only.
    FilterUpdate current_;
    BiquadState state_;
    DCRemover remover_;
};

} // namespace tandem
