#include "lv2/wrapper.h"

#include "lv2/channels.h"

#include "plugin/param_units.h"
#include "util/nonblocking.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

namespace tandem::lv2 {

namespace {

std::int32_t GetLE32(const std::uint8_t* in) {
    // Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or
    // more shifted by 24 would not fit.
    return static_cast<std::int32_t>(std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 |
                                     std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24);
}

void PutLE32(std::uint8_t* out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// The record of a fresh instance, from the parameter table.
StateRecord DefaultRecord() {
    StateRecord record;
    PutLE32(record.bytes, kStateVersion);
    // The values follow the four version bytes, four bytes each: parameter 2 starts at byte 12.
    for (std::int32_t i = 0; i < kParamCount; ++i)
        PutLE32(record.bytes + 4 + 4 * i, kParams[i].def);
    record.bytes[kStateFlagsOffset] = kCenterSwitch.def ? kStateFlagsDCRemoval : 0;
    record.size = kStateSize;
    return record;
}

// Versions 1 and below end after the values; version 2 has the flag byte.
bool WellFormed(std::int32_t version, std::size_t size) {
    // The size must match exactly. A version above kStateVersion fails at any size, which lets
    // Restore tell a newer record from a damaged one.
    return version <= 1 ? size == kStateSizeVersion1
                        : version == kStateVersion && size == kStateSize;
}

} // namespace

// Off the audio thread the right to apply settings is waited for: its holder (the worker, or
// Run when the host's worker refuses) keeps it for a few parameter calls only.
class FilterInstance::ApplyingLock {
public:
    explicit ApplyingLock(FilterInstance& self) : self_(self) {
        while (self_.applying_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~ApplyingLock() { self_.applying_.clear(std::memory_order_release); }
    ApplyingLock(const ApplyingLock&) = delete;
    ApplyingLock& operator=(const ApplyingLock&) = delete;

private:
    FilterInstance& self_;
};

FilterInstance* FilterInstance::Create(double rate, const char* bundle,
                                       const LV2_Feature* const* features) {
    std::unique_ptr<FilterInstance> self(new (std::nothrow) FilterInstance);
    if (!self) return nullptr;
    self->TakeFeatures(features);
    // The protocol's rate message carries whole hertz.
    if (!std::isfinite(rate) || rate < 1 || rate > std::numeric_limits<std::int32_t>::max()) {
        self->Report("the sample rate %g is unusable", rate);
        return nullptr;
    }
    std::string error;
    if (bundle == nullptr || !self->plug_.Open(bundle, &ReportFromPlug, self.get(), error)) {
        self->Report("cannot load the plug-in: %s", bundle ? error.c_str() : "no bundle path");
        return nullptr;
    }
    self->rate_ = rate;
    self->lateFrames_ = static_cast<std::uint32_t>(std::max(1.0, std::round(rate * kLateSeconds)));
    self->wetStep_ = static_cast<float>(1 / std::max(1.0, rate * kBypassRampSeconds));
    self->plug_.SetSampleRate(static_cast<std::intptr_t>(std::llround(rate)));
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        self->seen_[i] = std::numeric_limits<float>::quiet_NaN();
        self->applied_[i] = self->plug_.Param(i);
        self->wanted_[i].store(self->applied_[i], std::memory_order_relaxed);
    }
    self->appliedCenter_ = kCenterSwitch.def;
    self->wantedCenter_.store(kCenterSwitch.def, std::memory_order_relaxed);
    return self.release();
}

void FilterInstance::TakeFeatures(const LV2_Feature* const* features) {
    // The list ends at a null entry, and the list itself may be null. Features not found leave
    // their members null.
    for (std::size_t i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const LV2_Feature& f = *features[i];
        if (f.URI == nullptr) continue;
        if (std::strcmp(f.URI, LV2_URID__map) == 0)
            map_ = static_cast<const LV2_URID_Map*>(f.data);
        else if (std::strcmp(f.URI, LV2_LOG__log) == 0)
            log_ = static_cast<const LV2_Log_Log*>(f.data);
        else if (std::strcmp(f.URI, LV2_WORKER__schedule) == 0)
            schedule_ = static_cast<const LV2_Worker_Schedule*>(f.data);
    }
    if (map_ != nullptr && map_->map != nullptr)
        logError_ = map_->map(map_->handle, LV2_LOG__Error);
    // A scheduler without its function counts as no worker, so Send has one pointer to test.
    if (schedule_ != nullptr && schedule_->schedule_work == nullptr) schedule_ = nullptr;
}

// A map passed with the state call wins over the one kept from instantiation. The result is null
// when neither is there.
const LV2_URID_Map* FilterInstance::MapFrom(const LV2_Feature* const* features) const {
    for (std::size_t i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const LV2_Feature& f = *features[i];
        if (f.URI != nullptr && std::strcmp(f.URI, LV2_URID__map) == 0 && f.data != nullptr)
            return static_cast<const LV2_URID_Map*>(f.data);
    }
    return map_ != nullptr && map_->map != nullptr ? map_ : nullptr;
}

void FilterInstance::Report(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters plus the closing zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Without the host's log the message goes where a console host shows it.
    if (log_ != nullptr && log_->printf != nullptr && logError_ != 0)
        log_->printf(log_->handle, logError_, "%s: %s\n", kPlugFullName, text);
    else
        std::fprintf(stderr, "%s: %s\n", kPlugFullName, text);
}

void FilterInstance::ReportFromPlug(void* self, const std::string& text) {
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    static_cast<FilterInstance*>(self)->Report("%s", text.c_str());
}

void FilterInstance::Connect(std::uint32_t port, void* data) {
    switch (port) {
    case kPortInL:
    case kPortInR:
        in_[port - kPortInL] = static_cast<const float*>(data);
        break;
    case kPortOutL:
    case kPortOutR:
        out_[port - kPortOutL] = static_cast<float*>(data);
        break;
    default:
        if (port >= kPortFirstParam && port <= kPortCenter)
            controls_[port - kPortFirstParam] = static_cast<const float*>(data);
        else if (port == kPortEnabled)
            enabled_ = static_cast<const float*>(data);
        break;
    }
}

void FilterInstance::Activate() {
    ReportFallback();
    if (!rendered_) return;
    const ApplyingLock lock(*this);
    // LV2 wants no trace of earlier audio. The protocol has no reset, but two of its messages
    // clear state: the rate message clears the DC remover, a change of response clears the
    // biquad. The response goes to another one and straight back.
    plug_.SetSampleRate(static_cast<std::intptr_t>(std::llround(rate_)));
    const ParamSpec& type = kParams[kParamType];
    const std::int32_t current = plug_.Param(kParamType);
    const bool first = ParamUnitValue(kParamType, current) == 1;
    plug_.SetParam(kParamType, first ? type.max : type.min);
    plug_.SetParam(kParamType, current);
    rendered_ = false;
    wet_ = NAN;
}

void FilterInstance::Run(std::uint32_t frames) {
    ReadControls();
    Deliver(frames);
    if (frames == 0 || !in_[0] || !in_[1] || !out_[0] || !out_[1]) return;
    rendered_ = true;
    // Without the port the filter is on; a NaN on it keeps the side the fade is heading for.
    if (enabled_ != nullptr && !std::isnan(*enabled_)) target_ = *enabled_ > 0.5f ? 1.0f : 0.0f;
    if (std::isnan(wet_)) wet_ = target_;
    const float target = target_;
    // Inputs and outputs may share buffers: each piece is read whole before it is written.
    for (std::uint32_t at = 0; at < frames;) {
        const std::uint32_t n = frames - at < kChunkFrames ? frames - at : kChunkFrames;
        Interleave(in_[0] + at, in_[1] + at, scratch_, n);
        const bool mixing = wet_ != 1 || target != 1;
        if (mixing) std::memcpy(dry_, scratch_, sizeof(float) * 2 * n);
        plug_.Render(scratch_, static_cast<std::int32_t>(n));
        if (mixing) Mix(dry_, target, n);
        Deinterleave(scratch_, out_[0] + at, out_[1] + at, n);
        at += n;
    }
}

// The filter's output in scratch_ mixed with the input `dry`, wet_ stepping towards `target`.
void FilterInstance::Mix(const float* dry, float target, std::uint32_t n) {
    for (std::uint32_t i = 0; i < 2 * n; i += 2) {
        if (wet_ != target)
            wet_ = target > wet_ ? std::fmin(target, wet_ + wetStep_)
                                 : std::fmax(target, wet_ - wetStep_);
        if (wet_ == 0) {
            scratch_[i] = dry[i];
            scratch_[i + 1] = dry[i + 1];
        } else if (wet_ != 1) {
            scratch_[i] = dry[i] + wet_ * (scratch_[i] - dry[i]);
            scratch_[i + 1] = dry[i + 1] + wet_ * (scratch_[i + 1] - dry[i + 1]);
        }
    }
}

void FilterInstance::ReadControls() {
    bool changed = false;
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        if (controls_[i] == nullptr) continue;
        const float v = *controls_[i];
        // A NaN keeps the setting the plug-in has; an unchanged value needs no conversion.
        if (std::isnan(v) || v == seen_[i]) continue;
        seen_[i] = v;
        const std::int32_t raw = NearestRaw(i, v);
        if (raw == wanted_[i].load(std::memory_order_relaxed)) continue;
        wanted_[i].store(raw, std::memory_order_relaxed);
        changed = true;
    }
    if (const float* p = controls_[kParamCount]; p != nullptr && !std::isnan(*p)) {
        const bool on = *p > 0.5f;
        if (on != wantedCenter_.load(std::memory_order_relaxed)) {
            wantedCenter_.store(on, std::memory_order_relaxed);
            changed = true;
        }
    }
    // Sequentially consistent, as is the worker's clearing of waiting_ before it reads the
    // serial: either the worker sees this change, or Run sees that no call is waiting.
    if (changed) wantedSerial_.store(wantedSerial_.load(std::memory_order_relaxed) + 1);
}

void FilterInstance::Deliver(std::uint32_t frames) {
    if (appliedSerial_.load(std::memory_order_acquire) == wantedSerial_.load()) {
        refusedBlocks_ = 0;
        return;
    }
    bool applyHere = schedule_ == nullptr;
    if (!applyHere && waiting_.load()) {
        if (waitedFrames_ < lateFrames_) {
            waitedFrames_ += frames;
            return;
        }
        applyHere = true;
        NoteFallback(Fallback::Late);
    } else if (!applyHere) {
        // Set before the call: a host may run the worker inside it.
        waiting_.store(true);
        if (schedule_->schedule_work(schedule_->handle, sizeof wake_, &wake_) ==
            LV2_WORKER_SUCCESS) {
            refusedBlocks_ = 0;
            waitedFrames_ = frames;
            return;
        }
        waiting_.store(false);
        applyHere = ++refusedBlocks_ >= kRefusedBlocks;
        if (applyHere) NoteFallback(Fallback::Refused);
    }
    // Never waited for here: when the worker holds the right, the next block tries again.
    if (applyHere && !applying_.test_and_set(std::memory_order_acquire)) {
        ApplyWanted();
        applying_.clear(std::memory_order_release);
        // A late call may still run (and find nothing to do); the next change asks anew.
        waiting_.store(false);
    }
}

// With applying_ held.
void FilterInstance::ApplyWanted() {
    const std::uint32_t serial = wantedSerial_.load();
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        const std::int32_t raw = wanted_[i].load(std::memory_order_relaxed);
        if (raw == applied_[i]) continue;
        plug_.SetParam(i, raw);
        applied_[i] = raw;
    }
    if (const bool on = wantedCenter_.load(std::memory_order_relaxed); on != appliedCenter_) {
        SetCenter(on);
        appliedCenter_ = on;
    }
    appliedSerial_.store(serial, std::memory_order_release);
}

void FilterInstance::SetCenter(bool on) {
    // The switch has no host parameter: the state record carries it.
    StateRecord record = plug_.SaveRecord();
    if (record.size != kStateSize) return;
    std::uint8_t& flags = record.bytes[kStateFlagsOffset];
    flags = on ? (flags | kStateFlagsDCRemoval) : (flags & ~kStateFlagsDCRemoval);
    plug_.LoadRecord(record);
}

LV2_Worker_Status FilterInstance::Work(std::uint32_t size, const void* data) {
    WakeRequest request;
    if (size != sizeof request || data == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&request, data, sizeof request);
    if (request.tag != kWakeTag) return LV2_WORKER_ERR_UNKNOWN;
    // Cleared first: a change Run reads from here on asks for a call of its own.
    waiting_.store(false);
    // Held by Run, which is applying the same settings; whatever it misses, it sees missing.
    if (!applying_.test_and_set(std::memory_order_acquire)) {
        ApplyWanted();
        applying_.clear(std::memory_order_release);
    }
    return LV2_WORKER_SUCCESS;
}

void FilterInstance::NoteFallback(Fallback why) {
    Fallback none = Fallback::None;
    fallback_.compare_exchange_strong(none, why, std::memory_order_relaxed);
}

// Off the audio thread, where the host's log may be called.
void FilterInstance::ReportFallback() {
    const Fallback why = fallback_.load(std::memory_order_relaxed);
    if (why == Fallback::None || fallbackReported_.exchange(true)) return;
    Report("the host's worker %s: settings are applied on the audio thread",
           why == Fallback::Refused ? "refuses requests" : "runs requests late");
}

LV2_State_Status FilterInstance::Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                      const LV2_Feature* const* features) {
    ReportFallback();
    const LV2_URID_Map* map = MapFrom(features);
    if (map == nullptr) return LV2_STATE_ERR_NO_FEATURE;
    if (store == nullptr) return LV2_STATE_ERR_UNKNOWN;
    const StateRecord record = plug_.SaveRecord();
    if (record.size == 0) return LV2_STATE_ERR_UNKNOWN;
    return store(handle, map->map(map->handle, kStateKeyUri), record.bytes, record.size,
                 map->map(map->handle, LV2_ATOM__Chunk), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status FilterInstance::Restore(LV2_State_Retrieve_Function retrieve,
                                         LV2_State_Handle handle,
                                         const LV2_Feature* const* features) {
    const LV2_URID_Map* map = MapFrom(features);
    if (map == nullptr) {
        Report("cannot restore the state: the host maps no URIDs");
        return LV2_STATE_ERR_NO_FEATURE;
    }
    if (retrieve == nullptr) {
        Report("cannot restore the state: the host gave no way to read it");
        return LV2_STATE_ERR_UNKNOWN;
    }
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, map->map(map->handle, kStateKeyUri), &size, &type, &flags);
    StateRecord record;
    if (value == nullptr) {
        // LV2 resets a plug-in by restoring an empty state: the defaults apply.
        record = DefaultRecord();
    } else {
        if (type != map->map(map->handle, LV2_ATOM__Chunk)) {
            Report("the saved state is not this plug-in's record; nothing was restored");
            return LV2_STATE_ERR_BAD_TYPE;
        }
        const std::int32_t version =
            size >= 4 ? GetLE32(static_cast<const std::uint8_t*>(value)) : 0;
        if (size < 4 || !WellFormed(version, size)) {
            if (size >= 4 && version > kStateVersion)
                Report("the saved state is of a newer version (%d); nothing was restored", version);
            else
                Report("the saved state is damaged (%zu bytes); nothing was restored", size);
            return LV2_STATE_ERR_UNKNOWN;
        }
        std::memcpy(record.bytes, value, size);
        record.size = size;
    }
    const ApplyingLock lock(*this);
    plug_.LoadRecord(record);
    NoteRestored(record);
    return LV2_STATE_SUCCESS;
}

// After a restore the plug-in holds the record's values, which supersede any change still
// waiting: a port is sent again only when it moves away from them. With applying_ held.
void FilterInstance::NoteRestored(const StateRecord& record) {
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        applied_[i] = plug_.Param(i);
        wanted_[i].store(applied_[i], std::memory_order_relaxed);
    }
    appliedCenter_ =
        record.size == kStateSize && (record.bytes[kStateFlagsOffset] & kStateFlagsDCRemoval) != 0;
    wantedCenter_.store(appliedCenter_, std::memory_order_relaxed);
    appliedSerial_.store(wantedSerial_.load(), std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// The C entry points.

namespace {

// The handle is the pointer that Create returned to the host.
FilterInstance& Self(LV2_Handle instance) {
    return *static_cast<FilterInstance*>(instance);
}

LV2_State_Status StateSave(LV2_Handle instance, LV2_State_Store_Function store,
                           LV2_State_Handle handle, std::uint32_t,
                           const LV2_Feature* const* features) {
    return Self(instance).Save(store, handle, features);
}

LV2_State_Status StateRestore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle, std::uint32_t,
                              const LV2_Feature* const* features) {
    return Self(instance).Restore(retrieve, handle, features);
}

LV2_Worker_Status WorkerWork(LV2_Handle instance, LV2_Worker_Respond_Function,
                             LV2_Worker_Respond_Handle, std::uint32_t size, const void* data) {
    return Self(instance).Work(size, data);
}

// Work sends no responses, so there is nothing to handle here.
LV2_Worker_Status WorkerResponse(LV2_Handle, std::uint32_t, const void*) {
    return LV2_WORKER_SUCCESS;
}

void Run(LV2_Handle instance, std::uint32_t frames) TANDEM_NONBLOCKING {
    Self(instance).Run(frames);
}

const LV2_State_Interface kStateInterface = {&StateSave, &StateRestore};
// The null entry is the optional end_run callback.
const LV2_Worker_Interface kWorkerInterface = {&WorkerWork, &WorkerResponse, nullptr};

const LV2_Descriptor kDescriptor = {
    kPluginUri,
    [](const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
        -> LV2_Handle { return FilterInstance::Create(rate, bundle, features); },
    [](LV2_Handle instance, std::uint32_t port, void* data) { Self(instance).Connect(port, data); },
    [](LV2_Handle instance) { Self(instance).Activate(); },
    &Run,
    // deactivate: nothing to stop; the next activation clears what earlier audio left.
    [](LV2_Handle instance) { Self(instance).Deactivate(); },
    [](LV2_Handle instance) { delete static_cast<FilterInstance*>(instance); },
    [](const char* uri) -> const void* {
        // The host asks for each extension by URI; null tells it that the extension is not
        // supported.
        if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
        if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorkerInterface;
        return nullptr;
    },
};

} // namespace

} // namespace tandem::lv2

// Hosts count up from 0 until they get null, so this library offers one plug-in.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &tandem::lv2::kDescriptor : nullptr;
}
