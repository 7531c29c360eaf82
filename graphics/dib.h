// TDIB: the 32-bit premultiplied bitmap every control paints into.
//
// Index of this file:
//   [SECTION] Geometry and errors
//   [SECTION] Shared image
//   [SECTION] TDIB: construction, size and format
//   [SECTION] TDIB: origin, clip, pixel mode
//   [SECTION] TDIB: block operations
//   [SECTION] TDIB: antialiased primitives (graphics/primitives.cpp)
//   [SECTION] TDIB: vector renderer (graphics/vector_renderer.cpp)
//   [SECTION] TDIB: files
//   [SECTION] TDIBmp: image strip
//   [SECTION] Scratch pool
//
// Layout: rows top-down, stride ((Width * BitCount + 31) / 32) * 4, 32-bit pixels B, G, R, A
// with premultiplied alpha; a colour reads 0xAARRGGBB. Sizes above kMaxDIBSide on a side or
// kMaxDIBBytes in total are refused with EInvalidGraphic("DIB is invalid"), the bitmap
// unchanged.
#pragma once

#include "platform/pixels.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandem {

class TVectorRenderer;

// [SECTION] Geometry and errors

struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TMargins {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::int32_t kMaxDIBSide = 32767;
inline constexpr std::int64_t kMaxDIBBytes = 256ll << 20;
extern const char* const kDIBInvalid; // "DIB is invalid"

// Bytes per row; computed in 64 bits so no width wraps.
std::int64_t DIBStride(std::int64_t width, int bitCount);
// Whether an image of this size may be made; false for sizes that overflow or exceed limits.
bool DIBSizeAllowed(std::int64_t width, std::int64_t height, int bitCount);

struct TBitFields {
    std::uint32_t RedMask = 0xFF0000, GreenMask = 0xFF00, BlueMask = 0xFF;
    bool operator==(const TBitFields&) const = default;
};

// [SECTION] Shared image

struct TDIBSharedImage {
    std::int32_t Width = 0, Height = 0, BitCount = 8;
    std::int32_t Stride = 0;
    std::int64_t Size = 0; // Stride * Height; 0 means empty
    bool MemoryOnly = true;
    std::uint32_t ColorTable[256] = {}; // B, G, R, reserved
    TBitFields Masks;
    std::uint8_t* Bits = nullptr; // 16-byte aligned when owned
    bool Owned = true;            // false for memory wrapped by CreateOnMemory
    ~TDIBSharedImage();
};

enum TPixelMode : std::uint8_t { pmBlend = 0, pmAdd = 1, pmSubtract = 2 };

// [SECTION] TDIB: construction, size and format

class TDIB {
public:
    TDIB();
    TDIB(std::int32_t width, std::int32_t height, int bitCount = 32, bool memoryOnly = true);
    TDIB(const TDIB& source, bool copyPixels);
    // Wraps caller-owned memory; a negative stride means `bits` is the last row of a
    // bottom-up buffer.
    static std::unique_ptr<TDIB> CreateOnMemory(void* bits, int bitCount, std::int32_t stride,
                                                std::int32_t height, std::int32_t width);
    virtual ~TDIB();
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    // Shares the source's pixels until either side changes them through MakeUnique.
    virtual void Assign(const TDIB& source);

    void SetSize(std::int32_t width, std::int32_t height, int bitCount);
    void SetWidth(std::int32_t width);
    void SetHeight(std::int32_t height);
    void SetBitCount(int bitCount);
    void Clear();
    bool Empty() const { return image_->Size == 0; }
    void MakeUnique(bool memoryOnly);
    void MakeMemoryOnly();

    std::int32_t Width() const { return Width_; }
    std::int32_t Height() const { return Height_; }
    int BitCount() const { return BitCount_; }
    int BytesPerPixel() const { return BitCount_ / 8; }
    std::int32_t Stride() const { return Stride_; }
    std::int32_t OriginX() const { return OriginX_; }
    std::int32_t OriginY() const { return OriginY_; }
    bool MemoryOnly() const { return image_->MemoryOnly; }
    bool External() const { return External_; }
    const TDIBSharedImage& Image() const { return *image_; }
    std::uint32_t* ColorTable() { return image_->ColorTable; }
    void SetBitFields(const TBitFields& masks) { image_->Masks = masks; }

    // Addresses relative to the origin; not checked.
    std::uint8_t* Bits() const { return Bits_; }
    std::uint8_t* ScanLine(std::int32_t row) const;
    std::uint8_t* PixelAddress(std::int32_t x, std::int32_t y) const;
    // The 32-bit pixels for the window system (empty view for other depths).
    PixelView View() const;

    std::int32_t PPI = 96;
    bool PremultiplyOnLoad = true;
    std::int32_t TrimX = 0, TrimY = 0;
    std::uint8_t DitherX0 = 0, DitherY0 = 0;

    void SetPPI(std::int32_t ppi, std::uint32_t flags);
    // Flags bit 0 nearest neighbour, bit 1 no supersampling, bit 2 keep exact factors.
    virtual void Resample(std::uint32_t flags, double factorY, double factorX);

    // [SECTION] TDIB: origin, clip, pixel mode

    void MoveOrigin(std::int32_t dx, std::int32_t dy, std::uint32_t flags = 0);
    // The clip is always inside the bitmap; flags bit 0 also sets the renderer's clip box.
    void SetClip(const TRect& rect, std::uint32_t flags = 0);
    bool IntersectClip(const TRect& rect, std::uint32_t flags = 0);
    void GetClip(TRect& rect) const { rect = ClipRect; }
    void ResetClip();
    void GetBounds(TRect& rect) const { rect = {0, 0, Width_, Height_}; }
    bool ClipToBitmap(TRect& rect) const;
    void SetPixelMode(int mode);
    TPixelMode PixelMode() const { return PixelMode_; }
    TRect ClipRect; // drawing coordinates; right and bottom exclusive

    // Per-pixel routines of the current mode and depth; pixels outside the bitmap are ignored.
    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) const;
    void PutPixel(std::int32_t x, std::int32_t y, std::uint32_t colour);
    void BlendPixel(std::int32_t x, std::int32_t y, std::int32_t coverage, std::uint32_t colour);

    // [SECTION] TDIB: block operations

    void FillRect(const TRect& rect, std::uint32_t colour, std::int32_t opacity = 256);
    virtual void CopyTo(TDIB& dest, std::int32_t x, const TRect& srcRect, std::int32_t y);
    void DrawTo(TDIB& dest, std::int32_t x, std::int32_t opacity, const TRect& srcRect,
                std::int32_t y);
    void Premultiply(const TRect& rect);
    void MakeOpaque(const TRect& rect);
    void TrimTransparent();
    // FillMode 0 fills the margins with colour, 1 repeats the edge pixels.
    void Expand(const TMargins& margins, int fillMode, std::uint32_t colour);
    void Fade(const TRect& rect, float factor);

    // [SECTION] TDIB: antialiased primitives (graphics/primitives.cpp)

    void FillCircleAA(std::uint32_t colour, float cx, float cy, float innerRadius, float radius,
                      float opacity);
    void FillPatternDisc(std::uint32_t colour, std::int32_t count, float cx, float cy,
                         float innerRadius, float radius, float opacity, std::uint8_t flags,
                         float angle, float ridgeFreq, float ridgeDepth, float bias);
    void FillGlowRing(std::uint32_t colour, float cx, float cy, float innerRadius, float radius,
                      float opacity, float curve);
    void FillRimShade(std::uint32_t colour, std::uint8_t quartic, float cx, float cy,
                      float innerRadius, float radius, float opacity);
    void DrawLineAA(std::uint32_t colour, std::uint32_t trim, float x1, float y1, float x2,
                    float y2, float halfWidth, float opacity);
    void FillRectF(const TRectF& rect, std::uint32_t colour, std::uint8_t curveIndex,
                   std::int32_t opacity);
    void FillRoundRect(const TRect& rect, std::int32_t radius, bool topLeft, bool topRight,
                       bool bottomLeft, bool bottomRight, std::int32_t opacity,
                       std::uint32_t colour);
    void FrameRoundRect(const TRect& rect, std::int32_t radius, bool topLeft, bool topRight,
                        bool bottomLeft, bool bottomRight, std::int32_t opacity,
                        std::uint32_t colour, std::int32_t width);
    void FrameRect(const TRect& rect, std::uint32_t colour, std::int32_t width,
                   std::int32_t opacity);
    void FrameBevel(const TRect& rect, std::uint32_t lightColour, std::int32_t width,
                    std::int32_t opacity, std::uint32_t darkColour);
    void FrameAndFill(const TRect& rect, std::uint32_t frameColour, std::int32_t width,
                      std::int32_t opacity, std::uint32_t fillColour);
    void FillGradientRect(const TRect& rect, std::uint32_t colour1, std::uint8_t flags,
                          std::int32_t opacity, std::uint32_t colour2);
    void FillRoundRectGradient(const TRect& rect, std::int32_t radius, bool topLeft, bool topRight,
                               bool bottomLeft, bool bottomRight, std::int32_t opacity,
                               std::uint32_t topColour, std::uint32_t bottomColour);
    void FillSoftEllipse(std::uint32_t colour, float cx, float cy, float radius, float aspect,
                         float opacity, float curve);

    // [SECTION] TDIB: vector renderer (graphics/vector_renderer.cpp)

    // Created on first use; null when the renderer library or its factory is missing.
    TVectorRenderer* Renderer();
    bool HasRenderer() const { return Renderer_ != nullptr; }
    void FreeRenderer();
    void ResetRendererTransform();
    void RendererScaleAbout(double pivotX, double pivotY, double sx, double sy, double dx,
                            double dy);
    void RendererRotateAbout(double pivotX, double pivotY, double angle, double dx, double dy);
    void SetGradient(int index, std::uint32_t colour1, std::uint32_t colour2, std::uint32_t flags,
                     float shape);
    void SetGradient3(int index, std::uint32_t colour1, std::uint32_t colour2,
                      std::uint32_t colour3, std::int32_t split, std::uint32_t flags, float shape1,
                      float shape2);
    void SetShadeGradient(int index, std::uint32_t colour, std::uint32_t flags, float shape,
                          float startOffset, float endOffset);
    void DrawRimmedDisc(double cx, double cy, double radius, double rimWidth);

    // [SECTION] TDIB: files

    // By upper-cased extension: .BMP, .PNG, .TGA; anything else is read as BMP. Errors throw
    // EInvalidGraphic and leave the bitmap unchanged.
    void LoadFromFile(const std::string& name);
    // .PNG writes an 8-bit RGB PNG; anything else a BMP file.
    void SaveToFile(const std::string& name) const;
    void LoadBMP(const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> SaveBMP() const;
    void LoadPNG(const std::uint8_t* data, std::size_t size);
    // Writes an 8-bit RGBA PNG when `alpha` (tests keep the transparency), else RGB.
    std::vector<std::uint8_t> SavePNG(bool alpha = false) const;
    void LoadTGA(const std::uint8_t* data, std::size_t size);

protected:
    void SetImage(std::shared_ptr<TDIBSharedImage> image);
    void ReplaceImage(std::int32_t width, std::int32_t height, int bitCount, bool memoryOnly,
                      const TDIBSharedImage* tableFrom);
    void SelectImage(); // recompute fields from image_
    void AttachRenderer();
    void RendererClip();
    void Convert(int bitCount);

    std::shared_ptr<TDIBSharedImage> image_;
    std::uint8_t* Bits_ = nullptr;
    std::int32_t OriginX_ = 0, OriginY_ = 0;
    int BitCount_ = 8;
    std::int32_t Stride_ = 0, Width_ = 0, Height_ = 0;
    TPixelMode PixelMode_ = pmBlend;
    bool External_ = false;
    std::uint8_t* ExternalBits_ = nullptr;
    std::unique_ptr<TVectorRenderer> Renderer_;
    bool RendererTried_ = false;
    bool PoolMemoryOnly_ = true; // storage kind of a pooled bitmap, kept while it is freed

    friend void ReleaseTempDIB(TDIB* dib);
    friend TDIB* AcquireTempDIB(std::int32_t width, std::int32_t height, bool memoryOnly);
};

// [SECTION] TDIBmp: image strip

enum TDIBmpDrawMode { dmNormal, dmTransparent, dmBlend, dmAlphaBlend };

class TDIBmp : public TDIB {
public:
    using TDIB::TDIB;
    std::int32_t ILCount = 1;
    TDIBmpDrawMode DrawMode = dmNormal;

    void Assign(const TDIB& source) override;
    // 0 counts as 1 frame.
    void FrameRect(std::int32_t index, TRect& rect) const;
    std::int32_t FrameCount() const;
    void CopyTo(TDIB& dest, std::int32_t x, const TRect& srcRect, std::int32_t y) override;
    void Resample(std::uint32_t flags, double factorY, double factorX) override;
};

// [SECTION] Scratch pool

// A pooled bitmap may be larger than asked: use its clip, not Width/Height.
TDIB* AcquireTempDIB(std::int32_t width, std::int32_t height, bool memoryOnly);
void ReleaseTempDIB(TDIB* dib);
void FreeTempDIBs();
std::int32_t TempDIBCount();

// The four coverage curve tables (257 entries each, p = 1, 5/6, 2/3, 1/2).
const std::uint16_t* CoverageCurve(int index);

} // namespace tandem
