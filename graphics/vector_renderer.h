// The vector renderer of a bitmap: a thin typed view of the renderer instance that the
// "dsp_ippv2" library's factory makes. Calling order of a drawing:
//   1. FillColor / LineColor / LineWidth / LineCap (or a gradient: SetGradient... on the
//      bitmap, then LinearGradient / RadialGradient / FocalGradient)
//   2. ResetPath, MoveTo, LineTo / ArcTo ..., ClosePolygon (or AddEllipse)
//   3. DrawPath
// Colours are platform colours with alpha in the top byte (0xAABBGGRR).
#pragma once

#include "libs/renderer/renderer_abi.h"
#include "services/library_locator.h"

#include <cstdint>

namespace tandem {

class TVectorRenderer {
    dsp_abi::Renderer* r_;
    // A slot of signature R(P...) is called as R(DSP_CALL*)(void* self, P...): the calling
    // convention is the library's on every slot, never the compiler's default.
    template <typename Signature> struct Slot;
    template <typename R, typename... P> struct Slot<R(P...)> {
        using Pointer = R(DSP_CALL*)(void*, P...);
    };
    template <typename Signature, typename... Args> auto Call(int slot, Args... args) {
        auto fn = reinterpret_cast<typename Slot<Signature>::Pointer>(r_->slots[slot]);
        return fn(r_, args...);
    }

public:
    explicit TVectorRenderer(dsp_abi::Renderer* instance) : r_(instance) {}
    // At process exit the renderer's library may be detached already: the instance is left.
    ~TVectorRenderer() {
        if (!ProcessEnding()) Call<void()>(dsp_abi::kRelease);
    }
    TVectorRenderer(const TVectorRenderer&) = delete;
    TVectorRenderer& operator=(const TVectorRenderer&) = delete;

    void Attach(void* row0, int width, int height, int stride) {
        Call<void(void*, int, int, int)>(dsp_abi::kAttach, row0, width, height, stride);
    }
    void BlendMode(int mode) { Call<void(int)>(dsp_abi::kBlendMode, mode); }
    void FillColor(std::uint32_t c) { Call<void(std::uint32_t)>(dsp_abi::kFillColor, c); }
    void LineColor(std::uint32_t c) { Call<void(std::uint32_t)>(dsp_abi::kLineColor, c); }
    void NoLine() { Call<void()>(dsp_abi::kNoLine); }
    void LineWidth(double w) { Call<void(double)>(dsp_abi::kLineWidth, w); }
    void LineCap(int cap) { Call<void(int)>(dsp_abi::kLineCap, cap); }
    void ResetTransformations() { Call<void()>(dsp_abi::kResetTransformations); }
    void Rotate(double a) { Call<void(double)>(dsp_abi::kRotate, a); }
    void ScaleBy(double sx, double sy) { Call<void(double, double)>(dsp_abi::kScaleBy, sx, sy); }
    void Translate(double dx, double dy) {
        Call<void(double, double)>(dsp_abi::kTranslate, dx, dy);
    }
    void Line(double x1, double y1, double x2, double y2) {
        Call<void(double, double, double, double)>(dsp_abi::kLine, x1, y1, x2, y2);
    }
    void Ellipse(double cx, double cy, double rx, double ry) {
        Call<void(double, double, double, double)>(dsp_abi::kEllipse, cx, cy, rx, ry);
    }
    void ResetPath() { Call<void()>(dsp_abi::kResetPath); }
    void MoveTo(double x, double y) { Call<void(double, double)>(dsp_abi::kMoveTo, x, y); }
    void LineTo(double x, double y) { Call<void(double, double)>(dsp_abi::kLineTo, x, y); }
    void HorLineTo(double x) { Call<void(double)>(dsp_abi::kHorLineTo, x); }
    void ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y) {
        Call<void(double, double, double, int, int, double, double)>(
            dsp_abi::kArcTo, rx, ry, angle, largeArc ? 1 : 0, sweep ? 1 : 0, x, y);
    }
    void QuadricCurveTo(double xCtrl, double yCtrl, double xTo, double yTo) {
        Call<void(double, double, double, double)>(dsp_abi::kQuadricCurveTo, xCtrl, yCtrl, xTo,
                                                   yTo);
    }
    void AddEllipse(double cx, double cy, double rx, double ry, int direction) {
        Call<void(double, double, double, double, int)>(dsp_abi::kAddEllipse, cx, cy, rx, ry,
                                                        direction);
    }
    void ClosePolygon() { Call<void()>(dsp_abi::kClosePolygon); }
    // 0 fill, 1 stroke, 2 fill and stroke, 3 fill with the line colour.
    void DrawPath(int flag) { Call<void(int)>(dsp_abi::kDrawPath, flag); }
    std::int16_t* GradientTable(int index) {
        return Call<std::int16_t*(int)>(dsp_abi::kGradientTable, index);
    }
    void LinearGradient(double x1, double y1, double x2, double y2, int index) {
        Call<void(double, double, double, double, int)>(dsp_abi::kLinearGradient, x1, y1, x2, y2,
                                                        index);
    }
    void RadialGradient(double cx, double cy, double r, int index) {
        Call<void(double, double, double, int)>(dsp_abi::kRadialGradient, cx, cy, r, index);
    }
    void FocalGradient(double cx, double cy, double r, int a, int b, double scale, int index) {
        Call<void(double, double, double, int, int, double, int)>(dsp_abi::kFocalGradient, cx, cy,
                                                                  r, a, b, scale, index);
    }
    void ClipBox(int x1, int y1, int x2, int y2) {
        Call<void(int, int, int, int)>(dsp_abi::kClipBoxInt, x1, y1, x2, y2);
    }
    void PixelDensity(double v) { Call<void(double)>(dsp_abi::kPixelDensity, v); }
    void Gamma(double a, double b) { Call<void(double, double)>(dsp_abi::kGamma, a, b); }
};

// The main display's density, for the renderer's density setting (slot 127); 96 until the
// display metrics tell otherwise.
void SetRendererTruePPI(double truePPI);

} // namespace tandem
