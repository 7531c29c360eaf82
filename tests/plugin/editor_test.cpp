// The filter's editor inside the plug-in: built at construction, its knobs wired to the host
// and the filter, the host's echo, the "Center" switch, the value displays, the editor
// messages (0, 5, 35), hint routing and scaling, on the headless window system.
#include "plugin/filter_editor.h"
#include "plugin/filter_plug.h"
#include "plugin/synth_form.h"

#include "framework/application.h"
#include "host/memory_stream.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "settings/disp_metrics.h"
#include "tests/plugin/c_host.h"
#include "tests/text/golden_image.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tandem {
namespace {

void Pump() {
    Application().ProcessMessages();
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        c_host_init(&host_, nullptr);
        plug_ = new TTestPlug(1, &host_.host);
        form_ = SynthFormOf(plug_->Editor());
        ASSERT_NE(form_, nullptr);
        host_.count = 0;
    }
    void TearDown() override {
        plug_->Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
        plug_->DestroyInstance();
        if (window_) HeadlessDestroyForeignWindow(window_);
        Pump();
    }
    // Shows the editor in a host window at (100, 100) of the screen.
    void Show() {
        if (!window_) window_ = HeadlessCreateForeignWindow({100, 100, 600, 300});
        plug_->Dispatch(TANDEM_PLUG_EDITOR, 0, window_);
        Pump();
    }
    std::vector<CHostCall> Calls(int kind) const {
        std::vector<CHostCall> out;
        for (int i = 0; i < host_.count; ++i)
            if (host_.calls[i].kind == kind) out.push_back(host_.calls[i]);
        return out;
    }
    std::vector<std::string> Hints() const {
        std::vector<std::string> out;
        for (const CHostCall& c : Calls(C_HOST_SHOW_HINT))
            out.push_back(c.text);
        return out;
    }

    CHost host_;
    TTestPlug* plug_ = nullptr;
    TSynthEditorForm* form_ = nullptr;
    HWND window_ = 0;
};

// Steps 3 to 6 of the construction: the selectors by tag, the values from the knobs, and the
// parameter path filling the knobs, read-outs and gauge.
TEST_F(Editor, ConstructionFillsTheControlsFromTheParameters) {
    EXPECT_EQ(form_->Selectors[0], form_->TypeWheel);
    EXPECT_EQ(form_->Selectors[1], form_->FrequencyWheel);
    EXPECT_EQ(form_->Selectors[2], form_->QWheel);
    EXPECT_EQ(form_->Selectors[3], form_->GainWheel);
    for (int i = 0; i < kParamCount; ++i) {
        SCOPED_TRACE(i);
        const TCustomSelector* s = form_->Selectors[std::size_t(i)];
        EXPECT_EQ(s->Min(), kParams[i].min);
        EXPECT_EQ(s->Max(), kParams[i].max);
        EXPECT_EQ(s->DefaultValue(), kParams[i].def);
        EXPECT_EQ(s->Value(), plug_->Values()[std::size_t(i)]);
        EXPECT_EQ(s->Hint, kParams[i].hint);
    }
    EXPECT_EQ(form_->TypeValueLabel->Caption(), u"Low pass");
    EXPECT_EQ(form_->FrequencyValueLabel->Caption(), u"1457 Hz");
    EXPECT_EQ(form_->GainValueLabel->Caption(), u"5.8 dB");
    EXPECT_EQ(form_->QValueSlider->Value(), 169) << "the gauge mirrors the Q knob";
    EXPECT_FALSE(form_->QValueSlider->Enabled());
    EXPECT_EQ(form_->CenterSelector->Value(), 1);
    EXPECT_EQ(form_->SynthPanel->Width(), 419);
    EXPECT_EQ(form_->SynthPanel->Height(), 105);
    EXPECT_TRUE(plug_->DCRemovalOn());
}

// Only tags 0..3 are parameters: a selector tagged 4 or 100 on the panel takes no entry.
TEST_F(Editor, SelectorsTakeOnlyTheParameterTags) {
    for (std::intptr_t tag : {4, 100, -7}) {
        auto* stray = new TSwitchSelector(form_);
        stray->Tag = tag;
        stray->SetParent(form_->SynthPanel);
    }
    form_->FormCreate(form_);
    EXPECT_EQ(form_->Selectors[0], form_->TypeWheel);
    EXPECT_EQ(form_->Selectors[3], form_->GainWheel);
}

// A user's change: the host hears the integer value first, then the filter takes it, the
// read-out follows and the hint line shows the new value. Nothing else goes to the host.
TEST_F(Editor, AKnobTurnTellsTheHostThenTheFilter) {
    const struct {
        TVectorWheel* TSynthEditorForm::*knob;
        std::int32_t index, value;
        TQuickLabel* TSynthEditorForm::*label;
        const char16_t* text;
        const char* hint;
    } cases[] = {
        {&TSynthEditorForm::TypeWheel, 0, 700, &TSynthEditorForm::TypeValueLabel, u"High shelf",
         "Type: High shelf"},
        {&TSynthEditorForm::FrequencyWheel, 1, 0, &TSynthEditorForm::FrequencyValueLabel, u"10 Hz",
         "Freq: 10 Hz"},
        {&TSynthEditorForm::GainWheel, 3, 512, &TSynthEditorForm::GainValueLabel, u"0.0 dB",
         "Gain: 0.0 dB"},
        {&TSynthEditorForm::QWheel, 2, 1024, nullptr, nullptr, "Q: |||||||||||||||||||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        host_.count = 0;
        (form_->*c.knob)->SetValueEx(c.value, true);
        const auto changed = Calls(C_HOST_PARAM_CHANGED);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].id, c.index);
        EXPECT_EQ(changed[0].value, c.value);
        ASSERT_EQ(host_.count, 2) << "ParamChanged, then the hint";
        EXPECT_EQ(host_.calls[0].kind, C_HOST_PARAM_CHANGED);
        EXPECT_EQ(Hints(), std::vector<std::string>{c.hint});
        EXPECT_EQ(plug_->Values()[std::size_t(c.index)], c.value);
        if (c.label) {
            EXPECT_EQ((form_->*c.label)->Caption(), c.text);
        }
    }
    EXPECT_EQ(form_->QValueSlider->Value(), 1024);
}

// The host's echo and its automation move the knobs without a notification; from another
// thread the change waits for the GUI thread's next call, newest value first.
TEST_F(Editor, TheHostsValuesMoveTheKnobsWithoutNotification) {
    plug_->ParamExchange(1, 300, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
    EXPECT_EQ(form_->FrequencyWheel->Value(), 300);
    EXPECT_EQ(form_->FrequencyValueLabel->Caption(), plug_->ValueText(1));
    // A fraction of 2^30 converted to the knob's range.
    plug_->ParamExchange(3, 1 << 29,
                         TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL | TANDEM_PARAM_FRACTION);
    EXPECT_EQ(form_->GainWheel->Value(), 512);
    std::thread automation([&] {
        plug_->ParamExchange(2, 900, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
        plug_->ParamExchange(2, 40, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
    });
    automation.join();
    EXPECT_EQ(plug_->Values()[2], 40) << "the filter took it at once";
    EXPECT_EQ(form_->QWheel->Value(), 169) << "the control waits for the GUI thread";
    plug_->Header()->Ops->IdleNotify(plug_->Header());
    EXPECT_EQ(form_->QWheel->Value(), 40);
    EXPECT_EQ(form_->QValueSlider->Value(), 40);
    EXPECT_TRUE(Calls(C_HOST_PARAM_CHANGED).empty());
    EXPECT_TRUE(Hints().empty());
}

// "Center" drives the DC remover and nothing goes to the host; a loaded state moves it back
// without a notification.
TEST_F(Editor, TheCenterSwitchDrivesDCRemovalOnly) {
    // The same constant through an instance with the switch on and through this one after it
    // went off: the remover pulls the first towards zero, the second passes the low pass at
    // its level, from the very next block.
    auto render = [](TTestPlug* plug) {
        std::vector<float> in(2 * 4096, 0.5f), out(in.size());
        for (int b = 0; b < 8; ++b)
            plug->RenderEffect(in.data() + b * 1024, out.data() + b * 1024, 512);
        return out.back();
    };
    auto* on = new TTestPlug(2, &host_.host);
    for (TTestPlug* p : {on, plug_})
        p->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, 44100); // the remover runs from here on
    const float removed = render(on);
    on->DestroyInstance();
    host_.count = 0;
    form_->CenterSelector->SetValueEx(0, true);
    EXPECT_FALSE(plug_->DCRemovalOn());
    EXPECT_EQ(host_.count, 0);
    EXPECT_NEAR(render(plug_), 0.5f, 1e-3);
    EXPECT_LT(removed, 0.45f);
    form_->CenterSelector->SetValueEx(1, true);
    EXPECT_TRUE(plug_->DCRemovalOn());
    host::MemoryStream saved;
    plug_->SetDCRemovalOn(false);
    ASSERT_EQ(plug_->TransferState(saved.Object(), 1), TANDEM_S_OK);
    plug_->SetDCRemovalOn(true);
    host::MemoryStream load(saved.Bytes());
    ASSERT_EQ(plug_->TransferState(load.Object(), 0), TANDEM_S_OK);
    EXPECT_EQ(form_->CenterSelector->Value(), 0);
    EXPECT_FALSE(plug_->DCRemovalOn());
    EXPECT_TRUE(Calls(C_HOST_PARAM_CHANGED).empty());
}

TEST_F(Editor, ItemTextIsTheLongPartOfTheControlsHint) {
    const struct {
        std::int32_t section, index;
        const char* text;
    } cases[] = {
        {0, 0, "^b^aType"},  {0, 1, "^b^aFrequency"}, {0, 3, "^b^aGain"},
        {1, 0, "untouched"}, {0, 4, "untouched"},     {0, -1, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        char buffer[64] = "untouched";
        plug_->GetItemText(c.section, c.index, 0, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

// Messages 0, 5 and 35 with the real panel: no size before it was ever shown; its client
// size once shown; the handle read anew after each move; the preview as 24-bit rows, bottom
// row first, only for a record not yet answered.
TEST_F(Editor, EditorMessagesAnswerWithThePanel) {
    std::int32_t client[4] = {-1, -1, -1, -1}, scale[2] = {-1, -1};
    plug_->Dispatch(TANDEM_PLUG_EDITOR_SIZE, reinterpret_cast<std::intptr_t>(client),
                    reinterpret_cast<std::intptr_t>(scale));
    EXPECT_EQ(client[0], -1);
    EXPECT_EQ(scale[0], -1);
    Show();
    const HWND panel = form_->SynthPanel->Handle();
    EXPECT_EQ(plug_->EditorHandle(), panel);
    EXPECT_EQ(GetParent(panel), window_);
    plug_->Dispatch(TANDEM_PLUG_EDITOR_SIZE, reinterpret_cast<std::intptr_t>(client),
                    reinterpret_cast<std::intptr_t>(scale));
    EXPECT_EQ(std::vector<std::int32_t>(client, client + 4),
              (std::vector<std::int32_t>{419, 105, 419, 105}));
    EXPECT_EQ(scale[0], 1);
    EXPECT_EQ(scale[1], 1);

    std::vector<std::uint8_t> pixels(500 * 200 * 3, 0xEE);
    TandemPreview preview{pixels.data(), 500, 200, 0, 0, 0};
    plug_->Dispatch(TANDEM_PLUG_PREVIEW, 0, reinterpret_cast<std::intptr_t>(&preview));
    ASSERT_EQ(preview.Width, 419);
    ASSERT_EQ(preview.Height, 105);
    EXPECT_TRUE(plug_->PreviewTaken);
    const PixelImage shown = ComposeWindow(panel);
    for (const Point p : {Point{3, 104}, Point{30, 30}, Point{250, 90}, Point{418, 0}}) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        const std::uint8_t* px = pixels.data() + (std::size_t(104 - p.y) * 419 + p.x) * 3;
        const std::uint32_t want = shown.At(p.x, p.y);
        EXPECT_EQ(px[0], std::uint8_t(want));
        EXPECT_EQ(px[1], std::uint8_t(want >> 8));
        EXPECT_EQ(px[2], std::uint8_t(want >> 16));
    }
    std::vector<std::uint8_t> again(10, 0xEE);
    TandemPreview answered{again.data(), 2, 1, 0, 7, 1};
    plug_->Dispatch(TANDEM_PLUG_PREVIEW, 0, reinterpret_cast<std::intptr_t>(&answered));
    EXPECT_EQ(answered.Width, 7);
    EXPECT_EQ(again[0], 0xEE);

    plug_->Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
    EXPECT_EQ(GetParent(form_->SynthPanel->Handle()), form_->Handle());
    plug_->Dispatch(TANDEM_PLUG_EDITOR, 0, window_);
    EXPECT_EQ(plug_->EditorHandle(), form_->SynthPanel->Handle());
    EXPECT_EQ(GetParent(plug_->EditorHandle()), window_);
}

// The hint tracker finds the control under the pointer: a knob's hint is its parameter's name
// and value through the parameter path, the switch's its own text. A drag keeps the hint.
TEST_F(Editor, HintsFollowThePointer) {
    Show();
    const struct {
        Point at; // on the panel
        const char* hint;
    } cases[] = {
        {{195, 28}, "Freq: 1457 Hz"},
        {{360, 36}, "^aRemove DC offset"},
        {{30, 78}, "Q: |||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        host_.count = 0;
        const Point screen{100 + c.at.x, 100 + c.at.y};
        InputMouseMove(screen);
        Pump();
        PlugHelper().TrackHint();
        const auto hints = Hints();
        ASSERT_FALSE(hints.empty());
        EXPECT_EQ(hints.back(), c.hint);
    }
    EXPECT_EQ(plug_->ParamIndexOfControl(form_->GainWheel), 3);
    EXPECT_EQ(plug_->ParamIndexOfControl(form_->CenterSelector), -1);
    // Another instance's knob is not this instance's parameter.
    auto* other = new TTestPlug(2, &host_.host);
    EXPECT_EQ(plug_->ParamIndexOfControl(SynthFormOf(other->Editor())->GainWheel), -1);
    other->DestroyInstance();
}

// A drag on a knob: a host that asked for gestures hears the grab before the first change and
// the release after the last, once each; a host that did not ask sees no new message at all.
TEST_F(Editor, ADragTellsTheGrabAndTheReleaseOnlyToAHostThatAsked) {
    Show();
    auto drag = [&] {
        host_.count = 0;
        const Point knob{100 + 195, 100 + 28};
        InputMouseMove(knob);
        Pump();
        InputMouseButton(MouseButton::Left, true, knob);
        Pump();
        for (int i = 1; i <= 10; ++i) {
            InputMouseMove({knob.x, knob.y - 2 * i});
            Pump();
        }
        InputMouseButton(MouseButton::Left, false, {knob.x, knob.y - 20});
        Pump();
        std::string order;
        for (int i = 0; i < host_.count; ++i) {
            const CHostCall& c = host_.calls[i];
            if (c.kind == C_HOST_PARAM_CHANGED && c.id == kParamFreq &&
                (order.empty() || order.back() != 'c'))
                order += 'c';
            else if (c.kind == C_HOST_DISPATCH && c.id == TANDEM_HOST_GESTURE)
                order += c.index == kParamFreq ? (c.value ? 'b' : 'e') : '?';
        }
        return order;
    };
    EXPECT_EQ(drag(), "c") << "no gesture for a host that did not ask";
    EXPECT_EQ(plug_->Dispatch(TANDEM_PLUG_GESTURES, 0, 1), 1);
    EXPECT_EQ(drag(), "bce");
    plug_->Dispatch(TANDEM_PLUG_GESTURES, 0, 0);
    EXPECT_EQ(drag(), "c") << "none after the host said no more";
}

// The hand shows over the four knobs only; the captions, read-outs, bevels, the switch, the
// gauge, the logo and the panel between them show the arrow, whatever the pointer crossed
// before.
TEST_F(Editor, TheHandShowsOverTheKnobsOnly) {
    Show();
    const struct {
        const char* where;
        Point at; // on the panel
        bool hand;
    } cases[] = {
        {"Type knob", {30, 28}, true},        {"Type caption", {110, 12}, false},
        {"Freq knob", {195, 28}, true},       {"Freq read-out", {270, 38}, false},
        {"Q knob", {30, 78}, true},           {"Q gauge", {110, 91}, false},
        {"Gain knob", {195, 78}, true},       {"Gain bevel", {300, 95}, false},
        {"Freq knob again", {195, 28}, true}, {"Center switch", {360, 36}, false},
        {"Type knob again", {30, 28}, true},  {"between the bevels", {167, 52}, false},
        {"Gain knob again", {195, 78}, true}, {"the logo", {374, 80}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        InputMouseMove({100 + c.at.x, 100 + c.at.y});
        Pump();
        EXPECT_EQ(HeadlessShownCursor(), c.hand ? IDC_HAND : IDC_ARROW);
    }
}

// The whole layout table at four densities: each edge scaled (rounding halves up); a knob's
// width and height keep the width's parity, the gauge its thickness's.
TEST_F(Editor, EveryControlSitsWhereTheLayoutTablePutsItAtEveryDensity) {
    struct Place {
        const char16_t* name;
        int left, top, width, height;
        enum { Plain, Knob, Gauge } kind;
    };
    const Place table[] = {
        {u"TypeBevel", 5, 5, 160, 45, Place::Plain},
        {u"FreqBevel", 170, 5, 160, 45, Place::Plain},
        {u"QBevel", 5, 55, 160, 45, Place::Plain},
        {u"GainBevel", 170, 55, 160, 45, Place::Plain},
        {u"CenterBevel", 336, 5, 77, 45, Place::Plain},
        {u"TypeWheel", 7, 8, 46, 40, Place::Knob},
        {u"FrequencyWheel", 172, 8, 46, 40, Place::Knob},
        {u"QWheel", 7, 58, 46, 40, Place::Knob},
        {u"GainWheel", 172, 58, 46, 40, Place::Knob},
        {u"QValueSlider", 56, 84, 108, 14, Place::Gauge},
        {u"CenterSelector", 340, 23, 41, 26, Place::Plain},
        {u"TypeLabel", 59, 5, 106, 16, Place::Plain},
        {u"FrequencyLabel", 224, 5, 106, 16, Place::Plain},
        {u"QLabel", 59, 55, 106, 16, Place::Plain},
        {u"GainLabel", 224, 55, 106, 16, Place::Plain},
        {u"CenterLabel", 353, 5, 60, 16, Place::Plain},
        {u"TypeValueLabel", 60, 31, 102, 14, Place::Plain},
        {u"FrequencyValueLabel", 225, 31, 102, 14, Place::Plain},
        {u"GainValueLabel", 225, 81, 102, 14, Place::Plain},
        {u"LogoLabel", 344, 35, 59, 73, Place::Plain},
    };
    const TDispMetrics saved = MainMetrics;
    for (int ppi : {96, 120, 144, 192}) {
        SetDensity96(MainMetrics, ppi);
        TSynthEditorForm* form = CreateComponent<TSynthEditorForm>(nullptr);
        MainMetrics = saved;
        auto scaled = [&](int v) { return (v * ppi + 48) / 96; };
        EXPECT_EQ(form->SynthPanel->Width(), scaled(419)) << ppi;
        EXPECT_EQ(form->SynthPanel->Height(), scaled(105)) << ppi;
        ASSERT_EQ(form->SynthPanel->ControlCount(), int(std::size(table)) + 2)
            << "the layout, the typed entry and the focus ring";
        for (const Place& p : table) {
            SCOPED_TRACE(Utf16ToUtf8(p.name) + " at " + std::to_string(ppi) + " dpi");
            TControl* c = nullptr;
            for (int i = 0; i < form->SynthPanel->ControlCount(); ++i)
                if (form->SynthPanel->Controls(i)->Name == p.name)
                    c = form->SynthPanel->Controls(i);
            ASSERT_NE(c, nullptr);
            const int left = scaled(p.left), top = scaled(p.top);
            int width = scaled(p.left + p.width) - left, height = scaled(p.top + p.height) - top;
            if (p.kind == Place::Knob && ((width ^ p.width) & 1) != 0) {
                width = (width & ~1) | (p.width & 1);
                height = (height & ~1) | (p.width & 1);
            }
            if (p.kind == Place::Gauge) height = (height & ~1) | (p.height & 1);
            EXPECT_EQ(c->Left(), left);
            EXPECT_EQ(c->Top(), top);
            EXPECT_EQ(c->Width(), width);
            EXPECT_EQ(c->Height(), height);
        }
        form->Free();
    }
}

// At 120 dpi the whole layout and its fonts grow by 1.25; at 96 no scaling pass runs.
TEST_F(Editor, FormCreateScalesForTheDisplayDensity) {
    const TDispMetrics saved = MainMetrics;
    SetDensity96(MainMetrics, 120);
    TSynthEditorForm* big = CreateComponent<TSynthEditorForm>(nullptr);
    MainMetrics = saved;
    EXPECT_EQ(big->SynthPanel->Width(), 524);
    EXPECT_EQ(big->SynthPanel->Height(), 131);
    EXPECT_EQ(big->FrequencyWheel->Left(), 215);
    EXPECT_EQ(big->FrequencyWheel->Width(), 58);
    EXPECT_FLOAT_EQ(big->TypeLabel->QuickFont()->Height(), 9 * 1.25f);
    EXPECT_EQ(big->FrequencyWheel->QuickCanvas()->DispMetrics, &MainMetrics);
    big->Free();
    EXPECT_EQ(form_->FrequencyWheel->Left(), 172);
    EXPECT_FLOAT_EQ(form_->TypeLabel->QuickFont()->Height(), 9.0f);
}

// ---- the keyboard ------------------------------------------------------------------------------

class EditorKeys : public Editor {
protected:
    // A key pressed and let go with `shift`'s modifiers held around it, and delivered.
    void Key(std::uint32_t vk, TShiftState shift = 0) {
        const std::pair<TShiftState, std::uint32_t> mods[] = {
            {ssShift, VK_SHIFT}, {ssCtrl, VK_CONTROL}, {ssAlt, VK_MENU}};
        for (auto [bit, mod] : mods)
            if (shift & bit) InputKey(mod, true);
        InputKey(vk, true);
        InputKey(vk, false);
        for (auto [bit, mod] : mods)
            if (shift & bit) InputKey(mod, false);
        Pump();
    }
    // The panel with the keyboard, as after a click on it, nothing focused yet.
    void ShowWithKeyboard() {
        Show();
        form_->SynthPanel->SetFocus();
        Pump();
        ASSERT_EQ(GetFocus(), form_->SynthPanel->Handle());
    }
    // The key-downs the host window received, the modifiers left out.
    std::vector<WPARAM> HostKeys() const {
        std::vector<WPARAM> out;
        for (const MSG& m : HeadlessForeignMessages(window_))
            if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam != VK_SHIFT &&
                m.wParam != VK_CONTROL && m.wParam != VK_MENU)
                out.push_back(m.wParam);
        return out;
    }
    TControl* Focused() const { return form_->KeyFocus.Focused(); }
};

// Tab and Shift+Tab visit the controls in reading order, around the ends; the ring follows
// the focus, a pixel-exact gap around the control, and the focused control's hint reaches the
// host's hint line. Escape hides the ring and gives the keyboard back to the host window.
TEST_F(EditorKeys, TabVisitsTheControlsInReadingOrderAndEscapeGivesTheKeyboardBack) {
    ShowWithKeyboard();
    EXPECT_FALSE(form_->FocusRing->Visible());
    const struct {
        TShiftState shift;
        const char* hint;
    } steps[] = {
        {0, "Type: Low pass"},     {0, "Freq: 1457 Hz"},
        {0, "^aRemove DC offset"}, {0, "Q: |||"},
        {0, "Gain: 5.8 dB"},       {0, "Type: Low pass"},
        {ssShift, "Gain: 5.8 dB"}, {ssShift, "Q: |||"},
    };
    TControl* const order[] = {form_->TypeWheel, form_->FrequencyWheel, form_->CenterSelector,
                               form_->QWheel,    form_->GainWheel,      form_->TypeWheel,
                               form_->GainWheel, form_->QWheel};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        host_.count = 0;
        Key(VK_TAB, steps[i].shift);
        ASSERT_EQ(Focused(), order[i]);
        EXPECT_TRUE(form_->KeyFocus.ByKeyboard());
        const TFocusRing* ring = form_->FocusRing;
        EXPECT_TRUE(ring->Visible());
        EXPECT_EQ(ring->Left(), order[i]->Left() - TFocusRing::kGap);
        EXPECT_EQ(ring->Top(), order[i]->Top() - TFocusRing::kGap);
        EXPECT_EQ(ring->Width(), order[i]->Width() + 2 * TFocusRing::kGap);
        EXPECT_EQ(Hints(), std::vector<std::string>{steps[i].hint});
    }
    EXPECT_TRUE(HostKeys().empty()) << "Tab is the panel's while it has the keyboard";
    Key(VK_ESCAPE);
    EXPECT_EQ(Focused(), nullptr);
    EXPECT_FALSE(form_->FocusRing->Visible());
    EXPECT_EQ(GetFocus(), HWND(0)) << "none of our windows keeps the keyboard";
    bool told = false;
    for (const MSG& m : HeadlessForeignMessages(window_))
        told = told || m.message == WM_SETFOCUS;
    EXPECT_TRUE(told) << "the host window was given the keyboard";
    EXPECT_TRUE(HostKeys().empty()) << "the Escape that gave the keyboard back was ours";
}

// A click gives a control the focus and the panel the keyboard without a ring; a key the
// control takes shows the ring from then on.
TEST_F(EditorKeys, AClickFocusesWithoutARingUntilAKeyIsUsed) {
    Show();
    const Point knob{100 + 195, 100 + 28};
    InputMouseMove(knob);
    InputMouseButton(MouseButton::Left, true, knob);
    InputMouseButton(MouseButton::Left, false, knob);
    Pump();
    EXPECT_EQ(Focused(), form_->FrequencyWheel);
    EXPECT_EQ(GetFocus(), form_->SynthPanel->Handle());
    EXPECT_FALSE(form_->FocusRing->Visible());
    Key(VK_UP);
    EXPECT_EQ(form_->FrequencyWheel->Value(), 512 + 8);
    EXPECT_TRUE(form_->FocusRing->Visible());
}

// Each key on each control: the value before and after and what the host heard, which for a
// knob is exactly what a drag gives (ParamChanged with the value, then the hint of the
// parameter path), and for the switch nothing.
TEST_F(EditorKeys, KeysOnEachControl) {
    const struct {
        int tabs; // from the first control
        std::uint32_t key;
        TShiftState shift;
        std::int32_t before, after;
        const char* hint; // null: nothing reached the host
    } cases[] = {
        // Freq: notch 8, Ctrl 2, Shift and the page keys 16, the ends, the default.
        {1, VK_UP, 0, 500, 508, "Freq: 1428 Hz"},
        {1, VK_RIGHT, 0, 500, 508, "Freq: 1428 Hz"},
        {1, VK_DOWN, 0, 500, 492, "Freq: 1319 Hz"},
        {1, VK_LEFT, 0, 500, 492, "Freq: 1319 Hz"},
        {1, VK_UP, ssCtrl, 500, 502, "Freq: 1386 Hz"},
        {1, VK_DOWN, ssShift, 500, 484, "Freq: 1267 Hz"},
        {1, VK_PRIOR, 0, 500, 516, "Freq: 1486 Hz"},
        {1, VK_NEXT, 0, 500, 484, "Freq: 1267 Hz"},
        {1, VK_HOME, 0, 500, 0, "Freq: 10 Hz"},
        {1, VK_END, 0, 500, 1024, "Freq: 16000 Hz"},
        {1, VK_DELETE, 0, 500, 512, "Freq: 1457 Hz"},
        {1, VK_BACK, 0, 500, 512, "Freq: 1457 Hz"},
        {1, VK_UP, 0, 1020, 1024, "Freq: 16000 Hz"},
        {1, VK_UP, 0, 1024, 1024, nullptr}, // at the top nothing changes, nothing is sent
        // Gain and Q alike.
        {4, VK_UP, 0, 512, 520, "Gain: 0.3 dB"},
        {4, VK_DELETE, 0, 0, 676, "Gain: 5.8 dB"},
        {3, VK_END, 0, 169, 1024, "Q: |||||||||||||||||||"},
        // Type: one response a step, whatever the modifier.
        {0, VK_UP, 0, 100, 200, "Type: Band pass"},
        {0, VK_UP, ssShift, 300, 400, "Type: Notch"},
        {0, VK_DOWN, 0, 700, 600, "Type: Peaking"},
        {0, VK_DOWN, 0, 250, 200, "Type: Band pass"},
        {0, VK_NEXT, 0, 100, 100, nullptr},
        {0, VK_END, 0, 100, 700, "Type: High shelf"},
        // The switch toggles with Space and Enter.
        {2, VK_SPACE, 0, 1, 0, nullptr},
        {2, VK_RETURN, 0, 0, 1, nullptr},
    };
    ShowWithKeyboard();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "control " << c.tabs << " key " << c.key << " shift "
                                          << c.shift << " from " << c.before);
        form_->KeyFocus.Clear();
        for (int i = 0; i <= c.tabs; ++i)
            Key(VK_TAB);
        auto* s = dynamic_cast<TCustomSelector*>(Focused());
        ASSERT_NE(s, nullptr);
        s->SetValueEx(c.before, false);
        if (auto* k = dynamic_cast<TCustomWheel*>(s)) k->StopSmoothing();
        host_.count = 0;
        Key(c.key, c.shift);
        EXPECT_EQ(s->Value(), c.after);
        if (c.hint) {
            ASSERT_EQ(host_.count, 2);
            EXPECT_EQ(host_.calls[0].kind, C_HOST_PARAM_CHANGED);
            EXPECT_EQ(host_.calls[0].value, c.after);
            EXPECT_EQ(Hints(), std::vector<std::string>{c.hint});
        } else {
            EXPECT_EQ(host_.count, 0);
        }
        if (s == form_->CenterSelector) {
            EXPECT_EQ(plug_->DCRemovalOn(), c.after == 1);
        }
        EXPECT_TRUE(HostKeys().empty()) << "a key the control took stays with it";
    }
}

// Keys a focused control does not take go on to the host window (transport, shortcuts), and
// so does every key while no control has the focus.
TEST_F(EditorKeys, KeysNotTakenReachTheHostWindow) {
    ShowWithKeyboard();
    Key(VK_UP);
    EXPECT_EQ(form_->TypeWheel->Value(), 100) << "no control had the focus";
    Key(VK_TAB); // Type
    Key(VK_TAB); // Freq
    const std::int32_t freq = form_->FrequencyWheel->Value();
    Key(VK_SPACE);
    Key(VK_RETURN, ssAlt);
    Key('S', ssCtrl);
    Key(VK_HOME, ssCtrl);
    Key(VK_DELETE, ssCtrl);
    Key(VK_UP, ssAlt);
    Key(VK_F1);
    Key('Z');
    EXPECT_EQ(form_->FrequencyWheel->Value(), freq);
    EXPECT_EQ(HostKeys(), (std::vector<WPARAM>{VK_UP, VK_SPACE, VK_RETURN, 'S', VK_HOME, VK_DELETE,
                                               VK_UP, VK_F1, 'Z'}));
    EXPECT_EQ(Focused(), form_->FrequencyWheel);
}

// The keyboard leaving the panel (the host took it back) hides the ring and closes an open
// entry without applying it; the control is kept for the keyboard's return.
TEST_F(EditorKeys, TheHostTakingTheKeyboardHidesTheRingAndClosesTheEntry) {
    ShowWithKeyboard();
    Key(VK_TAB);
    Key(VK_TAB);
    Key(VK_RETURN);
    ASSERT_TRUE(form_->FocusRing->Visible());
    ASSERT_GE(form_->EntryIndex, 0);
    InputKey('9', true, U'9');
    InputKey('9', false);
    Pump();
    HeadlessFocusForeign(window_);
    Pump();
    EXPECT_FALSE(form_->FocusRing->Visible());
    EXPECT_EQ(form_->EntryIndex, -1);
    EXPECT_FALSE(form_->Entry->Visible());
    EXPECT_EQ(form_->FrequencyWheel->Value(), 512) << "cancelled, not applied";
    form_->SynthPanel->SetFocus();
    Pump();
    Key(VK_UP);
    EXPECT_EQ(form_->FrequencyWheel->Value(), 520) << "the knob had kept the focus";
}

// ---- typed entry -------------------------------------------------------------------------------

class EditorEntry : public EditorKeys {
protected:
    // Each character as its key with the character it types.
    void Type(const std::string& text) {
        for (char c : text) {
            const std::uint32_t vk =
                std::isalnum(static_cast<unsigned char>(c))
                    ? std::uint32_t(std::toupper(static_cast<unsigned char>(c)))
                    : (c == ' ' ? VK_SPACE : VK_OEM_2);
            InputKey(vk, true, char32_t(c));
            InputKey(vk, false);
        }
        Pump();
    }
    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (const CHostCall& c : Calls(C_HOST_DISPATCH))
            if (c.id == TANDEM_HOST_STATUS) out.push_back(c.text);
        return out;
    }
    void FocusFreq() {
        ShowWithKeyboard();
        Key(VK_TAB);
        Key(VK_TAB);
        ASSERT_EQ(Focused(), form_->FrequencyWheel);
    }
    bool Open() const { return form_->EntryIndex >= 0 && form_->Entry->Visible(); }
};

// Enter opens the entry over the read-out with the value as shown and the hint of what it
// takes; the first character replaces the text; Enter sends what a drag to the value sends
// and closes it.
TEST_F(EditorEntry, EnterOpensTypesAndApplies) {
    FocusFreq();
    host_.count = 0;
    Key(VK_RETURN);
    ASSERT_TRUE(Open());
    EXPECT_EQ(form_->Entry->Text(), u"1457 Hz");
    EXPECT_EQ(form_->Entry->Left(), form_->FrequencyValueLabel->Left());
    EXPECT_EQ(form_->Entry->Top(), form_->FrequencyValueLabel->Top());
    EXPECT_EQ(form_->Entry->Width(), form_->FrequencyValueLabel->Width());
    EXPECT_EQ(Hints(), std::vector<std::string>{"Freq: 10 Hz to 16 kHz, or a note"});
    EXPECT_TRUE(form_->FocusRing->Visible());
    Type("1k5");
    EXPECT_EQ(form_->Entry->Text(), u"1k5");
    Key(VK_BACK);
    Key(VK_BACK);
    Type(" a4"); // "1" + " a4": the caret edits where it is
    Key(VK_HOME);
    Key(VK_DELETE);
    Key(VK_DELETE);
    EXPECT_EQ(form_->Entry->Text(), u"a4");
    host_.count = 0;
    Key(VK_RETURN);
    EXPECT_FALSE(Open());
    EXPECT_EQ(form_->FrequencyWheel->Value(), 290);
    ASSERT_EQ(host_.count, 2);
    EXPECT_EQ(host_.calls[0].kind, C_HOST_PARAM_CHANGED);
    EXPECT_EQ(host_.calls[0].value, 290);
    EXPECT_EQ(Hints(), std::vector<std::string>{"Freq: 441 Hz"}) << "the raw value nearest to A4";
    EXPECT_TRUE(HostKeys().empty()) << "no key typed into the entry reached the host";
}

// A value out of range or text that does not read: the host's status line says why, nothing
// is sent and the entry stays open; Escape then closes it without a change.
TEST_F(EditorEntry, RefusalsKeepTheEntryOpenAndSendNothing) {
    FocusFreq();
    Key(VK_RETURN);
    const struct {
        const char* text;
        const char* status;
    } cases[] = {
        {"20k", "Freq: out of range, 10 Hz to 16 kHz"},
        {"loud", "Freq: takes 10 Hz to 16 kHz, or a note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Key(VK_END);
        while (!form_->Entry->Text().empty())
            Key(VK_BACK);
        Type(c.text);
        host_.count = 0;
        Key(VK_RETURN);
        EXPECT_TRUE(Open());
        EXPECT_EQ(Statuses(), std::vector<std::string>{c.status});
        EXPECT_TRUE(Calls(C_HOST_PARAM_CHANGED).empty());
        EXPECT_EQ(form_->FrequencyWheel->Value(), 512);
    }
    host_.count = 0;
    Key(VK_ESCAPE);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Focused(), form_->FrequencyWheel) << "the first Escape closes only the entry";
    EXPECT_EQ(Hints(), std::vector<std::string>{"Freq: 1457 Hz"}) << "the knob's hint again";
    EXPECT_TRUE(Calls(C_HOST_PARAM_CHANGED).empty());
    EXPECT_EQ(form_->FrequencyWheel->Value(), 512);
}

// Tab applies and moves on; the Q reads the unit of the current response; a double click on a
// knob opens its entry and a click elsewhere cancels it.
TEST_F(EditorEntry, TabAppliesAndMovesOnAndAClickElsewhereCancels) {
    ShowWithKeyboard();
    form_->TypeWheel->SetValueEx(600, true); // Peaking: the q runs 0.1 to 100
    for (int i = 0; i < 4; ++i)
        Key(VK_TAB);
    ASSERT_EQ(Focused(), form_->QWheel);
    Key(VK_RETURN);
    ASSERT_TRUE(Open());
    EXPECT_EQ(form_->Entry->Left(), form_->QValueSlider->Left()) << "over the gauge";
    Type("10");
    Key(VK_TAB);
    EXPECT_EQ(form_->QWheel->Value(), 683);
    EXPECT_EQ(Focused(), form_->GainWheel);
    EXPECT_FALSE(Open());
    Key(VK_RETURN);
    Type("-3 dB");
    Key(VK_TAB, ssShift);
    EXPECT_EQ(form_->GainWheel->Value(), 427);
    EXPECT_EQ(Focused(), form_->QWheel);

    const Point knob{100 + 30, 100 + 28}, other{100 + 195, 100 + 78};
    InputMouseMove(knob);
    for (int i = 0; i < 2; ++i) {
        InputMouseButton(MouseButton::Left, true, knob);
        InputMouseButton(MouseButton::Left, false, knob);
    }
    Pump();
    ASSERT_TRUE(Open());
    EXPECT_EQ(form_->EntryIndex, kParamType);
    EXPECT_EQ(form_->Entry->Text(), u"Peaking");
    Type("hs");
    InputMouseMove(other);
    InputMouseButton(MouseButton::Left, true, other);
    InputMouseButton(MouseButton::Left, false, other);
    Pump();
    EXPECT_FALSE(Open());
    EXPECT_EQ(form_->TypeWheel->Value(), 600) << "cancelled, not applied";
    EXPECT_EQ(Focused(), form_->GainWheel);

    const Point readout{100 + 240, 100 + 87}; // the Gain read-out lets the mouse through
    InputMouseMove(readout);
    for (int i = 0; i < 2; ++i) {
        InputMouseButton(MouseButton::Left, true, readout);
        InputMouseButton(MouseButton::Left, false, readout);
    }
    Pump();
    ASSERT_TRUE(Open());
    EXPECT_EQ(form_->EntryIndex, kParamGain);
    EXPECT_EQ(form_->Entry->Text(), u"-3.0 dB");
}

// The ring around the focused Freq knob at 96 and 192 dpi, then the entry open: the knob's bevel
// with the knob, its read-out and caption, and a one-pixel (two at 192) rounded frame in the knobs'
// fill colour two pixels (four) outside the knob's square. Without the focus the same place shows
// no ring: the editor draws as it did before there was a focus.
TEST(EditorFocusRing, AroundTheFocusedKnobAtTwoDensities) {
    const TDispMetrics saved = MainMetrics;
    for (int ppi : {96, 192}) {
        SCOPED_TRACE(ppi);
        SetDensity96(MainMetrics, ppi);
        CHost host;
        c_host_init(&host, nullptr);
        auto* plug = new TTestPlug(1, &host.host);
        TSynthEditorForm* form = SynthFormOf(plug->Editor());
        const HWND window = HeadlessCreateForeignWindow({100, 100, 1000, 400});
        plug->Dispatch(TANDEM_PLUG_EDITOR, 0, window);
        Pump();
        auto crop = [&] {
            const PixelImage shown = ComposeWindow(form->SynthPanel->Handle());
            const TControl* bevel = form->FreqBevel;
            testing::Pixels p(bevel->Width(), bevel->Height());
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const std::uint32_t c = shown.At(bevel->Left() + x, bevel->Top() + y);
                    std::uint8_t* px = p.data() + y * p.stride() + x * 4;
                    px[0] = std::uint8_t(c), px[1] = std::uint8_t(c >> 8);
                    px[2] = std::uint8_t(c >> 16), px[3] = 0xFF;
                }
            return p;
        };
        const testing::Pixels before = crop();
        form->SynthPanel->SetFocus();
        form->KeyFocus.Focus(form->FrequencyWheel, false);
        Pump();
        EXPECT_EQ(crop().bgra, before.bgra) << "a click's focus shows no ring";
        form->KeyFocus.Move(1);
        ASSERT_EQ(form->KeyFocus.Focused(), form->CenterSelector);
        form->KeyFocus.Move(-1);
        Pump();
        const testing::Pixels ring = crop();
        EXPECT_TRUE(testing::MatchesGolden("focus_ring_" + std::to_string(ppi), ring, 24));
        // The ring's left edge, half way down the knob, is the knobs' fill colour (15053785).
        const TControl* knob = form->FrequencyWheel;
        const int k = ppi / 96;
        const std::uint32_t edge =
            ring.At(knob->Left() - form->FreqBevel->Left() - 2 * k,
                    knob->Top() - form->FreqBevel->Top() + knob->Height() / 2);
        EXPECT_EQ(edge & 0xFFFFFF, 0xD9B3E5u) << std::hex << edge;
        // The entry open over the read-out: the value as shown, selected, in the read-out's
        // font on its plate, the caret after the text.
        form->OpenEntry(kParamFreq);
        Pump();
        EXPECT_TRUE(testing::MatchesGolden("entry_" + std::to_string(ppi), crop(), 24));
        plug->Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
        plug->DestroyInstance();
        HeadlessDestroyForeignWindow(window);
        Pump();
    }
    MainMetrics = saved;
}

} // namespace
} // namespace tandem
