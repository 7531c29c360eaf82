// The LV2 plug-in: an LV2 instance that hosts one TandemPlug instance through the protocol.
//
// Threads, in LV2's classes: instantiation (Instantiate, Activate, Restore, the destructor),
// audio (Run: no allocation, no lock), the worker thread (Work) and Save, which the host may
// call while Run and Work are running.
//
// Control ports: Run reads them once per block and turns a changed value into the nearest raw
// parameter value; the newest raw values and "Center" setting are the wanted settings. Giving
// them to the plug-in takes its settings lock, so where the host offers the worker extension
// Run asks for a worker call, and the call gives the plug-in whatever is wanted when it runs:
// from the next block on, or from this one when the host runs it inside schedule_work. A newer
// change supersedes one still waiting, and a change counts as applied only once the plug-in
// has it, so a worker call that runs late, or one lost by the host, delays nothing for good.
// The request handed to the host is a constant record inside the instance: a host may copy it
// or keep the pointer. Without a worker (offline hosts), or when the host's worker keeps
// refusing requests or has not run one after a tenth of a second of audio (hosts that render
// offline faster than their worker thread runs), Run applies the settings itself before the
// block, and says once that it does.
//
// The enable port (lv2:enabled) bypasses without a click: the output fades between the filter's
// and the input over kBypassRampSeconds, then is the input bit for bit. The plug-in keeps
// running while bypassed, so that enabling it again fades into a filter that has heard the
// audio all along.
#pragma once

#include "lv2/plug_host.h"
#include "lv2/ports.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace tandem::lv2 {

class FilterInstance {
public:
    // Null, with the reason logged, when the rate is unusable or the plug-in cannot be loaded.
    static FilterInstance* Create(double rate, const char* bundle,
                                  const LV2_Feature* const* features);

    void Connect(std::uint32_t port, void* data);
    void Activate();
    void Deactivate() { ReportFallback(); }
    void Run(std::uint32_t frames);

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                          const LV2_Feature* const* features);
    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);
    LV2_Worker_Status Work(std::uint32_t size, const void* data);

    // Frames handed to the plug-in per render call: a longer block is rendered in pieces.
    static constexpr std::uint32_t kChunkFrames = 4096;
    // Blocks in a row whose worker request the host refused before Run applies the settings
    // itself: a queue that is full for a moment is only retried.
    static constexpr std::uint32_t kRefusedBlocks = 4;
    // Seconds of audio a worker call may stay outstanding before Run applies the settings
    // itself: one block of an offline render, many of a real-time host's.
    static constexpr double kLateSeconds = 0.1;

private:
    // The one request the host's worker is handed: it names no change and never changes, so
    // that whenever and however often it runs, it applies what is wanted then.
    struct WakeRequest {
        std::uint32_t tag;
    };
    static constexpr std::uint32_t kWakeTag = 0x54504c57;

    // Holds the right to apply settings (see applying_); Run only ever tries it.
    class ApplyingLock;

    FilterInstance() = default;
    void TakeFeatures(const LV2_Feature* const* features);
    const LV2_URID_Map* MapFrom(const LV2_Feature* const* features) const;
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void ReportFromPlug(void* self, const std::string& text);

    void ReadControls();
    void Deliver(std::uint32_t frames);
    void Mix(const float* dry, float target, std::uint32_t n);
    void ApplyWanted();
    void SetCenter(bool on);
    void NoteRestored(const StateRecord& record);
    enum class Fallback : std::uint8_t { None, Refused, Late };
    void NoteFallback(Fallback why);
    void ReportFallback();

    PlugHost plug_;
    double rate_ = 0;

    // Host features (may be null).
    const LV2_URID_Map* map_ = nullptr;
    const LV2_Log_Log* log_ = nullptr;
    const LV2_Worker_Schedule* schedule_ = nullptr;
    LV2_URID logError_ = 0;

    // Ports.
    const float* in_[2] = {};
    float* out_[2] = {};
    const float* controls_[kParamCount + 1] = {};
    const float* enabled_ = nullptr; // null: always on

    // The wanted settings: written by Run (and by the instantiation thread while Run cannot
    // run), read by whoever applies them. wantedSerial_ counts their changes.
    std::atomic<std::int32_t> wanted_[kParamCount] = {};
    std::atomic<bool> wantedCenter_ = true;
    std::atomic<std::uint32_t> wantedSerial_ = 0;

    // Whoever sets applying_ (the worker; Run, without a worker or with a refusing one; the
    // instantiation thread) may change the plug-in's settings and touch applied_: what the
    // plug-in was last told.
    std::atomic_flag applying_;
    std::int32_t applied_[kParamCount] = {};
    bool appliedCenter_ = true;
    std::atomic<std::uint32_t> appliedSerial_ = 0; // the wantedSerial_ last applied in full

    const WakeRequest wake_{kWakeTag};
    std::atomic<bool> waiting_ = false; // a worker call was asked for and has not run yet
    std::atomic<Fallback> fallback_ = Fallback::None; // the first reason Run applied settings
    std::atomic<bool> fallbackReported_ = false;

    // Audio thread only.
    float seen_[kParamCount] = {}; // the port values last converted; NaN: none yet
    std::uint32_t lateFrames_ = 1;
    std::uint32_t waitedFrames_ = 0; // rendered since the outstanding worker call was asked for
    std::uint32_t refusedBlocks_ = 0;
    bool rendered_ = false; // since the last Activate
    // The share of the filter's output in what is written, 1 when enabled, 0 when bypassed;
    // NaN until the first block after Activate, which starts at the port's value.
    float wet_ = NAN;
    float wetStep_ = 1; // per frame, over kBypassRampSeconds
    float target_ = 1;  // where wet_ heads: the enable port's last value

    alignas(16) float scratch_[2 * kChunkFrames] = {};
    alignas(16) float dry_[2 * kChunkFrames] = {}; // the input, while it is mixed in
};

} // namespace tandem::lv2
