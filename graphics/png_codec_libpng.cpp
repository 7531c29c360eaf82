// PNG pixels through libpng.
#include "graphics/png_codec.h"

#include <png.h>

#include <cstring>

namespace tandem::png {
namespace {

// A read cursor over the caller's bytes, which are not copied. `at` never passes `size`, so the
// remaining count in Read cannot wrap.
struct ReadSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void Read(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (src->size - src->at < length) png_error(png, "truncated");
    std::memcpy(out, src->data + src->at, length);
    src->at += length;
}

// Appends, so bytes already in the vector stay in front of the file.
void Write(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory output has nothing to flush, but a null callback would make libpng use its own stdio
// flush.
void Flush(png_structp) {}

// libpng requires that an error handler not return; this one jumps back to the setjmp of the
// running call.
void Error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void Warning(png_structp, png_const_charp) {}

} // namespace

// No C++ object with a destructor lives across setjmp.
bool DecodePixels(const std::uint8_t* data, std::size_t size, const Header& header, bool rgba,
                  std::uint8_t* rows, std::ptrdiff_t stride) {
    ReadSource src{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Volatile because it is assigned after setjmp and read after the jump, when an ordinary local
    // could have lost its value.
    png_bytep* volatile rowList = nullptr;
    // The first pass gets 0 from setjmp and goes on; an error comes back here with 1. rowList may
    // still be null then, which delete[] accepts.
    if (!info || setjmp(png_jmpbuf(png))) {
        delete[] rowList;
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, header.width, header.height);
    png_set_read_fn(png, &src, Read);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != header.width ||
        png_get_image_height(png, info) != header.height)
        png_error(png, "header");
    // Palette, low-depth grey and transparency entries are expanded, 16-bit samples cut to 8 and
    // grey widened to RGB, so each input format ends as 3 or 4 bytes per pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!rgba) png_set_strip_alpha(png);
    png_set_bgr(png);
    if (rgba) png_set_filler(png, 0xFF, PNG_FILLER_AFTER); // files without alpha: opaque
    png_set_interlace_handling(png);
    // Must follow the transformations, since it makes the row size checked next describe the
    // converted output: a 10-pixel RGBA row has to be 40 bytes.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(header.width) * (rgba ? 4 : 3))
        png_error(png, "layout");
    rowList = new png_bytep[header.height];
    // The signed multiplication lets a negative stride work, with `rows` at the highest address.
    for (png_uint_32 y = 0; y < header.height; ++y)
        rowList[y] = rows + std::ptrdiff_t(y) * stride;
    png_read_image(png, rowList);
    // Reads on to the end of the file, so truncation after the last row still fails the decode.
    png_read_end(png, nullptr);
    delete[] rowList;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool Encode(std::int32_t width, std::int32_t height, bool alpha, std::uint32_t pixelsPerMetre,
            const std::function<void(std::int32_t y, std::uint8_t* bgr)>& row,
            std::vector<std::uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Volatile for the same reason as the row list in DecodePixels.
    std::uint8_t* volatile pixels = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        delete[] pixels;
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, Write, Flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    png_set_bgr(png);
    png_write_info(png, info);
    pixels = new std::uint8_t[std::size_t(width) * (alpha ? 4 : 3)];
    for (std::int32_t y = 0; y < height; ++y) {
        // One buffer serves all rows and still holds the previous one, so the callback must fill
        // it completely.
        row(y, pixels);
        png_write_row(png, pixels);
    }
    png_write_end(png, nullptr);
    delete[] pixels;
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace tandem::png
