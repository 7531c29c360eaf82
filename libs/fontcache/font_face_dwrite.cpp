// Glyphs on Windows: faces and outlines from DirectWrite, which Windows and Wine both carry
// (no MinGW build of FreeType is to be had), rasterised by glyph_raster.cpp the way the
// FreeType build does it. Metrics come from the face's own tables, read as FreeType reads
// them. DirectWrite offers no hinting of outlines: every hinting mode draws unhinted.
#include "libs/fontcache/dwrite_factory.h"
#include "libs/fontcache/glyph_raster.h"
#include "libs/fontcache/glyph_source.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace fontcache {
namespace {

// Big-endian fields of an OpenType table; 0 past its end.
struct Table {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // Both bytes must lie inside the table: with size 6, offset 4 is read and offset 5 gives 0.
    // Bytes 0xFF 0x38 become -200 through the signed cast.
    int16_t S16(uint32_t at) const {
        return at + 2 <= size ? int16_t((data[at] << 8) | data[at + 1]) : int16_t(0);
    }
    uint16_t U16(uint32_t at) const { return uint16_t(S16(at)); }
};

// Owns one reference to the DirectWrite face and gives it back when the last shared_ptr goes.
// Measurements stay in design units, so one Face can serve sources of different heights.
struct Face {
    IDWriteFontFace* face = nullptr;
    float unitsPerEm = 1;
    float ascender = 0, descender = 0; // design units, descender negative
    // Stays false when the face has no OS/2 table. capHeight and xHeight are filled only from
    // table version 2 on, so 0 there means unknown.
    bool hasOs2 = false;
    int os2Version = 0;
    float capHeight = 0, xHeight = 0, averageWidth = 0;
    ~Face() {
        if (face) face->Release();
    }
};

// Reads the vertical metrics as FreeType does: the horizontal header, else the typographic
// values of the OS/2 table, else its Windows values.
void ReadMetrics(Face& f) {
    DWRITE_FONT_METRICS m{};
    f.face->GetMetrics(&m);
    // Kept at 1 or more because it is later used as a divisor.
    f.unitsPerEm = std::max<float>(m.designUnitsPerEm, 1);
    // The table bytes belong to the face and are valid only until ReleaseFontTable, so the
    // callback must copy out what it needs. A missing table skips the callback and leaves the
    // defaults in place.
    auto withTable = [&](char a, char b, char c, char d, auto use) {
        const void* data = nullptr;
        UINT32 size = 0;
        void* context = nullptr;
        BOOL exists = FALSE;
        if (SUCCEEDED(f.face->TryGetFontTable(DWRITE_MAKE_OPENTYPE_TAG(a, b, c, d), &data, &size,
                                              &context, &exists)) &&
            exists) {
            use(Table{static_cast<const uint8_t*>(data), size});
            f.face->ReleaseFontTable(context);
        }
    };
    // Must run before the OS/2 step, which takes a zero ascender and descender to mean that this
    // header gave nothing.
    withTable('h', 'h', 'e', 'a', [&](const Table& t) {
        f.ascender = t.S16(4);
        f.descender = t.S16(6);
    });
    withTable('O', 'S', '/', '2', [&](const Table& t) {
        f.hasOs2 = true;
        f.os2Version = t.U16(0);
        f.averageWidth = t.S16(2);
        if (f.os2Version >= 2) {
            f.xHeight = t.S16(86);
            f.capHeight = t.S16(88);
        }
        if (f.ascender == 0 && f.descender == 0) {
            f.ascender = t.S16(68);
            f.descender = t.S16(70);
        }
        if (f.ascender == 0 && f.descender == 0) {
            f.ascender = t.U16(74);
            // The Windows descent is a positive distance below the baseline, so 434 is stored as
            // -434 to match the sign of the other sources.
            f.descender = -float(t.U16(76));
        }
    });
    // Last resort when neither table gave values: DirectWrite's own metrics, whose descent is
    // positive too.
    if (f.ascender == 0 && f.descender == 0) {
        f.ascender = m.ascent;
        f.descender = -float(m.descent);
    }
}

// Weak pointers let a face close once no source uses it. The key is the path text as given, so two
// spellings of one file load two faces.
struct Faces {
    std::unordered_map<std::string, std::weak_ptr<Face>> byFile;
};

Faces& TheFaces() {
    static Faces faces;
    return faces;
}

// Returns the live face for this path or opens it anew. Failures are not remembered, so a later
// call tries the file again.
std::shared_ptr<Face> LoadFace(const std::string& file) {
    IDWriteFactory* factory = DWriteFactory();
    if (file.empty() || !factory) return nullptr;
    auto& faces = TheFaces().byFile;
    // An expired entry falls through to a fresh load, which overwrites it below.
    if (auto it = faces.find(file); it != faces.end())
        if (auto face = it->second.lock()) return face;
    IDWriteFontFile* fontFile = nullptr;
    if (FAILED(factory->CreateFontFileReference(WidePath(file).c_str(), nullptr, &fontFile)))
        return nullptr;
    BOOL supported = FALSE;
    DWRITE_FONT_FILE_TYPE fileType;
    DWRITE_FONT_FACE_TYPE faceType;
    UINT32 count = 0;
    auto face = std::make_shared<Face>();
    // Analyze supplies the face type that CreateFontFace needs. Index 0 takes the first face of a
    // collection.
    if (SUCCEEDED(fontFile->Analyze(&supported, &fileType, &faceType, &count)) && supported &&
        count > 0)
        factory->CreateFontFace(faceType, 1, &fontFile, 0, DWRITE_FONT_SIMULATIONS_NONE,
                                &face->face);
    // Released on success and failure alike; a created face holds its own reference to the file.
    fontFile->Release();
    if (!face->face) return nullptr;
    ReadMetrics(*face);
    faces[file] = face;
    return face;
}

// Collects an outline in design units (y down) as pixels with y up.
class OutlineSink final : public IDWriteGeometrySink {
public:
    // The scale is pixels per design unit. The outline is held by reference and must outlive the
    // sink.
    OutlineSink(GlyphOutline& outline, double scale) : outline_(outline), scale_(scale) {}

    // IDWriteGeometrySink is another name for ID2D1SimplifiedGeometrySink, hence the second id. No
    // reference is counted here, since the sink's lifetime is that of the caller's stack frame.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (IsEqualIID(id, __uuidof(IUnknown)) ||
            IsEqualIID(id, __uuidof(ID2D1SimplifiedGeometrySink))) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack for one call.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE SetFillMode(D2D1_FILL_MODE) override {}
    void STDMETHODCALLTYPE SetSegmentFlags(D2D1_PATH_SEGMENT) override {}
    void STDMETHODCALLTYPE BeginFigure(D2D1_POINT_2F p, D2D1_FIGURE_BEGIN) override {
        outline_.BeginContour(X(p), Y(p));
    }
    void STDMETHODCALLTYPE AddLines(const D2D1_POINT_2F* points, UINT32 count) override {
        for (UINT32 i = 0; i < count; ++i)
            outline_.LineTo(X(points[i]), Y(points[i]));
    }
    void STDMETHODCALLTYPE AddBeziers(const D2D1_BEZIER_SEGMENT* b, UINT32 count) override {
        for (UINT32 i = 0; i < count; ++i)
            outline_.CubicTo(X(b[i].point1), Y(b[i].point1), X(b[i].point2), Y(b[i].point2),
                             X(b[i].point3), Y(b[i].point3));
    }
    // Nothing is passed on; the outline learns of a new contour from BeginContour.
    void STDMETHODCALLTYPE EndFigure(D2D1_FIGURE_END) override {}
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

private:
    double X(D2D1_POINT_2F p) const { return p.x * scale_; }
    // A point 700 units above the baseline arrives as -700 and, at scale 0.02, becomes 14 pixels
    // up.
    double Y(D2D1_POINT_2F p) const { return -p.y * scale_; }
    GlyphOutline& outline_;
    double scale_;
};

// One face at one look. It shares ownership of the Face, which keeps the entry in the face map
// alive.
class DWriteSource final : public GlyphSource {
public:
    // The scale reads face_, not the moved-from parameter, so face_ must stay declared before
    // scale_. Height 20 with 1000 units per em gives 0.02.
    DWriteSource(std::shared_ptr<Face> face, const GlyphLook& look)
        : face_(std::move(face)), look_(look), scale_(look.height / face_->unitsPerEm) {}

    void Metrics(float out[7]) override {
        const Face& f = *face_;
        const float ascent = f.ascender * scale_;
        // The sign flips so that callers get a positive descent: -200 units at scale 0.02 give 4
        // pixels.
        const float descent = -f.descender * scale_;
        // Fractions of the height stand in where the OS/2 table is absent, too old or holds no
        // positive value.
        float cap = 0.7f * look_.height;
        float xHeight = 0.5f * look_.height;
        float average = 0.5f * look_.height;
        if (f.hasOs2) {
            if (f.os2Version >= 2 && f.capHeight > 0) cap = f.capHeight * scale_;
            if (f.os2Version >= 2 && f.xHeight > 0) xHeight = f.xHeight * scale_;
            if (f.averageWidth > 0) average = f.averageWidth * scale_;
        }
        // The slot order must match the FreeType source, since values are told apart by position
        // alone. The line height in slot 2 includes no line gap.
        out[0] = ascent;
        out[1] = descent;
        out[2] = ascent + descent;
        out[3] = cap;
        out[4] = xHeight;
        out[5] = look_.height;
        out[6] = average;
    }

    // Index 0 is the missing glyph, and a failed lookup reports the same.
    uint32_t GlyphIndex(uint32_t code) override {
        UINT16 index = 0;
        const UINT32 codes[1] = {code};
        if (FAILED(face_->face->GetGlyphIndices(codes, 1, &index))) return 0;
        return index;
    }

    float Advance(uint32_t glyph) override {
        // DirectWrite indices have 16 bits; without this check the cast would turn 0x10005 into
        // glyph 5.
        if (glyph > 0xFFFF) return 0;
        const UINT16 index = UINT16(glyph);
        DWRITE_GLYPH_METRICS m{};
        if (FAILED(face_->face->GetDesignGlyphMetrics(&index, 1, &m, FALSE))) return 0;
        // Scales linearly without rounding: 600 units at height 20 and 1000 units per em give 12
        // pixels. Weight, aspect and italic do not enter.
        return float(m.advanceWidth * double(look_.height) / face_->unitsPerEm);
    }

    // False means the glyph could not be drawn; true with an empty image means there is nothing to
    // draw. The image is reset first, so no earlier content survives either result.
    bool Render(uint32_t glyph, double phase, Image* out) override {
        *out = Image{};
        if (glyph > 0xFFFF) return false;
        const UINT16 index = UINT16(glyph);
        GlyphOutline outline;
        OutlineSink sink(outline, scale_);
        // Asking for an em size of unitsPerEm yields the outline in design units, leaving all
        // scaling to the sink. Any other size here would scale the glyph twice.
        if (FAILED(face_->face->GetGlyphRunOutline(face_->unitsPerEm, &index, nullptr, nullptr, 1,
                                                   FALSE, FALSE, &sink)))
            return false;
        if (outline.Empty()) return true; // a space
        if (look_.weightPx != 0) {
            outline.Embolden(look_.weightPx, look_.weightPx * look_.weightAspect);
            // Grow to both sides, so that emboldening does not push the text to the right.
            outline.Transform(1, 0, -look_.weightPx / 2);
        }
        // Comes after emboldening, so the added weight is stretched and slanted with the rest of
        // the glyph. The factor 0.4 must equal the one in the FreeType source for both to slant
        // alike.
        outline.Transform(look_.aspect, look_.italic * 0.4, phase);
        outline.Rasterise(out);
        return true;
    }

private:
    std::shared_ptr<Face> face_;
    GlyphLook look_;
    float scale_;
};

} // namespace

// Returns null if creation failed, and that result is kept too, so LoadFace then fails for every
// file. Callers borrow the pointer and must not release it.
IDWriteFactory* DWriteFactory() {
    // Isolated: the host's own DirectWrite state is not touched. Made once, kept until exit.
    static IDWriteFactory* factory = [] {
        IUnknown* made = nullptr;
        if (FAILED(
                DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory), &made)))
            return static_cast<IDWriteFactory*>(nullptr);
        return static_cast<IDWriteFactory*>(made);
    }();
    return factory;
}

std::wstring WidePath(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures and the second fills the buffer. The length is passed
    // explicitly, so no terminator is counted; a failed measurement gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8Path(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

// Builds both function-local statics now instead of at the first font.
void StartGlyphSources() {
    DWriteFactory();
    TheFaces();
}

// Null when the face cannot be loaded. Sources opened for the same file share one face while any
// of them lives.
std::unique_ptr<GlyphSource> OpenGlyphSource(const std::string& file, const GlyphLook& look) {
    std::shared_ptr<Face> face = LoadFace(file);
    if (!face) return nullptr;
    return std::make_unique<DWriteSource>(std::move(face), look);
}

// Counts faces still held by a source; expired entries may linger in the map and count as 0.
int LiveFaceCount() {
    int count = 0;
    for (auto& [file, face] : TheFaces().byFile)
        count += face.expired() ? 0 : 1;
    return count;
}

void ForgetUnusedFaces() {
    auto& faces = TheFaces().byFile;
    // Erasing invalidates the current iterator, so the loop continues from the one erase returns.
    for (auto it = faces.begin(); it != faces.end();)
        it = it->second.expired() ? faces.erase(it) : std::next(it);
}

} // namespace fontcache
