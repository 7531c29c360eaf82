// TSynthResModule: the process's one knob menu. Right-clicking a knob, the Q gauge or the
// "Center" switch opens WheelMenu: "&Reset" sets the control to its default, and below it the
// host's own entries for that parameter (message 18), a click on one of which goes back to
// the host (message 0). Every editor form of every instance shares the module; the first
// editor form makes it, the library's unload frees it.
//
// GUI thread only.
#pragma once

#include "framework/forms.h"
#include "gui/menus/quick_popup.h"

#include <cstdint>

namespace tandem {

class TNativeTandemPlug;

class TSynthResModule : public TDataModule {
public:
    // The components as the module's resource makes them; OnCreate is SynthResModuleCreate.
    // Make it with CreateComponent.
    explicit TSynthResModule(TComponent* owner);

    TQuickPopupMenu* WheelMenu;
    TMenuItem* ResetMenu;
    TMenuItem* N1; // the separator above the host's entries

    void SynthResModuleCreate(TObject* sender);
    void WheelMenuPopup(TObject* sender);
    void ResetMenuClick(TObject* sender);
    void EditEventsMenuClick(TObject* sender);
};

// The module, made on the first call (the first editor form's FormCreate).
TSynthResModule* SynthResModule();
// The module if it exists (null otherwise).
TSynthResModule* ExistingSynthResModule();
// At unload: a running menu closes, fly-outs and the module go, the menu look's fonts are
// released.
void FreeSynthResModule();

// Rebuilds the host's part of `root`: the kept items stay, the rest is deleted, then the host
// is asked for entry 0, 1, 2, … of parameter `index` (message 18) until it answers null or
// 256 entries came; each becomes an item with the entry's text, its id as Tag, checked for flag
// bit 1, greyed for flag bit 0, and `handler` as OnClick. The separator at position keep − 1
// shows exactly when an entry was added. Without a plug-in object (an editor that is no
// instance's) the host part stays empty.
void FillHostMenu(TNativeTandemPlug* plug, TMenuItem* root, std::int32_t index,
                  const TNotifyEvent& handler, int keep);
inline constexpr int kMaxHostMenuEntries = 256;

// Closes the running menu when it was opened for a control of `form` (the form is going).
void CloseMenuOpenedFor(const TComponent* form);

} // namespace tandem
