/*
 * Keeps a table of device contexts behind integer handles and draws 32-bit pixels through them,
 * either into the surface of a window's native ancestor or into a caller's buffer. WindowContext
 * and CreatePixelDC fill the table. A drawing call then looks its handle up, finds the pixels with
 * Target, cuts the work to Effective's region and widens the context's dirty rectangle. ReleaseDC
 * passes that rectangle on for presenting and drops the entry, so a window context has to be
 * released after drawing. BeginPaint is the same path with the update region as an extra limit.
 */
#include "platform/gdi.h"

#include "platform/window_internal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace tandem {

// Negative sizes become 0, and the product is taken in size_t so that a large image does not
// overflow 32 bits.
PixelImage::PixelImage(std::int32_t w, std::int32_t h, std::uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)),
      pixels(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)), fill) {}

// Borrows the vector's storage, so the view is valid only until pixels is resized or destroyed.
// Rows have no padding, and the B, G, R, A byte order relies on a little-endian machine.
PixelView PixelImage::View() const {
    return {reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height, width * 4};
}

MutablePixelView PixelImage::Mutable() {
    return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, width * 4};
}

namespace {

struct SavedState {
    Point viewport;
    std::optional<Region> clip;
};

// A logical point reaches the device by adding both viewport and origin. With origin (34, 64) and
// viewport (10, 0), logical (0, 0) is device (44, 64). The clip is moved by origin alone, and base
// by neither.
struct DC {
    HWND hwnd = 0;
    bool memory = false;
    MutablePixelView pixels; // memory contexts
    Point origin;            // device position of the context's (0, 0)
    Point viewport;
    Region base;                // device coordinates: what may be drawn at all
    std::optional<Region> clip; // relative to origin
    Rect dirty;                 // device coordinates
    std::vector<SavedState> saved;
};

std::unordered_map<HDC, DC> g_dcs;
// Handles count up and are not reused, so a released handle finds no entry. 0 stays free to mean
// failure.
HDC g_nextDC = 0x1000;

// The pointer holds until this entry is erased; adding other contexts does not move it.
DC* Get(HDC dc) {
    auto it = g_dcs.find(dc);
    return it == g_dcs.end() ? nullptr : &it->second;
}

// The surface is looked up on every call instead of being kept in the context, because the window
// may be gone or its image replaced between two drawing calls. False means there is nothing to
// draw into.
bool Target(DC& dc, MutablePixelView* out) {
    if (dc.memory) {
        *out = dc.pixels;
        return out->bits != nullptr;
    }
    detail::Window* w = detail::FindAlive(dc.hwnd);
    detail::Window* n = w ? detail::NativeOf(w, nullptr) : nullptr;
    if (!n) return false;
    *out = n->surface.image.Mutable();
    return out->bits != nullptr;
}

// Intersecting with base means a selected clip can narrow the drawable area but never widen it.
Region Effective(const DC& dc) {
    Region r = dc.base;
    if (dc.clip) {
        Region c = *dc.clip;
        c.Offset(dc.origin.x, dc.origin.y);
        r.IntersectWith(c);
    }
    return r;
}

// Empty has to be tested first, since IsRect is also true for a region without rectangles.
int RegionType(const Region& r) {
    return r.Empty() ? NULLREGION : r.IsRect() ? SIMPLEREGION : COMPLEXREGION;
}

// Foreign and dead windows get 0. A window without a native ancestor still gets a handle, but its
// base is empty and drawing through it fails in Target. The limit is given relative to the
// context's origin and is shifted to device coordinates before it cuts base.
HDC WindowContext(HWND hwnd, bool clientOnly, const Region* limit) {
    detail::Window* w = detail::FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    Point o;
    detail::Window* n = detail::NativeOf(w, &o);
    DC dc;
    dc.hwnd = hwnd;
    if (n) {
        if (clientOnly) o = {o.x + w->client.left, o.y + w->client.top};
        dc.origin = o;
        dc.base = detail::VisibleRegion(w, clientOnly);
        if (limit) {
            Region l = *limit;
            l.Offset(o.x, o.y);
            dc.base.IntersectWith(l);
        }
    }
    const HDC h = g_nextDC++;
    g_dcs[h] = std::move(dc);
    return h;
}

// Copying bytes avoids alignment and aliasing trouble when a 32-bit pixel lives in a byte buffer.
void Store(std::uint8_t* d, std::uint32_t v) {
    std::memcpy(d, &v, 4);
}
std::uint32_t Load(const std::uint8_t* s) {
    std::uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}

// Source-over for premultiplied pixels. The constant alpha first scales all four source channels,
// and adding 127 before dividing by 255 rounds to nearest. For s = 0x80800000 over d = 0xFF0000FF
// at alpha 255, inv is 127 and the result is 0xFF80007F.
std::uint32_t Over(std::uint32_t s, std::uint32_t d, std::uint32_t alpha) {
    if (alpha != 255) {
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8)
            out |= (((s >> sh) & 0xFF) * alpha + 127) / 255 << sh;
        s = out;
    }
    const std::uint32_t inv = 255 - (s >> 24);
    if (inv == 0) return s;
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        std::uint32_t v = ((s >> sh) & 0xFF) + (((d >> sh) & 0xFF) * inv + 127) / 255;
        // A source colour larger than its own alpha could pass 255; the cap keeps it from spilling
        // into the next channel.
        out |= std::min<std::uint32_t>(v, 255) << sh;
    }
    return out;
}

} // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    detail::Window* w = detail::FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    if (w->ncPaint) {
        w->ncPaint = false;
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
        // The WM_NCPAINT handler may destroy the window, so the old pointer must not be used after
        // the message.
        if (!(w = detail::FindAlive(hwnd))) return 0;
    }
    // The update region is taken and cleared before WM_ERASEBKGND goes out, so whatever the
    // handler invalidates is kept for the next paint instead of being wiped here.
    Region area = w->update;
    const bool erase = w->erase;
    w->update.Clear();
    w->erase = false;
    ++w->paintSerial;
    w->beganPaint = true;
    const HDC dc = WindowContext(hwnd, true, &area);
    PAINTSTRUCT out;
    out.hdc = dc;
    out.rcPaint = area.Bounds();
    if (erase) out.fErase = SendMessage(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
    if (ps) *ps = out;
    return dc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    return ps && ReleaseDC(hwnd, ps->hdc) == 1;
}

HDC GetDC(HWND hwnd) {
    return WindowContext(hwnd, true, nullptr);
}
HDC GetWindowDC(HWND hwnd) {
    return WindowContext(hwnd, false, nullptr);
}

// A memory context, or one belonging to another window, is refused and stays in the table. If the
// window has died the context is still removed, just without presenting.
int ReleaseDC(HWND hwnd, HDC hdc) {
    DC* dc = Get(hdc);
    if (!dc || dc->memory || dc->hwnd != hwnd) return 0;
    if (detail::Window* w = detail::FindAlive(hwnd))
        if (detail::Window* n = detail::NativeOf(w, nullptr)) detail::Presented(n, dc->dirty);
    // Erasing comes last because dc points into the table and its dirty rectangle is read above.
    g_dcs.erase(hdc);
    return 1;
}

// Only the view is stored, so the caller's buffer must outlive the context.
HDC CreatePixelDC(const MutablePixelView& target) {
    if (!target.bits || target.width <= 0 || target.height <= 0) return 0;
    DC dc;
    dc.memory = true;
    dc.pixels = target;
    dc.base = Region(Rect{0, 0, target.width, target.height});
    const HDC h = g_nextDC++;
    g_dcs[h] = std::move(dc);
    return h;
}

// Window contexts are refused here; they must go through ReleaseDC, which presents what was drawn.
bool DeleteDC(HDC hdc) {
    DC* dc = Get(hdc);
    if (!dc || !dc->memory) return false;
    g_dcs.erase(hdc);
    return true;
}

HWND WindowFromDC(HDC hdc) {
    DC* dc = Get(hdc);
    return dc ? dc->hwnd : 0;
}

bool SetViewportOrgEx(HDC hdc, std::int32_t x, std::int32_t y, Point* old) {
    DC* dc = Get(hdc);
    if (!dc) return false;
    if (old) *old = dc->viewport;
    dc->viewport = {x, y};
    return true;
}

bool GetViewportOrgEx(HDC hdc, Point* out) {
    DC* dc = Get(hdc);
    if (!dc || !out) return false;
    *out = dc->viewport;
    return true;
}

bool OffsetViewportOrgEx(HDC hdc, std::int32_t dx, std::int32_t dy, Point* old) {
    DC* dc = Get(hdc);
    if (!dc) return false;
    if (old) *old = dc->viewport;
    dc->viewport = {dc->viewport.x + dx, dc->viewport.y + dy};
    return true;
}

int GetClipBox(HDC hdc, Rect* out) {
    DC* dc = Get(hdc);
    if (!dc) return RGN_ERROR;
    Region r = Effective(*dc);
    if (out) {
        *out = r.Bounds();
        // An empty region keeps its (0, 0, 0, 0) box; shifting it would give it a meaningless
        // position.
        if (!r.Empty())
            *out = out->Offset(-dc->origin.x - dc->viewport.x, -dc->origin.y - dc->viewport.y);
    }
    return RegionType(r);
}

// The region is copied and taken relative to the origin, without the viewport. The answer
// describes the clip after it is cut by base, so a rectangle lying outside the visible part gives
// NULLREGION.
int SelectClipRgn(HDC hdc, const Region* region) {
    DC* dc = Get(hdc);
    if (!dc) return RGN_ERROR;
    if (region)
        dc->clip = *region;
    else
        dc->clip.reset();
    return RegionType(Effective(*dc));
}

int IntersectClipRect(HDC hdc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    DC* dc = Get(hdc);
    if (!dc) return RGN_ERROR;
    // Without a selected clip the starting point is everything drawable, converted from device to
    // origin-relative coordinates. The rectangle is logical, so it needs the viewport added before
    // the two can be combined.
    if (!dc->clip) {
        dc->clip = dc->base;
        dc->clip->Offset(-dc->origin.x, -dc->origin.y);
    }
    dc->clip->IntersectWith(Rect{l, t, r, b}.Offset(dc->viewport.x, dc->viewport.y));
    return RegionType(Effective(*dc));
}

int ExcludeClipRect(HDC hdc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    DC* dc = Get(hdc);
    if (!dc) return RGN_ERROR;
    // Subtracting needs a region to start from, so an unset clip first becomes a copy of base.
    if (!dc->clip) {
        dc->clip = dc->base;
        dc->clip->Offset(-dc->origin.x, -dc->origin.y);
    }
    dc->clip->Subtract(Rect{l, t, r, b}.Offset(dc->viewport.x, dc->viewport.y));
    return RegionType(Effective(*dc));
}

int GetClipRgn(HDC hdc, Region* out) {
    DC* dc = Get(hdc);
    if (!dc) return -1;
    if (!dc->clip) return 0;
    if (out) *out = *dc->clip;
    return 1;
}

int GetRandomRgn(HDC hdc, Region* out) {
    DC* dc = Get(hdc);
    if (!dc) return -1;
    if (out) {
        *out = dc->base;
        out->Offset(-dc->origin.x, -dc->origin.y);
    }
    return 1;
}

// The result is the new depth, which is also the 1-based number RestoreDC takes.
int SaveDC(HDC hdc) {
    DC* dc = Get(hdc);
    if (!dc) return 0;
    dc->saved.push_back({dc->viewport, dc->clip});
    return int(dc->saved.size());
}

bool RestoreDC(HDC hdc, int saved) {
    DC* dc = Get(hdc);
    if (!dc || dc->saved.empty()) return false;
    // Negative numbers count back from the newest state: with three saved, -1 becomes 3 and -3
    // becomes 1, while -4 becomes 0 and is refused.
    if (saved < 0) saved = int(dc->saved.size()) + 1 + saved;
    if (saved < 1 || saved > int(dc->saved.size())) return false;
    dc->viewport = dc->saved[std::size_t(saved) - 1].viewport;
    dc->clip = dc->saved[std::size_t(saved) - 1].clip;
    // The restored state and all saved after it are dropped.
    dc->saved.resize(std::size_t(saved) - 1);
    return true;
}

bool BlitPixels(HDC hdc, std::int32_t x, std::int32_t y, const PixelView& source,
                const Rect& sourceRect, BlitMode mode, std::uint8_t alpha) {
    DC* dc = Get(hdc);
    MutablePixelView t;
    if (!dc || !source.bits || !Target(*dc, &t)) return false;
    const Rect sr = Intersect(sourceRect, {0, 0, source.width, source.height});
    if (sr.Empty()) return true;
    // When the source rectangle is cut at its left or top, the destination moves by the same
    // amount. With sourceRect.left = -5 and x = 10, drawing starts at 15 before the offsets are
    // added.
    const std::int32_t dx0 = x + (sr.left - sourceRect.left) + dc->origin.x + dc->viewport.x;
    const std::int32_t dy0 = y + (sr.top - sourceRect.top) + dc->origin.y + dc->viewport.y;
    const Rect dest =
        Intersect({dx0, dy0, dx0 + sr.Width(), dy0 + sr.Height()}, {0, 0, t.width, t.height});
    Region clip = Effective(*dc);
    clip.IntersectWith(dest);
    for (const Rect& c : clip.Rects()) {
        for (std::int32_t py = c.top; py < c.bottom; ++py) {
            // Each clip rectangle lies within dest, so py - dy0 and c.left - dx0 are not negative
            // and the read stays inside sr.
            const std::uint8_t* s = source.bits + std::size_t(sr.top + py - dy0) * source.stride +
                                    std::size_t(sr.left + c.left - dx0) * 4;
            std::uint8_t* d = t.bits + std::size_t(py) * t.stride + std::size_t(c.left) * 4;
            if (mode == BlitMode::Copy && alpha == 255) {
                // The source may be a view of the very buffer being drawn into, so the row copy
                // has to allow overlap.
                std::memmove(d, s, std::size_t(c.Width()) * 4);
                continue;
            }
            for (std::int32_t px = 0; px < c.Width(); ++px) {
                const std::uint32_t sv = Load(s + px * 4);
                if (mode == BlitMode::Copy) {
                    // Blending over 0 only scales the source: 0xFFFFFFFF at alpha 128 is stored as
                    // 0x80808080.
                    Store(d + px * 4, Over(sv, 0, alpha));
                } else {
                    Store(d + px * 4, Over(sv, Load(d + px * 4), alpha));
                }
            }
        }
        dc->dirty = Union(dc->dirty, c);
    }
    return true;
}

namespace {
// Takes a snapshot, so copying within one surface cannot read pixels already overwritten. The
// source's clip is not applied, and positions outside its target stay 0, which BitBlt copies as
// transparent and AlphaBlend leaves without effect.
bool CopyFrom(HDC src, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
              PixelImage* out) {
    DC* dc = Get(src);
    MutablePixelView t;
    if (!dc || !Target(*dc, &t) || w <= 0 || h <= 0) return false;
    *out = PixelImage(w, h, 0);
    const std::int32_t x0 = sx + dc->origin.x + dc->viewport.x,
                       y0 = sy + dc->origin.y + dc->viewport.y;
    for (std::int32_t y = 0; y < h; ++y) {
        const std::int32_t ty = y0 + y;
        if (ty < 0 || ty >= t.height) continue;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t tx = x0 + x;
            if (tx >= 0 && tx < t.width)
                out->pixels[std::size_t(y) * w + x] =
                    Load(t.bits + std::size_t(ty) * t.stride + std::size_t(tx) * 4);
        }
    }
    return true;
}
} // namespace

bool BitBlt(HDC dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
            std::int32_t sx, std::int32_t sy) {
    PixelImage tmp;
    if (!CopyFrom(src, sx, sy, w, h, &tmp)) return false;
    return BlitPixels(dst, x, y, tmp.View(), {0, 0, w, h}, BlitMode::Copy);
}

bool AlphaBlend(HDC dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
                std::int32_t sx, std::int32_t sy, std::uint8_t alpha) {
    PixelImage tmp;
    if (!CopyFrom(src, sx, sy, w, h, &tmp)) return false;
    return BlitPixels(dst, x, y, tmp.View(), {0, 0, w, h}, BlitMode::Blend, alpha);
}

bool FillSolidRect(HDC hdc, const Rect& r, std::uint32_t c) {
    DC* dc = Get(hdc);
    MutablePixelView t;
    if (!dc || !Target(*dc, &t)) return false;
    // Swaps red and blue and forces full alpha: 0x000000FF becomes 0xFFFF0000.
    const std::uint32_t px = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    Region clip = Effective(*dc);
    clip.IntersectWith(r.Offset(dc->origin.x + dc->viewport.x, dc->origin.y + dc->viewport.y));
    clip.IntersectWith(Rect{0, 0, t.width, t.height});
    for (const Rect& k : clip.Rects()) {
        for (std::int32_t y = k.top; y < k.bottom; ++y) {
            auto* row = t.bits + std::size_t(y) * t.stride;
            for (std::int32_t x = k.left; x < k.right; ++x)
                Store(row + std::size_t(x) * 4, px);
        }
        dc->dirty = Union(dc->dirty, k);
    }
    return true;
}

int GetDeviceCaps(HDC hdc, int index) {
    DC* dc = Get(hdc);
    if (!dc) return 0;
    MutablePixelView t;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return GetScreenPPI();
    case BITSPIXEL:
        return 32;
    case HORZRES:
        // This is the size of the surface or buffer behind the context, not of the screen.
        return Target(*dc, &t) ? t.width : 0;
    case VERTRES:
        return Target(*dc, &t) ? t.height : 0;
    default:
        return 0;
    }
}

} // namespace tandem
