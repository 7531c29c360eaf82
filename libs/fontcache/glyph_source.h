// Where the font cache's glyphs come from: a face loaded from a font file, set to one look
// (height, stretch, slant, weight), answering character indexes, advances, metrics and
// coverage images. One implementation per platform: FreeType on Linux
// (font_face_freetype.cpp), the platform's DirectWrite outlines with our own rasteriser on
// Windows (font_face_dwrite.cpp). The cache calls them under its lock only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/fontcache/fontcache_abi.h"

namespace fontcache {

// Coverage of one glyph, 0..255 per pixel, rows top-down.
struct Image {
    int left = 0; // pixels right of the pen
    int top = 0;  // pixels above the baseline
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // 0 ascent, 1 descent (positive), 2 line height, 3 cap height, 4 x-height, 5 the height
    // asked for, 6 average advance; pixels, before the horizontal stretch.
    virtual void Metrics(float out[7]) = 0;
    // The face's glyph for a character, 0 when it has none.
    virtual uint32_t GlyphIndex(uint32_t code) = 0;
    // The unhinted advance in pixels, before the horizontal stretch.
    virtual float Advance(uint32_t glyph) = 0;
    // The glyph emboldened, stretched, slanted and moved right by `phase` of a pixel
    // (0 <= phase < 1); an empty image for a glyph with an empty outline (a space). False,
    // with `out` left empty, when the glyph cannot be drawn at all.
    virtual bool Render(uint32_t glyph, double phase, Image* out) = 0;
};

// The look a source draws with; `weightPx` is the emboldening in pixels (negative thins).
struct GlyphLook {
    float height = 16;
    float aspect = 1;
    float italic = 0;
    float weightPx = 0;
    float weightAspect = 0;
    uint16_t hinting = 1;
};

// Makes the face library ready. The cache calls it before its own state exists, so that the
// library is torn down after the last font at exit.
void StartGlyphSources();
// Null when the file cannot be loaded or its face is not scalable. Faces are shared among
// sources of the same file.
std::unique_ptr<GlyphSource> OpenGlyphSource(const std::string& file, const GlyphLook& look);
// Faces loaded now, and dropping the ones no source uses any more.
int LiveFaceCount();
void ForgetUnusedFaces();

} // namespace fontcache
