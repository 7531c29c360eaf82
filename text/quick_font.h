// Quick fonts: how a piece of text looks (file, pixel height, stretch, synthetic weight and
// slant, filter, hinting, spacing, offset, colour), the named styles ("P_Normal", ...), and
// drawing and measuring through the font cache library. GUI thread only.
//
// Index: [fonts] TQuickFont  [styles] named styles  [resolution] folders, installed faces
//        [drawing] surfaces and the DrawText family
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/fontcache/fontcache_abi.h"

namespace tandem {

// [fonts] ------------------------------------------------------------------------------------

enum TQFFilter : std::uint16_t {
    QFF_None,
    QFF_Default,
    QFF_Sharper,
    QFF_Smoother,
    QFF_Greyscale,
    QFF_Blur,
    QFF_LightShadow,
    QFF_StrongShadow,
    QFF_Glow,
    QFF_OutGlow
};
enum TQFHinting : std::uint16_t { QFH_None, QFH_Default, QFH_Light, QFH_Internal, QFH_LCD };

// What the window system tells about one of its fonts.
struct TPlatformFontInfo {
    std::string Name;
    float PointSize = 8;
    float PixelHeight = 11; // may be negative, as platforms report it
    bool Bold = false;
    bool Italic = false;
    std::int32_t Color = 0;
};

class TFont;
// The framework's font as the text module reads it (size in points at 96 dpi).
TPlatformFontInfo PlatformFontInfo(const TFont& font);

class TQuickFont {
public:
    TQuickFont();
    ~TQuickFont();
    TQuickFont(const TQuickFont&) = delete;
    TQuickFont& operator=(const TQuickFont&) = delete;

    // Setters store and fire OnChange only for a real change; look-affecting ones mark the
    // font dirty, so that the next use acquires a new cache font.
    const std::string& Name() const { return name_; }
    void SetName(const std::string& value);
    const std::u16string& FileName() const { return fileName_; }
    float Height() const { return request_.Height; }
    void SetHeight(float value); // |value| clamped to 1..1000
    float Size() const { return request_.Height * 0.75f; }
    void SetSize(float value);
    float Aspect() const { return request_.Aspect; }
    void SetAspect(float value);
    float Weight() const { return request_.Weight; }
    void SetWeight(float value);
    float WeightAspect() const { return request_.WeightAspect; }
    void SetWeightAspect(float value); // ≤ 0 stored as 0
    float Italic() const { return request_.Italic; }
    void SetItalic(float value);
    float Sharpness() const { return request_.Sharpness; }
    void SetSharpness(float value);
    TQFFilter Filter() const { return static_cast<TQFFilter>(request_.Filter); }
    void SetFilter(TQFFilter value);
    TQFHinting Hinting() const { return static_cast<TQFHinting>(request_.Hinting); }
    void SetHinting(TQFHinting value);
    double XSpacing() const { return xSpacing_; }
    void SetXSpacing(double value);
    double YSpacing() const { return ySpacing_; }
    void SetYSpacing(double value);
    double MaxXSpacing() const { return maxXSpacing_; }
    void SetMaxXSpacing(double value);
    double YOffset() const { return yOffset_; }
    void SetYOffset(double value);
    std::int32_t Color() const { return color_; }
    void SetColor(std::int32_t value); // fires OnChange, keeps the cache font
    // Request option bits (glyph fonts); no property of the streamed form.
    std::uint32_t Options() const { return request_.Options; }
    void SetOptions(std::uint32_t value);
    const TQuickFontRequest& Request() const { return request_; }
    bool Dirty() const { return dirty_; }
    // Renames without resolving a file (a style built from another one).
    void SetStyleName(const std::string& name) { name_ = name; }

    std::function<void(TQuickFont&)> OnChange;

    void Assign(const TQuickFont& source);   // Color, then CopyLook
    void CopyLook(const TQuickFont& source); // everything but Color and OnChange
    void FromPlatformFont(const TPlatformFontInfo& font);
    void FromPlatformFont(const TFont& font) { FromPlatformFont(PlatformFontInfo(font)); }
    void SyncFromPlatformFont(const TPlatformFontInfo* font);
    void SyncFromPlatformFont(const TFont* font);

    // The properties a form resource writes for this font, in order: Name always, Color
    // when not −1, and Height to YOffset only when Name is not a registered style (Filter
    // and Hinting then only when they differ from 1). Size is never written.
    std::vector<std::string> StoredProperties() const;

    // Measures with a text job on (0, 0, 1048576, 1048576). Width excludes the box's left
    // unless Options bit 0 is set. Both 0 when there is no cache font.
    void TextExtent(const std::u16string& text, std::uint32_t flags, std::uint32_t options,
                    double& width, double& height);
    void TextExtentInt(const std::u16string& text, std::uint32_t flags, int& width, int& height);
    float MetricSize();
    int RowHeight(double factor);

    // The cache font for the current look, acquired now when dirty; null without a library.
    TFontCacheFont* CacheFont();

private:
    void Changed(bool look);
    bool Measure(const std::u16string& text, std::uint32_t flags, TQuickTextJob& job);
    void SetFileCandidate(const std::string& candidate);

    TFontCacheFont* cacheFont_ = nullptr;
    std::string name_;
    std::u16string fileName_;
    TQuickFontRequest request_{};
    double xSpacing_ = 0;
    double ySpacing_ = 1;
    double maxXSpacing_ = 8;
    double yOffset_ = 0;
    std::int32_t color_ = -1;
    bool dirty_ = true;
};

// [styles] -----------------------------------------------------------------------------------

// The registered style of that name (case-insensitive), or null.
TQuickFont* FindQuickFontStyle(const std::string& name);
// Adds a style under its Name, replacing (and freeing) one of the same name.
TQuickFont* RegisterQuickFontStyle(std::unique_ptr<TQuickFont> font);
// The names of the registered styles, in registration order.
std::vector<std::string> QuickFontStyleNames();

// Starts the text module: loads the font cache library, builds the folders and the installed
// face table, registers the named styles. StopTextModule frees the styles, then unloads.
void StartTextModule();
void StopTextModule();
void RegisterQuickFontStyles();
void FreeQuickFontStyles();

// [resolution] -------------------------------------------------------------------------------

// Folders each ending in the separator: the system's fonts folder (TANDEM_FONTS_DIR, else
// the platform's), then the shared folder's "Artwork/Fonts" when a shared folder is set.
const std::vector<std::string>& FontFolders();
void SetFontFolders(std::vector<std::string> folders);

struct TSystemFontRecord {
    std::string Face;
    std::string File;
    int Style = 0; // bold 1, italic 2, underline 4, strikeout 8
};
// From the values of the installed-fonts registry key: (value name, file).
std::vector<TSystemFontRecord>
BuildSystemFontTable(const std::vector<std::pair<std::string, std::string>>& values);
void SetSystemFontTable(std::vector<TSystemFontRecord> table);
// Builds the table from the installed-fonts key of the local machine (once, at start).
void LoadSystemFontTable();
// 1 exact match, 2 nearest style of that face, 0 no such face; `file` gets the record's file.
int LookUpSystemFont(const std::string& face, int style, std::string& file);

// [drawing] ----------------------------------------------------------------------------------

// A 32-bit premultiplied B, G, R, A pixel area: Bits is its first pixel. Drawing coordinates
// (rectangles and the clip, right and bottom exclusive) are shifted by the origin: drawing
// point (x, y) is pixel (x + OriginX, y + OriginY). A TDIB hands out one of these.
struct TTextSurface {
    std::uint8_t* Bits = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Stride = 0;
    std::int32_t OriginX = 0, OriginY = 0;
    std::int32_t ClipLeft = 0, ClipTop = 0, ClipRight = 0, ClipBottom = 0;
};

struct TTextRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TTextRectInt {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Colours are bitmap colours 0xAARRGGBB; opacity 0..256. With a measure bit (20 or 21) the
// rectangle is replaced by the text's box.
void DrawText(TTextSurface& surface, TQuickFont& font, const std::u16string& text, int opacity,
              std::uint32_t color, std::uint32_t flags, TTextRect& rect);
void DrawTextInRect(TTextSurface& surface, TQuickFont& font, const std::u16string& text,
                    int opacity, std::uint32_t color, std::uint32_t flags, TTextRectInt& rect);
void DrawTextAt(TTextSurface& surface, TQuickFont& font, const std::u16string& text, int opacity,
                std::uint32_t color, std::uint32_t flags, double x, double y);

// A platform colour 0x00BBGGRR as a bitmap colour, opaque.
constexpr std::uint32_t BitmapColor(std::int32_t color) {
    const auto c = static_cast<std::uint32_t>(color);
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

} // namespace tandem
