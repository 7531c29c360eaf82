// What the filter plug-in needs of its editor form, beyond the plug-in base's seam: the
// parameters' controls, the value displays, the "Center" switch and the panel's moves. The
// filter editor (synth_form.h) implements it.
//
// GUI thread only.
#pragma once

#include "plugin/native_plug.h"

#include <memory>
#include <string>

namespace tandem {

class TTestPlug;

class TFilterEditor : public TEditorLink {
public:
    // Whether parameter `index` has a selector among the form's Selectors, and its range.
    virtual bool SelectorRange(std::int32_t index, std::int32_t& min, std::int32_t& max) const = 0;
    virtual std::int32_t SelectorValueAt(std::int32_t index) const = 0;
    // The selector takes `value`, clamped to its range, without notification.
    virtual void SetSelectorValue(std::int32_t index, std::int32_t value) = 0;
    // The value display of parameter `index`: `text` for a read-out label, the control's
    // value `controlValue` for the Q gauge.
    virtual void ShowValue(std::int32_t index, std::int32_t controlValue,
                           const std::u16string& text) = 0;
    // The "Center" switch, without notification.
    virtual void SetCenter(bool on) = 0;
    // The hint of the control of parameter `index` (empty without one).
    virtual std::u16string ControlHint(std::int32_t index) const = 0;
    // Message 0: the panel into the host's window `parent`, or back to its form (0).
    virtual void MoveTo(WindowHandle parent) = 0;
};

// The plug-in's editor, created hidden at its construction.
std::unique_ptr<TFilterEditor> CreateFilterEditor(TTestPlug& plug);

} // namespace tandem
