// Invalidation, painting, blits, shaped windows, composition and embedding.
#include "test_windows.h"

namespace tandem::test {
namespace {

using Msgs = std::vector<UINT>;

// Two colour orders meet in these tests. Fills use 0x00BBGGRR while images read back as
// 0xAARRGGBB, so a fill of 0x0000FF is red and appears as 0xFFFF0000.
class Paint : public WindowTest {
protected:
    // Paints every WM_PAINT with `fill` and remembers the update rectangle handed in.
    void PaintWith(std::uint32_t fill) {
        // `fill` is captured by value because the handler outlives this call. TearDown resets the
        // handler, so `this` is not used after the fixture is gone.
        OnMessage() = [this, fill](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (msg != WM_PAINT) return false;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            painted.push_back({h, ps.rcPaint});
            // Far larger than the test windows on purpose: the clip of the paint context decides
            // which pixels change.
            FillSolidRect(ps.hdc, {0, 0, 10000, 10000}, fill);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
    }
    std::vector<std::pair<HWND, Rect>> painted;
};

TEST_F(Paint, InvalidationsMergeIntoOnePaint) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    // The first paint happens before a handler is installed, so the class background fills the
    // window with white.
    Pump();
    PaintWith(0x0000FF);
    painted.clear();
    Rect a{10, 10, 20, 20}, b{30, 40, 50, 60};
    InvalidateRect(top, &a, false);
    InvalidateRect(top, &b, false);
    Region rgn;
    // The rectangles do not touch, so they remain two parts: 10x10 and 20x20 give an area of 500.
    EXPECT_EQ(GetUpdateRgn(top, &rgn, false), COMPLEXREGION);
    EXPECT_EQ(rgn.Area(), 100 + 400);
    Region inPaint;
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        painted.push_back({h, ps.rcPaint});
        // BeginPaint has already validated the window, so the update region can no longer be asked
        // for. The context still holds it as its clip.
        GetRandomRgn(ps.hdc, &inPaint);
        FillSolidRect(ps.hdc, {0, 0, 10000, 10000}, 0x0000FF);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    Pump();
    ASSERT_EQ(painted.size(), 1u);
    // The box around {10, 10, 20, 20} and {30, 40, 50, 60}, which is what rcPaint reports even for
    // a complex region.
    EXPECT_EQ(painted[0].second, (Rect{10, 10, 50, 60}));
    EXPECT_EQ(inPaint.Area(), 100 + 400) << "the paint's own rectangles";
    // Only the two rectangles were painted, not their bounding box.
    PixelImage img = ComposeWindow(top);
    EXPECT_EQ(img.At(15, 15), 0xFFFF0000u);
    EXPECT_EQ(img.At(40, 50), 0xFFFF0000u);
    // Inside the bounding box but in neither rectangle.
    EXPECT_EQ(img.At(40, 15), 0xFFFFFFFFu) << "the class background from the first paint";
    Rect none;
    EXPECT_FALSE(GetUpdateRect(top, &none, false));
}

TEST_F(Paint, InvalidatingTheWholeCoordinateRangeMeansTheWholeClientArea) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    HWND child = Make(WS_CHILD | WS_VISIBLE, top, {10, 10, 30, 30});
    Pump();
    const Rect everything{-2147483647, -2147483647, 2147483647, 2147483647};
    // If the addition wrapped, the right edge would turn negative and fall left of the left edge,
    // making the rectangle empty.
    EXPECT_EQ(everything.Offset(50, 50).right, 2147483647) << "saturates instead of wrapping";
    InvalidateRect(child, &everything, false);
    Rect r;
    EXPECT_TRUE(GetUpdateRect(child, &r, false));
    // The update area is cut to the child's 20x20 client area and given in the child's own
    // coordinates.
    EXPECT_EQ(r, (Rect{0, 0, 20, 20}));
}

TEST_F(Paint, ParentIsPaintedBeforeItsChildrenAndChildrenClipTheParent) {
    // WS_CLIPCHILDREN keeps the parent's oversized fill off the child. Without it, repainting the
    // parent alone would cover the child in green.
    HWND top = Make(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, {0, 0, 100, 100});
    HWND child = Make(WS_CHILD | WS_VISIBLE, top, {20, 20, 40, 40});
    std::vector<HWND> order;
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT) return false;
        order.push_back(h);
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        FillSolidRect(ps.hdc, {0, 0, 1000, 1000}, h == top ? 0x00FF00 : 0x0000FF);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    Pump();
    EXPECT_EQ(order, (std::vector<HWND>{top, child}));
    PixelImage img = ComposeWindow(top);
    EXPECT_EQ(img.At(5, 5), 0xFF00FF00u);
    EXPECT_EQ(img.At(25, 25), 0xFFFF0000u);

    // With the children clipped away, invalidating the parent repaints only the parent.
    order.clear();
    InvalidateRect(top, nullptr, false);
    Pump();
    EXPECT_EQ(order, (std::vector<HWND>{top}));
    EXPECT_EQ(ComposeWindow(top).At(25, 25), 0xFFFF0000u);
}

TEST_F(Paint, RedrawOffCollectsInvalidationsWithoutPainting) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 50, 50});
    Pump();
    PaintWith(0x00FF00);
    SendMessage(top, WM_SETREDRAW, 0, 0);
    InvalidateRect(top, nullptr, false);
    Pump();
    EXPECT_TRUE(painted.empty());
    // The invalidation made while redraw was off has to be kept until now; it then comes out as
    // one paint of the full client area.
    SendMessage(top, WM_SETREDRAW, 1, 0);
    Pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].second, (Rect{0, 0, 50, 50}));
}

TEST_F(Paint, AWindowThatIgnoresPaintIsNotAskedAgainForEver) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 10, 10});
    OnMessage() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        // Claiming the message keeps DefWindowProc from validating the window. Were WM_PAINT
        // generated again each time, Pump would stop at its message limit and the peek below would
        // still find one.
        return msg == WM_PAINT; // neither BeginPaint nor validation
    };
    Pump();
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, top, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(Paint, BlitsCopyOrBlendOnlyInsideTheClip) {
    PixelImage target(4, 1, 0xFF000080u);
    HDC dc = CreatePixelDC(target.Mutable());
    PixelImage src(4, 1, 0x80800000u); // half-transparent red, premultiplied
    // Leaves pixels 1 and 2 of the four drawable.
    IntersectClipRect(dc, 1, 0, 3, 1);
    ASSERT_TRUE(BlitPixels(dc, 0, 0, src.View(), {0, 0, 4, 1}, BlitMode::Blend));
    EXPECT_EQ(target.At(0, 0), 0xFF000080u) << "outside the clip";
    // Source over target with premultiplied colour: blue is 0x80 * (255 - 128) / 255, about 64 or
    // 0x40; red is 0x80 + 0, and alpha 128 + 127 gives 0xFF.
    EXPECT_EQ(target.At(1, 0), 0xFF800040u);
    SelectClipRgn(dc, nullptr);
    SetViewportOrgEx(dc, 2, 0, nullptr);
    BlitPixels(dc, 0, 0, src.View(), {0, 0, 1, 1}, BlitMode::Copy);
    // Copy replaces the alpha too, so the half-transparent source value arrives unchanged.
    EXPECT_EQ(target.At(2, 0), 0x80800000u) << "viewport origin moves the destination";
    Rect box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The clip box is in logical coordinates: device pixels 0 to 4 minus the origin of 2 give -2
    // to 2.
    EXPECT_EQ(box, (Rect{-2, 0, 2, 1}));
    DeleteDC(dc);
    EXPECT_FALSE(BlitPixels(dc, 0, 0, src.View(), {0, 0, 1, 1}))
        << "a deleted context draws nothing";
}

TEST_F(Paint, ShapedWindowsDrawAndHitOnlyInsideTheirRegion) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 20, 20});
    // Covers the left half, so x 5 belongs to the window and x 15 does not, although both lie in
    // its rectangle.
    Region shape(Rect{0, 0, 10, 20});
    SetWindowRgn(top, shape, true);
    PaintWith(0x0000FF);
    Pump();
    PixelImage screen = ComposeScreen({0, 0, 20, 20}, 0xFF000000u);
    EXPECT_EQ(screen.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(screen.At(15, 5), 0xFF000000u);
    EXPECT_EQ(WindowFromPoint({5, 5}), top);
    EXPECT_EQ(WindowFromPoint({15, 5}), 0);
}

TEST_F(Paint, FocusCanGoToTheForeignParent) {
    HWND host = HeadlessCreateForeignWindow({0, 0, 100, 100});
    HWND panel = Make(WS_CHILD | WS_VISIBLE, host, {0, 0, 50, 50});
    SetFocus(panel);
    Log().clear();
    EXPECT_EQ(SetFocus(host), panel);
    // The focus is now on a window that is not one of ours, which GetFocus reports as 0.
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_EQ(Messages(panel, {WM_KILLFOCUS}), (Msgs{WM_KILLFOCUS}));
    ASSERT_FALSE(HeadlessForeignMessages(host).empty());
    EXPECT_EQ(HeadlessForeignMessages(host).back().message, WM_SETFOCUS);
    // TearDown destroys only windows created through Make, so the host has to be removed here.
    HeadlessDestroyForeignWindow(host);
}

TEST_F(Paint, EmbeddedWindowDrawsInsideItsForeignParentAndDiesWithIt) {
    HWND host = HeadlessCreateForeignWindow({100, 100, 500, 300}, 0x808080);
    HWND panel = Make(WS_CHILD | WS_VISIBLE, host, {10, 10, 110, 60});
    ASSERT_NE(panel, 0);
    EXPECT_EQ(GetParent(panel), host);
    PaintWith(0x00FF00);
    Pump();
    PixelImage img = ComposeWindow(host);
    EXPECT_EQ(img.At(5, 5), 0xFF808080u);
    EXPECT_EQ(img.At(20, 20), 0xFF00FF00u);
    Point p{0, 0};
    ClientToScreen(panel, &p);
    // The host's screen origin (100, 100) plus the panel's offset (10, 10).
    EXPECT_EQ(p, (Point{110, 110}));

    // An unconsumed key reaches the host through the foreign window.
    SendMessage(host, WM_KEYDOWN, VK_F1 + 4, 1);
    ASSERT_EQ(HeadlessForeignMessages(host).size(), 1u);
    EXPECT_EQ(HeadlessForeignMessages(host)[0].wParam, VK_F1 + 4);

    // Gives the panel both focus and capture, so that the host's destruction has to release them.
    SetFocus(panel);
    SetCapture(panel);
    Log().clear();
    EXPECT_TRUE(HeadlessDestroyForeignWindow(host));
    EXPECT_FALSE(IsWindow(panel));
    EXPECT_EQ(GetCapture(), 0);
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_EQ(Messages(panel, {WM_DESTROY, WM_NCDESTROY}), (Msgs{WM_DESTROY, WM_NCDESTROY}));
    // The panel is still listed in `created_`, so TearDown repeats this call on a dead handle and
    // relies on it simply returning false.
    EXPECT_FALSE(DestroyWindow(panel));
    EXPECT_EQ(Make(WS_CHILD, host, {0, 0, 1, 1}), 0) << "the host window is gone";
}

TEST_F(Paint, ReparentedChildPaintsInItsNewParent) {
    HWND a = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 50, 50});
    HWND b = Make(WS_POPUP | WS_VISIBLE, 0, {100, 0, 150, 50});
    HWND child = Make(WS_CHILD | WS_VISIBLE, a, {10, 10, 20, 20});
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        FillSolidRect(ps.hdc, {0, 0, 100, 100}, h == child ? 0x0000FF : 0xFFFFFF);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    Pump();
    EXPECT_EQ(ComposeWindow(a).At(15, 15), 0xFFFF0000u);
    // The child keeps its position (10, 10) under the new parent, so (15, 15) is inside it in both
    // `a` and `b`.
    SetParent(child, b);
    Pump();
    EXPECT_EQ(ComposeWindow(a).At(15, 15), 0xFFFFFFFFu) << "the old place was repainted";
    EXPECT_EQ(ComposeWindow(b).At(15, 15), 0xFFFF0000u);
    EXPECT_EQ(ComposeWindow(child).At(0, 0), 0xFFFF0000u);
}

} // namespace
} // namespace tandem::test
