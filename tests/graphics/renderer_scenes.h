// The renderer library through its ABI, loaded from a file, and scenes that between them
// reach each AGG part the library compiles in: curves and ellipses (subdivision, bezier arcs),
// SVG arcs, strokes with each cap and with joins on open and closed paths, transforms
// (multiply and invert through the gradient matrices) and radial gradients (the square root
// tables). For the test that holds our own parts to AGG's and the benchmark that times both.
#pragma once

#include "libs/renderer/renderer_abi.h"

#include "platform/module.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tandem::renderer_scenes {

// Side of the square canvas in pixels. The scenes use literal coordinates up to about 92, so a
// smaller value would clip them, and the comparison test also divides by it to turn a pixel index
// into x and y.
constexpr int kSize = 96;

// Owns one loaded module and the factory found in it. A renderer's slots point into the module's
// code, so each one has to be released before this object goes away; Render does that within a
// single call.
class RendererLibrary {
public:
    explicit RendererLibrary(const std::string& path) {
        module_ = LoadModule(path, &error_);
        if (module_)
            create_ = reinterpret_cast<dsp_abi::Renderer*(DSP_CALL*)()>(
                ModuleSymbol(module_, "AggCreateInstance"));
    }
    ~RendererLibrary() {
        if (module_) FreeModule(module_);
    }
    // The destructor frees the module, so a copy would free the same handle a second time.
    RendererLibrary(const RendererLibrary&) = delete;
    RendererLibrary& operator=(const RendererLibrary&) = delete;
    // Tests the factory pointer rather than the module handle, so a file that loads but yields no
    // factory counts as a failure too.
    bool Ok() const { return create_ != nullptr; }
    const std::string& Error() const { return error_; }
    // Calls the factory unchecked: Ok() has to be true first. The caller ends the renderer's life
    // through the kRelease slot.
    dsp_abi::Renderer* Create() const { return create_(); }

private:
    ModuleHandle module_ = nullptr;
    dsp_abi::Renderer*(DSP_CALL* create_)() = nullptr;
    std::string error_;
};

// Calls a slot with the argument types it takes.
template <typename... Args> void Call(dsp_abi::Renderer* r, int slot, Args... args) {
    // The signature is built from the types of the arguments as written, and nothing converts them
    // to what the slot expects. A double parameter needs 48.0, since a plain 48 would be passed as
    // an int.
    reinterpret_cast<void(DSP_CALL*)(void*, Args...)>(r->slots[slot])(r, args...);
}

using Scene = std::function<void(dsp_abi::Renderer*)>;

inline std::vector<std::uint8_t> Render(const RendererLibrary& lib, const Scene& scene) {
    std::vector<std::uint8_t> pixels(std::size_t(kSize) * kSize * 4, 0);
    // An opaque background with three different colour bytes, so that both blending and a mix-up
    // of channels show in the compared bytes.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 3] = 255, pixels[i] = 0x30, pixels[i + 1] = 0x28, pixels[i + 2] = 0x20;
    dsp_abi::Renderer* r = lib.Create();
    Call(r, dsp_abi::kAttach, static_cast<void*>(pixels.data()), kSize, kSize, kSize * 4);
    scene(r);
    // Released before the pixels are returned, while the buffer it was attached to is still in
    // place.
    Call(r, dsp_abi::kRelease);
    return pixels;
}

inline void Colours(dsp_abi::Renderer* r, std::uint32_t fill, std::uint32_t line, double width) {
    Call(r, dsp_abi::kFillColor, fill);
    Call(r, dsp_abi::kLineColor, line);
    Call(r, dsp_abi::kLineWidth, width);
}

inline void Gradient(dsp_abi::Renderer* r, int index) {
    // This slot returns a pointer, which Call would drop, so the cast is spelled out here.
    auto* table = reinterpret_cast<std::int16_t*(DSP_CALL*)(void*, int)>(
        r->slots[dsp_abi::kGradientTable])(r, index);
    // Fills 256 entries of four 16-bit values. The largest is 255 * 128 = 32640, which still fits
    // an int16; the first value rises as the second falls, and the other two stay constant.
    for (int i = 0; i < 256; ++i) {
        table[i * 4 + 0] = std::int16_t(i * 128);
        table[i * 4 + 1] = std::int16_t((255 - i) * 128);
        table[i * 4 + 2] = std::int16_t(128 * 128);
        table[i * 4 + 3] = std::int16_t(255 * 128);
    }
}

// The test suite turns each name into a test name by replacing other characters with underscores,
// so names must still differ after that.
struct SceneCase {
    const char* name;
    Scene draw;
};
// GoogleTest finds this through the argument's namespace and prints the scene's name instead of
// the object's raw bytes.
inline void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << c.name;
}

inline const SceneCase kScenes[] = {
    {"ellipses filled and stroked",
     [](dsp_abi::Renderer* r) {
         Colours(r, 0xC0FFB030, 0xFFFFFFFF, 1.5);
         Call(r, dsp_abi::kEllipse, 30.3, 40.7, 22.1, 13.4);
         Call(r, dsp_abi::kEllipse, 70.0, 60.0, 9.5, 30.25);
         Call(r, dsp_abi::kAddEllipse, 48.0, 48.0, 40.0, 40.0, 1);
         Call(r, dsp_abi::kAddEllipse, 48.0, 48.0, 30.0, 30.0, 0);
         Call(r, dsp_abi::kDrawPath, 2);
     }},
    {"svg arcs",
     [](dsp_abi::Renderer* r) {
         Colours(r, 0x8030C0B0, 0xFFFFFFFF, 2.0);
         Call(r, dsp_abi::kMoveTo, 10.0, 50.0);
         // The end points are 70 apart but the longer diameter is only 60, so by the SVG rule
         // these radii have to be scaled up as well.
         Call(r, dsp_abi::kArcTo, 20.0, 30.0, 0.3, 1, 1, 80.0, 50.0);
         Call(r, dsp_abi::kArcTo, 5.0, 5.0, 0.0, 0, 0, 60.0, 80.0); // radii grow to reach
         Call(r, dsp_abi::kClosePolygon);
         Call(r, dsp_abi::kDrawPath, 2);
     }},
    {"caps and joins",
     [](dsp_abi::Renderer* r) {
         for (int cap = 0; cap < 3; ++cap) {
             // The subtraction touches only one colour byte, B0, 80, 50, so each cap's line has
             // its own colour.
             Colours(r, 0, 0xFFFFB030u - std::uint32_t(cap) * 0x3000, 6.0);
             Call(r, dsp_abi::kLineCap, cap);
             Call(r, dsp_abi::kLine, 12.0, 15.0 + cap * 14.0, 84.0, 20.0 + cap * 14.0);
         }
         Call(r, dsp_abi::kLineCap, 0);
         Call(r, dsp_abi::kLineWidth, 4.0);
         // Starts a new path; otherwise the points below would join whatever path was there
         // before.
         Call(r, dsp_abi::kResetPath);
         Call(r, dsp_abi::kMoveTo, 10.0, 90.0);
         Call(r, dsp_abi::kLineTo, 30.0, 60.0);
         Call(r, dsp_abi::kLineTo, 50.0, 88.0);
         Call(r, dsp_abi::kLineTo, 52.0, 62.0); // a sharp turn: the miter limit
         Call(r, dsp_abi::kHorLineTo, 90.0);
         Call(r, dsp_abi::kDrawPath, 1);
         Call(r, dsp_abi::kResetPath);
         Call(r, dsp_abi::kMoveTo, 60.0, 70.0);
         Call(r, dsp_abi::kLineTo, 85.0, 75.0);
         Call(r, dsp_abi::kLineTo, 70.0, 90.0);
         Call(r, dsp_abi::kClosePolygon);
         Call(r, dsp_abi::kDrawPath, 1);
     }},
    {"transformed gradients",
     [](dsp_abi::Renderer* r) {
         Colours(r, 0xFFFFFFFF, 0xFF000000, 1.0);
         Call(r, dsp_abi::kNoLine);
         Call(r, dsp_abi::kTranslate, 48.0, 48.0);
         Call(r, dsp_abi::kRotate, 0.7);
         Call(r, dsp_abi::kScaleBy, 1.3, 0.8);
         Call(r, dsp_abi::kTranslate, -40.0, -40.0);
         Gradient(r, 0);
         Call(r, dsp_abi::kLinearGradient, 0.0, 0.0, 80.0, 30.0, 0);
         Call(r, dsp_abi::kEllipse, 30.0, 30.0, 25.0, 20.0);
         // The next two circles are placed in plain canvas coordinates, so the rotation and
         // scaling above must not reach them.
         Call(r, dsp_abi::kResetTransformations);
         Gradient(r, 0);
         Call(r, dsp_abi::kRadialGradient, 62.0, 64.0, 28.0, 0);
         Call(r, dsp_abi::kEllipse, 62.0, 64.0, 28.0, 28.0);
         Gradient(r, 0);
         Call(r, dsp_abi::kFocalGradient, 24.0, 70.0, 20.0, 3, -4, 1.0, 0);
         Call(r, dsp_abi::kEllipse, 24.0, 70.0, 20.0, 20.0);
     }},
};

} // namespace tandem::renderer_scenes
