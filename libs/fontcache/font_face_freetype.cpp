// Glyphs through FreeType: its own hinting (light by default, the face's own instructions
// for QFH_Internal, none for QFH_None), emboldening and rasteriser.
#include "libs/fontcache/glyph_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

namespace fontcache {
namespace {

// The numeric order matters, because look.hinting is cast straight to this type.
enum Hinting : uint16_t { HintNone, HintDefault, HintLight, HintInternal, HintLcd };

// Closes the face with its last owner, which must happen while the library is still open.
struct Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

struct Library {
    FT_Library library = nullptr;
    std::unordered_map<std::string, std::weak_ptr<Face>> faces;
    Library() {
        // A null library makes LoadFace refuse every file.
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    // Clearing the map drops weak pointers and closes no face. FT_Done_FreeType destroys faces
    // that are still open, so sources must be gone before this runs.
    ~Library() {
        faces.clear();
        if (library) FT_Done_FreeType(library);
    }
};

Library& TheLibrary() {
    static Library library;
    return library;
}

// Reuses a live face for the same path, else opens the file's first face. It enters the map only
// after all checks, so failures are retried on the next call.
std::shared_ptr<Face> LoadFace(const std::string& file) {
    Library& lib = TheLibrary();
    if (file.empty() || !lib.library) return nullptr;
    if (auto it = lib.faces.find(file); it != lib.faces.end())
        if (auto face = it->second.lock()) return face;
    auto face = std::make_shared<Face>();
    if (FT_New_Face(lib.library, file.c_str(), 0, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    // Bitmap-only faces are refused, since Render needs outlines. The local shared_ptr closes the
    // face on return.
    if (!FT_IS_SCALABLE(face->face)) return nullptr;
    lib.faces[file] = face;
    return face;
}

class FreeTypeSource final : public GlyphSource {
public:
    // Takes over the size object and frees it in the destructor. The load flags are settled once
    // here and used by Render.
    FreeTypeSource(std::shared_ptr<Face> face, FT_Size size, const GlyphLook& look)
        : face_(std::move(face)), size_(size), look_(look) {
        switch (static_cast<Hinting>(look.hinting)) {
        case HintNone:
            loadFlags_ = FT_LOAD_NO_HINTING;
            break;
        case HintInternal:
            loadFlags_ = FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_AUTOHINT;
            break;
        default:
            loadFlags_ = FT_LOAD_TARGET_LIGHT; // grey output: no LCD filtering
            break;
        }
        // Makes FreeType load the outline even where the font embeds a bitmap for this size;
        // Render rejects other formats.
        loadFlags_ |= FT_LOAD_NO_BITMAP;
    }
    // Runs before face_ is destroyed. The order matters, because closing the face would already
    // free its sizes.
    ~FreeTypeSource() override { FT_Done_Size(size_); }

    void Metrics(float out[7]) override {
        FT_Face face = face_->face;
        // Works from design units rather than the active size's metrics, which FreeType may round
        // to whole pixels.
        const float scale = look_.height / static_cast<float>(face->units_per_EM);
        const float ascent = face->ascender * scale;
        const float descent = -face->descender * scale;
        float cap = 0.7f * look_.height;
        float xHeight = 0.5f * look_.height;
        float average = 0.5f * look_.height;
        // The table belongs to the face and is not freed here; it is null for fonts without one.
        // Versions below 2 have no cap height or x-height.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            if (os2->version >= 2 && os2->sCapHeight > 0) cap = os2->sCapHeight * scale;
            if (os2->version >= 2 && os2->sxHeight > 0) xHeight = os2->sxHeight * scale;
            if (os2->xAvgCharWidth > 0) average = os2->xAvgCharWidth * scale;
        }
        out[0] = ascent;
        out[1] = descent;
        out[2] = ascent + descent;
        out[3] = cap;
        out[4] = xHeight;
        out[5] = look_.height;
        out[6] = average;
    }

    uint32_t GlyphIndex(uint32_t code) override { return FT_Get_Char_Index(face_->face, code); }

    float Advance(uint32_t glyph) override {
        // Sources of different heights share one face, so each must activate its own size before
        // asking for scaled values.
        FT_Activate_Size(size_);
        FT_Fixed advance = 0;
        // Unhinted advances are not rounded to whole pixels. The result is 16.16 fixed point:
        // 786432 is 12 pixels.
        if (FT_Get_Advance(face_->face, glyph, FT_LOAD_NO_HINTING, &advance) != 0) return 0;
        return static_cast<float>(advance / 65536.0);
    }

    // The face's single glyph slot is shared and overwritten by the next load, so the pixels are
    // copied out before returning.
    bool Render(uint32_t glyph, double phase, Image* out) override {
        Image& img = *out;
        FT_Face face = face_->face;
        FT_Activate_Size(size_);
        if (FT_Load_Glyph(face, glyph, loadFlags_) != 0) return false;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        FT_Outline* outline = &slot->outline;
        if (look_.weightPx != 0) {
            // Outline coordinates are in 1/64 pixel: a weight of 0.5 gives 32, and the shift below
            // moves the glyph back by 16.
            const FT_Pos x = static_cast<FT_Pos>(std::lround(look_.weightPx * 64.0f));
            const FT_Pos y =
                static_cast<FT_Pos>(std::lround(look_.weightPx * look_.weightAspect * 64.0f));
            FT_Outline_EmboldenXY(outline, x, y);
            // Grow to both sides, so that emboldening does not push the text to the right.
            FT_Outline_Translate(outline, -x / 2, 0);
        }
        FT_Matrix matrix;
        matrix.xx = static_cast<FT_Fixed>(std::lround(look_.aspect * 65536.0));
        // Adds 0.4 of the height above the baseline to x at italic 1: a point 10 pixels up moves 4
        // to the right, while the baseline stays put.
        matrix.xy = static_cast<FT_Fixed>(std::lround(look_.italic * 0.4 * 65536.0));
        matrix.yx = 0;
        matrix.yy = 0x10000;
        FT_Outline_Transform(outline, &matrix);
        // Follows the matrix so that aspect does not scale the subpixel shift; a phase of 0.25
        // moves the outline 16 units.
        FT_Outline_Translate(outline, static_cast<FT_Pos>(std::lround(phase * 64)), 0);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
        img.left = slot->bitmap_left;
        img.top = slot->bitmap_top;
        img.width = static_cast<int>(bitmap.width);
        img.height = static_cast<int>(bitmap.rows);
        // Rows are packed without padding. A blank glyph such as a space has no rows, so the
        // buffer stays empty and the result is still true.
        img.coverage.resize(static_cast<std::size_t>(img.width) * img.height);
        const int pitch = std::abs(bitmap.pitch);
        for (int y = 0; y < img.height; ++y) {
            // A negative pitch means the rows are stored bottom up: with height 3, output row 0
            // reads stored row 2. Only the width is copied, as the pitch may include padding.
            const int row = bitmap.pitch >= 0 ? y : img.height - 1 - y;
            std::memcpy(&img.coverage[static_cast<std::size_t>(y) * img.width],
                        bitmap.buffer + static_cast<std::ptrdiff_t>(row) * pitch, img.width);
        }
        return true;
    }

private:
    std::shared_ptr<Face> face_;
    FT_Size size_;
    GlyphLook look_;
    FT_Int32 loadFlags_ = 0;
};

} // namespace

void StartGlyphSources() {
    TheLibrary();
}

std::unique_ptr<GlyphSource> OpenGlyphSource(const std::string& file, const GlyphLook& look) {
    std::shared_ptr<Face> face = LoadFace(file);
    if (!face) return nullptr;
    // Each source gets its own size on the shared face. It is freed here if setting it fails, and
    // otherwise passes to the source.
    FT_Size size = nullptr;
    if (FT_New_Size(face->face, &size) != 0) return nullptr;
    // FT_Set_Char_Size changes the active size; without this line it would resize another
    // source's.
    FT_Activate_Size(size);
    // At 72 dpi a point is a pixel, so height 12.5 becomes 800 in 26.6 units. The minimum of 1
    // keeps a tiny height from rounding to zero.
    const FT_F26Dot6 em = static_cast<FT_F26Dot6>(std::lround(look.height * 64.0f));
    if (FT_Set_Char_Size(face->face, 0, std::max<FT_F26Dot6>(em, 1), 72, 72) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    return std::make_unique<FreeTypeSource>(std::move(face), size, look);
}

int LiveFaceCount() {
    int count = 0;
    for (auto& [file, face] : TheLibrary().faces)
        count += face.expired() ? 0 : 1;
    return count;
}

// Only removes map entries; the faces behind them were closed when their last source went.
void ForgetUnusedFaces() {
    auto& faces = TheLibrary().faces;
    for (auto it = faces.begin(); it != faces.end();)
        it = it->second.expired() ? faces.erase(it) : std::next(it);
}

} // namespace fontcache
