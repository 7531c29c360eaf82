#include "graphics/dib.h"
#include "graphics/dsp_library.h"
#include "graphics/vector_renderer.h"

#include "platform/module.h"
#include "platform/registry.h"
#include "services/library_locator.h"
#include "services/missing_helpers.h"
#include "tests/support/temp_registry.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tandem {
namespace {

namespace fs = std::filesystem;

// The debug log reads TANDEM_DEBUG once; it must be on before the first message.
const bool kDebugOutput = [] { return ::setenv("TANDEM_DEBUG", "1", 1) == 0; }();

// Points "Shared DLLs" at a folder and loads the library afresh. The test program lives in a
// folder of its own, so the host folder holds no renderer library.
class DspLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kDebugOutput);
        // The process id keeps test programs running at the same time from deleting each other's
        // folder in TearDown.
        root_ = fs::temp_directory_path() / ("dsp_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "empty");
        // Puts gDsp back on the fallbacks whatever ran before; the comparison test copies the
        // table in this state, before it loads anything.
        UnloadDspLibrary();
        ASSERT_FALSE(fs::exists(fs::path(FolderOf(ExecutablePath())) / "dsp_ippv2.so"));
    }
    void TearDown() override {
        UnloadDspLibrary();
        ResetSharedLibraryFolders();
        fs::remove_all(root_);
    }
    // Returns what LoadDspLibrary returns, so false covers both a folder without the library and a
    // library that lacks some routines. The setting must be written and the remembered folders
    // reset before the load, or the search could still use the previous test's folder.
    bool LoadFrom(const std::string& folder) {
        RegValue value;
        value.text = Utf8ToUtf16(folder + "/");
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(RegWrite(RegHive::CurrentUser, kSharedPathsKey, "Shared DLLs", value));
        ResetSharedLibraryFolders();
        return LoadDspLibrary();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it is in place for
    // every registry write made here.
    test::TempRegistry registry_{"dsp"};
    fs::path root_;
};

TEST_F(DspLibraryTest, TheLibraryLoadsThroughTheLocatorAndMakesRenderers) {
    ASSERT_TRUE(LoadFrom(TANDEM_BIN_DIR));
    EXPECT_EQ(DspResolvedCount(), 10);
    // Asks which module the function pointer lies in, which proves that the entry comes from the
    // library and is not a fallback.
    EXPECT_EQ(fs::path(ModulePathOf(reinterpret_cast<const void*>(gDsp.Blend))).filename(),
              "dsp_ippv2.so");

    TDIB dib(40, 40, 32, true);
    TVectorRenderer* r = dib.Renderer();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dib.Renderer(), r);

    // A filled square path through the origin transform: the origin moves the drawing.
    dib.MoveOrigin(10, 5, 1);
    r->FillColor(0xFF0000FF); // platform layout: red in the low byte
    r->NoLine();
    r->ResetPath();
    r->MoveTo(0, 0);
    r->LineTo(8, 0);
    r->LineTo(8, 8);
    r->LineTo(0, 8);
    r->ClosePolygon();
    r->DrawPath(0);
    // Undone before the ellipse below, whose coordinates are meant from the bitmap's own corner.
    dib.MoveOrigin(-10, -5, 1);
    // The square 0..8 moved by (10, 5) covers x 10..17 and y 5..12. So (14, 9) is inside, 9 is the
    // column just left of it and 18 the first one to its right. The fill 0xFF0000FF reads back as
    // 0xFFFF0000 because the bitmap keeps red in the third byte.
    EXPECT_EQ(dib.GetPixel(14, 9), 0xFFFF0000u);
    EXPECT_EQ(dib.GetPixel(9, 9), 0u);
    EXPECT_EQ(dib.GetPixel(18, 9), 0u);

    // The clip reaches the renderer with flags bit 0.
    dib.SetClip({0, 0, 20, 40}, 1);
    // The ellipse spans x 5..35, so without the clip at 20 both pixels read below would be
    // painted.
    r->Ellipse(20, 20, 15, 15);
    dib.ResetClip();
    EXPECT_NE(dib.GetPixel(19, 20), 0u);
    EXPECT_EQ(dib.GetPixel(21, 20), 0u);

    // Gradient tables: 0xAARRGGBB bytes scaled by 128, shape 0.
    dib.SetGradient(0, 0xFF000000, 0xFFFFFFFF, 0, 0);
    const std::int16_t* t = r->GradientTable(0);
    // An entry is four 16-bit values with alpha last. Opaque black gives 0, 0, 0 and 255 * 128 =
    // 32640; the last of the 256 entries is white, 32640 in all four.
    EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{0, 0, 0, 32640}));
    EXPECT_EQ(std::vector<int>(t + 255 * 4, t + 256 * 4),
              (std::vector<int>{32640, 32640, 32640, 32640}));
    // A split outside 0..256 is clamped; 1 and 255 leave one-entry ramps.
    for (int split : {-5, 0, 1, 255, 256, 1000}) {
        SCOPED_TRACE(split);
        dib.SetGradient3(1, 0xFF000000, 0xFF808080, 0xFFFFFFFF, split, 2, 0.5f, -0.5f);
        const std::int16_t* g = r->GradientTable(1);
        for (int i = 0; i < 256 * 4; ++i)
            ASSERT_TRUE(g[i] >= 0 && g[i] <= 32640) << i;
        // All three colours are opaque, so the first entry has full alpha even when the first ramp
        // is empty.
        EXPECT_EQ(g[3], 32640);
    }
    dib.SetShadeGradient(0, 0xFF808080, 0, 0, 8, -16);
    // The pointer t was taken before this gradient was set, so the table has to be refilled in
    // place and not reallocated. The two offsets apply to the ends: 0x80 is 128, giving 136 * 128
    // = 17408 at the start and 112 * 128 = 14336 at the end, while alpha stays full.
    EXPECT_EQ(t[0], (128 + 8) * 128);
    EXPECT_EQ(t[255 * 4], (128 - 16) * 128);
    EXPECT_EQ(t[255 * 4 + 3], 32640);

    // A rimmed disc with gradients draws through both tables.
    TDIB knob(40, 40, 32, true);
    TVectorRenderer* kr = knob.Renderer();
    ASSERT_NE(kr, nullptr);
    knob.SetShadeGradient(1, 0xFF606060, 0, -0.5f, 8, -16);
    kr->LinearGradient(20, 5, 20, 35, 1);
    knob.SetShadeGradient(0, 0xFF606060, 0, -0.5f, 44, -32);
    kr->LinearGradient(20, 5, 20, 35, 0);
    knob.DrawRimmedDisc(20, 20, 12, 3);
    EXPECT_GT(knob.GetPixel(20, 10) & 0xFF, knob.GetPixel(20, 30) & 0xFF); // lit from above
    EXPECT_EQ(knob.GetPixel(20, 20) >> 24, 0xFFu);
    EXPECT_EQ(knob.GetPixel(2, 2), 0u);
}

// Gradient tables are kept between paints by their inputs: a ramp set again, also after
// others and after more ramps than are kept, gives the table it gave first, and a ramp that
// differs in any one input gives its own.
TEST_F(DspLibraryTest, KeptGradientTablesFollowEveryInput) {
    ASSERT_TRUE(LoadFrom(TANDEM_BIN_DIR));
    TDIB dib(8, 8, 32, true);
    TVectorRenderer* r = dib.Renderer();
    ASSERT_NE(r, nullptr);
    using Table = std::vector<std::int16_t>;
    const std::vector<std::function<void()>> ramps = {
        [&] { dib.SetGradient(0, 0xFF102030, 0xFFE0D0C0, 0, 0.5f); },
        [&] { dib.SetGradient(0, 0xFF102031, 0xFFE0D0C0, 0, 0.5f); },
        [&] { dib.SetGradient(0, 0xFF102030, 0x80E0D0C0, 0, 0.5f); },
        [&] { dib.SetGradient(0, 0xFF102030, 0xFFE0D0C0, 1, 0.5f); },
        [&] { dib.SetGradient(0, 0xFF102030, 0xFFE0D0C0, 2, 0.5f); },
        [&] { dib.SetGradient(0, 0xFF102030, 0xFFE0D0C0, 0, -0.5f); },
        [&] { dib.SetGradient3(0, 0xFF102030, 0xFF808080, 0xFFE0D0C0, 128, 2, 0.5f, -0.5f); },
        [&] { dib.SetGradient3(0, 0xFF102030, 0xFF808081, 0xFFE0D0C0, 128, 2, 0.5f, -0.5f); },
        [&] { dib.SetGradient3(0, 0xFF102030, 0xFF808080, 0xFFE0D0C0, 100, 2, 0.5f, -0.5f); },
        [&] { dib.SetGradient3(0, 0xFF102030, 0xFF808080, 0xFFE0D0C0, 128, 2, 0.5f, -0.25f); },
        [&] { dib.SetShadeGradient(0, 0xFF606060, 0, -0.5f, 8, -16); },
        [&] { dib.SetShadeGradient(0, 0xFF606060, 0, -0.5f, 8, -17); },
        [&] { dib.SetShadeGradient(0, 0xFF606060, 0, -0.5f, 9, -16); },
        [&] { dib.SetShadeGradient(0, 0xFF606060, 0, 0.5f, 8, -16); },
    };
    auto table = [&](int index) {
        const std::int16_t* t = r->GradientTable(index);
        return Table(t, t + 256 * 4);
    };
    std::vector<Table> first;
    for (const auto& ramp : ramps) {
        ramp();
        first.push_back(table(0));
    }
    for (std::size_t i = 0; i < first.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(first[i], first[j]) << i << " and " << j;
    // Backwards, into the other table, and again after twenty others pushed them out.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = ramps.size(); i-- > 0;) {
            ramps[i]();
            EXPECT_EQ(table(0), first[i]) << "pass " << pass << ", ramp " << i;
        }
        for (int k = 0; k < 20; ++k)
            dib.SetGradient(1, 0xFF000000u + std::uint32_t(k), 0xFFFFFFFF, 0, 0);
    }
}

// Wrapped memory of either row order: the renderer draws into the caller's rows and nowhere
// else. A bottom-up buffer (negative stride) is handed over by its top row, its last in memory.
TEST_F(DspLibraryTest, TheRendererDrawsIntoWrappedMemoryOfEitherRowOrder) {
    ASSERT_TRUE(LoadFrom(TANDEM_BIN_DIR));
    constexpr int kSide = 10, kGuard = 256;
    constexpr std::uint32_t kUntouched = 0x5A5A5A5A;
    for (const int sign : {1, -1}) {
        SCOPED_TRACE(sign > 0 ? "top-down" : "bottom-up");
        // Guard pixels on both sides hold a pattern that the drawing never produces, so a stray
        // write shows up as a changed value. Only the block between them is cleared to zero.
        std::vector<std::uint32_t> memory(kGuard + kSide * kSide + kGuard, kUntouched);
        std::uint32_t* block = memory.data() + kGuard;
        std::fill(block, block + kSide * kSide, 0u);
        // For the bottom-up case the top row starts at block + 90, and the stride of -40 bytes
        // steps back towards block.
        std::uint32_t* row0 = sign > 0 ? block : block + (kSide - 1) * kSide;
        auto dib = TDIB::CreateOnMemory(row0, 32, sign * kSide * 4, kSide, kSide);
        ASSERT_FALSE(dib->Empty());
        TVectorRenderer* r = dib->Renderer();
        ASSERT_NE(r, nullptr);
        r->FillColor(0xFF0000FF);
        r->NoLine();
        r->ResetPath();
        r->MoveTo(0, 0);
        r->LineTo(4, 0);
        r->LineTo(4, 3);
        r->LineTo(0, 3);
        r->ClosePolygon();
        r->DrawPath(0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const std::uint32_t expect = x < 4 && y < 3 ? 0xFFFF0000u : 0u;
                ASSERT_EQ(dib->GetPixel(x, y), expect) << x << "," << y;
                // Checks the memory itself, apart from GetPixel, which would hide an error in row
                // order if drawing and reading shared it. Bottom-up, row 2 lies at row0 - 20.
                ASSERT_EQ(row0[std::ptrdiff_t(y) * sign * kSide + x], expect) << x << "," << y;
            }
        for (int i = 0; i < kGuard; ++i) {
            ASSERT_EQ(memory[std::size_t(i)], kUntouched) << "before the buffer, at " << i;
            ASSERT_EQ(memory[memory.size() - 1 - std::size_t(i)], kUntouched)
                << "after the buffer, at " << i;
        }
    }
}

TEST_F(DspLibraryTest, LibraryRoutinesComputeWhatTheFallbacksCompute) {
    // A copy of the whole table, taken before the load replaces the entries of gDsp.
    const DspRoutines plain = gDsp;
    ASSERT_TRUE(LoadFrom(TANDEM_BIN_DIR));
    const DspRoutines lib = gDsp;
    std::mt19937 rng(7);
    // Length 0 must touch nothing, and data() of an empty vector may be null. 3 and 37 are not
    // multiples of four, so a routine that works in blocks also has to handle a remainder.
    for (int length : {0, 1, 3, 8, 37}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> src(std::size_t(length) * 4), dst(src.size());
        for (auto& v : src)
            v = std::uint8_t(rng());
        for (auto& v : dst)
            v = std::uint8_t(rng());
        // Premultiplied sources, so alpha is at least each colour byte.
        for (std::size_t i = 0; i < src.size(); i += 4)
            src[i + 3] = std::max({src[i], src[i + 1], src[i + 2], src[i + 3]});
        // Modulo 257 makes both ends of the range 0..256 possible.
        std::vector<std::uint16_t> cov(static_cast<std::size_t>(length));
        for (auto& c : cov)
            c = std::uint16_t(rng() % 257);

        for (int opacity : {1, 100, 255, 256}) {
            auto a = dst, b = dst;
            plain.AlphaComp(src.data(), 0, opacity, a.data(), 0, length, 1);
            lib.AlphaComp(src.data(), 0, opacity, b.data(), 0, length, 1);
            ASSERT_EQ(a, b) << "opacity " << opacity;
        }
        auto a = dst, b = dst;
        plain.Blend(0x80FF4020, cov.data(), a.data(), length);
        lib.Blend(0x80FF4020, cov.data(), b.data(), length);
        ASSERT_EQ(a, b);
        a = src;
        b = src;
        plain.Premul(a.data(), length * 4, length, 1);
        lib.Premul(b.data(), length * 4, length, 1);
        ASSERT_EQ(a, b);
        a = dst;
        b = dst;
        plain.OrC32(0xFF000000u, reinterpret_cast<std::uint32_t*>(a.data()), length);
        lib.OrC32(0xFF000000u, reinterpret_cast<std::uint32_t*>(b.data()), length);
        ASSERT_EQ(a, b);
        // Values from 0 to 99.99 are never negative, so no square root is NaN; a NaN would fail
        // the comparison even if both sides agreed.
        std::vector<float> f(static_cast<std::size_t>(length)), g;
        for (auto& v : f)
            v = float(rng() % 10000) / 100.0f;
        g = f;
        // Keeps the inputs, since Sqrt overwrites its array and Arctan reads from one array and
        // writes to another.
        auto h = f;
        plain.Sqrt(f.data(), length);
        lib.Sqrt(g.data(), length);
        ASSERT_EQ(f, g);
        plain.Arctan(h.data(), f.data(), length);
        lib.Arctan(h.data(), g.data(), length);
        ASSERT_EQ(f, g);
    }
}

// No library, or one that must not be used: a file cut short (the loader would map past its
// end and crash), a text file, a renderer with an empty operation. Each is reported once with
// its reason, and the bitmaps work without a renderer.
TEST_F(DspLibraryTest, WithoutAUsableLibraryBitmapsWorkAndVectorCallsDoNothing) {
    const fs::path real = fs::path(TANDEM_BIN_DIR) / "dsp_ippv2.so";
    fs::create_directories(root_ / "truncated");
    fs::create_directories(root_ / "text");
    {
        std::ifstream in(real, std::ios::binary);
        std::vector<char> head(4096);
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(root_ / "truncated" / "dsp_ippv2.so", std::ios::binary)
            .write(head.data(), std::streamsize(head.size()));
        std::ofstream(root_ / "text" / "dsp_ippv2.so") << "not a library\n";
    }
    const struct {
        const char* name;
        std::string folder;
        std::string reason;
    } cases[] = {
        {"absent", (root_ / "empty").string(),
         "dsp_ippv2.so is in none of the folders searched (" + (root_ / "empty").string() + "/, "},
        {"truncated", (root_ / "truncated").string(),
         (root_ / "truncated").string() +
             "/dsp_ippv2.so: truncated to 4096 bytes: its segments go on to byte "},
        {"text", (root_ / "text").string(),
         (root_ / "text").string() + "/dsp_ippv2.so: not an ELF file"},
        {"empty operation", TANDEM_DAMAGED_DSP_DIR,
         std::string(TANDEM_DAMAGED_DSP_DIR) +
             "/dsp_ippv2.so: its renderer's operation 103 is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnloadDspLibrary();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadFrom(c.folder));
        EXPECT_FALSE(LoadDspLibrary()); // tried once: no second report
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string report = "drawing without the vector renderer (" + c.reason;
        const std::size_t at = log.find("[tandem] " + report);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find("drawing without", at + 10), std::string::npos) << log;
        ASSERT_EQ(MissingHelpers().size(), 1u);
        EXPECT_EQ(MissingHelpers()[0].what, "the vector renderer");
        EXPECT_EQ(gDsp.CreateAgg, nullptr);

        TDIB dib(20, 20, 32, true);
        EXPECT_EQ(dib.Renderer(), nullptr);
        dib.SetGradient(0, 0xFF000000, 0xFFFFFFFF, 0, 0);
        dib.SetGradient3(0, 0xFF000000, 0xFFFFFFFF, 0, 128, 0, 0, 0);
        dib.DrawRimmedDisc(10, 10, 5, 2);
        dib.RendererRotateAbout(10, 10, 1, 0, 0);
        dib.MoveOrigin(1, 1, 1);
        dib.MoveOrigin(-1, -1, 1);
        EXPECT_EQ(dib.GetPixel(10, 10), 0u);
        dib.FillCircleAA(0xFFFFFFFF, 10, 10, 0, 6, 1);
        dib.MakeOpaque({0, 0, 20, 20});
        EXPECT_EQ(dib.GetPixel(10, 10), 0xFFFFFFFFu);
        EXPECT_EQ(dib.GetPixel(0, 0), 0xFF000000u);
    }
    // Unloading forgets the loss: a good library loads again without one.
    UnloadDspLibrary();
    EXPECT_TRUE(MissingHelpers().empty());
    EXPECT_TRUE(LoadFrom(TANDEM_BIN_DIR));
    EXPECT_TRUE(MissingHelpers().empty());
}

TEST_F(DspLibraryTest, MissingRoutinesAreReportedAndFallBack) {
    testing::internal::CaptureStderr();
    // False although the file loads: a library with gaps does not count as loaded in full, yet the
    // routines it does have are used.
    EXPECT_FALSE(LoadFrom(TANDEM_PARTIAL_DSP_DIR));
    std::string log = testing::internal::GetCapturedStderr();
    for (const char* name :
         {"ippsOrC_32u_I", "ippiAlphaPremul_8u_AC4IR", "ippiAlphaCompC_8u_AC4R",
          "ippiAlphaBlendCoverage_8u_AC4R", "ippsSqrt_32f_I", "ippsExp_32f_I", "ippsArctan_32f"})
        EXPECT_NE(log.find(std::string("IPP function not found: ") + name), std::string::npos)
            << name;
    // Found plainly, through the "legacy90" prefix, and the factory.
    EXPECT_EQ(log.find("ippsSet_32s"), std::string::npos);
    EXPECT_EQ(log.find("ippsCopy_8u"), std::string::npos);
    EXPECT_EQ(log.find("AggCreateInstance"), std::string::npos);
    // The seven names above and these three make up the ten of the complete library.
    EXPECT_EQ(DspResolvedCount(), 3);

    // Its factory returns null: no renderer, and drawing through it does nothing.
    TDIB dib(8, 8, 32, true);
    EXPECT_EQ(dib.Renderer(), nullptr);
    dib.DrawRimmedDisc(4, 4, 3, 1);
    // The bitmap's operations work through what was found and the fallbacks.
    dib.FillRect({0, 0, 8, 8}, 0x80402010);
    // Only the left half becomes opaque, so the two pixels read at the end cover both an opaque
    // and a translucent source.
    dib.MakeOpaque({0, 0, 4, 8});
    TDIB copy(8, 8, 32, true);
    dib.CopyTo(copy, 0, {0, 0, 8, 8}, 0);
    dib.DrawTo(copy, 0, 256, {0, 0, 8, 8}, 0);
    EXPECT_EQ(copy.GetPixel(0, 0), 0xFF402010u);
    // The copy holds 0x80402010 and the same colour is drawn over it. About half of what was there
    // remains, 0x3F of alpha and 0x20, 0x10, 0x08 of colour, which adds up to 0xBF603018. At (0,
    // 0) the source is opaque and replaces what it covers.
    EXPECT_EQ(copy.GetPixel(7, 7), std::uint32_t(0x80402010u + 0x3F000000u + 0x00201008u));
}

} // namespace
} // namespace tandem
