// A drawing benchmark that runs without a helper library (a program copied away from them)
// times less work than an editor does: it stops with what is missing instead.
#pragma once

#include "graphics/dsp_library.h"
#include "services/missing_helpers.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tandem::bench {

inline bool DrawsWithEveryHelper(benchmark::State& state) {
    LoadDspLibrary();
    const std::string losses = MissingHelpersText(MissingHelpers());
    if (losses.empty()) return true;
    state.SkipWithError(("drawing without " + losses).c_str());
    return false;
}

} // namespace tandem::bench
