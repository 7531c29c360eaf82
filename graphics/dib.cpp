/*
 * Holds bitmaps of 1 to 32 bits per pixel and the work done on them: depth conversion, clipping,
 * blending, copying, scaling, image strips and a pool of scratch bitmaps. A TDIB points at a
 * TDIBSharedImage that other TDIBs may share, and caches its size, stride and address; a new image
 * has to go in through SetImage, which refreshes that cache. Changes of size or depth build a new
 * image and swap it in, so other sharers keep the old one. Drawing writes straight into the
 * current image, so a caller that wants private pixels calls MakeUnique first. Drawing coordinates
 * are relative to a movable origin and are cut by ClipToBitmap.
 */
#include "graphics/dib.h"

#include "graphics/dsp_library.h"
#include "graphics/pixel_ops.h"
#include "graphics/vector_renderer.h"
#include "util/quick_lists.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace tandem {

const char* const kDIBInvalid = "DIB is invalid";

// Rows are padded to a multiple of 4 bytes. Three 24-bit pixels are 72 bits, which rounds up to 96
// bits, or 12 bytes.
std::int64_t DIBStride(std::int64_t width, int bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

bool DIBSizeAllowed(std::int64_t width, std::int64_t height, int bitCount) {
    // The sides are checked first, so the stride and byte count are only worked out for sizes
    // within bounds.
    if (width < 1 || height < 1 || width > kMaxDIBSide || height > kMaxDIBSide) return false;
    return DIBStride(width, bitCount) * height <= kMaxDIBBytes;
}

namespace {
// Pixel blocks start on 16 bytes for the vector routines; the C runtime of the Windows build
// has no aligned_alloc, and its aligned blocks need their own free.
std::uint8_t* AllocatePixels(std::size_t bytes) {
#ifdef _WIN32
    return static_cast<std::uint8_t*>(_aligned_malloc(bytes, 16));
#else
    return static_cast<std::uint8_t*>(std::aligned_alloc(16, bytes));
#endif
}
void FreePixels(std::uint8_t* bits) {
#ifdef _WIN32
    _aligned_free(bits);
#else
    std::free(bits);
#endif
}
} // namespace

// Memory wrapped by CreateOnMemory has Owned false and stays with whoever supplied it.
TDIBSharedImage::~TDIBSharedImage() {
    if (Owned) FreePixels(Bits);
}

namespace {

// Cleared and default-made bitmaps all share this one object, so image_ can be read without a null
// test. Nothing may change it, since every empty bitmap would see the change.
std::shared_ptr<TDIBSharedImage> EmptyImage() {
    static const std::shared_ptr<TDIBSharedImage> empty = std::make_shared<TDIBSharedImage>();
    return empty;
}

// 16-bit images start as 5-5-5, the layout that WritePixel packs.
void DefaultMasks(TBitFields& masks, int bitCount) {
    masks = bitCount == 16 ? TBitFields{0x7C00, 0x3E0, 0x1F} : TBitFields{};
}

std::shared_ptr<TDIBSharedImage> NewImage(std::int64_t width, std::int64_t height, int bitCount,
                                          bool memoryOnly) {
    // A refused size throws before anything is allocated, and callers build the new image before
    // touching their own state, so a failure here leaves their bitmap as it was.
    if (!DIBSizeAllowed(width, height, bitCount)) throw EInvalidGraphic(kDIBInvalid);
    auto image = std::make_shared<TDIBSharedImage>();
    image->Width = std::int32_t(width);
    image->Height = std::int32_t(height);
    image->BitCount = bitCount;
    image->Stride = std::int32_t(DIBStride(width, bitCount));
    image->Size = std::int64_t(image->Stride) * height;
    image->MemoryOnly = memoryOnly;
    DefaultMasks(image->Masks, bitCount);
    // aligned_alloc wants a size that is a multiple of the alignment, so a 1 x 1 image of 4 bytes
    // takes 16. The padding is zeroed along with the pixels.
    std::size_t bytes = (std::size_t(image->Size) + 15) & ~std::size_t(15);
    image->Bits = AllocatePixels(bytes);
    if (!image->Bits) throw std::bad_alloc();
    std::memset(image->Bits, 0, bytes);
    return image;
}

bool ValidBitCount(int bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

// Widening y before the product keeps large images from overflowing 32 bits. A negative stride
// works too, as long as Bits points at row 0.
std::uint8_t* RowOf(const TDIBSharedImage& image, std::int32_t y) {
    return image.Bits + std::ptrdiff_t(y) * image.Stride;
}

// True colour of a pixel of any depth as 0xAARRGGBB (alpha 255 below 32 bits).
std::uint32_t ReadPixel(const TDIBSharedImage& image, std::int32_t x, std::int32_t y) {
    // x and y count from the bitmap's corner, not from the origin, and aren't checked here;
    // GetPixel does both for outside callers.
    const std::uint8_t* row = RowOf(image, y);
    switch (image.BitCount) {
    case 32:
        return LoadPixel(row + x * 4);
    case 24:
        return 0xFF000000u | row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
    case 16: {
        std::uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
        // Moves a channel down to bit 0 and stretches it to 0..255. With mask 0x7C00 the shift is
        // 10 and the maximum 31, so a value of 16 gives 16 * 255 / 31 = 131. An absent mask has to
        // leave early, as it would give a shift of 32 and a division by zero.
        auto channel = [v](std::uint32_t mask) -> std::uint32_t {
            if (!mask) return 0;
            int shift = std::countr_zero(mask);
            std::uint32_t max = mask >> shift;
            return ((v & mask) >> shift) * 255 / max;
        };
        const TBitFields& m = image.Masks;
        return 0xFF000000u | channel(m.BlueMask) | (channel(m.GreenMask) << 8) |
               (channel(m.RedMask) << 16);
    }
    default: {
        int bits = image.BitCount;
        int perByte = 8 / bits;
        std::uint8_t byte = row[x / perByte];
        // The leftmost pixel sits in the highest bits: at 4 bits per pixel an even x has shift 4
        // and an odd x shift 0.
        int shift = 8 - bits * (x % perByte + 1);
        int index = (byte >> shift) & ((1 << bits) - 1);
        return 0xFF000000u | (image.ColorTable[index] & 0xFFFFFF);
    }
    }
}

// The counterpart of ReadPixel, also in unchecked bitmap coordinates. 16-bit pixels are packed as
// 5-5-5 without looking at Masks, so the target needs the default masks, as the image made by
// Convert has. Alpha is kept only at 32 bits.
void WritePixel(TDIBSharedImage& image, std::int32_t x, std::int32_t y, std::uint32_t c) {
    std::uint8_t* row = RowOf(image, y);
    switch (image.BitCount) {
    case 32:
        StorePixel(row + x * 4, c);
        break;
    case 24:
        row[x * 3] = std::uint8_t(c);
        row[x * 3 + 1] = std::uint8_t(c >> 8);
        row[x * 3 + 2] = std::uint8_t(c >> 16);
        break;
    case 16: {
        std::uint32_t v =
            (((c >> 19) & 0x1F) << 10) | (((c >> 11) & 0x1F) << 5) | ((c >> 3) & 0x1F);
        row[x * 2] = std::uint8_t(v);
        row[x * 2 + 1] = std::uint8_t(v >> 8);
        break;
    }
    default: {
        // Grey table written by Convert: index by luma.
        int bits = image.BitCount;
        int perByte = 8 / bits;
        // The weights add up to 256, so white stays 255; at 4 bits per pixel the shift below then
        // gives index 15, the last entry.
        unsigned luma = (((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 150 + (c & 0xFF) * 29) >> 8;
        unsigned index = luma >> (8 - bits);
        int shift = 8 - bits * (x % perByte + 1);
        std::uint8_t& byte = row[x / perByte];
        // Neighbouring pixels share this byte, so only this pixel's bits are cleared and replaced.
        byte = std::uint8_t((byte & ~(((1 << bits) - 1) << shift)) | (index << shift));
        break;
    }
    }
}

// Each curve maps coverage 0..256 to 0..256, both ends included, hence 257 entries. Curve 0 is the
// identity and the later ones lift partial coverage more: in curve 3, 64 becomes 256 * sqrt(0.25)
// = 128.
struct CoverageTables {
    std::uint16_t t[4][257];
    CoverageTables() {
        const double p[4] = {1.0, 5.0 / 6.0, 2.0 / 3.0, 0.5};
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j <= 256; ++j)
                t[k][j] = std::uint16_t(RoundHalfEven(256.0 * std::pow(j / 256.0, p[k])));
    }
};

} // namespace

// The tables are built on the first call and last until the program ends, so the pointer may be
// kept. An index outside 0..3 gets the nearest curve.
const std::uint16_t* CoverageCurve(int index) {
    static const CoverageTables tables;
    return tables.t[std::clamp(index, 0, 3)];
}

// ---- construction ----

TDIB::TDIB() {
    SetImage(EmptyImage());
}

TDIB::TDIB(std::int32_t width, std::int32_t height, int bitCount, bool memoryOnly) {
    // An unsupported depth becomes 32 and a side below 1 becomes 1, but a size over the limits
    // still throws from NewImage.
    if (!ValidBitCount(bitCount)) bitCount = 32;
    SetImage(NewImage(std::max(width, 1), std::max(height, 1), bitCount, memoryOnly));
}

// Makes an image of its own, unlike Assign, which shares. Without copyPixels the result has the
// same size, depth, table and masks, but its pixels are zero.
TDIB::TDIB(const TDIB& source, bool copyPixels) {
    if (source.Empty()) {
        SetImage(EmptyImage());
        return;
    }
    const TDIBSharedImage& s = *source.image_;
    auto image = NewImage(s.Width, s.Height, s.BitCount, s.MemoryOnly);
    std::memcpy(image->ColorTable, s.ColorTable, sizeof s.ColorTable);
    image->Masks = s.Masks;
    // A wrapped source may have rows no longer than their pixels: copy the pixels only.
    const std::size_t rowBytes = std::size_t((std::int64_t(s.Width) * s.BitCount + 7) / 8);
    if (copyPixels)
        for (std::int32_t y = 0; y < s.Height; ++y)
            std::memcpy(RowOf(*image, y), RowOf(s, y), rowBytes);
    SetImage(image);
    PPI = source.PPI;
}

std::unique_ptr<TDIB> TDIB::CreateOnMemory(void* bits, int bitCount, std::int32_t stride,
                                           std::int32_t height, std::int32_t width) {
    // Unusable arguments give an empty bitmap, not a null pointer. The stride may be negative, so
    // its absolute value is compared with the bytes a row needs: 10 pixels at 1 bit need 2.
    auto dib = std::make_unique<TDIB>();
    if (!bits || !ValidBitCount(bitCount) || width < 1 || height < 1 ||
        std::abs(std::int64_t(stride)) < (std::int64_t(width) * bitCount + 7) / 8)
        return dib;
    auto image = std::make_shared<TDIBSharedImage>();
    image->Width = width;
    image->Height = height;
    image->BitCount = bitCount;
    image->Stride = stride;
    image->Size = std::abs(std::int64_t(stride)) * height;
    image->Bits = static_cast<std::uint8_t*>(bits);
    image->Owned = false;
    DefaultMasks(image->Masks, bitCount);
    // Both fields must be set before SetImage, which drops External_ when unowned pixels aren't at
    // ExternalBits_.
    dib->External_ = true;
    dib->ExternalBits_ = image->Bits;
    dib->SetImage(image);
    return dib;
}

TDIB::~TDIB() {
    FreeRenderer();
}

// Shares the source's image without copying pixels, so drawing through either bitmap shows in both
// until one calls MakeUnique or takes a new image. Origin and clip aren't taken over; SetImage
// resets them.
void TDIB::Assign(const TDIB& source) {
    if (&source == this) return;
    External_ = false;
    SetImage(source.image_);
    PPI = source.PPI;
}

void TDIB::SetImage(std::shared_ptr<TDIBSharedImage> image) {
    // The image must not be null: SelectImage reads it at once. The previous image is freed here
    // if this was its last holder, so references into it end at this line.
    image_ = std::move(image);
    if (image_.get() != nullptr && !image_->Owned && image_->Bits != ExternalBits_)
        External_ = false;
    SelectImage();
}

// Copies the image's geometry into the cached fields. The origin goes back to the corner and the
// clip to the whole bitmap, so a caller that wants to keep them has to save them first, as
// MakeUnique does.
void TDIB::SelectImage() {
    const TDIBSharedImage& image = *image_;
    Width_ = image.Width;
    Height_ = image.Height;
    BitCount_ = image.BitCount;
    Stride_ = image.Stride;
    OriginX_ = OriginY_ = 0;
    Bits_ = image.Bits;
    ClipRect = {0, 0, Width_, Height_};
    // A renderer made earlier still refers to the previous pixels, so it is attached again before
    // its clip is set.
    if (Renderer_) {
        AttachRenderer();
        RendererClip();
    }
}

void TDIB::ReplaceImage(std::int32_t width, std::int32_t height, int bitCount, bool memoryOnly,
                        const TDIBSharedImage* tableFrom) {
    auto image = NewImage(width, height, bitCount, memoryOnly);
    // tableFrom may be the current image, as in SetSize, so its table is read before SetImage lets
    // that image go.
    if (tableFrom) std::memcpy(image->ColorTable, tableFrom->ColorTable, sizeof image->ColorTable);
    External_ = false;
    SetImage(image);
}

// Contents survive only when nothing changes; otherwise the bitmap gets a zeroed image with the
// old colour table. A side of 0 or less empties it.
void TDIB::SetSize(std::int32_t width, std::int32_t height, int bitCount) {
    if (!ValidBitCount(bitCount)) bitCount = 32;
    if (width <= 0 || height <= 0) {
        Clear();
        return;
    }
    TBitFields masks;
    DefaultMasks(masks, bitCount);
    // The masks are compared as well, so a 16-bit image with other masks is replaced by one in the
    // default layout even at the same size.
    if (width == Width_ && height == Height_ && bitCount == BitCount_ && masks == image_->Masks &&
        !Empty())
        return;
    ReplaceImage(width, height, bitCount, image_->MemoryOnly, image_.get());
}

void TDIB::SetWidth(std::int32_t width) {
    // An empty bitmap has no height or depth to keep, so 1 and 8 fill in. SetWidth(100) followed
    // by SetHeight(50) on an empty bitmap therefore gives 100 x 50 at 8 bits.
    SetSize(width, Empty() ? 1 : Height_, Empty() ? 8 : BitCount_);
}

void TDIB::SetHeight(std::int32_t height) {
    SetSize(Empty() ? 1 : Width_, height, Empty() ? 8 : BitCount_);
}

void TDIB::SetBitCount(int bitCount) {
    // Zero or less empties the bitmap, while an unsupported positive depth such as 7 is ignored;
    // SetSize would take it as 32.
    if (bitCount <= 0) {
        Clear();
        return;
    }
    if (!ValidBitCount(bitCount)) return;
    if (Empty()) {
        ReplaceImage(std::max(Width_, 1), std::max(Height_, 1), bitCount, image_->MemoryOnly,
                     nullptr);
        return;
    }
    if (bitCount != BitCount_) Convert(bitCount);
}

// Goes pixel by pixel through true colour, so any depth can become any other. At 8 bits or fewer
// the result is grey, as the table built here holds an even ramp: black and white for 1 bit, steps
// of 17 for 4 bits, steps of 1 for 8 bits.
void TDIB::Convert(int bitCount) {
    auto image = NewImage(Width_, Height_, bitCount, image_->MemoryOnly);
    if (bitCount <= 8) {
        int entries = 1 << bitCount;
        for (int i = 0; i < entries; ++i) {
            std::uint32_t g = std::uint32_t(i * 255 / (entries - 1));
            image->ColorTable[i] = g | (g << 8) | (g << 16);
        }
    }
    for (std::int32_t y = 0; y < Height_; ++y)
        for (std::int32_t x = 0; x < Width_; ++x) {
            std::uint32_t c = ReadPixel(*image_, x, y);
            if (bitCount == 32 && BitCount_ != 32) c |= 0xFF000000u;
            WritePixel(*image, x, y, c);
        }
    image->MemoryOnly = image_->MemoryOnly;
    External_ = false;
    SetImage(image);
}

void TDIB::Clear() {
    External_ = false;
    SetImage(EmptyImage());
}

void TDIB::MakeUnique(bool memoryOnly) {
    if (Empty()) return;
    // There is nothing to do only if no other bitmap holds the image, it is of the wanted memory
    // kind and its pixels are owned. Wrapped outside memory is thus always copied.
    if (image_.use_count() <= 1 && image_->MemoryOnly == memoryOnly && image_->Owned) return;
    // SetImage resets origin and clip, so both are kept aside and put back after the swap.
    std::int32_t ox = OriginX_, oy = OriginY_;
    TRect clip = ClipRect;
    auto image = NewImage(Width_, Height_, BitCount_, memoryOnly);
    std::memcpy(image->ColorTable, image_->ColorTable, sizeof image->ColorTable);
    image->Masks = image_->Masks;
    const std::size_t rowBytes = std::size_t((std::int64_t(Width_) * BitCount_ + 7) / 8);
    for (std::int32_t y = 0; y < Height_; ++y)
        std::memcpy(RowOf(*image, y), RowOf(*image_, y), rowBytes);
    External_ = false;
    SetImage(image);
    MoveOrigin(ox, oy);
    // This has to follow MoveOrigin, which shifts ClipRect; the saved clip is already relative to
    // the saved origin.
    ClipRect = clip;
}

void TDIB::MakeMemoryOnly() {
    if (!image_->MemoryOnly) MakeUnique(true);
}

// Row 0 is the row at the origin, because Bits_ moves with it. Neither this nor PixelAddress
// checks its arguments, so callers clip first.
std::uint8_t* TDIB::ScanLine(std::int32_t row) const {
    return Bits_ + std::ptrdiff_t(row) * Stride_;
}

std::uint8_t* TDIB::PixelAddress(std::int32_t x, std::int32_t y) const {
    return Bits_ + std::ptrdiff_t(y) * Stride_ + std::ptrdiff_t(x) * BytesPerPixel();
}

PixelView TDIB::View() const {
    // The view covers the whole bitmap from its corner, whatever the origin and clip are. Other
    // depths and empty bitmaps give an empty view.
    if (BitCount_ != 32 || Empty()) return {};
    return {image_->Bits, Width_, Height_, Stride_};
}

// ---- origin, clip, pixel mode ----

void TDIB::MoveOrigin(std::int32_t dx, std::int32_t dy, std::uint32_t flags) {
    OriginX_ += dx;
    OriginY_ += dy;
    // The address is worked out afresh from the image's start and the total origin.
    Bits_ = image_->Bits + std::ptrdiff_t(OriginY_) * Stride_ +
            std::ptrdiff_t(OriginX_) * BytesPerPixel();
    // The clip moves against the origin so that it stays over the same pixels: moving the origin
    // right by 10 turns a clip of 0..100 into -10..90. The sum is held to 32 bits because clip
    // edges may be extreme.
    auto shift = [](std::int32_t v, std::int32_t d) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) - d, INT32_MIN, INT32_MAX));
    };
    ClipRect = {shift(ClipRect.Left, dx), shift(ClipRect.Top, dy), shift(ClipRect.Right, dx),
                shift(ClipRect.Bottom, dy)};
    if (flags & 1) ResetRendererTransform();
}

void TDIB::SetClip(const TRect& rect, std::uint32_t flags) {
    // In origin coordinates the bitmap runs from -OriginX_ to Width_ - OriginX_, and the clip
    // never reaches past that.
    ClipRect = {std::max(rect.Left, -OriginX_), std::max(rect.Top, -OriginY_),
                std::min(rect.Right, Width_ - OriginX_), std::min(rect.Bottom, Height_ - OriginY_)};
    // An empty result becomes a zero-sized rectangle at the bitmap's corner, so stored edges
    // aren't left crossed or far away.
    if (ClipRect.IsEmpty()) ClipRect = {-OriginX_, -OriginY_, -OriginX_, -OriginY_};
    if (flags & 1) RendererClip();
}

bool TDIB::IntersectClip(const TRect& rect, std::uint32_t flags) {
    SetClip({std::max(rect.Left, ClipRect.Left), std::max(rect.Top, ClipRect.Top),
             std::min(rect.Right, ClipRect.Right), std::min(rect.Bottom, ClipRect.Bottom)},
            flags);
    return !ClipRect.IsEmpty();
}

void TDIB::ResetClip() {
    // Only ClipRect changes here; a renderer's own clip is left as it is.
    ClipRect = {-OriginX_, -OriginY_, Width_ - OriginX_, Height_ - OriginY_};
}

bool TDIB::ClipToBitmap(TRect& rect) const {
    // The clip may be the pool's free marker; the bitmap bounds hold regardless.
    rect.Left = std::max({rect.Left, ClipRect.Left, -OriginX_});
    // The edges are cut in place even when the result is empty, so after a false return the
    // rectangle means nothing.
    rect.Top = std::max({rect.Top, ClipRect.Top, -OriginY_});
    rect.Right = std::min({rect.Right, ClipRect.Right, Width_ - OriginX_});
    rect.Bottom = std::min({rect.Bottom, ClipRect.Bottom, Height_ - OriginY_});
    return !rect.IsEmpty();
}

void TDIB::SetPixelMode(int mode) {
    // Any value other than 1 or 2 selects plain blending.
    PixelMode_ = mode == 1 ? pmAdd : mode == 2 ? pmSubtract : pmBlend;
}

// Reads ignore the clip and heed only the bitmap's bounds. Outside them the result is 0, the same
// as a fully transparent black pixel.
std::uint32_t TDIB::GetPixel(std::int32_t x, std::int32_t y) const {
    x += OriginX_;
    y += OriginY_;
    if (Empty() || x < 0 || y < 0 || x >= Width_ || y >= Height_) return 0;
    return ReadPixel(*image_, x, y);
}

void TDIB::PutPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) {
    // Testing the clip before building the rectangle means x and y lie below an edge, so x + 1 and
    // y + 1 can't overflow.
    if (x < ClipRect.Left || y < ClipRect.Top || x >= ClipRect.Right || y >= ClipRect.Bottom)
        return;
    TRect r{x, y, x + 1, y + 1};
    if (!ClipToBitmap(r)) return;
    std::uint8_t* p = PixelAddress(x, y);
    if (BitCount_ == 32)
        PutPixelMode(p, colour, PixelMode_);
    else if (BitCount_ == 24)
        PutPixel24(p, colour, PixelMode_);
}

void TDIB::BlendPixel(std::int32_t x, std::int32_t y, std::int32_t coverage, std::uint32_t colour) {
    TRect r{x, y, x + 1, y + 1};
    if (!ClipToBitmap(r) || coverage <= 0) return;
    // Coverage runs from 0 to 256, with 256 as full; larger values are taken as full.
    coverage = std::min(coverage, 256);
    std::uint8_t* p = PixelAddress(x, y);
    if (BitCount_ == 32)
        BlendPixelMode(p, colour, unsigned(coverage), PixelMode_);
    else if (BitCount_ == 24)
        BlendPixel24(p, colour, unsigned(coverage), PixelMode_);
}

// ---- block operations ----

void TDIB::FillRect(const TRect& rect, std::uint32_t colour, std::int32_t opacity) {
    TRect r = rect;
    if (opacity <= 0 || !ClipToBitmap(r)) return;
    int w = r.Right - r.Left;
    if (BitCount_ == 32) {
        // Whole rows of a packed image are one run.
        if (r.Right - r.Left == Width_ && Stride_ == Width_ * 4) {
            // A full-width fill of 20 rows of 100 pixels turns into one run of 2000 pixels, and
            // the loop below goes round once.
            w *= r.Bottom - r.Top;
            r.Bottom = r.Top + 1;
        }
        for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
            std::uint8_t* p = PixelAddress(r.Left, y);
            // Only an opaque fill in blend mode can ignore what is there. Adding and subtracting
            // need the old pixels even at full opacity.
            if (PixelMode_ == pmBlend && opacity >= 256)
                gDsp.Set32(std::int32_t(colour), reinterpret_cast<std::int32_t*>(p), w);
            else
                BlendRowConstant(p, w, colour, unsigned(std::min(opacity, 256)), PixelMode_);
        }
    } else if (BitCount_ == 24) {
        for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
            std::uint8_t* p = PixelAddress(r.Left, y);
            for (int x = 0; x < w; ++x, p += 3) {
                if (PixelMode_ == pmBlend && opacity >= 256)
                    PutPixel24(p, colour, pmBlend);
                else
                    BlendPixel24(p, colour, unsigned(std::min(opacity, 256)), PixelMode_);
            }
        }
    }
}

namespace {

// Clips a copy between two bitmaps: the destination rectangle against the destination's
// clip and bounds, the source rectangle against the source bounds, shifting both together.
bool ClipCopy(const TDIB& src, const TDIB& dest, std::int32_t& x, std::int32_t& y, TRect& s) {
    TRect srcBounds{-src.OriginX(), -src.OriginY(), src.Width() - src.OriginX(),
                    src.Height() - src.OriginY()};
    // The offset from source to destination is fixed before any clipping. With a source left of -5
    // and x = 0 it is 5: clipping the source to 0 puts the copy at x = 5, so the picture doesn't
    // slide. It is 64-bit because the difference of two 32-bit values may not fit in 32.
    std::int64_t dx = std::int64_t(x) - s.Left, dy = std::int64_t(y) - s.Top;
    s.Left = std::max(s.Left, srcBounds.Left);
    s.Top = std::max(s.Top, srcBounds.Top);
    s.Right = std::min(s.Right, srcBounds.Right);
    s.Bottom = std::min(s.Bottom, srcBounds.Bottom);
    if (s.IsEmpty()) return false;
    TRect d{std::int32_t(std::clamp<std::int64_t>(s.Left + dx, INT32_MIN, INT32_MAX)),
            std::int32_t(std::clamp<std::int64_t>(s.Top + dy, INT32_MIN, INT32_MAX)),
            std::int32_t(std::clamp<std::int64_t>(s.Right + dx, INT32_MIN, INT32_MAX)),
            std::int32_t(std::clamp<std::int64_t>(s.Bottom + dy, INT32_MIN, INT32_MAX))};
    if (!dest.ClipToBitmap(d)) return false;
    // What the destination's clip cut away is taken off the source too, by going back through the
    // same offset.
    s = {std::int32_t(d.Left - dx), std::int32_t(d.Top - dy), std::int32_t(d.Right - dx),
         std::int32_t(d.Bottom - dy)};
    x = d.Left;
    y = d.Top;
    return true;
}

} // namespace

void TDIB::CopyTo(TDIB& dest, std::int32_t x, const TRect& srcRect, std::int32_t y) {
    TRect s = srcRect;
    // ClipCopy also rewrites x and y, which from here on are the clipped destination corner.
    if (Empty() || dest.Empty() || !ClipCopy(*this, dest, x, y, s)) return;
    int w = s.Right - s.Left;
    int sb = BitCount_, db = dest.BitCount_;
    for (std::int32_t row = 0; row < s.Bottom - s.Top; ++row) {
        const std::uint8_t* sp = PixelAddress(s.Left, s.Top + row);
        std::uint8_t* dp = dest.PixelAddress(x, y + row);
        // Equal depths are copied as raw bytes, alpha included. Indices and 16-bit values are not
        // translated, so the destination needs a matching table and masks; TDIBmp::Resample sets
        // them on its frames before copying.
        if (sb == db && sb >= 8) {
            gDsp.Copy8(sp, dp, w * BytesPerPixel());
        } else if (sb == 24 && db == 32) {
            for (int i = 0; i < w; ++i)
                StorePixel(dp + i * 4,
                           0xFF000000u | sp[i * 3] | (sp[i * 3 + 1] << 8) | (sp[i * 3 + 2] << 16));
        } else if (sb == 32 && db == 24) {
            for (int i = 0; i < w; ++i) {
                dp[i * 3] = sp[i * 4];
                dp[i * 3 + 1] = sp[i * 4 + 1];
                dp[i * 3 + 2] = sp[i * 4 + 2];
            }
        } else if (sb < 24 && db >= 24) {
            for (int i = 0; i < w; ++i) {
                // s is relative to the origin while ReadPixel counts from the bitmap's corner, so
                // the origin is added back.
                std::uint32_t c = ReadPixel(*image_, s.Left + OriginX_ + i, s.Top + OriginY_ + row);
                if (db == 32)
                    StorePixel(dp + i * 4, c);
                else
                    PutPixel24(dp + i * 3, c, pmBlend);
            }
        } else if (db >= 8) {
            // Never more than the source row still holds (a source of fewer bytes per pixel).
            const std::uint8_t* rowEnd =
                RowOf(*image_, s.Top + OriginY_ + row) + (std::int64_t(Width_) * BitCount_ + 7) / 8;
            const std::int64_t n = std::min<std::int64_t>(w * dest.BytesPerPixel(), rowEnd - sp);
            if (n > 0) gDsp.Copy8(sp, dp, int(n));
        }
    }
}

void TDIB::DrawTo(TDIB& dest, std::int32_t x, std::int32_t opacity, const TRect& srcRect,
                  std::int32_t y) {
    TRect s = srcRect;
    // The sign of opacity picks the method. A positive value goes to AlphaComp, capped at 256. A
    // negative one cross-fades all four bytes by its size without looking at source alpha, so -256
    // replaces the destination.
    if (BitCount_ != 32 || dest.BitCount_ != 32 || opacity == 0 || Empty() || dest.Empty() ||
        !ClipCopy(*this, dest, x, y, s))
        return;
    int w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (opacity > 0) {
        gDsp.AlphaComp(PixelAddress(s.Left, s.Top), Stride_, std::min(opacity, 256),
                       dest.PixelAddress(x, y), dest.Stride_, w, h);
        return;
    }
    // Negating in 64 bits copes with the lowest 32-bit value, whose opposite doesn't fit. With
    // opacity -64, a source byte of 200 over 0 gives 200 * 64 / 256 = 50.
    unsigned k = unsigned(std::min<std::int64_t>(-std::int64_t(opacity), 256));
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* sp = PixelAddress(s.Left, s.Top + row);
        std::uint8_t* dp = dest.PixelAddress(x, y + row);
        for (int i = 0; i < w * 4; ++i)
            dp[i] = std::uint8_t((dp[i] * (256 - k) + sp[i] * k) >> 8);
    }
}

void TDIB::Premultiply(const TRect& rect) {
    TRect r = rect;
    if (BitCount_ != 32 || !ClipToBitmap(r)) return;
    gDsp.Premul(PixelAddress(r.Left, r.Top), Stride_, r.Right - r.Left, r.Bottom - r.Top);
}

void TDIB::MakeOpaque(const TRect& rect) {
    TRect r = rect;
    if (BitCount_ != 32 || !ClipToBitmap(r)) return;
    // Sets alpha to 255 and leaves the colour bytes as they are, so premultiplied translucent
    // pixels stay as dark as they were.
    for (std::int32_t y = r.Top; y < r.Bottom; ++y)
        gDsp.OrC32(0xFF000000u, reinterpret_cast<std::uint32_t*>(PixelAddress(r.Left, y)),
                   r.Right - r.Left);
}

void TDIB::TrimTransparent() {
    if (BitCount_ != 32 || Empty()) return;
    const TDIBSharedImage& im = *image_;
    // The bounds start inside out, so the first pixel found sets all four, and right stays -1 if
    // there is none.
    std::int32_t left = Width_, right = -1, top = Height_, bottom = -1;
    for (std::int32_t y = 0; y < Height_; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(RowOf(im, y));
        // The whole pixel is tested, not just its alpha, so a pixel with zero alpha but some
        // colour counts as content.
        for (std::int32_t x = 0; x < Width_; ++x)
            if (row[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) {
        Clear();
        return;
    }
    if (left == 0 && top == 0 && right == Width_ - 1 && bottom == Height_ - 1) return;
    auto image = NewImage(right - left + 1, bottom - top + 1, 32, im.MemoryOnly);
    for (std::int32_t y = top; y <= bottom; ++y)
        std::memcpy(RowOf(*image, y - top), RowOf(im, y) + left * 4, std::size_t(image->Width) * 4);
    // The offsets add up over repeated trims, so they keep giving the distance from the first
    // untrimmed corner.
    TrimX += left;
    TrimY += top;
    External_ = false;
    SetImage(image);
}

void TDIB::Expand(const TMargins& m, int fillMode, std::uint32_t colour) {
    if (Empty()) return;
    // Negative margins crop. A width of 10 with margins 2 and -3 becomes 9, where column 0 stands
    // for source column -2 and column 2 for source column 0.
    std::int64_t width = std::int64_t(Width_) + m.Left + m.Right;
    std::int64_t height = std::int64_t(Height_) + m.Top + m.Bottom;
    if (width <= 0 || height <= 0) {
        Clear();
        return;
    }
    auto image = NewImage(width, height, BitCount_, image_->MemoryOnly);
    std::memcpy(image->ColorTable, image_->ColorTable, sizeof image->ColorTable);
    image->Masks = image_->Masks;
    const TDIBSharedImage& old = *image_;
    for (std::int32_t y = 0; y < image->Height; ++y) {
        std::int64_t sy = std::int64_t(y) - m.Top;
        bool rowInside = sy >= 0 && sy < old.Height;
        for (std::int32_t x = 0; x < image->Width; ++x) {
            std::int64_t sx = std::int64_t(x) - m.Left;
            bool inside = rowInside && sx >= 0 && sx < old.Width;
            // Fill mode 0 paints the added border with the colour, but only at 24 and 32 bits; at
            // lower depths the border stays zero. Other modes fall through and repeat the nearest
            // edge pixel.
            if (!inside && fillMode == 0) {
                if (BitCount_ >= 24) WritePixel(*image, x, y, colour);
                continue;
            }
            std::int32_t cx = std::int32_t(std::clamp<std::int64_t>(sx, 0, old.Width - 1));
            std::int32_t cy = std::int32_t(std::clamp<std::int64_t>(sy, 0, old.Height - 1));
            if (BitCount_ >= 8) {
                int bpp = BitCount_ / 8;
                std::memcpy(RowOf(*image, y) + x * bpp, RowOf(old, cy) + cx * bpp,
                            std::size_t(bpp));
            } else {
                WritePixel(*image, x, y, ReadPixel(old, cx, cy));
            }
        }
    }
    External_ = false;
    SetImage(image);
}

void TDIB::Fade(const TRect& rect, float factor) {
    TRect r = rect;
    if (!ClipToBitmap(r) || (BitCount_ != 32 && BitCount_ != 24)) return;
    // Negative, huge and NaN factors are held to 0 .. 65535/256 so the products stay in range.
    double scaled = std::isnan(factor) ? 0.0 : RoundHalfEven(double(factor) * 256.0);
    unsigned f = unsigned(std::clamp(scaled, 0.0, 65535.0));
    // This counts bytes, not pixels: every channel is scaled alike, alpha included, which keeps
    // premultiplied pixels consistent.
    int w = (r.Right - r.Left) * BytesPerPixel();
    if (BitCount_ == 32) {
        // Whole rows of a packed image are one run.
        if (r.Right - r.Left == Width_ && Stride_ == Width_ * 4) {
            w *= r.Bottom - r.Top;
            r.Bottom = r.Top + 1;
        }
        for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
            std::uint8_t* p = PixelAddress(r.Left, y);
            for (int i = 0; i < w; ++i)
                p[i] = std::uint8_t(std::min((p[i] * f) >> 8, 255u));
        }
        return;
    }
    // The factor is halved until it fits a byte, and the final shift shrinks to match. A factor of
    // 1.0 is 256, halved once to 128 with shift 7, so 200 stays 200. The largest factor, 65535,
    // takes 8 halvings and leaves shift 0.
    int halvings = 0;
    while (f > 255) {
        f >>= 1;
        ++halvings;
    }
    int shift = 8 - halvings;
    for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        std::uint8_t* p = PixelAddress(r.Left, y);
        for (int i = 0; i < w; ++i) {
            unsigned v = p[i] * f;
            // Shift 0 has no half to round by, and 1u << (shift - 1) would be undefined. Rounding
            // makes this path differ from the 32-bit one, which truncates: at factor 0.5, 203
            // gives 102 here and 101 there.
            if (shift > 0) {
                // Round half to even, as the vector library's scaled multiply does.
                unsigned q = v >> shift, rem = v & ((1u << shift) - 1), half = 1u << (shift - 1);
                if (rem > half || (rem == half && (q & 1))) ++q;
                v = q;
            }
            p[i] = std::uint8_t(std::min(v, 255u));
        }
    }
}

// ---- resolution ----

void TDIB::SetPPI(std::int32_t ppi, std::uint32_t flags) {
    if (ppi == PPI) return;
    // Densities below 96 count as 96, both as target and as starting point. Going from 96 to 144
    // scales by 1.5.
    ppi = std::max(ppi, 96);
    double factor = double(ppi) / std::max(PPI, 96);
    Resample(flags, factor, factor); // a refused size keeps the old density too
    PPI = ppi;
}

namespace {

// weights[k] belongs to source sample first + k. first may be negative near the left or top edge;
// Resample clamps the index when it reads.
struct Tap {
    std::int32_t first = 0;
    std::vector<float> weights;
};

// The windowed sinc is 1 at 0, 0 at other whole numbers and 0 from 3 outwards. Values close to 0
// return early because the formula would divide by almost zero.
double Lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Filter taps for each output sample: an area (box) filter when shrinking, Lanczos when
// growing. Weights are normalised; taps outside the source are clamped to its edge.
std::vector<Tap> MakeTaps(std::int32_t from, std::int32_t to, bool supersample) {
    std::vector<Tap> taps(static_cast<std::size_t>(to));
    double scale = double(from) / to;
    for (std::int32_t i = 0; i < to; ++i) {
        // Samples are taken at pixel centres, hence the halves. Shrinking 4 to 2 puts output 0 at
        // 0.5, midway between source samples 0 and 1.
        double centre = (i + 0.5) * scale - 0.5;
        Tap& tap = taps[std::size_t(i)];
        if (supersample && scale > 1.0) {
            // Output i covers the source span a..b, and each sample weighs as much as it overlaps.
            // Shrinking 3 to 2, output 0 covers 0..1.5, so the weights are 1 and 0.5, normalised
            // to 2/3 and 1/3.
            double a = i * scale, b = (i + 1) * scale;
            tap.first = std::int32_t(std::floor(a));
            for (std::int32_t s = tap.first; s < b; ++s)
                tap.weights.push_back(float(std::min<double>(s + 1, b) - std::max<double>(s, a)));
        } else {
            // When shrinking, the kernel is stretched by the scale so that it covers all the
            // source samples it stands for; when growing, it reaches 3 samples to each side.
            double support = scale > 1.0 ? 3.0 * scale : 3.0;
            double step = scale > 1.0 ? 1.0 / scale : 1.0;
            tap.first = std::int32_t(std::floor(centre - support)) + 1;
            std::int32_t last = std::int32_t(std::ceil(centre + support)) - 1;
            for (std::int32_t s = tap.first; s <= last; ++s)
                tap.weights.push_back(float(Lanczos3((s - centre) * step)));
        }
        float sum = 0;
        for (float w : tap.weights)
            sum += w;
        // Without this a flat colour would come out slightly lighter or darker.
        if (sum != 0)
            for (float& w : tap.weights)
                w /= sum;
    }
    return taps;
}

// The depth Resample works in: nearest neighbour copies whole pixels, so only depths below a
// byte are raised; the filters mix true colours.
int ResampleDepth(std::uint32_t flags, int bitCount) {
    if (flags & 1) return bitCount < 8 ? 24 : bitCount;
    return std::max(bitCount, 24);
}

} // namespace

void TDIB::Resample(std::uint32_t flags, double factorY, double factorX) {
    if (Empty()) return;
    // The tests are written as negated comparisons so that NaN fails them as well.
    if (!(factorX > 0) || !(factorY > 0) || !std::isfinite(factorX) || !std::isfinite(factorY))
        throw EInvalidGraphic(kDIBInvalid);
    double nw = std::max(1.0, RoundHalfEven(factorX * Width_));
    double nh = std::max(1.0, RoundHalfEven(factorY * Height_));
    // Compared while still double, since a huge value couldn't be converted to 32 bits.
    if (nw > kMaxDIBSide || nh > kMaxDIBSide) throw EInvalidGraphic(kDIBInvalid);
    std::int32_t newW = std::int32_t(nw), newH = std::int32_t(nh);
    const int depth = ResampleDepth(flags, BitCount_);
    // Refused before anything changes: the bitmap stays as it was.
    if (!DIBSizeAllowed(newW, newH, depth)) throw EInvalidGraphic(kDIBInvalid);
    if (BitCount_ != depth) SetBitCount(depth);
    // Rounding the size changes the real scale: 3 pixels at 1.5 become 4, so the factor in use is
    // 4/3. Flag 4 keeps the caller's factors.
    if (!(flags & 4)) {
        factorX = double(newW) / Width_;
        factorY = double(newH) / Height_;
    }
    auto image = NewImage(newW, newH, BitCount_, image_->MemoryOnly);
    const TDIBSharedImage& old = *image_;
    std::memcpy(image->ColorTable, old.ColorTable, sizeof image->ColorTable);
    image->Masks = old.Masks;
    int bpp = BitCount_ / 8;
    if (flags & 1) {
        for (std::int32_t y = 0; y < newH; ++y) {
            // Doubling reads source rows 0, 0, 1, 1 and so on. The cap keeps a rounded quotient,
            // or a factor kept by flag 4, from running past the last row.
            std::int32_t sy = std::min(std::int32_t(y / factorY), old.Height - 1);
            for (std::int32_t x = 0; x < newW; ++x) {
                std::int32_t sx = std::min(std::int32_t(x / factorX), old.Width - 1);
                std::memcpy(RowOf(*image, y) + x * bpp, RowOf(old, sy) + sx * bpp,
                            std::size_t(bpp));
            }
        }
    } else {
        const TPixelRounder rounder;
        // One shrinking axis is enough to ask for the box filter, but MakeTaps uses it only on an
        // axis that really shrinks. Flag 2 asks for Lanczos throughout.
        bool supersample = std::min(factorX, factorY) < 1.0 && !(flags & 2);
        std::vector<Tap> tx = MakeTaps(old.Width, newW, supersample);
        std::vector<Tap> ty = MakeTaps(old.Height, newH, supersample);
        // The filter runs in two passes: rows are resized into this buffer, newW wide and as high
        // as the source, then columns are resized from it. It holds unrounded floats, so rounding
        // happens once, at the end.
        std::vector<float> mid(std::size_t(newW) * std::size_t(old.Height) * std::size_t(bpp));
        for (std::int32_t y = 0; y < old.Height; ++y) {
            const std::uint8_t* row = RowOf(old, y);
            for (std::int32_t x = 0; x < newW; ++x) {
                const Tap& t = tx[std::size_t(x)];
                float acc[4] = {};
                for (std::size_t k = 0; k < t.weights.size(); ++k) {
                    std::int32_t sx = std::clamp(t.first + std::int32_t(k), 0, old.Width - 1);
                    for (int c = 0; c < bpp; ++c)
                        acc[c] += t.weights[k] * row[sx * bpp + c];
                }
                float* out = &mid[(std::size_t(y) * std::size_t(newW) + std::size_t(x)) * bpp];
                for (int c = 0; c < bpp; ++c)
                    out[c] = acc[c];
            }
        }
        for (std::int32_t y = 0; y < newH; ++y) {
            const Tap& t = ty[std::size_t(y)];
            std::uint8_t* row = RowOf(*image, y);
            for (std::int32_t x = 0; x < newW; ++x) {
                float acc[4] = {};
                for (std::size_t k = 0; k < t.weights.size(); ++k) {
                    std::int32_t sy = std::clamp(t.first + std::int32_t(k), 0, old.Height - 1);
                    const float* in =
                        &mid[(std::size_t(sy) * std::size_t(newW) + std::size_t(x)) * bpp];
                    for (int c = 0; c < bpp; ++c)
                        acc[c] += t.weights[k] * in[c];
                }
                // Lanczos weights can be negative, so a sum may fall below 0 or above 255 and has
                // to be clamped before it is stored in a byte.
                for (int c = 0; c < bpp; ++c)
                    row[x * bpp + c] =
                        std::uint8_t(rounder(std::clamp(double(acc[c]), 0.0, 255.0)));
                // Lanczos rings may leave a colour above its alpha; premultiplied pixels
                // must not.
                if (bpp == 4)
                    for (int c = 0; c < 3; ++c)
                        row[x * 4 + c] = std::min(row[x * 4 + c], row[x * 4 + 3]);
            }
        }
    }
    External_ = false;
    SetImage(image);
}

// ---- TDIBmp ----

void TDIBmp::Assign(const TDIB& source) {
    TDIB::Assign(source);
    // Strip settings come along only from another strip. From a plain bitmap this one takes the
    // image and keeps its own ILCount and DrawMode.
    if (auto* strip = dynamic_cast<const TDIBmp*>(&source)) {
        ILCount = strip->ILCount;
        DrawMode = strip->DrawMode;
    }
}

void TDIBmp::FrameRect(std::int32_t index, TRect& rect) const {
    // ILCount above 0 is a number of frames, below 0 the width of a frame in pixels, and 0 means a
    // single frame. An index of 0 or less is itself an offset: -40 means a frame starting at pixel
    // 40.
    std::int32_t count = ILCount == 0 ? 1 : ILCount;
    std::int32_t frameWidth, left;
    if (count < 0) {
        frameWidth = std::int32_t(std::min<std::int64_t>(-std::int64_t(count), INT32_MAX));
        left =
            index <= 0
                ? std::int32_t(std::min<std::int64_t>(-std::int64_t(index), INT32_MAX))
                : std::int32_t(std::min<std::int64_t>(std::int64_t(frameWidth) * index, INT32_MAX));
    } else {
        // Adding just under a half makes fractions round up while whole numbers stay. A width of
        // 100 in 3 frames gives a frame width of 34 and starts at 0, 34 and 67, so the last one
        // ends at 101, past the bitmap, and copies have to clip it.
        frameWidth = SaturateInt(RoundHalfEven(double(Width_) / count + 0.49999997));
        left = index <= 0 ? -index
                          : SaturateInt(RoundHalfEven(double(Width_) / count * index + 0.49999997));
    }
    rect = {left, 0,
            std::int32_t(std::min<std::int64_t>(std::int64_t(left) + frameWidth, INT32_MAX)),
            Height_};
}

std::int32_t TDIBmp::FrameCount() const {
    if (ILCount == 0) return 1;
    if (ILCount > 0) return ILCount;
    // Only whole frames count: a width of 100 with ILCount -30 has 3, and a bitmap narrower than
    // one frame has 0.
    std::int64_t w = -std::int64_t(ILCount);
    return std::int32_t(Width_ / w);
}

void TDIBmp::CopyTo(TDIB& dest, std::int32_t x, const TRect& srcRect, std::int32_t y) {
    // Blending needs 32 bits on both sides; any other pair of depths falls back to a plain copy.
    if (DrawMode == dmAlphaBlend && BitCount() == 32 && dest.BitCount() == 32) {
        DrawTo(dest, x, 256, srcRect, y);
        return;
    }
    TDIB::CopyTo(dest, x, srcRect, y);
}

// Scales the frames one at a time and joins them again, because filtering the strip as a whole
// would mix pixels across frame borders. Every new frame has the same whole width, so the strip
// still divides evenly.
void TDIBmp::Resample(std::uint32_t flags, double factorY, double factorX) {
    std::int32_t frames = FrameCount();
    if (Empty() || frames <= 1) {
        TDIB::Resample(flags, factorY, factorX);
        // A negative ILCount holds a width in pixels, so it has to follow the new size.
        if (ILCount < 0) ILCount = -std::max(Width(), 1);
        return;
    }
    TRect first;
    FrameRect(0, first);
    std::int32_t oldFrameWidth = first.Right - first.Left;
    double nfw = std::max(1.0, RoundHalfEven(factorX * oldFrameWidth));
    // The joined width is checked before any frame is made, so a refusal leaves the strip
    // unchanged.
    if (nfw * frames > kMaxDIBSide) throw EInvalidGraphic(kDIBInvalid);
    std::int32_t newFrameWidth = std::int32_t(nfw);
    std::unique_ptr<TDIB> result;
    for (std::int32_t i = 0; i < frames; ++i) {
        TRect fr;
        FrameRect(i, fr);
        const int depth = ResampleDepth(flags, BitCount());
        TDIB frame(fr.Right - fr.Left, Height(), depth, true);
        // At equal depth the frame receives raw values, which need the same table and masks to
        // keep their meaning. When the depth is raised, the copy turns them into true colours.
        if (depth == BitCount()) {
            std::memcpy(frame.ColorTable(), image_->ColorTable, sizeof image_->ColorTable);
            frame.SetBitFields(image_->Masks);
        }
        // The base version is named so that a strip in dmAlphaBlend mode is copied with its alpha,
        // not blended onto the blank frame.
        TDIB::CopyTo(frame, 0, fr, 0);
        frame.Resample(flags | 4, factorY, double(newFrameWidth) / frame.Width());
        // Built only after the first frame has been scaled, because its height and depth are taken
        // from that frame.
        if (!result) {
            result = std::make_unique<TDIB>(newFrameWidth * frames, frame.Height(),
                                            frame.BitCount(), MemoryOnly());
            std::memcpy(result->ColorTable(), frame.ColorTable(), sizeof image_->ColorTable);
            result->SetBitFields(frame.Image().Masks);
        }
        frame.CopyTo(*result, i * newFrameWidth, {0, 0, frame.Width(), frame.Height()}, 0);
    }
    // This shares the result's image, so the pixels outlive result. The base Assign leaves ILCount
    // alone, and a positive count stays correct as it is.
    TDIB::Assign(*result);
    if (ILCount < 0) ILCount = -newFrameWidth;
}

// ---- scratch pool ----

namespace {

// Made on first use and gone only with FreeTempDIBs, never with a static destructor, so that
// a shutdown run from another static object's destructor (a library's, at unload) finds it.
TQuickList* g_pool = nullptr;

TQuickList& Pool() {
    if (!g_pool) g_pool = new TQuickList;
    return *g_pool;
}

// A pooled bitmap is free when ClipRect.Left holds this value. SetClip turns empty clips into one
// at the corner, so ordinary clipping doesn't leave it behind, and drawing into a freed bitmap
// clips to nothing.
constexpr std::int32_t kFreeMarker = INT32_MAX;

} // namespace

TDIB* AcquireTempDIB(std::int32_t width, std::int32_t height, bool memoryOnly) {
    // The result may be larger than asked, with the clip marking the part requested, and a reused
    // one still holds old pixels. It belongs to the pool: the caller hands it back with
    // ReleaseTempDIB and doesn't delete it.
    width = std::max(width, 1);
    height = std::max(height, 1);
    TQuickList& pool = Pool();
    for (std::int32_t i = 0; i < pool.Count; ++i) {
        auto* dib = static_cast<TDIB*>(pool.Items[i]);
        if (dib->ClipRect.Left != kFreeMarker) continue;
        // An ordinary request passes over memory-only bitmaps, while a memory-only request accepts
        // either kind.
        if (!memoryOnly && dib->PoolMemoryOnly_) continue;
        if (dib->Empty() || dib->Width_ < width || dib->Height_ < height)
            dib->ReplaceImage(width, height, 32, dib->PoolMemoryOnly_, nullptr);
        // The last user may have moved the origin. It goes back first because SetClip measures the
        // bitmap's bounds from it.
        dib->OriginX_ = dib->OriginY_ = 0;
        dib->Bits_ = dib->image_->Bits;
        dib->SetClip({0, 0, width, height}, 1);
        return dib;
    }
    auto* dib = new TDIB(width, height, 32, memoryOnly);
    dib->PoolMemoryOnly_ = memoryOnly;
    pool.Add(dib);
    return dib;
}

void ReleaseTempDIB(TDIB* dib) {
    if (!dib) return;
    // Memory-only bitmaps give up their pixels now, while others keep them for the next user. The
    // marker must come afterwards, as Clear resets ClipRect.
    if (dib->image_->MemoryOnly) dib->Clear();
    dib->ClipRect.Left = kFreeMarker;
}

// Deletes every pooled bitmap, including those still handed out, so no pointer from AcquireTempDIB
// may be used afterwards. With g_pool null again, a later request starts a new pool.
void FreeTempDIBs() {
    if (!g_pool) return;
    for (std::int32_t i = 0; i < g_pool->Count; ++i)
        delete static_cast<TDIB*>(g_pool->Items[i]);
    delete g_pool;
    g_pool = nullptr;
}

std::int32_t TempDIBCount() {
    // Counts free bitmaps as well as those in use, and reads g_pool directly so that asking
    // doesn't create the pool.
    return g_pool ? g_pool->Count : 0;
}

} // namespace tandem
