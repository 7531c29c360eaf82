#include "graphics/dsp_library.h"

#include "platform/debug_log.h"
#include "services/library_locator.h"
#include "services/missing_helpers.h"

#include <cmath>
#include <cstring>
#include <string>

namespace tandem {

namespace {

int DSP_CALL PlainSet32(std::int32_t value, std::int32_t* dst, int length) {
    for (int i = 0; i < length; ++i)
        dst[i] = value;
    return 0;
}

int DSP_CALL PlainCopy8(const std::uint8_t* src, std::uint8_t* dst, int length) {
    // memmove permits overlapping ranges; the guard keeps a negative length from becoming a huge
    // size_t.
    if (length > 0) std::memmove(dst, src, std::size_t(length));
    return 0;
}

int DSP_CALL PlainOrC32(std::uint32_t value, std::uint32_t* srcDst, int length) {
    for (int i = 0; i < length; ++i)
        srcDst[i] |= value;
    return 0;
}

int DSP_CALL PlainPremul(std::uint8_t* srcDst, int step, int width, int height) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = srcDst + std::ptrdiff_t(y) * step;
        for (int x = 0; x < width; ++x, p += 4) {
            unsigned a = p[3];
            // Adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100. Alpha itself is not changed.
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t((p[c] * a + 127) / 255);
        }
    }
    return 0;
}

// Source-over for a source that is already premultiplied: all four source bytes are scaled by
// opacity / 256, then the destination is added, weighted by the remaining transparency.
int DSP_CALL PlainAlphaComp(const std::uint8_t* src, int srcStep, int opacity, std::uint8_t* dst,
                            int dstStep, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + std::ptrdiff_t(y) * srcStep;
        std::uint8_t* d = dst + std::ptrdiff_t(y) * dstStep;
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            unsigned sp[4];
            for (int c = 0; c < 4; ++c)
                sp[c] = opacity >= 256 ? s[c] : (s[c] * unsigned(opacity)) >> 8;
            unsigned inv = 255 - sp[3];
            for (int c = 0; c < 4; ++c) {
                // The + 1 lets a fully transparent source keep the destination exactly: d = 200
                // with inv = 255 gives (201 * 255) >> 8 = 200. The clamp acts only where a colour
                // byte exceeds its alpha.
                unsigned v = sp[c] + (((d[c] + 1u) * inv) >> 8);
                d[c] = std::uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    return 0;
}

int DSP_CALL PlainBlend(std::uint32_t colour, const std::uint16_t* coverage, std::uint8_t* dst,
                        int length) {
    for (int i = 0; i < length; ++i, dst += 4) {
        unsigned c = coverage[i];
        if (c == 0) continue;
        std::uint32_t d;
        std::memcpy(&d, dst, 4);
        std::uint32_t k = 256 - c;
        // Two bytes are blended per multiplication, each in a 16-bit lane, which needs coverage
        // within 0..256. Byte 100 towards 200 at coverage 64 gives (100 * 192 + 200 * 64) >> 8 =
        // 125.
        d = ((((d & 0x00FF00FF) * k + (colour & 0x00FF00FF) * c) >> 8) & 0x00FF00FF) |
            ((((d >> 8) & 0x00FF00FF) * k + ((colour >> 8) & 0x00FF00FF) * c) & 0xFF00FF00);
        std::memcpy(dst, &d, 4);
    }
    return 0;
}

int DSP_CALL PlainSqrt(float* srcDst, int length) {
    for (int i = 0; i < length; ++i)
        srcDst[i] = std::sqrt(srcDst[i]);
    return 0;
}

int DSP_CALL PlainExp(float* srcDst, int length) {
    for (int i = 0; i < length; ++i)
        srcDst[i] = std::exp(srcDst[i]);
    return 0;
}

int DSP_CALL PlainArctan(const float* src, float* dst, int length) {
    for (int i = 0; i < length; ++i)
        dst[i] = std::atan(src[i]);
    return 0;
}

constexpr DspRoutines kFallbacks = {PlainSet32, PlainCopy8, PlainOrC32, PlainPremul, PlainAlphaComp,
                                    PlainBlend, PlainSqrt,  PlainExp,   PlainArctan, nullptr};

ModuleHandle gModule = nullptr;
bool gTried = false;
bool gComplete = false;
int gResolved = 0;

// The slot is written only on success, so a missing name leaves its previous entry callable. The
// cast is unchecked: the slot's function type must match the export.
template <typename Fn> bool Resolve(ModuleHandle module, const char* name, Fn& slot) {
    void* symbol = ModuleSymbol(module, name);
    if (!symbol) symbol = ModuleSymbol(module, (std::string("legacy90") + name).c_str());
    if (!symbol) {
        DebugLog(std::string("IPP function not found: ") + name);
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    ++gResolved;
    return true;
}

constexpr const char* kRendererLoss = "the vector renderer";

// A renderer the factory makes must be usable before the first drawing: a library whose
// factory gives nothing, or a table with an empty operation, leaves the bitmaps without one.
void ProbeFactory(const std::string& file) {
    if (!gDsp.CreateAgg) {
        NoteMissingHelper(kRendererLoss, file + " exports no AggCreateInstance");
        return;
    }
    dsp_abi::Renderer* probe = gDsp.CreateAgg();
    std::string why;
    if (!UsableRenderer(probe, &why)) {
        gDsp.CreateAgg = nullptr;
        NoteMissingHelper(kRendererLoss, file + ": " + why);
        return;
    }
    reinterpret_cast<void(DSP_CALL*)(void*)>(probe->slots[dsp_abi::kRelease])(probe);
}

} // namespace

DspRoutines gDsp = kFallbacks;

bool UsableRenderer(const dsp_abi::Renderer* instance, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why != nullptr) *why = text;
        return false;
    };
    if (instance == nullptr) return fail("its factory made no renderer");
    if (instance->slots == nullptr) return fail("its renderer has no operation table");
    for (int slot = 0; slot < dsp_abi::kSlotCount; ++slot)
        if (instance->slots[slot] == nullptr)
            return fail("its renderer's operation " + std::to_string(slot) + " is empty");
    return true;
}

bool LoadDspLibrary() {
    if (gTried) return gComplete;
    gTried = true;
    std::string error;
    gModule = LoadSharedLibrary("dsp_ippv2.dll", true, "", &error);
    if (!gModule) {
        NoteMissingHelper(kRendererLoss, error);
        return false;
    }
    bool all = true;
    all &= Resolve(gModule, "ippsSet_32s", gDsp.Set32);
    all &= Resolve(gModule, "ippsCopy_8u", gDsp.Copy8);
    all &= Resolve(gModule, "ippsOrC_32u_I", gDsp.OrC32);
    all &= Resolve(gModule, "ippiAlphaPremul_8u_AC4IR", gDsp.Premul);
    all &= Resolve(gModule, "ippiAlphaCompC_8u_AC4R", gDsp.AlphaComp);
    all &= Resolve(gModule, "ippiAlphaBlendCoverage_8u_AC4R", gDsp.Blend);
    all &= Resolve(gModule, "ippsSqrt_32f_I", gDsp.Sqrt);
    all &= Resolve(gModule, "ippsExp_32f_I", gDsp.Exp);
    all &= Resolve(gModule, "ippsArctan_32f", gDsp.Arctan);
    all &= Resolve(gModule, "AggCreateInstance", gDsp.CreateAgg);
    ProbeFactory(FindSharedLibrary("dsp_ippv2.dll", true, ""));
    gComplete = all && gDsp.CreateAgg != nullptr;
    return gComplete;
}

void UnloadDspLibrary() {
    ForgetMissingHelper(kRendererLoss);
    gDsp = kFallbacks;
    if (gModule) FreeModule(gModule);
    gModule = nullptr;
    gTried = false;
    gComplete = false;
    gResolved = 0;
}

int DspResolvedCount() {
    return gResolved;
}

} // namespace tandem
