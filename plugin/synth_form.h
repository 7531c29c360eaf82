// TSynthEditorForm: the filter's editor. Four knobs, the Q gauge, the "Center" switch, the
// captions, value read-outs and rounded bevels on one panel, SynthPanel, the window a host
// embeds. The plug-in creates one form per instance, hidden and owner-less; the form turns
// knob movements into host notifications and parameter updates, and the switch into the
// DC-removal flag. Everything the plug-in shows later (value texts, the gauge, knob
// positions echoed from the host) it pushes into the controls through its parameter path.
//
// Layout in 96-dpi pixels; FormCreate scales it to the main display density.
//
// GUI thread only.
#pragma once

#include "gui/controls/control_keys.h"
#include "gui/controls/quick_edit.h"
#include "gui/controls/quick_label.h"
#include "gui/controls/switch_selector.h"
#include "gui/controls/vector_bevel.h"
#include "gui/controls/vector_slider.h"
#include "gui/controls/vector_wheel.h"
#include "gui/forms/wp_form.h"
#include "plugin/params.h"

#include <array>

namespace tandem {

class TTestPlug;

class TSynthEditorForm : public TPluginSupportForm {
public:
    // The components as the form's resource makes them; OnCreate is FormCreate. Make it with
    // CreateComponent, so that FormCreate runs once the form is whole.
    explicit TSynthEditorForm(TComponent* owner);
    // The panel and its controls outlive this part of the form (their owner frees them) and
    // lose the keyboard as they go: their handlers into the form are cut first.
    ~TSynthEditorForm() override;

    TTestPlug* Plug = nullptr; // not owned; set right after the form is created
    // Parameter number to its control, filled by FormCreate from the controls' tags.
    std::array<TCustomSelector*, kParamCount> Selectors{};

    TWPControlForm* SynthPanel;
    TVectorBevel *TypeBevel, *FreqBevel, *QBevel, *GainBevel, *CenterBevel;
    TVectorWheel *TypeWheel, *FrequencyWheel, *QWheel, *GainWheel;
    TVectorSlider* QValueSlider;
    TSwitchSelector* CenterSelector;
    TQuickLabel *TypeLabel, *FrequencyLabel, *QLabel, *GainLabel, *CenterLabel;
    TQuickLabel *TypeValueLabel, *FrequencyValueLabel, *GainValueLabel, *LogoLabel;
    // Above every other control of the panel; hidden unless the focus came from a key.
    TFocusRing* FocusRing;
    // The typed entry over a knob's value label (the Q gauge for Q); hidden while closed.
    TQuickEdit* Entry;
    std::int32_t EntryIndex = -1; // the parameter being typed, -1 while closed

    // Which control the panel's keys are for, in reading order: Type, Freq, Center, Q, Gain.
    TKeyFocus KeyFocus;

    void FormCreate(TObject* sender);
    // OnChange of the four knobs.
    void WheelChange(TObject* sender);
    // OnPressChange of the four knobs: the host hears the grab and the release.
    void WheelPressChange(TObject* sender);
    // OnChange of the "Center" switch.
    void CenterSelectorChange(TObject* sender);
    // OnKeyDown of SynthPanel: Tab and Shift+Tab move the focus, Escape gives the keyboard
    // back to the host window, the focused control takes its keys; `key` is left as it came
    // (and goes on to the host window) for a key none of them takes.
    void PanelKeyDown(std::uint16_t& key, TShiftState shift);
    // OnKeyPress of SynthPanel: the characters an open entry types.
    void PanelKeyPress(char16_t& key);

    // The entry for parameter `index` over its value label, holding the value as shown.
    void OpenEntry(std::int32_t index);
    // The typed value to the knob, as a gesture sets it, and the entry closes; refused, the
    // host's status line says why, nothing is sent and the entry stays open (false).
    bool ApplyEntry();
    void CancelEntry();

private:
    void ControlPressed(TControl* control, TShiftState shift);
    void PanelPressed(TShiftState shift, int x, int y);
    std::uint32_t CurrentResponse() const;
    void FocusChanged();

    // The metrics the form was last scaled for.
    const TDispMetrics* metrics_ = &DefaultMetrics;
};

class TFilterEditor;
// The form behind a plug-in's editor (tests, benchmarks); null for another editor.
TSynthEditorForm* SynthFormOf(TFilterEditor* editor);

} // namespace tandem
