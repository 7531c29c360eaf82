// WP panels and forms: the wallpaper's nine-patch, the non-client frame, the hit-test codes,
// size steps and snapping, the keys and the wheel of an embedded panel, and the panel moving
// into a host window and back, on the headless window system.
#include "gui/forms/wallpaper.h"
#include "gui/forms/wp_control.h"
#include "gui/forms/wp_form.h"

#include "framework/application.h"
#include "graphics/colors.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandem {
namespace {

void Pump() {
    Application().ProcessMessages();
}

// ---- the nine-patch -------------------------------------------------------------------------

// Tiles a layout onto a map of how often each target pixel was written, checking every source
// against the wallpaper; answers the pieces.
std::vector<TWallpaperPiece> Tile(const TWallpaperLayout& l, std::vector<int>* coverage) {
    std::vector<TWallpaperPiece> pieces;
    if (coverage) coverage->assign(std::size_t(l.width) * l.height, 0);
    TileWallpaper(l, [&](const TWallpaperPiece& p) {
        EXPECT_GE(p.source.Left, 0);
        EXPECT_GE(p.source.Top, 0);
        EXPECT_LE(p.source.Right, l.paperWidth);
        EXPECT_LE(p.source.Bottom, l.paperHeight);
        EXPECT_FALSE(p.source.IsEmpty());
        pieces.push_back(p);
        if (pieces.size() > 100000) throw std::runtime_error("the tiling does not end");
        if (!coverage) return;
        for (int y = 0; y < p.source.Bottom - p.source.Top; ++y)
            for (int x = 0; x < p.source.Right - p.source.Left; ++x)
                if (p.x + x >= 0 && p.x + x < l.width && p.y + y >= 0 && p.y + y < l.height)
                    ++(*coverage)[std::size_t(p.y + y) * l.width + p.x + x];
    });
    return pieces;
}

constexpr TRect kWide{0, 0, 100000, 100000};

// A wallpaper smaller than the panel: corners once, edge bands and middle repeated, every
// pixel written exactly once, and the right and bottom edge pieces ending at the panel's
// right and bottom.
TEST(Wallpaper, TilesItsMiddleAndEndsItsEdgesAtThePanelsEdges) {
    const TWallpaperLayout l{100, 50, 30, 20, {5, 4, 6, 3}, 0, 0, kWide};
    std::vector<int> coverage;
    const auto pieces = Tile(l, &coverage);
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            ASSERT_EQ(coverage[std::size_t(y) * l.width + x], 1) << x << "," << y;
    int rightEdges = 0, bottomEdges = 0;
    for (const auto& p : pieces) {
        if (p.source.Left == 24) {
            ++rightEdges;
            EXPECT_EQ(p.x + 6, 100);
        }
        if (p.source.Top == 17) {
            ++bottomEdges;
            EXPECT_EQ(p.y + 3, 50);
        }
        // Nothing but the first row and column reads from the wallpaper's own top-left.
        if (p.x > 0) {
            EXPECT_GE(p.source.Left, 5);
        }
        if (p.y > 0) {
            EXPECT_GE(p.source.Top, 4);
        }
    }
    EXPECT_EQ(rightEdges, 5) << "one per row: first, three middle bands, bottom";
    EXPECT_EQ(bottomEdges, 6) << "one per column";
}

// Combinations that used to stall the loop or read outside the picture: a middle band of
// zero or negative width, borders wider than the picture, an offset past its end. Each ends,
// and every source lies inside the wallpaper.
TEST(Wallpaper, EndsOnEmptyPiecesAndClipsItsSources) {
    const struct {
        const char* what;
        TWallpaperLayout layout;
    } cases[] = {
        {"middle band of width 0", {100, 50, 11, 20, {5, 0, 6, 0}, 0, 0, kWide}},
        {"middle band of negative height", {100, 50, 30, 7, {0, 5, 0, 6}, 0, 0, kWide}},
        {"right border wider than the picture", {100, 50, 30, 20, {0, 0, 40, 0}, 0, 0, kWide}},
        {"negative borders", {100, 50, 30, 20, {-7, -3, -5, -9}, 0, 0, kWide}},
        {"offset past the picture", {100, 50, 30, 20, {2, 2, 2, 2}, 45, 3, kWide}},
        {"negative offset", {100, 50, 30, 20, {2, 2, 2, 2}, -12, -30, kWide}},
        {"empty panel", {0, 50, 30, 20, {}, 0, 0, kWide}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(Tile(c.layout, nullptr));
    }
}

// The clip limits the rows and columns asked for.
TEST(Wallpaper, StopsAtTheClip) {
    const TWallpaperLayout l{100, 50, 10, 10, {}, 0, 0, {0, 0, 25, 15}};
    const auto pieces = Tile(l, nullptr);
    for (const auto& p : pieces) {
        EXPECT_LT(p.x, 25);
        EXPECT_LT(p.y, 15);
    }
    EXPECT_EQ(pieces.size(), 3u * 2u);
}

// ---- geometry -------------------------------------------------------------------------------

TEST(WPGeometry, HitTestCodes) {
    const TRect n{4, 6, 4, 4};
    const struct {
        int x, y;
        bool widthFixed, heightFixed;
        LRESULT code;
    } cases[] = {
        {50, 50, false, false, HTCLIENT},
        {1, 50, false, false, HTLEFT},
        {98, 50, false, false, HTRIGHT},
        {50, 2, false, false, HTTOP},
        {50, 97, false, false, HTBOTTOM},
        {1, 5, false, false, HTTOPLEFT},
        {2, 12, false, false, HTTOPLEFT},
        {99, 10, false, false, HTTOPRIGHT},
        {1, 95, false, false, HTBOTTOMLEFT},
        {10, 98, false, false, HTBOTTOMLEFT},
        {90, 99, false, false, HTBOTTOMRIGHT},
        {50, 2, false, true, HTCLIENT},
        {1, 50, false, true, HTLEFT},
        {1, 5, false, true, HTLEFT},
        {1, 50, true, false, HTCLIENT},
        {50, 2, true, false, HTTOP},
        {2, 2, true, false, HTTOP},
        {1, 1, true, true, HTCLIENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << " fixed " << c.widthFixed << c.heightFixed);
        EXPECT_EQ(WPFormHitTest(c.x, c.y, 100, 100, n, c.widthFixed, c.heightFixed), c.code);
    }
    // No border: all client.
    EXPECT_EQ(WPFormHitTest(0, 0, 100, 100, {}, false, false), HTCLIENT);
}

TEST(WPGeometry, SizeStepsAndAStepOfZeroOrBelow) {
    const struct {
        int outer, step, border, minimum, expect;
    } cases[] = {
        {100, 1, 0, 0, 100}, {104, 10, 0, 0, 100}, {105, 10, 0, 0, 110}, {57, 10, 4, 3, 57},
        {51, 10, 4, 3, 47},  {5, 10, 4, 3, 7},     {100, 0, 0, 0, 100},  {100, -3, 2, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outer << " step " << c.step);
        EXPECT_EQ(QuantiseSize(c.outer, c.step, c.border, c.minimum), c.expect);
    }
    TCustomWPForm form(nullptr);
    form.SetSizingSnap({0, -4});
    EXPECT_EQ(form.SizingSnap().x, 1);
    EXPECT_EQ(form.SizingSnap().y, 1);
}

TEST(WPGeometry, SnappingToNeighboursAndTheArea) {
    TSnapContext c;
    c.snap = true;
    c.area = {0, 0, 800, 600};
    c.others = {{100, 100, 300, 300}};
    // A move 5 pixels right of the neighbour's right edge lands on it; the vertical stays.
    EXPECT_EQ(SnapRectIn(seMove, {305, 150, 405, 250}, c), (Rect{300, 150, 400, 250}));
    // Near the area's left side.
    EXPECT_EQ(SnapRectIn(seMove, {6, 400, 56, 450}, c), (Rect{0, 400, 50, 450}));
    // Too far away: nothing.
    EXPECT_EQ(SnapRectIn(seMove, {320, 150, 420, 250}, c), (Rect{320, 150, 420, 250}));
    // A resize moves only its moving edge.
    EXPECT_EQ(SnapRectIn(seRight, {500, 400, 795, 450}, c), (Rect{500, 400, 800, 450}));
    // With a size step the snapped edge is not taken; the size comes in steps instead.
    c.sizingSnap = {10, 1};
    EXPECT_EQ(SnapRectIn(seRight, {500, 400, 794, 450}, c), (Rect{500, 400, 790, 450}));
    // Without snapping only the steps apply.
    c.snap = false;
    EXPECT_EQ(SnapRectIn(seLeft, {306, 0, 500, 40}, c), (Rect{310, 0, 500, 40}));
}

TEST(WPGeometry, TopLevelFormsStayOnTheDesktopButTheEditorFormIsNeverClamped) {
    const Rect& a = DesktopWorkArea();
    ASSERT_FALSE(a.Empty());
    TCustomWPForm form(nullptr);
    std::int32_t x = a.left - 5000, y = a.bottom + 5000;
    form.ClampPosition(x, y, 300, 200);
    EXPECT_EQ(x, a.left - 300 + 32);
    EXPECT_EQ(y, a.bottom - 16);
    x = a.right + 100;
    y = a.top - 100;
    form.ClampPosition(x, y, 300, 200);
    EXPECT_EQ(x, a.right - 32);
    EXPECT_EQ(y, a.top - 16);
    TPluginSupportForm editor(nullptr);
    x = -5000;
    y = 5000;
    editor.ClampPosition(x, y, 300, 200);
    EXPECT_EQ(x, -5000);
    EXPECT_EQ(y, 5000);
}

// ---- panels in a host window ----------------------------------------------------------------

constexpr TColor kPanelColor = 3880753;

// A windowless control that counts the wheel notches it takes.
class WheelTarget : public TQuickGraphicControl {
public:
    WheelTarget(TWinControl* parent, Rect r) : TQuickGraphicControl(parent) {
        SetBounds(r.left, r.top, r.Width(), r.Height());
        SetParent(parent);
        OnMouseWheel = [this](TObject*, TShiftState, int delta, Point, bool& handled) {
            turned += delta;
            handled = true;
        };
    }
    int turned = 0;
};

class Panels : public ::testing::Test {
protected:
    static constexpr Point kHost{100, 100};
    void SetUp() override {
        host = HeadlessCreateForeignWindow({kHost.x, kHost.y, kHost.x + 400, kHost.y + 200});
        form = new TPluginSupportForm(nullptr);
        panel = new TWPControlForm(form);
        panel->SetColor(kPanelColor);
        panel->SetNoFlicker(true);
        panel->SetBounds(0, 0, 200, 100);
        panel->SetParent(form);
        Pump();
    }
    void TearDown() override {
        delete form;
        HeadlessDestroyForeignWindow(host);
        Pump();
    }
    std::uint32_t At(int x, int y) {
        Pump();
        return ComposeWindow(panel->Handle()).At(x, y);
    }
    HWND host = 0;
    TPluginSupportForm* form = nullptr;
    TWPControlForm* panel = nullptr;
};

TEST_F(Panels, MoveIntoTheHostWindowAndBack) {
    AttachToHostWindow(panel, host);
    EXPECT_EQ(panel->Parent(), nullptr);
    EXPECT_EQ(GetParent(panel->Handle()), host);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    ReturnToForm(panel, form);
    EXPECT_EQ(GetParent(panel->Handle()), form->Handle());
    EXPECT_FALSE(IsWindowVisible(panel->Handle())) << "the form is never shown";
    AttachToHostWindow(panel, 0);
    EXPECT_FALSE(panel->Visible());
    AttachToHostWindow(panel, host);
    EXPECT_EQ(GetParent(panel->Handle()), host);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
}

TEST_F(Panels, FillAlphaOfThePlainBackground) {
    TDIB dib(20, 10);
    const struct {
        std::int32_t alpha;
        std::uint32_t expect;
    } cases[] = {{0, 0xFF102030u}, {-5, 0xFF102030u}, {256, ToDIBColor(kPanelColor)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        dib.FillRect({0, 0, 20, 10}, 0xFF102030u);
        panel->SetFillAlpha(c.alpha);
        panel->PaintWallpaper(dib, {0, 0});
        EXPECT_EQ(dib.GetPixel(7, 3), c.expect);
    }
}

// A wallpaper of four colours (a 2-pixel border in red, green for the middle band) tiled over
// the embedded panel: the right edge is red right up to the panel's right, the middle green.
TEST_F(Panels, WallpaperShowsInTheComposedPanel) {
    TDIB paper(10, 10);
    paper.FillRect({0, 0, 10, 10}, 0xFFFF0000u);
    paper.FillRect({2, 2, 8, 8}, 0xFF00FF00u);
    panel->SetBorder({2, 2, 2, 2});
    panel->SetWallPaper(paper);
    AttachToHostWindow(panel, host);
    EXPECT_EQ(At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(199, 50), 0xFFFF0000u);
    EXPECT_EQ(At(197, 50), 0xFF00FF00u);
    EXPECT_EQ(At(100, 99), 0xFFFF0000u);
    EXPECT_EQ(At(100, 50), 0xFF00FF00u) << "the middle band is repeated, its border is not";
}

TEST_F(Panels, WindowBorderMakesAFrameAroundTheClientArea) {
    AttachToHostWindow(panel, host);
    Rect client;
    GetClientRect(panel->Handle(), &client);
    EXPECT_EQ(client, (Rect{0, 0, 200, 100})) << "no border: the client area is the window";
    panel->SetWindowBorder({3, 4, 5, 6});
    GetClientRect(panel->Handle(), &client);
    EXPECT_EQ(client.Width(), 200 - 8);
    EXPECT_EQ(client.Height(), 100 - 10);
    EXPECT_EQ(panel->WallpaperOffset().x, 3);
    EXPECT_EQ(panel->WallpaperOffset().y, 4);
}

// Keys the panel's controls do not take go on to the host window with the same message and
// parameters; a key a handler consumes does not, and the handler hears each key once.
TEST_F(Panels, UnconsumedKeysReachTheHostWindow) {
    AttachToHostWindow(panel, host);
    panel->TabStop = true;
    panel->SetFocus();
    Pump();
    ASSERT_EQ(GetFocus(), panel->Handle());
    int heard = 0;
    panel->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
        ++heard;
        if (key == 'C') key = 0;
    };
    InputKey('A', true, U'a');
    InputKey('A', false);
    InputKey('C', true, U'c');
    InputKey('C', false);
    Pump();
    EXPECT_EQ(heard, 2);
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const MSG& m : HeadlessForeignMessages(host))
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) got.push_back({m.message, m.wParam});
    const std::vector<std::pair<UINT, WPARAM>> expect = {
        {WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYUP, 'C'}};
    EXPECT_EQ(got, expect);
}

// The wheel turns the control under the pointer while another control has the keyboard
// focus, and nothing at all while a window holds the mouse capture.
TEST_F(Panels, WheelGoesToTheControlUnderThePointer) {
    auto* knob = new WheelTarget(panel, {10, 10, 50, 50});
    auto* other = new TCustomControl(panel);
    other->SetBounds(120, 10, 40, 40);
    other->TabStop = true;
    other->SetParent(panel);
    AttachToHostWindow(panel, host);
    other->SetFocus();
    Pump();
    const Point over{kHost.x + 30, kHost.y + 30};
    InputMouseMove(over);
    InputMouseWheel(120, false, over);
    Pump();
    EXPECT_EQ(knob->turned, 120);
    SetCapture(panel->Handle());
    InputMouseWheel(-120, false, over);
    Pump();
    EXPECT_EQ(knob->turned, 120) << "swallowed under a capture";
    ReleaseCapture();
    InputMouseWheel(-240, false, over);
    Pump();
    EXPECT_EQ(knob->turned, -120);
}

} // namespace
} // namespace tandem
