#include "plugin/synth_res.h"

#include "gui/controls/selector.h"
#include "plugin/filter_plug.h"
#include "plugin/gui_host.h"
#include "plugin/synth_form.h"
#include "util/utf.h"

#include <memory>

namespace tandem {

namespace {

TSynthResModule* g_module = nullptr;

// A host's entry text is read up to its terminating zero, at most this far.
constexpr std::size_t kEntryTextLimit = 4096;

constexpr TColor kMenuTint = 0x88837A;

// The instance behind a control of an editor form: through the control's owner, the form (its
// parents lead to the host's window once the panel is embedded).
TTestPlug* PlugOf(const TControl* control) {
    if (!control) return nullptr;
    auto* form = dynamic_cast<TSynthEditorForm*>(control->Owner());
    return form ? form->Plug : nullptr;
}

// The control a menu was opened for, while it is whole.
TControl* LiveControl(TComponent* c) {
    auto* control = dynamic_cast<TControl*>(c);
    if (!control || (control->ComponentState() & csDestroying)) return nullptr;
    return control;
}

std::intptr_t MenuRequest(std::intptr_t code, std::intptr_t value) {
    return QuickMenuNavigate(code, value);
}

} // namespace

TSynthResModule::TSynthResModule(TComponent* owner) : TDataModule(owner) {
    Name = u"SynthResModule";
    WheelMenu = new TQuickPopupMenu(this);
    WheelMenu->Name = u"WheelMenu";
    // Captions are shown as written.
    WheelMenu->AutoHotkeys = maManual;
    WheelMenu->AutoLineReduction = maManual;
    WheelMenu->OnPopup = [this](TObject* sender) { WheelMenuPopup(sender); };
    ResetMenu = WheelMenu->CreateMenuItem(this);
    ResetMenu->Name = u"ResetMenu";
    ResetMenu->Caption = u"&Reset";
    ResetMenu->OnClick = [this](TObject* sender) { ResetMenuClick(sender); };
    WheelMenu->Items()->Add(ResetMenu);
    N1 = WheelMenu->CreateMenuItem(this);
    N1->Name = u"N1";
    N1->Caption = u"-";
    WheelMenu->Items()->Add(N1);
    OnCreate = [this](TObject* sender) { SynthResModuleCreate(sender); };
}

void TSynthResModule::SynthResModuleCreate(TObject*) {
    // 1. The texts in the user's language.
    TranslateComponent(this);
    // 2. Every menu of the library takes the editor's hue.
    DefaultMenuProp().Tint(kMenuTint);
}

void TSynthResModule::WheelMenuPopup(TObject* sender) {
    auto* menu = dynamic_cast<TQuickPopupMenu*>(sender);
    if (!menu) return;
    // 1, 2. The control under the pointer names the parameter.
    TControl* control = LiveControl(menu->PopupComponent());
    const auto index = control ? std::int32_t(control->Tag) : -1;
    menu->Items()->Tag = index;
    // 3. The host's entries for it, below "&Reset" and the separator.
    FillHostMenu(
        PlugOf(control), menu->Items(), index, [this](TObject* item) { EditEventsMenuClick(item); },
        2);
}

void TSynthResModule::ResetMenuClick(TObject*) {
    // The component may have gone since the click was posted; a display-only control (the
    // disabled Q gauge) has no value of its own to reset.
    auto* selector = dynamic_cast<TCustomSelector*>(LiveControl(WheelMenu->PopupComponent()));
    if (!selector || !selector->Enabled()) return;
    selector->ResetToDefault();
}

void TSynthResModule::EditEventsMenuClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    auto* menu = dynamic_cast<TPopupMenu*>(item->GetParentMenu());
    TControl* control = menu ? LiveControl(menu->PopupComponent()) : nullptr;
    TTestPlug* plug = PlugOf(control);
    if (!plug) return;
    plug->SendHost(TANDEM_HOST_MENU_CLICK, control->Tag, item->Tag);
}

TSynthResModule* ExistingSynthResModule() {
    return g_module;
}

TSynthResModule* SynthResModule() {
    if (!g_module) {
        g_module = CreateComponent<TSynthResModule>(nullptr);
        // The host's navigation message reaches the running menu; the menus go first at
        // unload.
        SetMenuRequestHandler(&MenuRequest);
        AddGuiShutdownStep(&FreeSynthResModule);
    }
    return g_module;
}

void FreeSynthResModule() {
    CloseActiveQuickMenu();
    if (TSynthResModule* m = g_module) {
        g_module = nullptr;
        m->Free();
    }
    SetMenuRequestHandler(nullptr);
    ShutDownQuickMenus();
}

void FillHostMenu(TNativeTandemPlug* plug, TMenuItem* root, std::int32_t index,
                  const TNotifyEvent& handler, int keep) {
    if (!root) return;
    keep = std::max(0, keep);
    // 1. The separator above the host's part shows only with entries below it.
    TMenuItem* separator = keep > 0 && keep <= root->Count() && root->Items(keep - 1)->IsLine()
                               ? root->Items(keep - 1)
                               : nullptr;
    if (separator) separator->Visible = false;
    // 2. The previous host part goes.
    while (root->Count() > keep)
        root->Delete(root->Count() - 1);
    if (!plug) return;
    // 3. The host's entries, a bounded number of them.
    TMenu* menu = root->GetParentMenu();
    bool added = false;
    for (std::int32_t id = 0; id < kMaxHostMenuEntries; ++id) {
        const auto* entry = reinterpret_cast<const TandemMenuEntry*>(
            plug->SendHost(TANDEM_HOST_MENU_ENTRY, index, id));
        if (!entry) break;
        TMenuItem* item = menu ? menu->CreateMenuItem(nullptr) : new TMenuItem(nullptr);
        item->Caption = Utf8ToUtf16Bounded(entry->Text, kEntryTextLimit);
        item->Tag = id;
        item->SetChecked((entry->Flags & 2) != 0);
        item->Enabled = (entry->Flags & 1) == 0;
        item->OnClick = handler;
        root->Add(item);
        added = true;
    }
    if (separator) separator->Visible = added;
}

void CloseMenuOpenedFor(const TComponent* form) {
    TQuickPopupMenu* menu = ActiveQuickMenu();
    if (!menu || !form) return;
    const auto* control = dynamic_cast<const TControl*>(menu->PopupComponent());
    if (control && control->Owner() == form) menu->CloseMenu();
}

} // namespace tandem
