/*
 * Supplies a window backend that touches no display, plus the controls that play the part of the
 * system around it. The backend's answers come from globals that the Headless functions change, so
 * monitors, grabs, compositing and foreign windows can be set without holding the backend object.
 * A foreign window exists twice, as an entry in g_foreign and as a node registered with the window
 * system. ComposeWindow and ComposeScreen build pictures afterwards by reading the windows'
 * surfaces and layering them with Draw.
 */
#include "platform/headless/headless.h"

#include "platform/input.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <map>

namespace tandem {

namespace {

// The two vectors grow together, so modifiers[i] belongs to received[i].
struct Foreign {
    Rect rect;
    std::vector<MSG> received;
    std::vector<std::uint32_t> modifiers; // per received message
};

std::vector<MonitorRecord> g_monitors = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 96, 96, true}};
std::map<HWND, Foreign> g_foreign;
HWND g_nextForeign = 0x00A00001;
HCURSOR g_nextCursor = 0x10000;
HCURSOR g_shown = IDC_ARROW;
bool g_shownVisible = true;
bool g_refuseGrabs = false;
bool g_compositing = true;
TouchDeviceInfo g_touchDevice;

// Holds no state of its own. Requests to create, move or present a native window need no work
// here, because the pixels already sit in each window's surface.
class HeadlessBackend final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    bool CreateNative(HWND, const NativeParams&) override { return true; }
    void DestroyNative(HWND) override {}
    void ReparentNative(HWND, const NativeParams&) override {}
    void ShowNative(HWND, bool, bool) override {}
    void MoveNative(HWND, const Rect&) override {}
    void RaiseNative(HWND) override {}
    void SetNativeTitle(HWND, const std::string&) override {}
    void SetNativeShape(HWND, const std::optional<Region>&) override {}
    void Present(HWND, const PixelView&, const Rect&) override {}
    void SetNativeFocus(HWND) override {}
    void BeginMoveResize(HWND, int, Point) override {}
    void SetNativeSizeLimits(HWND, Point, Point) override {}
    // As on a real display: no grab on a window that is not shown, none while another
    // client holds one.
    bool GrabPointer(HWND hwnd, bool grab, bool) override {
        // Releasing succeeds even while grabs are being refused.
        if (!grab) return true;
        const detail::Window* w = detail::Find(hwnd);
        return !g_refuseGrabs && w && w->native && detail::Visible(w);
    }
    bool IsForeignWindow(HWND handle) override { return g_foreign.count(handle) > 0; }
    bool ForeignGeometry(HWND handle, Rect* out) override {
        auto it = g_foreign.find(handle);
        if (it == g_foreign.end()) return false;
        *out = it->second.rect;
        return true;
    }
    // Messages for an unknown handle are dropped. The modifiers are sampled at the moment of
    // forwarding, where a negative GetKeyState means the key is down; holding Shift and Alt
    // records 1 | 4 = 5.
    void ForwardToForeign(HWND handle, UINT msg, WPARAM w, LPARAM l) override {
        auto it = g_foreign.find(handle);
        if (it == g_foreign.end()) return;
        it->second.received.push_back(MSG{handle, msg, w, l, 0, {}});
        std::uint32_t held = 0;
        if (GetKeyState(VK_SHIFT) < 0) held |= HEADLESS_SHIFT;
        if (GetKeyState(VK_CONTROL) < 0) held |= HEADLESS_CONTROL;
        if (GetKeyState(VK_MENU) < 0) held |= HEADLESS_ALT;
        it->second.modifiers.push_back(held);
    }
    // The picture is ignored, but each call gives a new handle, so the cursor reported by
    // HeadlessShownCursor can be told apart.
    HCURSOR CreateCursor(const PixelView&, Point) override { return g_nextCursor++; }
    void DestroyCursor(HCURSOR) override {}
    void ApplyCursor(HWND, HCURSOR cursor, bool visible) override {
        g_shown = cursor;
        g_shownVisible = visible;
    }
    bool WarpPointer(Point) override { return true; }
    std::optional<bool> AsyncKeyDown(std::uint32_t) override { return std::nullopt; }
    std::vector<MonitorRecord> Monitors() override { return g_monitors; }
    TouchDeviceInfo TouchDevice() override { return g_touchDevice; }
    int DisplayFrequency() override { return 60; }
    bool PerPixelTranslucency() override { return g_compositing; }
    void Poll() override {}
    int EventFd() override { return -1; }
};

// Copies src with its top-left at `at`, skipping what falls outside dst. The shape is in src's own
// coordinates, so it is tested with (x, y) and not with the target position. Without blend the
// pixel replaces what is there, alpha included.
void Draw(PixelImage& dst, const PixelImage& src, Point at, const std::optional<Region>& shape,
          bool blend) {
    for (std::int32_t y = 0; y < src.height; ++y) {
        const std::int32_t ty = at.y + y;
        if (ty < 0 || ty >= dst.height) continue;
        for (std::int32_t x = 0; x < src.width; ++x) {
            const std::int32_t tx = at.x + x;
            if (tx < 0 || tx >= dst.width) continue;
            if (shape && !shape->Contains({x, y})) continue;
            std::uint32_t s = src.At(x, y);
            std::uint32_t& d = dst.pixels[std::size_t(ty) * dst.width + tx];
            if (!blend) {
                d = s;
                continue;
            }
            // Without compositing a translucent window shows opaque, cut to its pixels.
            if (!g_compositing) {
                // Only the alpha is raised and the premultiplied colour stays: 0x40200000 is
                // stored as 0xFF200000, and a pixel with alpha 0 leaves dst alone.
                if (s >> 24) d = s | 0xFF000000u;
                continue;
            }
            // Premultiplied source-over: 0x80808080 on 0xFF000000 gives 0xFF808080.
            const std::uint32_t inv = 255 - (s >> 24);
            std::uint32_t out = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                const std::uint32_t v = ((s >> sh) & 0xFF) + (((d >> sh) & 0xFF) * inv + 127) / 255;
                out |= std::min<std::uint32_t>(v, 255) << sh;
            }
            d = out;
        }
    }
}

// Draws the native windows embedded in `w` (a foreign node) onto `img`, whose (0, 0) is w's.
void DrawEmbedded(PixelImage& img, detail::Window* w) {
    // Walked from the back, so the first child in the list is drawn last and ends up on top.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        detail::Window* c = detail::Find(*it);
        if (!c || !c->native || !(c->style & WS_VISIBLE)) continue;
        Draw(img, c->surface.image, {c->rect.left, c->rect.top}, c->shape,
             c->exStyle & WS_EX_LAYERED);
    }
}

} // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() {
    return std::make_unique<HeadlessBackend>();
}

bool UseHeadlessBackend() {
    return SetBackend(MakeHeadlessBackend());
}

// Only the stored list changes; the next Monitors call returns it, and nothing is notified from
// here.
void HeadlessSetMonitors(const std::vector<MonitorRecord>& monitors) {
    g_monitors = monitors;
}

void HeadlessSetTouchDevice(const TouchDeviceInfo& device) {
    g_touchDevice = device;
}

// The g_foreign entry is made before registering, so IsForeignWindow already knows the handle
// during that call. The colour's red and blue are swapped for the surface: 0x00FF0000 fills it
// with 0xFF0000FF.
HWND HeadlessCreateForeignWindow(const Rect& screenRect, std::uint32_t colorRef) {
    const HWND h = g_nextForeign++;
    g_foreign[h] = Foreign{screenRect, {}, {}};
    detail::Window* w = detail::RegisterForeign(h, screenRect, true);
    const std::uint32_t px =
        0xFF000000u | ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
    std::fill(w->surface.image.pixels.begin(), w->surface.image.pixels.end(), px);
    return h;
}

bool HeadlessAdoptForeignWindow(HWND handle, const Rect& screenRect) {
    // A handle may name only one window, so one already in use, foreign or ours, is refused along
    // with 0.
    if (!handle || g_foreign.count(handle) || detail::Find(handle)) return false;
    g_foreign[handle] = Foreign{screenRect, {}, {}};
    detail::RegisterForeign(handle, screenRect, false);
    return true;
}

bool HeadlessDestroyForeignWindow(HWND foreign) {
    if (!g_foreign.count(foreign)) return false;
    // The embedded windows are torn down while the handle still counts as foreign; the entry goes
    // only after that. Its recorded messages go with it, so they must be read beforehand.
    InputForeignGone(foreign);
    g_foreign.erase(foreign);
    return true;
}

// Returns a copy and leaves the record in place, so a second call repeats the earlier messages. An
// unknown handle gives the same empty list as a window that received nothing.
std::vector<MSG> HeadlessForeignMessages(HWND foreign) {
    auto it = g_foreign.find(foreign);
    return it == g_foreign.end() ? std::vector<MSG>{} : it->second.received;
}

// Affects later grab requests only; a grab already held is ended with HeadlessBreakGrab.
void HeadlessRefuseGrabs(bool refuse) {
    g_refuseGrabs = refuse;
}

void HeadlessBreakGrab() {
    InputGrabLost(0);
}

// The flag changes both what PerPixelTranslucency reports and how Draw treats layered windows.
void HeadlessSetCompositing(bool on) {
    g_compositing = on;
}

std::vector<std::uint32_t> HeadlessForeignModifiers(HWND foreign) {
    auto it = g_foreign.find(foreign);
    return it == g_foreign.end() ? std::vector<std::uint32_t>{} : it->second.modifiers;
}

void HeadlessFocusForeign(HWND foreign) {
    if (!g_foreign.count(foreign)) return;
    // As the system reports it: the pointer grab ends with the keyboard, then the window
    // that had the keyboard hears that it lost it.
    InputGrabLost(0);
    // The focus may be on a child, while the loss is reported for its root window. If none of our
    // windows has the focus, there is nothing to report.
    if (HWND f = GetFocus()) InputNativeFocus(GetAncestor(f, GA_ROOT), false);
}

// Answers what ApplyCursor was last given; before that, a visible arrow.
HCURSOR HeadlessShownCursor(bool* visible) {
    if (visible) *visible = g_shownVisible;
    return g_shown;
}

// A native or foreign window has its own surface, which is copied. Any other window is drawn in
// its native ancestor's surface and is cut out of it. An unknown handle, or a window with no such
// ancestor, gives an empty image.
PixelImage ComposeWindow(HWND hwnd) {
    detail::Window* w = detail::Find(hwnd);
    if (!w) return {};
    if (w->native || w->foreign) {
        PixelImage img = w->surface.image;
        if (w->foreign) DrawEmbedded(img, w);
        return img;
    }
    Point o;
    detail::Window* n = detail::NativeOf(w, &o);
    if (!n) return {};
    PixelImage img(w->rect.Width(), w->rect.Height(), 0);
    // Embedded windows are drawn onto a copy, so taking a picture does not alter the surface
    // itself.
    PixelImage whole = n->surface.image;
    if (n->foreign) DrawEmbedded(whole, n);
    // The negative offset moves the window's corner to (0, 0): with o = (50, 20), surface pixel
    // (50, 20) lands there. Parts of the window outside the surface stay transparent.
    Draw(img, whole, {-o.x, -o.y}, std::nullopt, false);
    return img;
}

PixelImage ComposeScreen(const Rect& area, std::uint32_t background) {
    PixelImage img(area.Width(), area.Height(), background);
    const auto& tops = detail::TopLevels();
    // The list runs from topmost to bottommost, so it is walked backwards to paint the topmost
    // window last.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        detail::Window* w = detail::Find(*it);
        if (!w) continue;
        // Our own windows must be visible and native to appear; foreign ones are drawn without
        // that test.
        if (!w->foreign && (!(w->style & WS_VISIBLE) || !w->native)) continue;
        // Screen position relative to the area: a window at (100, 50) in an area starting at (80,
        // 40) is drawn at (20, 10). Negative results are fine, since Draw skips what lies outside.
        const Point at{w->rect.left - area.left, w->rect.top - area.top};
        PixelImage one = ComposeWindow(w->handle);
        Draw(img, one, at, w->foreign ? std::nullopt : w->shape,
             !w->foreign && (w->exStyle & WS_EX_LAYERED));
    }
    return img;
}

} // namespace tandem
