// A wrapper's side of the plug-in protocol: it loads TandemPlug from the wrapper's folder,
// creates an instance through CreatePlugInstance and talks to it through the operation table
// only, as any host of the protocol does. It answers the plug-in's host messages itself. The
// LV2 wrapper, its UI and the LADSPA wrapper share it.
//
// Threads: Open and the destructor on the host's instantiation thread (the LV2 UI's: its GUI
// thread); Render on the audio thread; SetParam, Param, SaveRecord and LoadRecord wherever the
// plug-in's own contract allows its parameter and state operations (not the audio thread:
// they take the plug-in's settings lock); the editor's calls on the GUI thread.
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
// Where the plug-in's parameter changes (host operation 1: a knob its editor turned) go.
using ParamChangedFn = void (*)(void* context, std::int32_t index, std::int32_t raw);
// Where the grab and the release of a parameter's control (host message 90) go.
using GestureFn = void (*)(void* context, std::int32_t index, bool grabbed);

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
    // answers `bundle`/locale for the message catalogues, the host's text is `hostText`. False,
    // with the reason in `error`, when the library, its entry or the instance is missing.
    bool Open(const std::string& bundle, ReportFn report, void* context, std::string& error,
              const char* hostText = "tandem-plain-filter.lv2");
    // The plug-in's status texts (message 22; what its editor draws without, among others) go
    // to `status` from here on; progress positions are left out (GUI thread).
    void OnStatus(ReportFn status, void* context) {
        status_ = status;
        statusContext_ = context;
    }
    // Parameter changes the plug-in reports go to `changed` from here on (GUI thread).
    void OnParamChanged(ParamChangedFn changed, void* context) {
        changed_ = changed;
        changedContext_ = context;
    }

    // From here on the plug-in tells when the user grabs and releases a parameter's control,
    // and it goes to `gesture` (GUI thread).
    void OnGesture(GestureFn gesture, void* context);

    // Protocol messages, in the plug-in's own terms.
    void SetSampleRate(std::intptr_t rate);
    void SetParam(std::int32_t index, std::int32_t raw);
    std::int32_t Param(std::int32_t index);
    // Takes `raw` and moves the editor's control to it, without a report back.
    void MoveControl(std::int32_t index, std::int32_t raw);
    StateRecord SaveRecord();
    void LoadRecord(const StateRecord& record);
    // The "Center" switch, which has no host parameter: through the saved record.
    void SetCenter(bool on);
    // Forgets earlier audio (the filter's and the DC remover's memory) at `rate`.
    void ClearAudio(std::intptr_t rate);
    // The editor (GUI thread): message 0 with a parent window (0 hides it), its handle and
    // client size (message 5), and the host's idle call.
    void ShowEditor(std::intptr_t parent);
    TandemWindow EditorHandle() const { return plug_->EditorHandle; }
    bool EditorSize(std::int32_t& width, std::int32_t& height);
    void Idle() { plug_->Ops->IdleNotify(plug_); }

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
    static void TANDEM_CALL ParamChanged(TandemHost* host, std::int32_t tag, std::int32_t index,
                                         std::int32_t value);
    static void TANDEM_CALL ShowHint(TandemHost*, std::int32_t, const char*) {}
    static std::int32_t TANDEM_CALL GetPath(TandemPathManager* manager, std::int32_t number,
                                            const char* text, std::int32_t zero, std::int32_t four,
                                            char* buffer);

    HostObject object_;
    PathManager paths_;
    std::string catalogues_;
    const char* hostText_ = nullptr;
    ReportFn report_ = nullptr;
    void* reportContext_ = nullptr;
    ReportFn status_ = nullptr;
    void* statusContext_ = nullptr;
    ParamChangedFn changed_ = nullptr;
    void* changedContext_ = nullptr;
    GestureFn gesture_ = nullptr;
    void* gestureContext_ = nullptr;
    ModuleHandle module_ = nullptr;
    TandemPlug* plug_ = nullptr;
};

} // namespace tandem::lv2
