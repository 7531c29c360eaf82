/*
 * Checks how a bitmap is handed to the window system. The call goes through one replaceable
 * function: the fixture installs a recorder that stores its arguments in gCalls, and the test
 * compares them with the expected rectangle, position, mode and opacity. The last test reinstalls
 * the default function and draws into real memory. The installed function is shared by the whole
 * process, so a test has to set the one it needs before drawing.
 */
#include "graphics/dib_blit.h"
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

namespace tandem {
namespace {

struct BlitCall {
    TDeviceContext dc;
    std::int32_t x, y;
    TRect rect;
    TDIBBlitMode mode;
    std::uint8_t alpha;
    std::uint32_t firstPixel;
};
std::vector<BlitCall> gCalls;

bool Record(TDeviceContext dc, std::int32_t x, std::int32_t y, const PixelView& source,
            const TRect& r, TDIBBlitMode mode, std::uint8_t alpha) {
    std::uint32_t first;
    // The offset counts four bytes a pixel because a 24-bit source reaches this function as 32-bit
    // too. The pixel is copied during the call, as the record keeps no view of the source.
    std::memcpy(&first, source.bits + std::ptrdiff_t(r.Top) * source.stride + r.Left * 4, 4);
    gCalls.push_back({dc, x, y, r, mode, alpha, first});
    return true;
}

class DIBBlit : public testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        SetDIBBlitFunction(Record);
    }
    void TearDown() override { SetDIBBlitFunction(nullptr); }
};

TEST_F(DIBBlit, CopiesAndBlendsThroughTheWindowSystem) {
    TDIB dib(20, 10, 32, true);
    dib.FillRect({0, 0, 20, 10}, 0x80402010);
    dib.MoveOrigin(5, 2);
    // Drawing coordinates are turned into pixels and clipped to the bitmap.
    EXPECT_TRUE(DrawToDC(dib, 7, 100, {-10, -10, 3, 3}, 50));
    ASSERT_EQ(gCalls.size(), 1u);
    // The origin (5, 2) turns {-10, -10, 3, 3} into {-5, -8, 8, 5}, and clipping cuts off 5
    // columns and 8 rows. The target moves by the same amounts, to 100 + 5 and 50 + 8.
    EXPECT_EQ(gCalls[0].rect, (TRect{0, 0, 8, 5}));
    EXPECT_EQ(gCalls[0].x, 105);
    EXPECT_EQ(gCalls[0].y, 58);
    EXPECT_EQ(gCalls[0].mode, TDIBBlitMode::Copy);

    EXPECT_TRUE(AlphaBlendToDC(dib, 7, 0, 300, {0, 0, 4, 4}, 0));
    EXPECT_EQ(gCalls[1].alpha, 255);
    EXPECT_EQ(gCalls[1].mode, TDIBBlitMode::Blend);
    EXPECT_EQ(gCalls[1].firstPixel, 0x80402010u); // per-pixel alpha kept
    // A negative opacity blends by its size and ignores the source's alpha.
    EXPECT_TRUE(AlphaBlendToDC(dib, 7, 0, -100, {0, 0, 4, 4}, 0));
    EXPECT_EQ(gCalls[2].alpha, 100);
    EXPECT_EQ(gCalls[2].firstPixel, 0xFF402010u);
    EXPECT_FALSE(AlphaBlendToDC(dib, 7, 0, 0, {0, 0, 4, 4}, 0));
    EXPECT_FALSE(DrawToDC(dib, 7, 0, {100, 100, 110, 110}, 0));
    // Zero opacity and a rectangle outside the bitmap return false without a call to the blit
    // function.
    EXPECT_EQ(gCalls.size(), 3u);

    TDIBmp strip(8, 8, 32, true);
    // With this mode set, a plain DrawToDC blends instead of copying.
    strip.DrawMode = dmAlphaBlend;
    EXPECT_TRUE(DrawToDC(strip, 9, 0, {0, 0, 8, 8}, 0));
    EXPECT_EQ(gCalls.back().mode, TDIBBlitMode::Blend);

    TDIB rgb(4, 4, 24, true);
    rgb.FillRect({0, 0, 4, 4}, 0x00123456);
    EXPECT_TRUE(DrawToDC(rgb, 9, 0, {0, 0, 4, 4}, 0));
    EXPECT_EQ(gCalls.back().firstPixel, 0xFF123456u);

    SetDIBBlitFunction(nullptr);
    EXPECT_FALSE(DrawToDC(dib, 7, 0, {0, 0, 4, 4}, 0));
}

TEST(DIBBlitDefault, ReachesTheWindowSystem) {
    // A fresh process has the window system's blit installed; the fixture above swaps it.
    SetDIBBlitFunction(nullptr);
    TDIB probe(2, 2, 32, true);
    EXPECT_FALSE(DrawToDC(probe, 1, 0, {0, 0, 2, 2}, 0));
    SetDIBBlitFunction(DefaultDIBBlitFunction());

    std::vector<std::uint32_t> target(6 * 4, 0xFF000000u);
    const HDC dc = CreatePixelDC({reinterpret_cast<std::uint8_t*>(target.data()), 6, 4, 6 * 4});
    TDIB dib(3, 2, 32, true);
    dib.FillRect({0, 0, 3, 2}, 0xFF20C040u);
    // The bitmap lands at (2, 1) and covers columns 2 to 4 of rows 1 and 2. The checks take two
    // opposite corners and two pixels just outside.
    EXPECT_TRUE(DrawToDC(dib, dc, 2, {0, 0, 3, 2}, 1));
    DeleteDC(dc);
    EXPECT_EQ(target[1 * 6 + 2], 0xFF20C040u);
    EXPECT_EQ(target[2 * 6 + 4], 0xFF20C040u);
    EXPECT_EQ(target[1 * 6 + 1], 0xFF000000u) << "left of the blit";
    EXPECT_EQ(target[3 * 6 + 2], 0xFF000000u) << "below it";
}

} // namespace
} // namespace tandem
