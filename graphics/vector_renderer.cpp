#include "graphics/vector_renderer.h"

#include "graphics/dib.h"
#include "graphics/dsp_library.h"
#include "util/rounding.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace tandem {

namespace {

double gTruePPI = 96.0;

constexpr int kEntries = 256;

// Fills n entries of a gradient table from `start` by `delta` (four channels each, already
// scaled by 128) along the ramp shape of `flags` and `shape`. A one-entry ramp is its start.
void FillRamp(std::int16_t* table, int n, const double start[4], const double delta[4],
              std::uint32_t flags, float shape) {
    if (n <= 0) return;
    double q = 0, qEnd = 0;
    bool exponential = shape != 0 && (flags & 2) && n > 1;
    // Geometric ramp: t is 0 at i = 0 and 1 at i = n - 1. A shape near zero brings q near 1 and
    // qEnd near 0, so the division is given up and the cubic below takes over.
    if (exponential) {
        q = std::exp(4.0 * shape / (n - 1));
        qEnd = 1.0 - std::pow(q, n - 1);
        if (std::fabs(qEnd) < 1e-12) exponential = false;
    }
    for (int i = 0; i < n; ++i) {
        double u = n > 1 ? double(i) / (n - 1) : 0.0;
        double t;
        if (exponential) {
            t = (1.0 - std::pow(q, i)) / qEnd;
        } else if (shape > 0) {
            // A positive shape holds the ramp back: with shape 1, u = 0.5 gives t = 0.125. The
            // negative branch is its mirror image and gives 0.875 for shape -1. Both keep the ends
            // at 0 and 1.
            t = u + (u * u * u - u) * shape;
        } else if (shape < 0) {
            double v = 1.0 - u;
            v = v + (v * v * v - v) * -shape;
            t = 1.0 - v;
        } else {
            t = u;
        }
        if (flags & 1) t = (t * (2.0 - t)) * (t * (2.0 - t));
        for (int c = 0; c < 4; ++c)
            table[i * 4 + c] =
                std::int16_t(std::clamp(RoundHalfEven(start[c] + delta[c] * t), -32768.0, 32767.0));
    }
}

// Built tables by their inputs: a repaint with unchanged looks sets the same few ramps again,
// and each costs a pow per entry. Per thread, since each thread paints its own bitmaps;
// the least recently used entry makes room.
class TRampCache {
public:
    struct Key {
        std::uint32_t kind, c1, c2, c3, flags;
        std::int32_t split;
        float a, b, c, d;
        bool operator==(const Key&) const = default;
    };
    using Table = std::array<std::int16_t, kEntries * 4>;

    // Copies the table of `key` into `out`, building it with `build` when it is not kept.
    template <typename Build> void Fill(const Key& key, std::int16_t* out, Build build) {
        ++clock_;
        Entry* victim = &entries_[0];
        for (Entry& e : entries_) {
            if (e.used != 0 && e.key == key) {
                e.used = clock_;
                std::memcpy(out, e.table.data(), sizeof(Table));
                return;
            }
            if (e.used < victim->used) victim = &e;
        }
        build(victim->table.data());
        victim->key = key;
        victim->used = clock_;
        std::memcpy(out, victim->table.data(), sizeof(Table));
    }

private:
    struct Entry {
        Key key{};
        std::uint64_t used = 0; // 0: empty
        Table table{};
    };
    std::array<Entry, 16> entries_{};
    std::uint64_t clock_ = 0;
};

TRampCache& RampCache() {
    thread_local TRampCache cache;
    return cache;
}

void ChannelsX128(std::uint32_t colour, double out[4]) {
    for (int c = 0; c < 4; ++c)
        out[c] = double((colour >> (8 * c)) & 0xFF) * 128.0;
}

} // namespace

void SetRendererTruePPI(double truePPI) {
    // Read only when Renderer() creates an instance; one that already exists keeps its density
    // until FreeRenderer.
    gTruePPI = truePPI;
}

TVectorRenderer* TDIB::Renderer() {
    if (Renderer_) return Renderer_.get();
    if (RendererTried_) return nullptr;
    RendererTried_ = true;
    LoadDspLibrary();
    if (!gDsp.CreateAgg) return nullptr;
    dsp_abi::Renderer* instance = gDsp.CreateAgg();
    // The factory passed the same check when the library loaded; an instance that fails it
    // now is no renderer either (it cannot even be released).
    if (!UsableRenderer(instance)) return nullptr;
    Renderer_ = std::make_unique<TVectorRenderer>(instance);
    double twoThirds = gTruePPI * 2.0 / 3.0;
    if (twoThirds > 96.0) Renderer_->PixelDensity(192.0 / twoThirds);
    AttachRenderer();
    RendererClip();
    ResetRendererTransform();
    return Renderer_.get();
}

void TDIB::FreeRenderer() {
    Renderer_.reset();
    RendererTried_ = false;
}

void TDIB::AttachRenderer() {
    if (!Renderer_) return;
    if (BitCount_ != 32 || Empty())
        Renderer_->Attach(nullptr, 0, 0, 0);
    else
        Renderer_->Attach(image_->Bits, Width_, Height_, Stride_);
}

void TDIB::RendererClip() {
    if (!Renderer_) return;
    // ClipRect is relative to the origin; adding the origin gives bitmap pixels.
    Renderer_->ClipBox(ClipRect.Left + OriginX_, ClipRect.Top + OriginY_, ClipRect.Right + OriginX_,
                       ClipRect.Bottom + OriginY_);
}

void TDIB::ResetRendererTransform() {
    if (!Renderer_) return;
    Renderer_->ResetTransformations();
    Renderer_->Translate(OriginX_, OriginY_);
}

void TDIB::RendererScaleAbout(double pivotX, double pivotY, double sx, double sy, double dx,
                              double dy) {
    TVectorRenderer* r = Renderer();
    if (!r) return;
    // The earlier transformation already includes the origin, so the pivot needs it too. With
    // pivot 10, origin 5 and scale 2, x = 12 goes 17, 2, 4, 19, which is 14 before the origin.
    r->Translate(-(pivotX + OriginX_), -(pivotY + OriginY_));
    r->ScaleBy(sx, sy);
    r->Translate(pivotX + OriginX_ + dx, pivotY + OriginY_ + dy);
}

void TDIB::RendererRotateAbout(double pivotX, double pivotY, double angle, double dx, double dy) {
    TVectorRenderer* r = Renderer();
    if (!r) return;
    r->Translate(-(pivotX + OriginX_), -(pivotY + OriginY_));
    r->Rotate(angle);
    r->Translate(pivotX + OriginX_ + dx, pivotY + OriginY_ + dy);
}

void TDIB::SetGradient(int index, std::uint32_t colour1, std::uint32_t colour2, std::uint32_t flags,
                       float shape) {
    TVectorRenderer* r = Renderer();
    std::int16_t* table = r ? r->GradientTable(index) : nullptr;
    if (!table) return;
    const TRampCache::Key key{1, colour1, colour2, 0, flags, 0, shape, 0, 0, 0};
    RampCache().Fill(key, table, [&](std::int16_t* out) {
        double start[4], end[4], delta[4];
        ChannelsX128(colour1, start);
        ChannelsX128(colour2, end);
        for (int c = 0; c < 4; ++c)
            delta[c] = end[c] - start[c];
        FillRamp(out, kEntries, start, delta, flags, shape);
    });
}

void TDIB::SetGradient3(int index, std::uint32_t colour1, std::uint32_t colour2,
                        std::uint32_t colour3, std::int32_t split, std::uint32_t flags,
                        float shape1, float shape2) {
    TVectorRenderer* r = Renderer();
    std::int16_t* table = r ? r->GradientTable(index) : nullptr;
    if (!table) return;
    split = std::clamp(split, 0, kEntries);
    const TRampCache::Key key{2, colour1, colour2, colour3, flags, split, shape1, shape2, 0, 0};
    RampCache().Fill(key, table, [&](std::int16_t* out) {
        double c1[4], c2[4], c3[4], d12[4], d23[4];
        ChannelsX128(colour1, c1);
        ChannelsX128(colour2, c2);
        ChannelsX128(colour3, c3);
        for (int c = 0; c < 4; ++c) {
            d12[c] = c2[c] - c1[c];
            d23[c] = c3[c] - c2[c];
        }
        FillRamp(out, split, c1, d12, flags, shape1);
        FillRamp(out + split * 4, kEntries - split, c2, d23, flags, shape2);
    });
}

void TDIB::SetShadeGradient(int index, std::uint32_t colour, std::uint32_t flags, float shape,
                            float startOffset, float endOffset) {
    TVectorRenderer* r = Renderer();
    std::int16_t* table = r ? r->GradientTable(index) : nullptr;
    if (!table) return;
    const TRampCache::Key key{3, colour, 0, 0, flags, 0, shape, startOffset, endOffset, 0};
    RampCache().Fill(key, table, [&](std::int16_t* out) {
        double start[4], delta[4];
        ChannelsX128(colour, start);
        for (int c = 0; c < 3; ++c) {
            start[c] += double(startOffset) * 128.0;
            delta[c] = double(endOffset - startOffset) * 128.0;
        }
        delta[3] = 0;
        FillRamp(out, kEntries, start, delta, flags, shape);
    });
}

void TDIB::DrawRimmedDisc(double cx, double cy, double radius, double rimWidth) {
    TVectorRenderer* r = Renderer();
    if (!r) return;
    r->ResetPath();
    r->AddEllipse(cx, cy, radius + rimWidth, radius + rimWidth, 1);
    // The inner ellipse runs the opposite way to the outer one to cut a hole. It is slightly
    // smaller than the disc drawn next, so disc and rim overlap instead of leaving a seam: radius
    // 10 and rim 2 give a ring from about 9.29 to 12.
    r->AddEllipse(cx, cy, radius - 0.70710678118, radius - 0.70710678118, 0);
    r->DrawPath(3);
    r->ResetPath();
    r->AddEllipse(cx, cy, radius, radius, 1);
    r->DrawPath(0);
}

} // namespace tandem
