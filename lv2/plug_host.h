// The wrapper's side of the plug-in protocol: it loads TandemPlug from the bundle, creates an
// instance through CreatePlugInstance and talks to it through the operation table only, as
// any host of the protocol does. It answers the plug-in's host messages itself.
//
// Threads: Open and the destructor on the LV2 host's instantiation thread; Render on the
// audio thread; SetParam, Param, SaveRecord and LoadRecord wherever the plug-in's own contract
// allows its parameter and state operations (not the audio thread: they take the plug-in's
// settings lock).
#pragma once

#include "platform/module.h"
#include "plugin/protocol.h"
#include "plugin/state_record.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tandem::lv2 {

// Where the plug-in's error reports (host message 85) go.
using ReportFn = void (*)(void* context, const std::string& text);

// The saved record as bytes, held without allocation.
struct StateRecord {
    std::uint8_t bytes[kStateSize + 11] = {};
    std::size_t size = 0;
};

class PlugHost {
public:
    PlugHost() = default;
    ~PlugHost();
    PlugHost(const PlugHost&) = delete;
    PlugHost& operator=(const PlugHost&) = delete;

    // Loads the plug-in library `bundle`/TandemPlug and creates one instance; the path manager
    // answers `bundle`/locale for the message catalogues. False, with the reason in `error`,
    // when the library, its entry or the instance is missing.
    bool Open(const std::string& bundle, ReportFn report, void* context, std::string& error);

    // Protocol messages, in the plug-in's own terms.
    void SetSampleRate(std::intptr_t rate);
    void SetParam(std::int32_t index, std::int32_t raw);
    std::int32_t Param(std::int32_t index);
    StateRecord SaveRecord();
    void LoadRecord(const StateRecord& record);

    // `frames` interleaved stereo frames, in place. Audio thread; no allocation, no lock.
    void Render(float* frames, std::int32_t count) {
        plug_->Ops->RenderEffect(plug_, frames, frames, count);
    }

private:
    struct HostObject {
        TandemHost host{};
        PlugHost* self = nullptr;
    };
    struct PathManager {
        TandemPathManager manager{};
        PlugHost* self = nullptr;
    };

    static std::intptr_t TANDEM_CALL Dispatch(TandemHost* host, std::int32_t tag, std::int32_t id,
                                              std::intptr_t index, std::intptr_t value);
    static void TANDEM_CALL ParamChanged(TandemHost*, std::int32_t, std::int32_t, std::int32_t) {}
    static void TANDEM_CALL ShowHint(TandemHost*, std::int32_t, const char*) {}
    static std::int32_t TANDEM_CALL GetPath(TandemPathManager* manager, std::int32_t number,
                                            const char* text, std::int32_t zero, std::int32_t four,
                                            char* buffer);

    HostObject object_;
    PathManager paths_;
    std::string catalogues_;
    ReportFn report_ = nullptr;
    void* reportContext_ = nullptr;
    ModuleHandle module_ = nullptr;
    TandemPlug* plug_ = nullptr;
};

} // namespace tandem::lv2
