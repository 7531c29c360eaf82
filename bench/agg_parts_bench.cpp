// The renderer library on AGG's compiled library (the Linux build's) and on our own AGG
// compiled parts (the Windows build's, built here for comparison), side by side: each
// iteration draws one scene of tests/graphics/renderer_scenes.h into a 96 x 96 bitmap.
#include "tests/graphics/renderer_scenes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace tandem::renderer_scenes;

const RendererLibrary& Library(bool own) {
    static const std::string name = tandem::ModuleFileName("dsp_ippv2.dll");
    static const RendererLibrary agg(std::string(TANDEM_BIN_DIR) + "/" + name);
    static const RendererLibrary ours(std::string(TANDEM_OWN_AGG_DIR) + "/" + name);
    const RendererLibrary& lib = own ? ours : agg;
    if (!lib.Ok()) std::abort();
    return lib;
}

void DrawScene(benchmark::State& state, const SceneCase* scene, bool own) {
    const RendererLibrary& lib = Library(own);
    for (auto _ : state)
        benchmark::DoNotOptimize(Render(lib, scene->draw));
}

const int kRegistered = [] {
    for (const SceneCase& scene : kScenes)
        for (bool own : {false, true})
            benchmark::RegisterBenchmark(
                (std::string(own ? "OwnParts/" : "AggLibrary/") + scene.name).c_str(), DrawScene,
                &scene, own);
    return 0;
}();

} // namespace
