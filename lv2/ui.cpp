// The LV2 UI of the filter: an X11 UI that shows TandemPlug's own editor in the host's window.
// The UI hosts an instance of its own through the protocol, as the wrapper does for the
// audio, and keeps it in step with the plug-in's control ports: a knob turned in the editor
// (the plug-in reports it as a changed parameter) becomes a port write, a port event from the
// host moves the knob without a report back. The "Center" switch is no host parameter: its
// state is read from the instance's saved record on the idle calls, and written to its port
// when it changed.
//
// Threads: every call, the host's idle calls included, on the host's UI thread.
#include "lv2/plug_host.h"
#include "lv2/ports.h"

#include "plugin/param_units.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace tandem::lv2 {

namespace {

const void* Feature(const LV2_Feature* const* features, const char* uri) {
    for (std::size_t i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (features[i]->URI != nullptr && std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    return nullptr;
}

class FilterUi {
public:
    static FilterUi* Create(const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features) {
        void* parent = const_cast<void*>(Feature(features, LV2_UI__parent));
        if (parent == nullptr || write == nullptr || widget == nullptr || bundle == nullptr) {
            std::fprintf(stderr, "%s: the UI needs the host's parent window\n", kPlugFullName);
            return nullptr;
        }
        std::unique_ptr<FilterUi> self(new (std::nothrow) FilterUi);
        if (!self) return nullptr;
        self->write_ = write;
        self->controller_ = controller;
        std::string error;
        if (!self->plug_.Open(bundle, &Report, nullptr, error)) {
            std::fprintf(stderr, "%s: cannot load the plug-in for its UI: %s\n", kPlugFullName,
                         error.c_str());
            return nullptr;
        }
        self->plug_.OnParamChanged(&ParamChanged, self.get());
        // A host that takes touch gestures (automation's "touch" mode) hears grabs and releases.
        self->touch_ = static_cast<const LV2UI_Touch*>(Feature(features, LV2_UI__touch));
        if (self->touch_ != nullptr && self->touch_->touch != nullptr)
            self->plug_.OnGesture(&Gesture, self.get());
        self->log_ = static_cast<const LV2_Log_Log*>(Feature(features, LV2_LOG__log));
        const auto* map = static_cast<const LV2_URID_Map*>(Feature(features, LV2_URID__map));
        if (map != nullptr && map->map != nullptr)
            self->logWarning_ = map->map(map->handle, LV2_LOG__Warning);
        self->plug_.OnStatus(&Status, self.get());
        self->plug_.ShowEditor(reinterpret_cast<std::intptr_t>(parent));
        if (self->plug_.EditorHandle() == 0) {
            std::fprintf(stderr, "%s: the plug-in showed no editor\n", kPlugFullName);
            return nullptr;
        }
        self->plug_.Idle();
        // The editor's size, laid out at the display's density.
        std::int32_t w = 0, h = 0;
        const auto* resize = static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize));
        if (resize != nullptr && resize->ui_resize != nullptr && self->plug_.EditorSize(w, h))
            resize->ui_resize(resize->handle, w, h);
        self->center_ = self->CenterOn();
        *widget = reinterpret_cast<LV2UI_Widget>(self->plug_.EditorHandle());
        return self.release();
    }

    ~FilterUi() { plug_.ShowEditor(0); }

    void PortEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                   const void* buffer) {
        if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
        float v;
        std::memcpy(&v, buffer, sizeof v);
        if (std::isnan(v)) return;
        if (port >= kPortFirstParam && port < kPortCenter) {
            const auto index = std::int32_t(port - kPortFirstParam);
            // The echo of a value the editor wrote names the knob's own place: a knob between
            // two steps of the port's unit (the response of Type) must not snap back.
            const std::int32_t current = plug_.Param(index);
            if (std::fabs(ParamUnitValue(index, current) - v) <=
                1e-6 * std::max(1.0, std::fabs(double(v))))
                return;
            const std::int32_t raw = NearestRaw(index, v);
            if (raw != current) plug_.MoveControl(index, raw);
        } else if (port == kPortCenter) {
            const bool on = v > 0.5f;
            if (on != CenterOn()) SetCenter(on);
            center_ = on;
        }
    }

    // The host's idle call: the editor lives on it.
    int Idle() {
        plug_.Idle();
        if (const bool on = CenterOn(); on != center_) {
            center_ = on;
            const float value = on ? 1.0f : 0.0f;
            write_(controller_, kPortCenter, sizeof value, 0, &value);
        }
        return 0;
    }

private:
    FilterUi() = default;

    static void Report(void*, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", kPlugFullName, text.c_str());
    }

    // A degraded editor says so where the host shows its log (a console host: its terminal).
    static void Status(void* context, const std::string& text) {
        const auto& self = *static_cast<FilterUi*>(context);
        if (self.log_ != nullptr && self.log_->printf != nullptr && self.logWarning_ != 0)
            self.log_->printf(self.log_->handle, self.logWarning_, "%s: %s\n", kPlugFullName,
                              text.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", kPlugFullName, text.c_str());
    }

    static void ParamChanged(void* context, std::int32_t index, std::int32_t raw) {
        auto& self = *static_cast<FilterUi*>(context);
        if (index < 0 || index >= kParamCount) return;
        const auto value = float(ParamUnitValue(index, raw));
        self.write_(self.controller_, kPortFirstParam + std::uint32_t(index), sizeof value, 0,
                    &value);
    }

    static void Gesture(void* context, std::int32_t index, bool grabbed) {
        auto& self = *static_cast<FilterUi*>(context);
        if (index < 0 || index >= kParamCount) return;
        self.touch_->touch(self.touch_->handle, kPortFirstParam + std::uint32_t(index), grabbed);
    }

    bool CenterOn() {
        const StateRecord record = plug_.SaveRecord();
        return record.size == kStateSize &&
               (record.bytes[kStateFlagsOffset] & kStateFlagsDCRemoval) != 0;
    }

    // The flag travels in the saved record; loading it moves the switch without a report.
    void SetCenter(bool on) {
        StateRecord record = plug_.SaveRecord();
        if (record.size != kStateSize) return;
        std::uint8_t& flags = record.bytes[kStateFlagsOffset];
        flags = on ? (flags | kStateFlagsDCRemoval) : std::uint8_t(flags & ~kStateFlagsDCRemoval);
        plug_.LoadRecord(record);
    }

    PlugHost plug_;
    LV2UI_Write_Function write_ = nullptr;
    LV2UI_Controller controller_ = nullptr;
    const LV2_Log_Log* log_ = nullptr;
    const LV2UI_Touch* touch_ = nullptr;
    LV2_URID logWarning_ = 0;
    bool center_ = true;
};

FilterUi& Self(LV2UI_Handle ui) {
    return *static_cast<FilterUi*>(ui);
}

const LV2UI_Idle_Interface kIdleInterface = {
    [](LV2UI_Handle ui) { return Self(ui).Idle(); },
};

const LV2UI_Descriptor kUiDescriptor = {
    kUiUri,
    [](const LV2UI_Descriptor*, const char*, const char* bundle, LV2UI_Write_Function write,
       LV2UI_Controller controller, LV2UI_Widget* widget,
       const LV2_Feature* const* features) -> LV2UI_Handle {
        return FilterUi::Create(bundle, write, controller, widget, features);
    },
    [](LV2UI_Handle ui) { delete static_cast<FilterUi*>(ui); },
    [](LV2UI_Handle ui, std::uint32_t port, std::uint32_t size, std::uint32_t format,
       const void* buffer) { Self(ui).PortEvent(port, size, format, buffer); },
    [](const char* uri) -> const void* {
        return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdleInterface : nullptr;
    },
};

} // namespace

} // namespace tandem::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &tandem::lv2::kUiDescriptor : nullptr;
}
