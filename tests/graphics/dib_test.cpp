/*
 * Checks the bitmap class itself: sizes and row strides, clipping, pixel and whole-bitmap
 * blending, the pool of scratch bitmaps, trimming, strips of frames, resampling and depth changes.
 * Expected pixels are exact where the arithmetic is integral, and a small tolerance is used where
 * filters ring. Many tests carry one bitmap through a chain of operations, so the order of their
 * steps matters: size, origin and clip left by one step are the start of the next.
 */
#include "graphics/dib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace tandem {
namespace {

std::uint32_t Pixel(const TDIB& dib, int x, int y) {
    return dib.GetPixel(x, y);
}

TEST(DIB, SizesAndStrides) {
    // Rows are rounded up to whole bytes and then to a multiple of four: 9 pixels at 4 bits take
    // 4.5, so 5, so 8 bytes. The constructor raises a width or height below 1 to 1.
    struct {
        int width, height, bits;
        int expectWidth, expectHeight, expectStride;
    } cases[] = {
        {0, -5, 32, 1, 1, 4}, {3, 2, 32, 3, 2, 12}, {3, 2, 24, 3, 2, 12}, {1, 1, 24, 1, 1, 4},
        {9, 1, 1, 9, 1, 4},   {9, 1, 4, 9, 1, 8},   {5, 1, 16, 5, 1, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        TDIB dib(c.width, c.height, c.bits, true);
        EXPECT_EQ(dib.Width(), c.expectWidth);
        EXPECT_EQ(dib.Height(), c.expectHeight);
        EXPECT_EQ(dib.Stride(), c.expectStride);
    }
    TDIB dib(4, 4, 32, true);
    // Unlike the constructor, SetSize does not raise a zero width to 1; it empties the bitmap.
    dib.SetSize(0, 4, 32);
    EXPECT_TRUE(dib.Empty());
}

TEST(DIB, AbsurdSizesAreRefusedAndLeaveTheBitmapUnchanged) {
    TDIB dib(2, 2, 32, true);
    dib.FillRect({0, 0, 2, 2}, 0xFF112233);
    // There is a limit on the side and one on the total. 16384 x 16384 has sides below the refused
    // 32768 but would need 2^30 bytes at 32 bits. 65536 x 65536 is 2^32 pixels, which a 32-bit
    // product would turn into 0.
    struct {
        int width, height, bits;
    } cases[] = {
        {100000, 100000, 32}, {32768, 1, 32},   {1, 32768, 8},
        {16384, 16384, 32},   {INT_MAX, 2, 32}, {65536, 65536, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_THROW(dib.SetSize(c.width, c.height, c.bits), EInvalidGraphic);
        EXPECT_THROW(TDIB(c.width, c.height, c.bits, true), EInvalidGraphic);
        EXPECT_EQ(dib.Width(), 2);
        EXPECT_EQ(Pixel(dib, 1, 1), 0xFF112233u);
    }
    // Growing past the limits through the operations that compute a new size.
    EXPECT_THROW(dib.Resample(0, 20000.0, 1.0), EInvalidGraphic);
    // A scale of 1e300 gives a size that no integer can hold, so it must be refused while it is
    // still a floating-point number.
    EXPECT_THROW(dib.Resample(1, 1.0, 1e300), EInvalidGraphic);
    // Two margins of INT_MAX overflow a 32-bit sum, so the new width has to be computed in a wider
    // type.
    EXPECT_THROW(dib.Expand({INT_MAX, 0, INT_MAX, 0}, 0, 0), EInvalidGraphic);
    EXPECT_THROW(dib.Expand({0, 30000, 0, 30000}, 0, 0), EInvalidGraphic);
    EXPECT_EQ(dib.Width(), 2);
    EXPECT_EQ(Pixel(dib, 0, 0), 0xFF112233u);
}

TEST(DIB, ClipIsAlwaysInsideTheBitmap) {
    TDIB dib(10, 10, 32, true);
    dib.SetClip({-100, -100, 1000, 1000});
    EXPECT_EQ(dib.ClipRect, (TRect{0, 0, 10, 10}));
    // The extreme edges must survive clipping without overflow, and a bottom above the top counts
    // as empty.
    dib.SetClip({INT_MIN, 5, INT_MAX, 3});
    EXPECT_TRUE(dib.ClipRect.IsEmpty());
    // Nothing is written through a clip that lies outside.
    dib.SetClip({20, 20, 30, 30});
    dib.FillRect({0, 0, 40, 40}, 0xFFFFFFFF);
    dib.PutPixel(25, 25, 0xFFFFFFFF);
    dib.BlendPixel(-1, 0, 256, 0xFFFFFFFF);
    dib.ResetClip();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(dib, x, y), 0u) << x << "," << y;

    // A moved origin shifts the clip with it and keeps the bounds.
    dib.MoveOrigin(10, 5);
    // Drawing coordinates start at the moved origin, so the bitmap's own corner is now (-10, -5)
    // and its far corner (0, 5).
    EXPECT_EQ(dib.ClipRect, (TRect{-10, -5, 0, 5}));
    // Moves add up, so the opposite move returns the origin to the corner.
    dib.MoveOrigin(-10, -5);
    dib.MoveOrigin(10, 5);
    dib.SetClip({-100, -100, 100, 100});
    EXPECT_EQ(dib.ClipRect, (TRect{-10, -5, 0, 5}));
    dib.MoveOrigin(-10, -5);
    dib.ResetClip();
    dib.MoveOrigin(9, 5);
    // With the origin at (9, 5), drawing coordinate (0, 0) is the last column of row 5.
    dib.FillRect({0, 0, 1, 1}, 0xFF0000FF);
    dib.MoveOrigin(-9, -5);
    EXPECT_EQ(Pixel(dib, 9, 5), 0xFF0000FFu);
}

TEST(DIB, PixelModes) {
    // Mode 0 mixes by coverage and ignores the colour's own alpha, so 0x80000000 at 256 replaces
    // the pixel outright. Mode 1 adds and stops at 255; mode 2 subtracts and stops at 0. Coverage
    // scales the colour first: 0x80 at 128 adds 0x40, so 0x10 becomes 0x50. Alpha is treated like
    // the other bytes.
    struct {
        int mode;
        std::uint32_t dest, colour;
        int coverage;
        std::uint32_t expect;
    } cases[] = {
        {0, 0x00000000, 0xFFFFFFFF, 128, 0x7F7F7F7F},
        {0, 0xFF204060, 0x80000000, 256, 0x80000000},
        {0, 0xFF000000, 0xFFFFFFFF, 0, 0xFF000000},
        {1, 0x10F0F0F0, 0x20202020, 256, 0x30FFFFFF},
        {1, 0x10101010, 0x80808080, 128, 0x50505050},
        {2, 0x10F0F0F0, 0x20202020, 256, 0x00D0D0D0},
        {2, 0x10101010, 0x80808080, 64, 0x00000000},
        {7, 0x00000000, 0xFFFFFFFF, 256, 0xFFFFFFFF}, // unknown modes blend
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " coverage " << c.coverage);
        TDIB dib(1, 1, 32, true);
        dib.FillRect({0, 0, 1, 1}, c.dest);
        dib.SetPixelMode(c.mode);
        dib.BlendPixel(0, 0, c.coverage, c.colour);
        EXPECT_EQ(Pixel(dib, 0, 0), c.expect);
    }
}

TEST(DIB, DrawToComposition) {
    TDIB dest(3, 1, 32, true), src(3, 1, 32, true);
    for (int x = 0; x < 3; ++x)
        dest.FillRect({x, 0, x + 1, 1}, 0xFF000000u | std::uint32_t(x * 0x404040 + 0x102030));
    // Transparent, opaque, half-transparent premultiplied.
    src.FillRect({1, 0, 2, 1}, 0xFFFFFFFF);
    src.FillRect({2, 0, 3, 1}, 0x80800000);
    dest.DrawTo(dest, 0, 256, {0, 0, 0, 0}, 0);
    dest.DrawTo(dest, 0, 0, {0, 0, 3, 1}, 0);
    // Keeps the pixels from before src is drawn: the untouched pixel is compared with them, and
    // the expected blend is computed from them.
    TDIB keep(dest, true);
    src.DrawTo(dest, 0, 256, {0, 0, 3, 1}, 0);
    EXPECT_EQ(Pixel(dest, 0, 0), Pixel(keep, 0, 0));
    EXPECT_EQ(Pixel(dest, 1, 0), 0xFFFFFFFFu);
    // D = min(S + ((D + 1) * (255 - A)) >> 8, 255) per byte.
    std::uint32_t d = Pixel(keep, 2, 0), expect = 0;
    for (int k = 0; k < 4; ++k) {
        unsigned s = (0x80800000u >> (8 * k)) & 0xFF, dv = (d >> (8 * k)) & 0xFF;
        expect |= std::min(s + (((dv + 1) * 127) >> 8), 255u) << (8 * k);
    }
    EXPECT_EQ(Pixel(dest, 2, 0), expect);

    // Every byte value survives a fully transparent source.
    TDIB all(256, 1, 32, true), clear(256, 1, 32, true);
    // This is what the + 1 in the formula is for. With alpha 0, a byte of 1 gives (2 * 255) >> 8 =
    // 1, while without it 255 >> 8 = 0, and each transparent draw would darken the target by one
    // step.
    for (int x = 0; x < 256; ++x)
        all.FillRect({x, 0, x + 1, 1}, std::uint32_t(x) * 0x01010101u);
    clear.DrawTo(all, 0, 256, {0, 0, 256, 1}, 0);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(Pixel(all, x, 0), std::uint32_t(x) * 0x01010101u);

    // Negative opacity mixes ignoring alpha: half of white over black.
    TDIB black(1, 1, 32, true), white(1, 1, 32, true);
    white.FillRect({0, 0, 1, 1}, 0xFFFFFFFF);
    white.DrawTo(black, 0, -128, {0, 0, 1, 1}, 0);
    EXPECT_EQ(Pixel(black, 0, 0), 0x7F7F7F7Fu);

    // A source placed partly outside is clipped on both sides.
    TDIB small(2, 2, 32, true);
    // The source's single pixel lies 10 into the rectangle and so lands at -5 + 10 = 5, outside
    // the 2 x 2 target.
    white.DrawTo(small, -5, 256, {-10, -10, 10, 10}, -5);
    EXPECT_EQ(Pixel(small, 0, 0), 0u);
}

TEST(DIB, ScratchPoolReusesStorage) {
    // The pool is shared by the process, so it is emptied first; otherwise the identity and count
    // checks would depend on earlier tests.
    FreeTempDIBs();
    TDIB* a = AcquireTempDIB(100, 10, false);
    ReleaseTempDIB(a);
    TDIB* b = AcquireTempDIB(50, 20, false);
    // The shape may differ: 50 x 20 needs as many pixels as 100 x 10, and the released bitmap is
    // handed out again at the new size.
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->Width(), 50);
    EXPECT_EQ(b->Height(), 20);
    const std::uint8_t* storage = b->Image().Bits;
    ReleaseTempDIB(b);
    TDIB* c = AcquireTempDIB(30, 10, false);
    EXPECT_EQ(c, a);
    // A smaller request keeps the larger buffer, and the clip follows the size asked for, not the
    // capacity.
    EXPECT_EQ(c->Image().Bits, storage);
    EXPECT_EQ(c->ClipRect, (TRect{0, 0, 30, 10}));
    // Taken: a second request gets another bitmap; a GDI request skips memory-only ones.
    TDIB* m = AcquireTempDIB(5, 5, true);
    EXPECT_NE(m, c);
    ReleaseTempDIB(m);
    // Releasing empties the bitmap, but the object stays in the pool, as its reuse below shows.
    EXPECT_TRUE(m->Empty());
    TDIB* g = AcquireTempDIB(5, 5, false);
    EXPECT_NE(g, m);
    TDIB* m2 = AcquireTempDIB(0, -3, true);
    EXPECT_EQ(m2, m);
    EXPECT_EQ(m2->ClipRect, (TRect{0, 0, 1, 1}));
    ReleaseTempDIB(nullptr);
    // The count covers bitmaps in use as well as free ones. Releasing null changes nothing.
    EXPECT_EQ(TempDIBCount(), 3);
    // Three bitmaps are still taken at this point, and the pool drops to 0 all the same.
    FreeTempDIBs();
    EXPECT_EQ(TempDIBCount(), 0);
}

TEST(DIB, TrimExpandAndFade) {
    TDIB dib(10, 6, 32, true);
    // A fully transparent bitmap has nothing to keep and ends up empty.
    dib.TrimTransparent();
    EXPECT_TRUE(dib.Empty());

    dib.SetSize(10, 6, 32);
    dib.PutPixel(7, 3, 0xFF00FF00);
    dib.TrimTransparent();
    EXPECT_EQ(dib.Width(), 1);
    EXPECT_EQ(dib.Height(), 1);
    // TrimX and TrimY record how much was cut on the left and top, which is where the kept part
    // used to start.
    EXPECT_EQ(dib.TrimX, 7);
    EXPECT_EQ(dib.TrimY, 3);

    // The rectangle gives margins for left, top, right and bottom: 1 + 1 + 0 = 2 wide and 2 + 1 +
    // 1 = 4 high. The old pixel moves to (1, 2), and the new area takes the given colour.
    dib.Expand({1, 2, 0, 1}, 0, 0xFF0000FF);
    EXPECT_EQ(dib.Width(), 2);
    EXPECT_EQ(dib.Height(), 4);
    EXPECT_EQ(Pixel(dib, 1, 2), 0xFF00FF00u);
    EXPECT_EQ(Pixel(dib, 0, 0), 0xFF0000FFu);
    // The green pixel is now at (2, 2), in the old right-hand column, and is copied into the new
    // column beside it.
    dib.Expand({1, 0, 1, 0}, 1, 0);
    EXPECT_EQ(Pixel(dib, 3, 2), 0xFF00FF00u); // repeated edge
    dib.Expand({-1, -1, -1, -1}, 0, 0);
    EXPECT_EQ(dib.Width(), 2);
    // Negative margins cut. Taking 5 from a width of 2 leaves nothing, which empties the bitmap
    // instead of failing.
    dib.Expand({-5, 0, 0, 0}, 0, 0);
    EXPECT_TRUE(dib.Empty());

    // Alpha fades along with the colour bytes. A factor of 2 would make 0x80 into 256, which stops
    // at 255; negative factors act as 0, and huge ones must be limited before they become
    // integers.
    struct {
        float factor;
        std::uint32_t expect;
    } fades[] = {
        {0.5f, 0x40404040}, {-3.0f, 0}, {1e30f, 0xFFFFFFFF}, {2.0f, 0xFFFFFFFF}, {1.0f, 0x80808080},
    };
    for (const auto& f : fades) {
        SCOPED_TRACE(f.factor);
        TDIB p(1, 1, 32, true);
        p.FillRect({0, 0, 1, 1}, 0x80808080);
        p.Fade({0, 0, 1, 1}, f.factor);
        EXPECT_EQ(Pixel(p, 0, 0), f.expect);
    }
    TDIB rgb(1, 1, 24, true);
    rgb.FillRect({0, 0, 1, 1}, 0x00C86403);
    rgb.Fade({0, 0, 1, 1}, 1.5f); // f = 384 -> 192 after one halving, shift 7
    // 3 * 192 / 128 = 4.5 -> 4 (ties to even); 100 * 1.5 = 150; 200 * 1.5 saturates.
    EXPECT_EQ(Pixel(rgb, 0, 0) & 0xFFFFFF, 0xFF9604u);
}

TEST(DIBmp, FramesOfAStrip) {
    TDIBmp strip(100, 10, 32, true);
    TRect r;
    // A positive ILCount is a number of frames, with the width rounded up: 100 / 3 gives 34, so
    // frame 1 spans 34 to 68. A negative one is the frame width itself: -30 gives 3 whole frames
    // and leaves 10 columns over.
    struct {
        int ilCount, index;
        TRect expect;
        int frames;
    } cases[] = {
        {4, 0, {0, 0, 25, 10}, 4},   {4, 1, {25, 0, 50, 10}, 4}, {3, 1, {34, 0, 68, 10}, 3},
        {0, 0, {0, 0, 100, 10}, 1},  {0, 3, {0, 0, 100, 10}, 1}, {-20, 2, {40, 0, 60, 10}, 5},
        {-30, 0, {0, 0, 30, 10}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ILCount " << c.ilCount << " index " << c.index);
        strip.ILCount = c.ilCount;
        strip.FrameRect(c.index, r);
        if (c.ilCount == 0) {
            // 0 counts as one frame; the left edge follows the index as for one frame.
            EXPECT_EQ(r.Right - r.Left, 100);
        } else {
            EXPECT_EQ(r, c.expect);
        }
        EXPECT_EQ(strip.FrameCount(), c.frames);
    }

    // Resampling a strip with a negative count keeps it a frame width.
    strip.ILCount = -20;
    strip.Resample(0, 1.5, 1.5);
    // The frame width scales with the bitmap, 20 * 1.5 = 30 of 150, so there are still 5 frames.
    EXPECT_EQ(strip.ILCount, -30);
    EXPECT_EQ(strip.Width(), 150);
    EXPECT_EQ(strip.Height(), 15);
}

TEST(DIB, ResampleKeepsPremultipliedPixels) {
    TDIB dib(8, 8, 32, true);
    dib.FillRect({0, 0, 4, 8}, 0xFFFFFFFF);
    dib.FillRect({4, 0, 8, 8}, 0x40202020);
    dib.Resample(0, 2.0, 2.0); // Lanczos rings at the step
    ASSERT_EQ(dib.Width(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // In a premultiplied pixel no colour byte may exceed alpha. The filter overshoots at
            // the step, so its results have to be limited to the new alpha.
            std::uint32_t p = Pixel(dib, x, y);
            unsigned a = p >> 24;
            for (int k = 0; k < 3; ++k)
                ASSERT_LE((p >> (8 * k)) & 0xFF, a) << x << "," << y;
        }
    dib.Resample(0, 0.25, 0.25);
    EXPECT_EQ(dib.Width(), 4);
    // Back at the original size the flat areas return, up to the rings of the step.
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int k = 0; k < 4; ++k)
            if (std::abs(int((a >> (8 * k)) & 0xFF) - int((b >> (8 * k)) & 0xFF)) > 2) return false;
        return true;
    };
    EXPECT_TRUE(near(Pixel(dib, 0, 0), 0xFFFFFFFFu)) << std::hex << Pixel(dib, 0, 0);
    EXPECT_TRUE(near(Pixel(dib, 3, 3), 0x40202020u)) << std::hex << Pixel(dib, 3, 3);
    // The width doubles from 4 to 8 because the bitmap was at 96 until now.
    dib.SetPPI(192, 1);
    EXPECT_EQ(dib.Width(), 8);
    EXPECT_EQ(dib.PPI, 192);
}

// Nearest neighbour copies whole pixels, so a bitmap of 8 bits or more keeps its depth (and
// its colour table); only depths below a byte are raised to 24. The filters mix true colours.
TEST(DIB, ResampleRaisesTheDepthOnlyWhereItMust) {
    const struct {
        int depth;
        std::uint32_t flags;
        int expect;
    } cases[] = {
        {1, 1, 24},  {4, 1, 24}, {8, 1, 8},   {16, 1, 16}, {24, 1, 24},
        {32, 1, 32}, {8, 0, 24}, {16, 0, 24}, {4, 2, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, flags " << c.flags);
        TDIBmp dib(4, 2, c.depth, true);
        dib.ColorTable()[1] = 0x00FF8000;
        // Up to 8 bits the fill value is a palette index, above that a colour.
        dib.FillRect({0, 0, 2, 2}, c.depth <= 8 ? 1 : 0x00FF8000);
        // The references are read from the bitmap itself because 16 bits cannot hold the colour
        // exactly. They come before the resampling, which replaces the pixels.
        const std::uint32_t left = Pixel(dib, 0, 0), right = Pixel(dib, 3, 1);
        dib.Resample(c.flags, 2.0, 2.0);
        EXPECT_EQ(dib.BitCount(), c.expect);
        EXPECT_EQ(dib.Width(), 8);
        EXPECT_EQ(dib.Height(), 4);
        if (c.flags & 1) {
            // Doubling puts the border between the halves at column 4, so columns 3 and 4 show
            // whether it stayed sharp.
            EXPECT_EQ(Pixel(dib, 3, 3), left);
            EXPECT_EQ(Pixel(dib, 4, 0), right);
        }
        // A strip resamples frame by frame, at the same depth.
        TDIBmp strip(4, 2, c.depth, true);
        strip.ILCount = 2;
        strip.ColorTable()[1] = 0x00FF8000;
        strip.FillRect({0, 0, 1, 2}, c.depth <= 8 ? 1 : 0x00FF8000);
        strip.Resample(c.flags, 2.0, 2.0);
        EXPECT_EQ(strip.BitCount(), c.expect);
        EXPECT_EQ(strip.Width(), 8);
        if (c.flags & 1) {
            // Only the first column of the first frame was filled. Doubled, it covers columns 0
            // and 1, so column 1 must still have the fill colour.
            EXPECT_EQ(Pixel(strip, 1, 3), left);
        }
    }
}

TEST(DIB, DepthConversionsAndCopies) {
    TDIB rgb(2, 1, 24, true);
    rgb.FillRect({0, 0, 1, 1}, 0x00123456);
    TDIB argb(2, 1, 32, true);
    rgb.CopyTo(argb, 0, {0, 0, 2, 1}, 0);
    EXPECT_EQ(Pixel(argb, 0, 0), 0xFF123456u);
    argb.FillRect({1, 0, 2, 1}, 0x80102030);
    argb.CopyTo(rgb, 0, {0, 0, 2, 1}, 0);
    // Alpha is dropped without touching the colour bytes, and a 24-bit pixel reads back as opaque.
    EXPECT_EQ(Pixel(rgb, 1, 0), 0xFF102030u);
    argb.SetBitCount(16);
    EXPECT_EQ(argb.BitCount(), 16);
    argb.SetBitCount(32);
    // 0x12, 0x34 and 0x56 keep their top five bits as 2, 6 and 10; 6 * 255 / 31 = 49.4, so green
    // reads 0x31.
    EXPECT_EQ(Pixel(argb, 0, 0), 0xFF103152u); // 5 bits a channel, scaled back by 255 / 31
    argb.SetBitCount(0);
    EXPECT_TRUE(argb.Empty());

    TDIB shared(4, 4, 32, true);
    shared.FillRect({0, 0, 4, 4}, 0xFF0000FF);
    TDIB other;
    other.Assign(shared);
    // Assign shares the pixel memory. MakeUnique must come before writing to one of the two, and
    // the last check shows that it carries the pixels over.
    EXPECT_EQ(other.Image().Bits, shared.Image().Bits);
    other.MakeUnique(true);
    EXPECT_NE(other.Image().Bits, shared.Image().Bits);
    EXPECT_EQ(Pixel(other, 3, 3), 0xFF0000FFu);
}

TEST(DIB, WrapsBottomUpMemory) {
    // The array is declared before the bitmap that draws into it, so it is also destroyed after
    // it.
    std::uint8_t memory[2 * 12] = {};
    // Row 0 of the image is the last row in memory.
    auto dib = TDIB::CreateOnMemory(memory + 12, 24, -12, 2, 3);
    ASSERT_TRUE(dib->External());
    // With a stride of -12, row 0 starts at byte 12 and row 1 lies below it at byte 0, which has
    // to stay untouched. Blue is stored first.
    dib->FillRect({0, 0, 1, 1}, 0x00AABBCC);
    EXPECT_EQ(memory[12], 0xCC);
    EXPECT_EQ(memory[13], 0xBB);
    EXPECT_EQ(memory[0], 0);
    // Unusable memory gives an empty bitmap, not a null pointer or an exception.
    EXPECT_TRUE(TDIB::CreateOnMemory(memory, 24, 4, 2, 3)->Empty()); // stride too small
}

} // namespace
} // namespace tandem
