// The LV2 plug-in: an LV2 instance that hosts one TandemPlug instance through the protocol.
//
// Threads, in LV2's classes: instantiation (Instantiate, Activate, Restore, the destructor),
// audio (Run: no allocation, no lock), the worker thread (Work) and Save, which the host may
// call while Run and Work are running.
//
// Control ports: Run reads them once per block and turns a changed value into the nearest raw
// parameter value; a raw value or "Center" setting that differs from the last one sent goes to
// the plug-in. Those calls take the plug-in's settings lock, so where the host offers the
// worker extension they are made on its worker thread, from the next block on; without it
// (offline hosts) Run makes them itself before the block.
#pragma once

#include "lv2/plug_host.h"
#include "lv2/ports.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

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
    void Run(std::uint32_t frames);

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                          const LV2_Feature* const* features);
    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);
    LV2_Worker_Status Work(std::uint32_t size, const void* data);

    // Frames handed to the plug-in per render call: a longer block is rendered in pieces.
    static constexpr std::uint32_t kChunkFrames = 4096;

private:
    // One change for the plug-in, as it travels through the worker.
    struct Request {
        enum Kind : std::uint32_t { Param, Center } kind;
        std::int32_t index;
        std::int32_t value;
    };

    FilterInstance() = default;
    void TakeFeatures(const LV2_Feature* const* features);
    const LV2_URID_Map* MapFrom(const LV2_Feature* const* features) const;
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void ReportFromPlug(void* self, const std::string& text);

    void ReadControls();
    bool Send(const Request& request);
    void Apply(const Request& request);
    void NoteRestored(const StateRecord& record);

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

    // Audio thread (and the instantiation thread while Run cannot run): what the plug-in was
    // last told.
    float seen_[kParamCount] = {}; // the port values last converted; NaN: none yet
    std::int32_t sent_[kParamCount] = {};
    bool center_ = true;
    bool rendered_ = false; // since the last Activate

    alignas(16) float scratch_[2 * kChunkFrames] = {};
};

} // namespace tandem::lv2
