// Four knobs with the editor's settings where the editor puts them, on a composition-root
// panel; shared by the headless and the X11 tests of the knob control.
#pragma once

#include "gui/controls/custom_wheel.h"

#include <string>
#include <vector>

namespace tandem::test {

struct EditorKnob {
    const char* name;
    Rect bounds; // on the panel
    std::int32_t min, max, def;
    int moveSpeed;
    TWheelOptions options;
    // The value after a drag of 10 pixels up, and after 8 more with Ctrl held.
    std::int32_t afterUp10, afterCtrlUp8;
};

inline const EditorKnob kEditorKnobs[] = {
    {"Type", {7, 8, 53, 48}, 100, 700, 100, 50, wwSmoothing, 131, 138},
    {"Freq", {172, 8, 218, 48}, 0, 1024, 512, 16, wwSmoothing, 522, 524},
    {"Q", {7, 58, 53, 98}, 0, 1024, 169, 16, wwSmoothing, 179, 181},
    {"Gain", {172, 58, 218, 98}, 0, 1024, 676, 16, wwSmoothing | wwCentered, 686, 688},
};

// A knob that counts its events.
class CountingKnob : public TCustomWheel {
public:
    CountingKnob(TWinControl* panel, const EditorKnob& k) : TCustomWheel(panel) {
        Name = std::u16string(k.name, k.name + std::char_traits<char>::length(k.name));
        SetBounds(k.bounds.left, k.bounds.top, k.bounds.Width(), k.bounds.Height());
        SetMin(k.min);
        SetMax(k.max);
        SetDefaultValue(k.def);
        SetValue(k.def);
        SetMoveSpeed(k.moveSpeed);
        SetSlowMotionDiv(4);
        SetHotSideX(4);
        SetFXWhen(FX_OnOver);
        SetOptions(k.options);
        SetCursor(crHandPoint);
        SetParent(panel);
        OnChange = [this](TObject*) { ++changes; };
        OnRelease = [this](TObject*) { ++releases; };
    }
    int changes = 0, releases = 0;
};

class KnobPanel : public TQuickCustomControl {
public:
    KnobPanel() : TQuickCustomControl(nullptr) {
        SetQuickOptions(QuickOptions() | QuickOption::NoFlicker | QuickOption::CompositionRoot);
        SetBounds(0, 0, 419, 105);
        for (const EditorKnob& k : kEditorKnobs)
            knobs.push_back(new CountingKnob(this, k));
    }
    std::vector<CountingKnob*> knobs;
};

} // namespace tandem::test
