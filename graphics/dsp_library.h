// The "dsp_ippv2" library as the bitmap code sees it: routines bound by name when the library
// loads, each backed by plain code of our own while it is absent, and the renderer factory.
#pragma once

#include "libs/renderer/renderer_abi.h"

#include <string>

namespace tandem {

struct DspRoutines {
    dsp_abi::SetRow32 Set32;           // "ippsSet_32s"
    dsp_abi::CopyBytes Copy8;          // "ippsCopy_8u"
    dsp_abi::OrRow32 OrC32;            // "ippsOrC_32u_I"
    dsp_abi::PremultiplyRect Premul;   // "ippiAlphaPremul_8u_AC4IR"
    dsp_abi::AlphaCompRect AlphaComp;  // "ippiAlphaCompC_8u_AC4R"
    dsp_abi::BlendCoverage Blend;      // "ippiAlphaBlendCoverage_8u_AC4R"
    dsp_abi::FloatRowInPlace Sqrt;     // "ippsSqrt_32f_I"
    dsp_abi::FloatRowInPlace Exp;      // "ippsExp_32f_I"
    dsp_abi::FloatRow Arctan;          // "ippsArctan_32f"
    dsp_abi::CreateInstance CreateAgg; // "AggCreateInstance"; null without the library
};

// Always callable; the entries are the library's where it exported them.
extern DspRoutines gDsp;

// Loads "dsp_ippv2.dll" through the shared library locator and binds every routine by name
// (retrying with the prefix "legacy90"; a name still missing goes to the debug log as
// "IPP function not found: " + name and keeps its fallback). The factory is tried once: a
// renderer it makes must pass UsableRenderer, or the factory is dropped. A library that cannot
// be loaded, or leaves no usable factory, is noted as a missing helper (services/
// missing_helpers.h). True when every name resolved and the factory is usable. Runs once;
// later calls return the first result.
bool LoadDspLibrary();
// Frees the library and returns every entry to its fallback; the next LoadDspLibrary loads
// again (library shutdown and tests).
void UnloadDspLibrary();
// Whether a renderer instance can be drawn with: present, with every operation slot filled.
// False with the reason in `why`.
bool UsableRenderer(const dsp_abi::Renderer* instance, std::string* why = nullptr);
// How many of the routines (factory included) came from the library.
int DspResolvedCount();

} // namespace tandem
