// Text the font cache library draws on both builds, for comparing them: the same font
// files, looks and strings through the library's exports, into the same pixels. Shared by
// the Windows program that draws them (text_dump.cpp) and the Linux test that compares.
#pragma once

#include "libs/fontcache/fontcache_abi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tandem::text_samples {

struct Sample {
    const char* name;
    const char* file; // in the samples' font folder
    float height, aspect, weight, italic;
    std::uint32_t options;
    const char16_t* text;
};

// Faces and looks of the editor's styles (Part of the GUI's named styles), a slanted and an
// emboldened look, and the glyph font through its symbol mapping.
inline const Sample kSamples[] = {
    {"normal_11", "open-sans/OpenSans-Regular.ttf", 11, 0.92f, -0.075f, 0, 0, u"Low pass 1.25 kHz"},
    {"small_bold_9", "open-sans/OpenSans-Regular.ttf", 9, 1, 0.65f, 0, 0, u"FREQ  RESO  GAIN"},
    {"large_13", "open-sans/OpenSans-Regular.ttf", 13, 0.92f, -0.075f, 0, 0, u"Gain -12.0 dB"},
    {"digits_18", "open-sans/OpenSans-CondLight.ttf", 18, 1, 0.2f, 0, 0, u"0123456789"},
    {"slanted_16", "liberation2/LiberationSans-Regular.ttf", 16, 1, 0, 0.5f, 0, u"Äquator Wolke"},
    {"bold_22", "liberation2/LiberationSans-Bold.ttf", 22, 1.1f, 1.0f, 0, 0, u"Center"},
    {"glyphs_16", "CVGlyphsEx.cvfont", 16, 1, 0, 0, QFR_SymbolFont, u"ABCDEFGH"},
};

constexpr int kWidth = 220, kHeight = 40;

// The sample drawn black on white at (4, 4), or nothing when the library made no font.
// `hinting` as the request numbers it: 0 none, 1 the default.
inline std::vector<std::uint8_t> Draw(FontCache_AcquireFontFn acquire, const std::string& path,
                                      const Sample& s, std::uint16_t hinting) {
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4, 0xFF);
    TQuickFontRequest request{};
    request.Height = s.height;
    request.Aspect = s.aspect;
    request.Weight = s.weight;
    request.Italic = s.italic;
    request.Sharpness = 1;
    request.Filter = 1;
    request.Hinting = hinting;
    request.Options = s.options;
    TFontCacheFont* font = acquire(path.c_str(), &request);
    if (!font || !font->Ops->IsValid(font)) {
        if (font) font->Ops->Release(font);
        return {};
    }
    TQuickTextJob job{};
    job.Pixels = pixels.data();
    job.Stride = kWidth * 4;
    job.Width = kWidth;
    job.Height = kHeight;
    job.Left = 4;
    job.Top = 4;
    job.Right = kWidth - 4;
    job.Bottom = kHeight - 4;
    job.Text = reinterpret_cast<const std::uint16_t*>(s.text);
    job.Color = 0xFF000000;
    job.Opacity = 256;
    job.YSpacing = 1;
    job.MaxXSpacing = 8;
    font->Ops->RunTextJob(font, &job);
    font->Ops->Release(font);
    return pixels;
}

} // namespace tandem::text_samples
