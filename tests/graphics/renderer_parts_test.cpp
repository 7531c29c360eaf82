// The renderer library built with our own AGG compiled parts (the Windows build's) against
// the same library built on AGG's compiled library: every scene must give the same bytes.
#include "tests/graphics/renderer_scenes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tandem {
namespace {

using namespace renderer_scenes;

class OwnAggParts : public testing::TestWithParam<SceneCase> {};

TEST_P(OwnAggParts, DrawTheSameBytesAsAggsCompiledLibrary) {
    const std::string name = ModuleFileName("dsp_ippv2.dll");
    RendererLibrary agg(std::string(TANDEM_BIN_DIR) + "/" + name);
    RendererLibrary own(std::string(TANDEM_OWN_AGG_DIR) + "/" + name);
    ASSERT_TRUE(agg.Ok()) << agg.Error();
    ASSERT_TRUE(own.Ok()) << own.Error();
    const auto expect = Render(agg, GetParam().draw);
    const auto actual = Render(own, GetParam().draw);
    int differing = 0, first = -1;
    for (std::size_t i = 0; i < expect.size(); ++i)
        if (expect[i] != actual[i]) {
            if (first < 0) first = int(i / 4);
            ++differing;
        }
    EXPECT_EQ(differing, 0) << "first at " << first % kSize << "," << first / kSize;
    // The scene drew something, so the comparison means something.
    EXPECT_NE(expect, Render(agg, [](dsp_abi::Renderer*) {}));
}

INSTANTIATE_TEST_SUITE_P(Scenes, OwnAggParts, testing::ValuesIn(kScenes), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

} // namespace
} // namespace tandem
