// tandem-host gallery FILE.png [--dpi N]: every drawn control in every style and state
// (minimum, default, maximum, hover, pressed, disabled) on one labelled sheet, composed
// through the headless backend at the density asked for, so that a designer sees them all
// at once.
//
// The sheet: a composition-root panel in a headless host window, holding the
// editor's controls in their states and every style of each control, each row captioned and
// each style cell named. Labels and bevels are the real controls; the other cells paint
// through the controls' drawing with the state their column names.
#include "host/commands.h"

#include "framework/application.h"
#include "gui/controls/bevel_paint.h"
#include "gui/controls/knob_paint.h"
#include "gui/controls/quick_label.h"
#include "gui/controls/slider_paint.h"
#include "gui/controls/switch_selector.h"
#include "gui/controls/vector_bevel.h"
#include "gui/controls/vector_slider.h"
#include "gui/controls/vector_wheel.h"
#include "host/png_writer.h"
#include "platform/headless/headless.h"
#include "services/quick_timers.h"
#include "settings/shared_settings.h"
#include "text/quick_font.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandem::host {

namespace {

// Besides the panel and plate backgrounds, kPanel is the base for the colours of the border
// samples and kPlate the base for the gear colours in StyleKnob.
constexpr TColor kPanel = 3880753, kPlate = 4604732, kInk = 12038306, kTitle = 15053785;

using TDraw = std::function<void(TDIB& dib, const TDispMetrics& m, int w, int h)>;

// A windowless cell that paints through a control's drawing.
class TGalleryCell : public TQuickGraphicControl {
public:
    // The drawing and the options are in place before the cell gets its parent. Sheet::Place later
    // sets the bounds and metrics, and Adopt repeats the same parent.
    TGalleryCell(TWinControl* parent, TDraw draw) : TQuickGraphicControl(parent), draw_(draw) {
        SetQuickOptions((QuickOptions() | QuickOption::NoFlicker | QuickOption::Transparent) &
                        ~QuickOption::Solid);
        SetParent(parent);
    }
    void Paint() override {
        // Without a bitmap behind the canvas there is nothing to draw on, and the paint is
        // skipped. The drawing gets the cell's size in device pixels, already scaled by Sheet.
        if (TDIB* dib = QuickCanvas()->DIB) draw_(*dib, Metrics(), width_, height_);
    }

private:
    TDraw draw_;
};

// The sheet's background: it fills its whole area with its colour at every paint, beneath the
// labels, plates and cells that Sheet parents to it.
class TSheetPanel : public TQuickCustomControl {
public:
    using TQuickCustomControl::TQuickCustomControl;
    void Paint() override {
        if (TDIB* dib = QuickCanvas()->DIB)
            dib->FillRect({0, 0, width_, height_}, ToDIBColor(Color()));
    }
};

// One cell of a row, filled in by position in many places, so the order of the fields matters. It
// is either a drawing (draw) or a real control (make, with state); where make is set, Sheet::Place
// does not look at draw or alpha.
struct Cell {
    std::string name; // shown under the cell; empty: none
    int w, h;         // 96-dpi pixels
    TDraw draw;
    bool plate = true; // on a plate of the editor's bevel colour
    // Handed to PaintAlpha of a drawn cell; a cell built through make ignores it.
    std::int32_t alpha = 256;
    // A real control instead of drawing: made (not yet parented) and put in its state once
    // it sits on the sheet.
    std::function<TQuickGraphicControl*(TWinControl* panel)> make = nullptr;
    std::function<void(TQuickGraphicControl* control)> state = nullptr;
};

// Lays out rows of cells in 96-dpi units scaled to the sheet's density.
class Sheet {
public:
    // Keeps the metrics by reference and hands their address to every control it adopts, so they
    // must outlive the panel's controls as well as this object.
    Sheet(TWinControl* panel, const TDispMetrics& m) : panel_(panel), m_(m) {
        title_.SetName("P_LargeBold");
        caption_.SetName("P_NormalBold");
        name_.SetName("P_Tiny");
        // Scaled once, after the name has been set, since the height read here is the one that
        // belongs to the named font. Labels copy these fonts and must not scale them again.
        for (TQuickFont* f : {&title_, &caption_, &name_})
            f->SetHeight(f->Height() * m.Scale);
    }

    void Title(const std::string& text) {
        // A title takes 36 units in all: 10 above, 20 for the text and 6 below.
        y_ += 10;
        Label(text, kLeft, y_, kWidth, 20, title_, kTitle);
        y_ += 26;
    }
    // Column headings over the cells of the rows that follow.
    void Columns(const std::vector<std::string>& names, int cellW) {
        // Starts and steps as Row does, so the headings line up as long as cellW is the width of
        // the cells below and the row does not wrap. With 46 the columns start at 150, 204 and
        // 258.
        int x = kCells;
        for (const std::string& n : names) {
            Label(n, x, y_, cellW + kGap, 12, name_, kInk);
            x += cellW + kGap;
        }
        y_ += 14;
    }
    // Names of narrow cells alternate between two lines, so that long ones do not overlap.
    void Row(const std::string& caption, const std::vector<Cell>& cells) {
        // The caption column is 150 - 12 - 4 = 134 units wide, above the 120 under which Label
        // centres its text, so captions stay left-aligned.
        Label(caption, kLeft, y_ + 2, kCells - kLeft - 4, 16, caption_, kInk);
        // The first cell decides for the whole row whether space is kept for names, so a row
        // should name all of its cells or none.
        const bool named = !cells.empty() && !cells.front().name.empty();
        bool narrow = false;
        for (const Cell& c : cells)
            narrow = narrow || c.w < 64;
        // Height kept below the cells for their names: one line of 12, or 24 when narrow cells use
        // two lines.
        const int names = named ? (narrow ? 24 : 12) : 0;
        int x = kCells, rowH = 0, i = 0;
        for (const Cell& c : cells) {
            // Wraps when the cell would pass unit 910. The second test keeps the first cell of a
            // line in place even if it is too wide, so no empty line arises. Cells of 48 step by
            // 56, which puts 13 on a line; the 25 cap styles take two lines.
            if (x + c.w > kCells + kWidth && x > kCells) {
                y_ += rowH + kGap + names;
                x = kCells;
                rowH = 0;
            }
            Place(c, x, y_);
            // The name box reaches 16 units past the cell on both sides. For a cell of 48 that
            // makes 80 units against a step of 56, so neighbours would overlap; odd cells go 11
            // units lower instead. The index runs on across a wrap, which keeps the alternation
            // going.
            if (!c.name.empty())
                Label(c.name, x - 16, y_ + c.h + 1 + (narrow && (i & 1) ? 11 : 0), c.w + 32, 11,
                      name_, kInk);
            x += c.w + kGap;
            rowH = std::max(rowH, c.h);
            // Taken after the step, so it includes the gap behind the last cell.
            right_ = std::max(right_, x);
            ++i;
        }
        y_ += rowH + kGap + names;
    }
    // Meaningful once all rows are laid out. The width is at least 910 + 12 = 922 units, and more
    // when the gap after a full line reaches further.
    int Width() const { return S(std::max(right_, kCells + kWidth) + kLeft); }
    int Height() const { return S(y_ + kLeft); }
    int S(int v) const { return m_.Scaled(v); }
    const TDispMetrics& M() const { return m_; }

private:
    static constexpr int kLeft = 12, kCells = 150, kWidth = 760, kGap = 8;

    void Label(const std::string& text, int x, int y, int w, int h, TQuickFont& font,
               TColor colour) {
        auto* l = new TQuickLabel(panel_);
        // Text narrower than 120 units is centred, such as the headings over the Q gauge cells at
        // 108 + 8 = 116; titles at 760 and row captions at 134 start at the left.
        l->SetOptions(loTransparent | loNoClicks | loNoMoveUp | loVCenter |
                      (w < 120 ? loHCenter : 0));
        l->QuickFont()->Assign(font);
        l->QuickFont()->SetColor(colour);
        l->SetBounds(S(x), S(y), S(w), S(h));
        // Each char becomes one UTF-16 unit with no decoding, so the text has to be plain ASCII.
        l->SetCaption(std::u16string(text.begin(), text.end()));
        Adopt(l);
    }
    void Place(const Cell& c, int x, int y) {
        // The plate is adopted before the cell so that it lies beneath it. It reaches 3 units past
        // the cell on each side, which leaves 2 of the 8 units of gap between neighbouring plates.
        if (c.plate) {
            auto* plate = new TVectorBevel(panel_);
            plate->SetStyle(VB_PlainRounded);
            plate->SetColor(kPlate);
            plate->SetBounds(S(x - 3), S(y - 3), S(c.w + 6), S(c.h + 6));
            Adopt(plate);
        }
        if (c.make) {
            TQuickGraphicControl* control = c.make(panel_);
            control->SetBounds(S(x), S(y), S(c.w), S(c.h));
            Adopt(control);
            // Comes last because the state functions read the control's metrics, for instance to
            // scale a look or a font, and Adopt is what sets them.
            if (c.state) c.state(control);
            return;
        }
        // The cell copies the drawing, so the Cell record may go as soon as the row has been
        // placed.
        auto* cell = new TGalleryCell(panel_, c.draw);
        cell->SetBounds(S(x), S(y), S(c.w), S(c.h));
        cell->PaintAlpha = c.alpha;
        Adopt(cell);
    }
    void Adopt(TQuickGraphicControl* c) {
        // The metrics go in before the parent, so that the control already has the sheet's density
        // when it joins the panel.
        c->QuickCanvas()->DispMetrics = &m_;
        c->SetParent(panel_);
    }

    TWinControl* panel_;
    const TDispMetrics& m_;
    TQuickFont title_, caption_, name_;
    // The next free line and the furthest extent to the right, both in unscaled 96-dpi units;
    // scaling happens when bounds are set or the sheet's size is asked for.
    int y_ = 0, right_ = 0;
};

// ---- the states --------------------------------------------------------------------------

enum State { kMin, kDefault, kMax, kHover, kPressed, kDisabled };
// In the order of State and of the states array in BuildSheet: headings and cells are matched by
// position alone.
const std::vector<std::string> kStateNames = {"minimum", "default", "maximum",
                                              "hover",   "pressed", "disabled"};

// The value range of a sample control. max must be above min, because positions are divided by
// their difference.
struct Range {
    std::int32_t min, max, def;
    bool centered;
};

// The position from 0 to 1 for a state. Hover, pressed and disabled all show the default: for 0 to
// 1024 with default 676 that is about 0.66.
double PosOf(const Range& r, State s) {
    const std::int32_t v = s == kMin ? r.min : s == kMax ? r.max : r.def;
    return double(v - r.min) / double(r.max - r.min);
}

// A wheel put in a column's state: its value without smoothing, the glow fully on for hover
// and pressed, the disabled look.
void WheelState(TCustomWheel& w, std::int32_t value, State st) {
    // The knob and gauge cells are built with smoothing on; it is taken off before the value is
    // set, so that the picture does not catch a knob on its way there.
    w.SetOptions(w.Options() & ~wwSmoothing);
    w.SetValue(value);
    if (st == kHover || st == kPressed) {
        w.Behavior().SetGlow(true);
        // Steps the glow by hand instead of waiting for a timer. The bound of 4000 steps ends the
        // loop even if the level never reaches 1.
        for (int i = 0; i < 4000 && w.FXLevel() < 1; ++i)
            w.GlowFrame();
    }
    // Pressed comes on top of the full glow set above, so this state differs from hover by the
    // pressed flag alone.
    if (st == kPressed) w.SetPressed(true);
    if (st == kDisabled) {
        w.SetOptions(w.Options() | wwShowDisabled);
        w.SetEnabled(false);
    }
}

// Makes the same choice as PosOf but in the control's own units, for real controls that are given
// a value instead of a position.
std::int32_t ValueOf(const Range& r, State s) {
    return s == kMin ? r.min : s == kMax ? r.max : r.def;
}

// A real knob, left unnamed because the column headings name its state. Both lambdas capture by
// value: they run later, in Sheet::Place, when the arguments of this call are gone.
Cell EditorKnobCell(const Range& r, bool dots, State st) {
    Cell c{{}, 46, 40, nullptr};
    c.make = [r, dots](TWinControl* panel) {
        auto* k = new TVectorWheel(panel);
        k->SetMin(r.min);
        k->SetMax(r.max);
        k->SetDefaultValue(r.def);
        k->SetRulerBigSteps(2);
        k->SetRulerSmallSteps(9);
        k->SetLook(EditorKnobLook(dots));
        k->SetFXWhen(FX_OnOver);
        k->SetHotSideX(4);
        k->SetOptions(wwSmoothing | (r.centered ? wwCentered : 0));
        return k;
    };
    c.state = [r, st](TQuickGraphicControl* k) {
        // The cast relies on this control coming from the make function of the same cell.
        WheelState(*static_cast<TCustomWheel*>(k), ValueOf(r, st), st);
    };
    return c;
}

// A real gauge, 108 units wide to match the column width given for its row in BuildSheet. The
// default of 768 out of 1024 puts it at 0.75.
Cell EditorGaugeCell(State st) {
    Cell c{{}, 108, 14, nullptr};
    c.make = [](TWinControl* panel) {
        auto* g = new TVectorSlider(panel);
        g->SetOrientation(trHorizontal);
        g->SetMin(0);
        g->SetMax(1024);
        g->SetDefaultValue(768);
        g->SetRulerBigSteps(0);
        g->SetRulerSmallSteps(1);
        g->SetLook(EditorSliderLook());
        g->SetFXWhen(FX_OnOver);
        g->SetOptions(wwAutoSize | wwSmoothing | wwSliderIncMode);
        return g;
    };
    c.state = [st](TQuickGraphicControl* g) {
        auto* slider = static_cast<TVectorSlider*>(g);
        // The look is designed at 96 dpi and scaled on a copy, then set back. It happens here and
        // not in make because the control has the sheet's metrics only once it has been adopted.
        // Running it twice would scale the look twice.
        TVectorSliderLook look = slider->Look();
        ScaleSliderLook(look, slider->Metrics().PPI, 96, slider->Metrics());
        slider->SetLook(look);
        WheelState(*slider, ValueOf({0, 1024, 768, false}, st), st);
    };
    return c;
}

// A real switch with two rows. The captions are listed in value order, so 0 is Off and 1 is On, as
// the column headings expect.
Cell EditorSwitchCell(std::int32_t value, bool disabled) {
    Cell c{{}, 41, 26, nullptr};
    c.make = [](TWinControl* panel) {
        auto* sw = new TSwitchSelector(panel);
        sw->SetNumCols(1);
        sw->SetNumRows(2);
        sw->SetDefaultValue(1);
        sw->SetTransparent(true);
        sw->QuickFont()->SetName("P_SmallBold");
        sw->QuickFont()->SetColor(12828601);
        sw->SetBorderColor(1447446);
        sw->SetCaptions({u"Off", u"On"});
        return sw;
    };
    c.state = [value, disabled](TQuickGraphicControl* control) {
        auto* sw = static_cast<TSwitchSelector*>(control);
        // The metrics are known by now, so the font goes from its own height to the sheet's
        // density here, once.
        sw->QuickFont()->SetHeight(sw->QuickFont()->Height() * sw->Metrics().Scale);
        sw->SetValue(value);
        if (disabled) {
            sw->SetEnabled(false);
            sw->StartFade(true); // not showing yet: straight to the disabled look
        }
    };
    return c;
}

// Paints a knob straight from a look, with no control behind it. A size makes the cell square; 0
// stands for the 46 by 40 of the editor's knobs. The look is captured by value, since painting
// happens long after the caller's copy is gone.
Cell KnobCell(const TVectorWheelLook& look, const Range& r, State st, const std::string& name = {},
              int size = 0) {
    return {name, size ? size : 46, size ? size : 40,
            [look, r, st](TDIB& dib, const TDispMetrics& m, int w, int h) {
                TWheelPaintState s;
                s.Width = w;
                s.Height = h;
                s.Min = r.min;
                // Turns a distance in value units into a share of the range: 0.01 for 0 to 100.
                s.PosFactor = 1.0 / (r.max - r.min);
                s.DisplayPos = PosOf(r, st);
                s.Value = std::int32_t(r.min + s.DisplayPos * (r.max - r.min));
                s.Centered = r.centered;
                // The paint state has no pressed flag set here, so hover and pressed come out the
                // same in drawn cells.
                s.FXLevel = st == kHover || st == kPressed ? 1.0f : 0.0f;
                s.ShowDisabled = st == kDisabled;
                // Static because the paint state takes a pointer to the list, and the list is the
                // same for every cell.
                static const std::vector<std::int32_t> pauses = {25, 50, 60, 75};
                // The steps are values on a scale up to 100, so knobs with another maximum go
                // without them.
                if (look.PauseStepStyle != VWPS_None && r.max == 100) s.PauseSteps = &pauses;
                PaintVectorWheel(dib, m, look, s);
            }};
}

// The counterpart of KnobCell for sliders. The position p is given directly, from 0 to 1, and the
// value follows on a scale of 100: 0.6 becomes 60.
Cell SliderCell(const TVectorSliderLook& look, double p, State st, bool horizontal, int w, int h,
                const std::string& name = {}) {
    return {name, w, h,
            [look, p, st, horizontal](TDIB& dib, const TDispMetrics& m, int cw, int ch) {
                TSliderPaintState s;
                s.Width = cw;
                s.Height = ch;
                s.Horizontal = horizontal;
                s.DisplayPos = p;
                s.Value = std::int32_t(p * 100);
                s.PosFactor = 0.01;
                s.FXLevel = st == kHover || st == kPressed ? 1.0f : 0.0f;
                s.ShowDisabled = st == kDisabled;
                static const std::vector<std::int32_t> pauses = {25, 50, 60, 75};
                // Two styles get no list of steps: None, and Ruler.
                if (look.PauseStepStyle != VSPS_None && look.PauseStepStyle != VSPS_Ruler)
                    s.PauseSteps = &pauses;
                // Scales a fresh copy at each paint. The captured look stays at 96 dpi, so a
                // repeated paint does not scale it again.
                TVectorSliderLook scaled = look;
                ScaleSliderLook(scaled, m.PPI, 96, m);
                PaintVectorSlider(dib, m, scaled, s);
            }};
}

// The index of a name is cast to the style's enum value by the rows in BuildSheet, so this table
// and the ones below must follow the order of their enums. The counts are passed by hand there and
// have to grow with the tables.
const char* const kRailNames[] = {"None",      "RulerIn",      "RulerOut",      "InterFillIn",
                                  "InterFill", "SolidRulerIn", "SolidRulerOut", "Gauge",
                                  "FlatGauge", "Line",         "RulerInArtua",  "LineStartEnd"};
const char* const kGearNames[] = {"None", "Smooth", "Cog", "Dented"};
const char* const kTextureNames[] = {"Glossy",       "AltGlossy", "BrightGlossy", "HardGlossy",
                                     "SmoothGlossy", "MidGlossy", "LinearGlossy", "UnderColor",
                                     "Glass",        "Glow",      "Plain",        "BevelledGlossy"};
const char* const kCapNames[] = {
    "None",        "Nothing",       "SoftBump",    "SoftBump2",   "GearBumpIn",
    "GearBumpOut", "GearHole",      "GearChrome",  "SofterBump",  "Bevelled",
    "GearGlow",    "GearGlass",     "GearOutline", "Chrome",      "Chrome2",
    "Chrome3",     "Chrome4",       "Chrome5",     "Chrome6",     "ColorRing",
    "LEDRing",     "BevelledArtua", "Flat",        "SoftBumpDbl", "Retro"};
const char* const kPointerNames[] = {"None",         "Dot",      "GlowDot",
                                     "ShortLine",    "LongLine", "LongestLine",
                                     "BevelledLine", "Hole",     "LongLineArtua"};
const char* const kPauseNames[] = {"InRuler", "None", "Dot", "Arc", "Arrow", "Ruler"};
const char* const kSliderRailNames[] = {
    "None", "Line", "Gauge", "AltGauge", "Carved", "GaugeDarkCenter", "GaugeDarkCenterAlt"};
const char* const kHandleNames[] = {"None",        "Classic",      "ClassicAlt",   "ClassicChromed",
                                    "Mixer",       "Flat",         "SoftBumpKnob", "ChromeKnob",
                                    "ChromeKnob2", "SimpleEqKnob", "PointUp"};
const char* const kSliderPointerNames[] = {
    "None",     "CarvedLine", "FullCarvedLine", "CarvedLine2", "Band",      "FullBand", "Opening",
    "Opening2", "SideDots",   "Grid",           "Holes",       "ColorLine", "ColorDots"};
const char* const kRulerNames[] = {"None",     "Transparent", "RulerIn",
                                   "RulerOut", "InterFillIn", "InterFill"};
const char* const kSliderPauseNames[] = {"InRuler", "None", "Dot", "Bar", "Ruler", "HorseShoe"};
// Covers the five plain styles; the two disabled samples at the end of the label row get their
// name in BuildSheet.
const char* const kLabelStyleNames[] = {"Square", "Rounded", "RoundedTop", "RoundedBottom",
                                        "RoundedSubtle"};
const char* const kBevelNames[] = {
    "Single",          "OpaqueSingle",        "Plain",
    "ShadowSplit_Up",  "ShadowSplit_Down",    "PlainRounded",
    "OpaqueDouble",    "OpaqueDoubleRounded", "OpaqueSingleRounded",
    "PlainRoundedTop", "PlainRoundedBottom",  "PlainRoundedGradient"};
const char* const kBorderNames[] = {
    "None",         "Unknown",          "Raised",       "Rounded",       "Black",
    "Single",       "FlatSingle",       "OpaqueSingle", "MiterSingle",   "OpaqueMiterSingle",
    "ColorSingle",  "ColorMiterSingle", "RoomSingle",   "Double",        "FlatDouble",
    "OpaqueDouble", "MiterDouble",      "ColorDouble",  "OutlineDouble", "OpaqueDoubleAlt"};

// A knob of the style sheets: the editor's cap and pointer, room for a ruler.
TVectorWheelLook StyleKnob() {
    TVectorWheelLook look;
    look.VectorOptions = vwFillRail | vwReflection | vwFillRuler;
    look.RulerSteps = BuildRulerSteps(2, 5);
    look.RailColor = 5328454;
    look.CapStyle = VWC_Bevelled;
    look.PointerStyle = VWP_LongLine;
    look.FillColor = look.FillPressedColor = 15053785;
    look.GearSize = 0.65f;
    // Derived from the plate colour the knob will sit on. It runs before the caller's own changes,
    // so the GearColor that the texture row sets afterwards stays.
    look.DeriveGearColors(kPlate);
    return look;
}

// The common starting point of the slider rows. Each cell gets a fresh copy and changes the style
// under test plus what is needed to show it. Sizes are in 96-dpi units, since SliderCell scales
// them.
TVectorSliderLook StyleSlider() {
    TVectorSliderLook look;
    look.VectorOptions = vwFillRail | vwFillRuler;
    look.RulerSteps = BuildRulerSteps(4, 2);
    look.RailColor = 4143925;
    look.RailStyle = VSR_Gauge;
    look.RailSize = 4;
    look.HandleSize = 15;
    look.HandleSizeAspect = 1.5f;
    look.HandleCornerSize = 0.1f;
    look.FillColor = look.FillPressedColor = 15053785;
    return look;
}

// ---- the sheet ---------------------------------------------------------------------------

void BuildSheet(Sheet& sheet, std::vector<std::unique_ptr<TQuickFont>>& fonts) {
    // What is built here is painted later, when RunGallery processes messages, so anything a
    // drawing points to must survive this function. That is why the label fonts end up in the
    // caller's vector.
    const TDispMetrics& m = sheet.M();
    const State states[] = {kMin, kDefault, kMax, kHover, kPressed, kDisabled};

    sheet.Title("Editor knobs");
    sheet.Columns(kStateNames, 46);
    // The default positions are 0 for Type, 0.5 for Frequency, about 0.17 for Q and 0.66 for Gain.
    // The default of Type is also its minimum, so its first two cells show the same position.
    const struct {
        const char* name;
        Range range;
        bool dots;
    } knobs[] = {{"Type", {100, 700, 100, false}, true},
                 {"Frequency", {0, 1024, 512, false}, false},
                 {"Q", {0, 1024, 169, false}, false},
                 {"Gain", {0, 1024, 676, true}, false}};
    for (const auto& k : knobs) {
        std::vector<Cell> row;
        for (State s : states)
            row.push_back(EditorKnobCell(k.range, k.dots, s));
        sheet.Row(k.name, row);
    }

    sheet.Title("Q gauge");
    sheet.Columns(kStateNames, 108);
    {
        std::vector<Cell> row;
        for (State s : states)
            row.push_back(EditorGaugeCell(s));
        sheet.Row("Q gauge", row);
    }

    sheet.Title("Center switch");
    sheet.Columns({"Off", "On", "disabled"}, 41);
    // The third cell shows the On value in the disabled look, so it can be compared with the
    // second.
    sheet.Row("Center switch",
              {EditorSwitchCell(0, false), EditorSwitchCell(1, false), EditorSwitchCell(1, true)});

    // Builds one row with a cell per style. make gets the style's index, to cast to an enum, and
    // its name. The name table arrives as a plain pointer without its length, so count must not
    // exceed its entries.
    auto styleRow = [&](const char* caption, auto names, int count, auto make) {
        std::vector<Cell> row;
        for (int i = 0; i < count; ++i)
            row.push_back(make(i, std::string(names[i])));
        sheet.Row(caption, row);
    };
    // The default of 60 gives the position 0.6 named in the titles, and the maximum of 100 is what
    // KnobCell asks for before it shows pause steps.
    const Range percent{0, 100, 60, false};
    sheet.Title("Knob styles (value 0.6)");
    styleRow("RailStyle", kRailNames, 12, [&](int i, std::string n) {
        TVectorWheelLook l = StyleKnob();
        l.RailStyle = TVectorWheelRailStyle(i);
        return KnobCell(l, percent, kDefault, n, 48);
    });
    styleRow("GearStyle", kGearNames, 4, [&](int i, std::string n) {
        TVectorWheelLook l = StyleKnob();
        l.GearStyle = TVectorWheelGearStyle(i);
        l.CapSize = 0.6f;
        l.DentSize = 0.15f;
        return KnobCell(l, percent, kDefault, n, 48);
    });
    styleRow("GearTexture", kTextureNames, 12, [&](int i, std::string n) {
        TVectorWheelLook l = StyleKnob();
        l.GearStyle = VWG_Cog;
        l.GearTexture = TVectorWheelGearTexture(i);
        // The cap is left out and the gear fixed to one style, so that the texture is what differs
        // from cell to cell.
        l.CapStyle = VWC_None;
        l.GearColor = TColor(0xFF000000u | 0x8A6D50);
        return KnobCell(l, percent, kDefault, n, 48);
    });
    styleRow("CapStyle", kCapNames, 25, [&](int i, std::string n) {
        TVectorWheelLook l = StyleKnob();
        l.CapStyle = TVectorWheelCapStyle(i);
        return KnobCell(l, percent, kDefault, n, 48);
    });
    styleRow("PointerStyle", kPointerNames, 9, [&](int i, std::string n) {
        TVectorWheelLook l = StyleKnob();
        l.PointerStyle = TVectorWheelPointerStyle(i);
        // Drawn as hovered, unlike the other knob rows, which brings the effect level to 1. The
        // position stays at 0.6, because PosOf uses the default for hover too.
        return KnobCell(l, percent, kHover, n, 48);
    });
    styleRow("PauseStepStyle", kPauseNames, 6, [&](int i, std::string n) {
        TVectorWheelLook l = StyleKnob();
        l.PauseStepStyle = TVectorWheelPauseStepStyle(i);
        // Steps shown in the ruler need a rail with a ruler; the other styles are drawn against a
        // gauge.
        l.RailStyle = i == VWPS_InRuler ? VWR_RulerOut : VWR_Gauge;
        return KnobCell(l, percent, kDefault, n, 48);
    });

    sheet.Title("Slider styles (value 0.6)");
    styleRow("RailStyle", kSliderRailNames, 7, [&](int i, std::string n) {
        TVectorSliderLook l = StyleSlider();
        l.RailStyle = TVectorSliderRailStyle(i);
        // With no handle the rail can be seen along its whole length.
        l.HandleStyle = VSH_None;
        l.RailSize = 6;
        return SliderCell(l, 0.6, kDefault, false, 30, 110, n);
    });
    styleRow("HandleStyle", kHandleNames, 11, [&](int i, std::string n) {
        TVectorSliderLook l = StyleSlider();
        l.HandleStyle = TVectorSliderHandleStyle(i);
        // Depends on the enum's order: the styles from SoftBumpKnob onwards get the larger handle.
        // By the name table, Flat at index 5 has 15 and SoftBumpKnob at index 6 has 19.
        l.HandleSize = i >= VSH_SoftBumpKnob ? 19 : 15;
        l.HandlePinch = i == VSH_Classic ? 0.3f : 0;
        return SliderCell(l, 0.6, kDefault, false, 30, 110, n);
    });
    styleRow("PointerStyle", kSliderPointerNames, 13, [&](int i, std::string n) {
        TVectorSliderLook l = StyleSlider();
        l.PointerStyle = TVectorSliderPointerStyle(i);
        l.HandleSize = 17;
        return SliderCell(l, 0.6, kDefault, false, 30, 110, n);
    });
    styleRow("RulerStyle", kRulerNames, 6, [&](int i, std::string n) {
        TVectorSliderLook l = StyleSlider();
        l.RulerStyle = TVectorSliderRulerStyle(i);
        l.HandleStyle = VSH_Flat;
        l.HandleSize = 9;
        return SliderCell(l, 0.6, kDefault, false, 30, 110, n);
    });
    styleRow("PauseStepStyle", kSliderPauseNames, 6, [&](int i, std::string n) {
        TVectorSliderLook l = StyleSlider();
        l.PauseStepStyle = TVectorSliderPauseStepStyle(i);
        // As with the knobs, the in-ruler style needs a ruler to show its steps; the others go
        // without one.
        l.RulerStyle = i == VSPS_InRuler ? VSRU_RulerOut : VSRU_None;
        l.HandleStyle = VSH_None;
        return SliderCell(l, 0.6, kDefault, false, 30, 110, n);
    });

    sheet.Title("Labels");
    {
        // On the heap because the drawings keep raw pointers to these fonts. Moving the
        // unique_ptrs into the caller's vector at the end of the block leaves the fonts at their
        // addresses.
        auto heading = std::make_unique<TQuickFont>(), readout = std::make_unique<TQuickFont>(),
             logo = std::make_unique<TQuickFont>(), plain = std::make_unique<TQuickFont>();
        heading->SetName("Arial");
        // The drawings pass their font straight to the painter, so its height must already be at
        // the sheet's density.
        heading->SetHeight(9 * m.Scale);
        heading->SetWeight(0.5f);
        heading->SetXSpacing(0.65);
        readout->SetName("P_Normal");
        readout->SetHeight(readout->Height() * m.Scale);
        logo->SetName("P_CVGlyphs");
        logo->SetHeight(46 * m.Scale);
        plain->SetName("P_NormalBold");
        plain->SetHeight(13 * m.Scale);
        // Binds a font and a copy of the label's paint data into a drawing. It is mutable because
        // size, font and flags are filled into that copy at each paint; later changes to the
        // caller's label have no effect on it.
        auto label = [](TQuickFont* f, TLabelPaint l) {
            return [f, l](TDIB& dib, const TDispMetrics& dm, int w, int h) mutable {
                l.Width = w;
                l.Height = h;
                l.Font = f;
                l.TextFlags = LabelTextFlags(l.Options, l.Alignment);
                PaintQuickLabel(dib, dm, l);
            };
        };
        const TQuickLabelOptions headingOptions =
            loVCenter | loNoFlicker | loNoClicks | loNoMoveUp | loHCenter;
        const TQuickLabelOptions readoutOptions =
            loTransparent | loNoFlicker | loNoClicks | loNoMoveUp;
        TLabelPaint h;
        h.Style = QL_RoundedSubtle;
        h.Alignment = taCenter;
        h.Options = headingOptions;
        h.FontColor = 12038306;
        h.Color = 5459268;
        h.Caption = u"FREQ";
        TLabelPaint r;
        r.Options = readoutOptions;
        r.FontColor = 15053785;
        r.Caption = u"1457 Hz";
        // Starts from the read-out, so it keeps the transparent options, and then changes
        // alignment, colour and caption.
        TLabelPaint g = r;
        g.Alignment = taCenter;
        g.FontColor = 5262147;
        // A code point from Unicode's private use area: what it looks like is up to the glyph font
        // passed with it.
        g.Caption = u"\uF50C";
        sheet.Row("Editor labels", {{"heading", 106, 16, label(heading.get(), h)},
                                    {"read-out", 102, 14, label(readout.get(), r)},
                                    {"logo", 59, 73, label(logo.get(), g)}});
        std::vector<Cell> styles;
        for (int i = 0; i < 7; ++i) {
            TLabelPaint l;
            // Indices 0 to 4 walk through the styles; 5 repeats Square and 6 Rounded, both with
            // the disabled option set further down.
            l.Style = TQuickLabelStyle(i < 5 ? i : (i == 5 ? QL_Square : QL_Rounded));
            l.Alignment = taCenter;
            l.Options = loVCenter | loNoMoveUp | (i >= 5 ? loShowDisabled : 0);
            l.FontColor = 0xE0E0E0;
            l.Color = 7630693;
            l.Caption = i >= 5 ? u"Disabled" : u"Label";
            styles.push_back({i < 5 ? kLabelStyleNames[i] : "ShowDisabled", 70, 22,
                              label(plain.get(), l), false});
        }
        sheet.Row("Style", styles);
        // The drawings have taken their raw pointers by now. From here the vector owns the fonts,
        // and RunGallery clears it after the panel is gone.
        for (auto* f : {&heading, &readout, &logo, &plain})
            fonts.push_back(std::move(*f));
    }

    sheet.Title("Bevels and borders");
    styleRow("TVectorBevel", kBevelNames, 12, [&](int i, std::string n) {
        return Cell{n, 56, 30,
                    [i](TDIB& dib, const TDispMetrics& dm, int w, int h) {
                        // These samples go without a plate, which is itself a bevel and would
                        // frame them with a second one.
                        PaintVectorBevel(dib, dm, TVectorBevelStyle(i), 0x8C8070, w, h);
                    },
                    false};
    });
    styleRow("BorderStyle", kBorderNames, 20, [&](int i, std::string n) {
        return Cell{n, 40, 24,
                    [i](TDIB& dib, const TDispMetrics&, int w, int h) {
                        // The shades are derived from the panel colour because the borders are
                        // drawn directly on the panel.
                        PaintQuickBorder(dib, {0, 0, w, h}, TQuickBorderStyle(i),
                                         MakeBevelColors(kPanel, 86));
                    },
                    false};
    });
}

// Draws the sheet and returns 0, or 1 when the file cannot be written. Bad arguments throw before
// anything is set up, so there is nothing to undo at that point.
int RunGallery(const Arguments& args) {
    if (args.Operands().empty()) throw UsageError("which file? tandem-host gallery FILE.png");
    const std::string path = args.Operands()[0];
    const std::string text = args.Value("--dpi", "96");
    char* end = nullptr;
    const long dpi = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so 96x leaves end on the x and is
    // refused. An empty text would leave end on the terminator and needs its own test; an
    // overflowing number is clamped and fails the range.
    if (text.empty() || *end != '\0' || dpi < 96 || dpi > 384)
        throw UsageError("--dpi takes a density from 96 to 384, not '" + text + "'");

    // The backend is chosen before the first control or window exists.
    UseHeadlessBackend();
    InitDisplaySettings();
    StartTextModule();
    // Declared ahead of the panel, like the fonts below, so that both outlive it: its controls
    // point to the metrics and its cells to the fonts.
    TDispMetrics metrics;
    SetDensity96(metrics, int(dpi));
    std::vector<std::unique_ptr<TQuickFont>> fonts;
    auto panel = std::make_unique<TSheetPanel>(nullptr);
    panel->SetQuickOptions(panel->QuickOptions() | QuickOption::NoFlicker |
                           QuickOption::CompositionRoot);
    panel->QuickCanvas()->DispMetrics = &metrics;
    panel->SetColor(kPanel);
    int result = 0;
    {
        // The inner block ends the Sheet, and with it the three fonts it holds, before the text
        // module is stopped.
        Sheet sheet(panel.get(), metrics);
        BuildSheet(sheet, fonts);
        // The size is known only after every row has been laid out, so the panel and its host
        // window are sized after BuildSheet.
        panel->SetBounds(0, 0, sheet.Width(), sheet.Height());
        const HWND host =
            HeadlessCreateForeignWindow({0, 0, sheet.Width(), sheet.Height()}, 0x00313B3B);
        panel->SetParentWindow(host);
        // Lets the pending window messages run before the window is composed into the picture.
        Application().ProcessMessages();
        std::string error;
        if (!WritePng(path, ComposeWindow(panel->Handle()), &error)) {
            std::fprintf(stderr, "tandem-host gallery: %s\n", error.c_str());
            // A failed write sets the exit code and goes on, so that the teardown below runs in
            // either case.
            result = 1;
        } else {
            std::printf("gallery drawn to %s (%d x %d at %d dpi)\n", path.c_str(), sheet.Width(),
                        sheet.Height(), metrics.PPI);
        }
        // The panel goes before the window that hosts it, and the messages this leaves behind are
        // processed while the backend is still in use.
        panel.reset();
        HeadlessDestroyForeignWindow(host);
        Application().ProcessMessages();
    }
    // No cell points to these fonts any more, and they have to be released before the text module
    // stops.
    fonts.clear();
    // The process-wide scratch bitmaps and timer go before the font cache library does.
    FreeTempDIBs();
    FreeSharedTimer();
    StopTextModule();
    return result;
}

} // namespace

// A const at namespace scope is private to its source file by default; extern lets the command
// table in another file refer to it.
extern const Command kGalleryCommand = {
    .name = "gallery",
    .summary = "draw every control in every style and state on one labelled sheet (PNG)",
    .synopsis = "FILE.png [--dpi N]",
    .description = "Draws the editor's knobs, gauge and switch in each state (minimum, default, "
                   "maximum, hover, pressed, disabled), every style of every drawn control, the "
                   "labels, bevels and borders, on one sheet, through the headless backend. "
                   "Loads no plug-in.",
    .options = {{"--dpi", "N", "the display density to draw at, 96 (default) to 384"}},
    .operands = 1,
    .run = RunGallery,
};

} // namespace tandem::host
