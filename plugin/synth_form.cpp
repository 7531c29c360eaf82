#include "plugin/synth_form.h"

#include "plugin/filter_editor.h"
#include "plugin/filter_plug.h"
#include "plugin/param_units.h"
#include "plugin/synth_res.h"

#include "framework/classes.h"
#include "platform/catalogue.h"
#include "platform/gdi.h"
#include "settings/disp_metrics.h"
#include "util/utf.h"

#include <charconv>

namespace tandem {

namespace {

// ---- the layout, in 96-dpi pixels -------------------------------------------------------------

constexpr int kFormWidth = 486, kFormHeight = 105;
constexpr TColor kFormColor = 0, kPanelColor = 3880753, kBevelColor = 4604732;
constexpr TColor kHeadingText = 12038306, kHeadingPlate = 5459268;
constexpr TColor kReadoutText = 15053785, kReadoutPlate = 7630693;
constexpr TColor kSwitchText = 12828601, kSwitchBorder = 1447446, kLogoColor = 5262147;

// Negative because tags 0 to 3 mean a parameter: with one of those, FormCreate would file the
// slider or the switch in Selectors as that parameter's knob.
constexpr std::intptr_t kSliderTag = -3, kSwitchTag = -1;

// Position and size are relative to the parent given to Make, which is SynthPanel for the controls
// placed here.
struct Place {
    const char16_t* name;
    std::intptr_t tag;
    int left, top, width, height;
};

// The constructor picks these by position, so the order must stay. Their tag 0 equals kParamType,
// but FormCreate files only controls that cast to TCustomSelector.
constexpr Place kBevels[] = {
    {u"TypeBevel", 0, 5, 5, 160, 45},    {u"FreqBevel", 0, 170, 5, 160, 45},
    {u"QBevel", 0, 5, 55, 160, 45},      {u"GainBevel", 0, 170, 55, 160, 45},
    {u"CenterBevel", 0, 336, 5, 77, 45},
};
// One knob per parameter, in parameter order; ranges, defaults and hints come from the
// parameter table.
constexpr Place kKnobs[kParamCount] = {
    {u"TypeWheel", kParamType, 7, 8, 46, 40},
    {u"FrequencyWheel", kParamFreq, 172, 8, 46, 40},
    {u"QWheel", kParamQ, 7, 58, 46, 40},
    {u"GainWheel", kParamGain, 172, 58, 46, 40},
};
// Indexed by parameter, like kKnobs. If kParamCount grows and this list does not, the new knob
// silently gets speed 0.
constexpr int kKnobMoveSpeed[kParamCount] = {50, 16, 16, 16};
constexpr struct {
    Place place;
    const char16_t* caption;
} kHeadings[] = {
    {{u"TypeLabel", 0, 59, 5, 106, 16}, u"TYPE"},
    {{u"FrequencyLabel", 1, 224, 5, 106, 16}, u"FREQ"},
    {{u"QLabel", 1, 59, 55, 106, 16}, u"Q"},
    {{u"GainLabel", 1, 224, 55, 106, 16}, u"GAIN"},
    {{u"CenterLabel", 1, 353, 5, 60, 16}, u"CENTER"},
};
// Placeholders until the plug-in writes the value texts.
constexpr struct {
    Place place;
    const char16_t* caption;
} kReadouts[] = {
    {{u"TypeValueLabel", 0, 60, 31, 102, 14}, u"Low pass"},
    {{u"FrequencyValueLabel", 0, 225, 31, 102, 14}, u"1000 Hz"},
    {{u"GainValueLabel", 0, 225, 81, 102, 14}, u"0.0 dB"},
};

// The form is passed as the owner and the parent only as the place of display. OwnsControlByForm
// relies on this, since it compares a control's owner with the form.
template <typename T> T* Make(TSynthEditorForm* form, TWinControl* parent, const Place& p) {
    T* c = new T(form);
    c->Name = p.name;
    c->Tag = p.tag;
    c->SetBounds(p.left, p.top, p.width, p.height);
    c->SetParent(parent);
    return c;
}

TVectorBevel* MakeBevel(TSynthEditorForm* form, const Place& p) {
    auto* b = Make<TVectorBevel>(form, form->SynthPanel, p);
    b->SetStyle(VB_PlainRounded);
    b->SetColor(kBevelColor);
    return b;
}

TVectorWheel* MakeKnob(TSynthEditorForm* form, std::int32_t index) {
    const ParamSpec& param = kParams[index];
    auto* k = Make<TVectorWheel>(form, form->SynthPanel, kKnobs[index]);
    k->SetMin(param.min);
    k->SetMax(param.max);
    k->SetDefaultValue(param.def);
    k->SetValue(param.def);
    k->SetMoveSpeed(kKnobMoveSpeed[index]);
    k->SetSlowMotionDiv(4);
    k->SetHotSideX(4);
    k->SetRulerBigSteps(2);
    k->SetRulerSmallSteps(9);
    k->SetLook(EditorKnobLook(index == kParamType));
    k->SetOptions(wwSmoothing | (index == kParamGain ? wwCentered : 0));
    k->SetFXWhen(FX_OnOver);
    k->SetCursor(crHandPoint);
    k->Hint = param.hint;
    k->OnChange = [form](TObject* sender) { form->WheelChange(sender); };
    k->OnPressChange = [form](TObject* sender) { form->WheelPressChange(sender); };
    return k;
}

TQuickLabel* MakeHeading(TSynthEditorForm* form, const Place& p, const char16_t* caption) {
    auto* l = Make<TQuickLabel>(form, form->SynthPanel, p);
    l->SetStyle(QL_RoundedSubtle);
    l->SetAlignment(taCenter);
    l->SetOptions(loVCenter | loNoFlicker | loNoClicks | loNoMoveUp | loHCenter);
    TQuickFont* f = l->QuickFont();
    f->SetName("Arial");
    f->SetHeight(9);
    f->SetWeight(0.5f);
    f->SetXSpacing(0.65);
    f->SetColor(kHeadingText);
    l->SetColor(kHeadingPlate);
    l->SetCaption(caption);
    l->SetEnabled(false);
    // Placed last: a new label sizes itself to its caption until its options say otherwise.
    l->SetBounds(p.left, p.top, p.width, p.height);
    return l;
}

TQuickLabel* MakeReadout(TSynthEditorForm* form, const Place& p, const char16_t* caption) {
    auto* l = Make<TQuickLabel>(form, form->SynthPanel, p);
    l->SetOptions(loTransparent | loNoFlicker | loNoClicks | loNoMoveUp);
    l->QuickFont()->SetName("P_Normal");
    l->QuickFont()->SetColor(kReadoutText);
    l->SetColor(kReadoutPlate);
    l->SetCaption(caption);
    l->SetEnabled(false);
    // Placed last: a new label sizes itself to its caption until its options say otherwise.
    l->SetBounds(p.left, p.top, p.width, p.height);
    return l;
}

// The metrics reach every canvas of the tree, windowless controls included: each draws
// through its own.
void AssignMetrics(TControl* c, const TDispMetrics* m) {
    // Only the pointer is stored in each canvas, so the metrics object must outlive the whole
    // tree. A control without a canvas of its own is skipped, but its children are still visited
    // below.
    if (TQuickControlCanvasEx* canvas = QuickCanvasOf(c)) canvas->DispMetrics = m;
    // A form is also reached through its own QuickCanvas, in addition to whatever QuickCanvasOf
    // finds.
    if (auto* form = dynamic_cast<TCustomWPForm*>(c)) form->QuickCanvas()->DispMetrics = m;
    // Only windowed controls have children, so the recursion ends at the windowless ones.
    if (auto* w = dynamic_cast<TWinControl*>(c))
        for (int i = 0; i < w->ControlCount(); ++i)
            AssignMetrics(w->Controls(i), m);
}

} // namespace

// ---- TSynthEditorForm ---------------------------------------------------------------------------

TSynthEditorForm::TSynthEditorForm(TComponent* owner) : TPluginSupportForm(owner) {
    Name = u"SynthForm";
    SetCaption(u"SynthForm");
    SetColor(kFormColor);
    Font()->SetName(u"MS Sans Serif");
    Font()->SetHeight(-11);
    SetBounds(0, 0, kFormWidth, kFormHeight);

    SynthPanel = new TWPControlForm(this);
    SynthPanel->Name = u"SynthPanel";
    SynthPanel->SetBounds(0, 0, 419, 105);
    SynthPanel->SetColor(kPanelColor);
    SynthPanel->SetNoFlicker(true);
    SynthPanel->SetTransparent(false);
    SynthPanel->SetParent(this);

    TypeBevel = MakeBevel(this, kBevels[0]);
    FreqBevel = MakeBevel(this, kBevels[1]);
    QBevel = MakeBevel(this, kBevels[2]);
    GainBevel = MakeBevel(this, kBevels[3]);
    CenterBevel = MakeBevel(this, kBevels[4]);

    TypeWheel = MakeKnob(this, kParamType);
    FrequencyWheel = MakeKnob(this, kParamFreq);
    QWheel = MakeKnob(this, kParamQ);
    GainWheel = MakeKnob(this, kParamGain);

    // Set up as if loaded from a stream: its auto-size waits for the finished look, which
    // leaves it 108 wide (a look half set up would widen it).
    QValueSlider = new TVectorSlider(this);
    QValueSlider->SetComponentState(csLoading);
    QValueSlider->Name = u"QValueSlider";
    QValueSlider->Tag = kSliderTag;
    QValueSlider->SetBounds(56, 84, 108, 14);
    QValueSlider->SetParent(SynthPanel);
    QValueSlider->SetOrientation(trHorizontal);
    QValueSlider->SetRulerBigSteps(0);
    QValueSlider->SetRulerSmallSteps(1);
    QValueSlider->SetMin(0);
    QValueSlider->SetMax(1024);
    QValueSlider->SetDefaultValue(768);
    QValueSlider->SetValue(768);
    QValueSlider->SetMoveSpeed(16);
    QValueSlider->SetSlowMotionDiv(4);
    QValueSlider->SetLook(EditorSliderLook());
    QValueSlider->SetOptions(wwAutoSize | wwSmoothing | wwSliderIncMode);
    QValueSlider->SetFXWhen(FX_OnOver);
    QValueSlider->Hint = u"|^b^a";
    QValueSlider->EndLoading();

    CenterSelector =
        Make<TSwitchSelector>(this, SynthPanel, {u"CenterSelector", kSwitchTag, 340, 23, 41, 26});
    CenterSelector->SetNumCols(1);
    CenterSelector->SetNumRows(2);
    CenterSelector->SetCaptions({u"Off", u"On"});
    CenterSelector->SetDefaultValue(1);
    CenterSelector->SetValue(1);
    CenterSelector->SetTransparent(true);
    CenterSelector->QuickFont()->SetName("P_SmallBold");
    CenterSelector->QuickFont()->SetColor(kSwitchText);
    CenterSelector->SetBorderColor(kSwitchBorder);
    CenterSelector->Hint = u"|^aRemove DC offset";
    CenterSelector->OnChange = [this](TObject* sender) { CenterSelectorChange(sender); };

    TypeLabel = MakeHeading(this, kHeadings[0].place, kHeadings[0].caption);
    FrequencyLabel = MakeHeading(this, kHeadings[1].place, kHeadings[1].caption);
    QLabel = MakeHeading(this, kHeadings[2].place, kHeadings[2].caption);
    GainLabel = MakeHeading(this, kHeadings[3].place, kHeadings[3].caption);
    CenterLabel = MakeHeading(this, kHeadings[4].place, kHeadings[4].caption);
    TypeValueLabel = MakeReadout(this, kReadouts[0].place, kReadouts[0].caption);
    FrequencyValueLabel = MakeReadout(this, kReadouts[1].place, kReadouts[1].caption);
    GainValueLabel = MakeReadout(this, kReadouts[2].place, kReadouts[2].caption);

    LogoLabel = Make<TQuickLabel>(this, SynthPanel, {u"LogoLabel", 0, 344, 35, 59, 73});
    LogoLabel->SetAlignment(taCenter);
    LogoLabel->SetOptions(loTransparent | loNoFlicker | loNoClicks | loNoMoveUp);
    LogoLabel->QuickFont()->SetName("P_CVGlyphs");
    LogoLabel->QuickFont()->SetHeight(46);
    LogoLabel->QuickFont()->SetColor(kLogoColor);
    LogoLabel->SetCaption(u"\uF50C");
    LogoLabel->SetEnabled(false);
    LogoLabel->SetBounds(344, 35, 59, 73);

    Entry = new TQuickEdit(this);
    Entry->Name = u"Entry";
    Entry->QuickFont()->SetName("P_Normal");
    Entry->QuickFont()->SetColor(kReadoutText);
    Entry->SetPlateColor(kReadoutPlate);
    Entry->SetVisible(false);
    Entry->SetParent(SynthPanel);

    FocusRing = new TFocusRing(this);
    FocusRing->Name = u"FocusRing";
    FocusRing->SetRingColor(kReadoutText);
    FocusRing->SetParent(SynthPanel);

    // The panel takes the keyboard on a click into one of its controls, and after Tab.
    SynthPanel->TabStop = true;
    SynthPanel->OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState shift) {
        PanelKeyDown(key, shift);
    };
    SynthPanel->OnKeyPress = [this](TObject*, char16_t& key) { PanelKeyPress(key); };
    // The keyboard gone (to the host, or for a moment while the X server moves it about
    // with the pointer): no ring, no entry; the control is kept for the keyboard's return.
    SynthPanel->OnExit = [this](TObject*) {
        CancelEntry();
        KeyFocus.Focus(KeyFocus.Focused(), false);
    };
    SynthPanel->OnMouseDown = [this](TObject*, TMouseButton, TShiftState shift, int x, int y) {
        PanelPressed(shift, x, y);
    };
    for (TVectorWheel* k : {TypeWheel, FrequencyWheel, QWheel, GainWheel})
        k->OnDblClick = [this, k](TObject*) { OpenEntry(std::int32_t(k->Tag)); };
    KeyFocus.SetOrder({TypeWheel, FrequencyWheel, CenterSelector, QWheel, GainWheel});
    for (TControl* c : KeyFocus.Order())
        c->OnMouseDown = [this, c](TObject*, TMouseButton, TShiftState shift, int, int) {
            ControlPressed(c, shift);
        };
    KeyFocus.OnChange = [this] { FocusChanged(); };

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
}

TSynthEditorForm::~TSynthEditorForm() {
    SynthPanel->OnKeyDown = nullptr;
    SynthPanel->OnKeyPress = nullptr;
    SynthPanel->OnExit = nullptr;
    SynthPanel->OnMouseDown = nullptr;
    for (TControl* c : KeyFocus.Order()) {
        c->OnMouseDown = nullptr;
        c->OnDblClick = nullptr;
    }
    KeyFocus.OnChange = nullptr;
}

void TSynthEditorForm::FormCreate(TObject*) {
    // 1. The texts in the user's language.
    TranslateComponent(this);
    // 2. The shared knob menu, made by the first editor form of the process.
    TQuickPopupMenu* menu = SynthResModule()->WheelMenu;
    for (TControl* c : std::initializer_list<TControl*>{TypeWheel, FrequencyWheel, QWheel,
                                                        GainWheel, QValueSlider, CenterSelector})
        c->SetPopupMenu(menu);
    // 3. Parameter number to control, from the tags of the panel's selectors. A tag outside
    // the parameters (the gauge's and the switch's are negative) is no parameter's.
    Selectors.fill(nullptr);
    // Only direct children of the panel are searched. If two selectors carried the same parameter
    // tag, the later one would take the entry.
    for (int i = 0; i < SynthPanel->ControlCount(); ++i) {
        auto* s = dynamic_cast<TCustomSelector*>(SynthPanel->Controls(i));
        if (s && s->Tag >= 0 && s->Tag < kParamCount) Selectors[std::size_t(s->Tag)] = s;
    }
    // 4. The gauge only shows Q.
    QValueSlider->SetEnabled(false);
    // 5. The display's density: every canvas draws through the main metrics, and the layout
    // grows with it (not at 96 dpi).
    const TDispMetrics* m = &MainMetrics;
    // The comparison with metrics_ keeps a second call from enlarging a layout that was already
    // scaled for the same metrics.
    const bool scale = m != metrics_ && m->PPI != 96;
    AssignMetrics(this, m);
    if (scale) {
        TQuickPaintList* list = SynthPanel->QuickCanvas()->PaintList();
        // Raised and lowered by one instead of set, so that a lock held by a caller stays in
        // force. The list is invalidated once, after all controls have their new sizes.
        ++list->LockCount;
        // At 144 dpi the factor is 144 / 96 = 1.5, so a knob 46 wide becomes 69.
        ScaleBy(m->PPI, 96);
        --list->LockCount;
        list->Invalidate();
    }
    // Stored last, because the scale test above needs the previous metrics.
    metrics_ = m;
}

void TSynthEditorForm::WheelChange(TObject* sender) {
    auto* knob = dynamic_cast<TCustomSelector*>(sender);
    // Plug is set only after the form has been created, so a change that arrives earlier is
    // dropped here.
    if (!knob || !Plug) return;
    const auto index = std::int32_t(knob->Tag);
    const std::int32_t value = knob->Value();
    // 1. The host hears the integer value of its parameter.
    Plug->NotifyParamChanged(index, value);
    // 2. The filter takes it; the knob and the read-out follow, the hint line shows it.
    Plug->ParamExchange(index, value, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL | TANDEM_PARAM_HINT);
}

void TSynthEditorForm::WheelPressChange(TObject* sender) {
    auto* knob = dynamic_cast<TVectorWheel*>(sender);
    if (!knob || !Plug) return;
    Plug->NotifyGesture(std::int32_t(knob->Tag), knob->Pressed());
}

void TSynthEditorForm::CenterSelectorChange(TObject*) {
    // Not a host parameter: the render path reads the flag on its next block; the saved
    // state carries it.
    if (Plug) Plug->SetDCRemovalOn(CenterSelector->Value() == 1);
}

void TSynthEditorForm::ControlPressed(TControl* control, TShiftState shift) {
    // The press of a double click comes after the double click opened the entry.
    const bool opened =
        (shift & ssDouble) && EntryIndex >= 0 && Selectors[std::size_t(EntryIndex)] == control;
    if (!opened) CancelEntry();
    KeyFocus.Focus(control, false);
    if (!SynthPanel->Focused() && SynthPanel->HandleAllocated()) SynthPanel->SetFocus();
}

void TSynthEditorForm::PanelPressed(TShiftState shift, int x, int y) {
    CancelEntry();
    // A double click on a value label opens its knob's entry: the labels let the mouse
    // through to the panel.
    if (!(shift & ssDouble)) return;
    const TQuickLabel* labels[kParamCount] = {TypeValueLabel, FrequencyValueLabel, nullptr,
                                              GainValueLabel};
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        const TQuickLabel* l = labels[i];
        if (l && x >= l->Left() && x < l->Left() + l->Width() && y >= l->Top() &&
            y < l->Top() + l->Height())
            OpenEntry(i);
    }
}

std::uint32_t TSynthEditorForm::CurrentResponse() const {
    return FilterTypeOfFraction(ParamFraction(kParamType, TypeWheel->Value()));
}

void TSynthEditorForm::OpenEntry(std::int32_t index) {
    if (index < 0 || index >= kParamCount || !Selectors[std::size_t(index)]) return;
    CancelEntry();
    // Q has no read-out: its entry covers the gauge.
    TControl* place = QValueSlider;
    if (index == kParamType) place = TypeValueLabel;
    if (index == kParamFreq) place = FrequencyValueLabel;
    if (index == kParamGain) place = GainValueLabel;
    std::u16string text;
    if (index == kParamQ) {
        const double q =
            QualityOfFraction(CurrentResponse(), ParamFraction(kParamQ, QWheel->Value()));
        char buffer[32];
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, q, std::chars_format::fixed, 2);
        text = Utf8ToUtf16(std::string(buffer, r.ptr));
    } else {
        text = static_cast<TQuickLabel*>(place)->Caption();
    }
    // The label's font at the label's density.
    if (auto* label = dynamic_cast<TQuickLabel*>(place))
        Entry->QuickFont()->SetHeight(label->QuickFont()->Height());
    Entry->SetBounds(place->Left(), place->Top(), place->Width(), place->Height());
    Entry->SetText(text);
    Entry->BringToFront();
    Entry->SetVisible(true);
    EntryIndex = index;
    if (!SynthPanel->Focused() && SynthPanel->HandleAllocated()) SynthPanel->SetFocus();
    KeyFocus.Focus(Selectors[std::size_t(index)], KeyFocus.ByKeyboard());
    FocusChanged();
}

bool TSynthEditorForm::ApplyEntry() {
    if (EntryIndex < 0) return true;
    std::u16string text = Entry->Text();
    // The read-out shows the response in the user's language; the parser reads the English
    // names, to which a shown name goes back whole.
    if (EntryIndex == kParamType)
        for (const char16_t* name : kFilterTypeNames)
            if (Translate(name) == text) text = name;
    const ParsedValue v = ParseParamText(EntryIndex, text, CurrentResponse());
    if (v.kind != ParsedValue::Accepted) {
        if (Plug) {
            const std::string status = Utf16ToUtf8(v.message);
            Plug->SendHost(TANDEM_HOST_STATUS, 0, reinterpret_cast<std::intptr_t>(status.c_str()));
        }
        return false;
    }
    TCustomSelector* knob = Selectors[std::size_t(EntryIndex)];
    // Closed without the hint of the value it had: the change brings the new one.
    EntryIndex = -1;
    Entry->SetVisible(false);
    FocusRing->Show(KeyFocus.ByKeyboard() ? KeyFocus.Focused() : nullptr);
    knob->SetValueEx(v.raw, true);
    return true;
}

void TSynthEditorForm::CancelEntry() {
    if (EntryIndex < 0) return;
    EntryIndex = -1;
    Entry->SetVisible(false);
    FocusChanged();
}

void TSynthEditorForm::PanelKeyPress(char16_t& key) {
    if (EntryIndex >= 0 && Entry->Char(key)) key = 0;
}

void TSynthEditorForm::FocusChanged() {
    TControl* c = KeyFocus.Focused();
    const bool shown = KeyFocus.ByKeyboard() || EntryIndex >= 0;
    FocusRing->Show(shown ? c : nullptr);
    if (c && Plug && EntryIndex >= 0) {
        // What the entry takes, in place of the value.
        Plug->ShowHintText(ParamEntryHint(EntryIndex, CurrentResponse()), u"");
        return;
    }
    if (!c || !Plug || !KeyFocus.ByKeyboard()) return;
    // A keyboard user hears what a mouse user pointing at the control does.
    std::int32_t index = -1;
    for (std::size_t i = 0; i < Selectors.size(); ++i)
        if (Selectors[i] == c) index = std::int32_t(i);
    if (index >= 0)
        Plug->ParamExchange(index, Selectors[std::size_t(index)]->Value(), TANDEM_PARAM_HINT);
    else
        Plug->ShowHintText(LongHint(c->Hint), u"");
}

void TSynthEditorForm::PanelKeyDown(std::uint16_t& key, TShiftState shift) {
    const bool plain = !(shift & (ssCtrl | ssAlt));
    if (EntryIndex >= 0) {
        // An open entry takes every key: what is typed is no host shortcut.
        if (key == VK_RETURN) {
            ApplyEntry();
        } else if (key == VK_ESCAPE) {
            CancelEntry();
        } else if (key == VK_TAB) {
            if (ApplyEntry()) KeyFocus.Move(shift & ssShift ? -1 : 1);
        } else {
            Entry->KeyDown(key);
        }
        key = 0;
        return;
    }
    if (key == VK_TAB && plain) {
        KeyFocus.Move(shift & ssShift ? -1 : 1);
        key = 0;
        return;
    }
    if (key == VK_ESCAPE && plain && !(shift & ssShift)) {
        KeyFocus.Clear();
        // The host's window takes the keyboard; the Escape itself is ours.
        if (HWND host = SynthPanel->ParentWindow()) ::tandem::SetFocus(host);
        key = 0;
        return;
    }
    auto* s = dynamic_cast<TCustomSelector*>(KeyFocus.Focused());
    if (!s) return;
    if (key == VK_RETURN && plain && !(shift & ssShift) && s->Tag >= 0 && s->Tag < kParamCount &&
        Selectors[std::size_t(s->Tag)] == s) {
        KeyFocus.Focus(s, true);
        OpenEntry(std::int32_t(s->Tag));
        key = 0;
        return;
    }
    // A key on a control makes its focus a keyboard user's: the ring shows.
    const std::int32_t detent = s == TypeWheel ? FilterTypeRaw(2) - FilterTypeRaw(1) : 0;
    if (SelectorKeyDown(*s, key, shift, detent)) {
        KeyFocus.Focus(s, true);
        key = 0;
    }
}

// ---- the plug-in's view of it
// ---------------------------------------------------------------------

namespace {

// Adapter between the plug-in's TFilterEditor interface and the form. It owns the form for its
// whole life and uses form_ without null checks, while the form only borrows the plug-in, which
// must outlive it.
class TSynthEditor final : public TFilterEditor {
public:
    // The form is created without an owner, so nothing but this object's destructor releases it.
    explicit TSynthEditor(TTestPlug& plug) : form_(CreateComponent<TSynthEditorForm>(nullptr)) {
        form_->Plug = &plug;
    }
    ~TSynthEditor() override {
        // A menu opened for one of its controls closes with it.
        CloseMenuOpenedFor(form_);
        // Comes second, because CloseMenuOpenedFor above still needs the living form.
        form_->Free();
    }
    // A copy would hold the same form_ and free it a second time.
    TSynthEditor(const TSynthEditor&) = delete;
    TSynthEditor& operator=(const TSynthEditor&) = delete;

    TSynthEditorForm& Form() const { return *form_; }

    WindowHandle PanelHandle() const override { return form_->SynthPanel->Handle(); }
    void ClientSize(std::int32_t& width, std::int32_t& height) const override {
        const Rect client = form_->SynthPanel->GetClientRect();
        width = client.Width();
        height = client.Height();
    }
    // Also true for the panel itself, whose owner is the form, but false for null.
    bool OwnsControlByForm(const TControl* control) const override {
        return control && control->Owner() == form_;
    }
    bool OwnsControl(const TControl* control) const override {
        if (!control) return false;
        if (OwnsControlByForm(control)) return true;
        // By window: the control's own, or for a windowless one its parent's.
        auto* windowed = dynamic_cast<const TWinControl*>(control);
        // A windowless control has no handle to compare, so its parent's window stands in for it.
        // Without a parent the answer is false.
        const TWinControl* holder = windowed ? windowed : control->Parent();
        TWPControlForm* panel = form_->SynthPanel;
        // Both windows must already exist before their handles are compared; a question about
        // ownership should not depend on a window that has not been made.
        if (!holder || !holder->HandleAllocated() || !panel->HandleAllocated()) return false;
        const HWND h = const_cast<TWinControl*>(holder)->Handle();
        // IsChild accepts descendants at every depth, so a control nested inside another window of
        // the panel counts too.
        return h == panel->Handle() || IsChild(panel->Handle(), h);
    }
    std::int32_t ControlTag(const TControl* control) const override {
        // Null gives -1, which lies outside the parameter numbers, as does the switch's own tag.
        return control ? std::int32_t(control->Tag) : -1;
    }
    bool SelectorValue(const TControl* control, std::int32_t& value) const override {
        // Works from the control and not from its tag, so it also serves selectors that have no
        // entry in Selectors. On false, value is left unchanged.
        const auto* s = dynamic_cast<const TCustomSelector*>(control);
        if (!s) return false;
        value = s->Value();
        return true;
    }
    void PaintPreview(std::uint8_t* pixels, std::int32_t width, std::int32_t height) override {
        TWPControlForm* panel = form_->SynthPanel;
        const Rect client = panel->GetClientRect();
        TDIB dib(client.Width(), client.Height());
        // Opaque black underlies the painting, so pixels the panel leaves alone have a defined
        // colour.
        dib.FillRect({0, 0, client.Width(), client.Height()}, 0xFF000000u);
        // The bitmap's address travels in the message's LPARAM. The bitmap is a local, so the
        // handler must be done with it when Perform returns.
        panel->Perform(WM_PAINT, 0, LPARAM(&dib));
        // 24-bit rows, the bottom one first, B, G, R.
        for (std::int32_t y = 0; y < height; ++y) {
            // Rows are packed without padding, so the buffer needs width * height * 3 bytes. With
            // width 4 and height 3, y = 0 goes to row 2, at byte 24.
            std::uint8_t* row = pixels + std::size_t(height - 1 - y) * std::size_t(width) * 3;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t p = dib.GetPixel(x, y);
                // The low byte of the pixel is blue: 0x00112233 is stored as 33, 22, 11.
                row[x * 3 + 0] = std::uint8_t(p);
                row[x * 3 + 1] = std::uint8_t(p >> 8);
                row[x * 3 + 2] = std::uint8_t(p >> 16);
            }
        }
    }

    bool SelectorRange(std::int32_t index, std::int32_t& min, std::int32_t& max) const override {
        const TCustomSelector* s = At(index);
        // On false, min and max keep the caller's values.
        if (!s) return false;
        min = s->Min();
        max = s->Max();
        return true;
    }
    std::int32_t SelectorValueAt(std::int32_t index) const override {
        const TCustomSelector* s = At(index);
        // 0 is also a legal value for Freq, Q and Gain, so a caller who must know whether the knob
        // exists should ask SelectorRange.
        return s ? s->Value() : 0;
    }
    void SetSelectorValue(std::int32_t index, std::int32_t value) override {
        // Moves that come from the plug-in end here. A change event at this point would run
        // WheelChange, which calls ParamExchange again, so the false must stay.
        if (TCustomSelector* s = At(index)) s->SetValueEx(value, false);
    }
    void ShowValue(std::int32_t index, std::int32_t controlValue,
                   const std::u16string& text) override {
        // Type, Freq and Gain show the text and ignore controlValue. Q has no read-out label, so
        // it does the opposite: raw 169 puts the gauge at 169 of 1024.
        switch (index) {
        case kParamType:
            form_->TypeValueLabel->SetCaption(text);
            break;
        case kParamFreq:
            form_->FrequencyValueLabel->SetCaption(text);
            break;
        case kParamQ:
            form_->QValueSlider->SetValueEx(controlValue, false); // the gauge mirrors the knob
            break;
        case kParamGain:
            form_->GainValueLabel->SetCaption(text);
            break;
        default:
            break;
        }
    }
    // The switch is no parameter and has no entry in Selectors, so it is reached directly.
    void SetCenter(bool on) override { form_->CenterSelector->SetValueEx(on ? 1 : 0, false); }
    std::u16string ControlHint(std::int32_t index) const override {
        const TCustomSelector* s = At(index);
        return s ? s->Hint : std::u16string();
    }
    void MoveTo(WindowHandle parent) override {
        // Only the panel changes its parent. The form stays behind as its owner, and a zero handle
        // brings the panel back to it.
        if (parent)
            AttachToHostWindow(form_->SynthPanel, parent);
        else
            ReturnToForm(form_->SynthPanel, form_);
    }

private:
    TCustomSelector* At(std::int32_t index) const {
        // The range is tested before the cast, which would turn a negative index into a huge one.
        // The result can still be null when no knob carries that tag.
        return index >= 0 && index < kParamCount ? form_->Selectors[std::size_t(index)] : nullptr;
    }

    // Owned, but released through Free in the destructor, hence no smart pointer.
    TSynthEditorForm* form_;
};

} // namespace

// The editor keeps the address of plug, so it must be destroyed before the plug-in is.
std::unique_ptr<TFilterEditor> CreateFilterEditor(TTestPlug& plug) {
    return std::make_unique<TSynthEditor>(plug);
}

TSynthEditorForm* SynthFormOf(TFilterEditor* editor) {
    // The cast gives null both for a null editor and for another kind of TFilterEditor. The form
    // returned is borrowed and is gone once the editor is destroyed.
    auto* synth = dynamic_cast<TSynthEditor*>(editor);
    return synth ? &synth->Form() : nullptr;
}

} // namespace tandem
