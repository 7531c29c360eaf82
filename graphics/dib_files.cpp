// Image files: BMP (own reader and writer), PNG through libpng, TGA (uncompressed true colour).
// Every reader checks each header field against the data it has before it reads, builds the
// new image aside, and only then replaces the bitmap's image, so a refused file leaves the
// bitmap as it was.
#include "graphics/dib.h"
#include "graphics/dsp_library.h"
#include "graphics/pixel_ops.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tandem {

namespace {

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(kDIBInvalid);
}

// Little-endian reads built byte by byte, so they work at unaligned addresses and on any host byte
// order. The caller must already have checked that the bytes exist.
std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string UpperExtension(const std::string& name) {
    std::size_t slash = name.find_last_of("/\\");
    std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory name: "a.b/c" has no extension, while
    // "a.b/c.png" gives ".PNG" with the dot included.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// ---- BMP ----

// Decodes RLE8 (bits 8) or RLE4 (bits 4) data into an image of that depth. Runs and deltas
// that leave the image are clipped; data that ends early leaves the rest zero.
void DecodeRLE(const std::uint8_t* p, const std::uint8_t* end, TDIB& dib, int bits, bool bottomUp) {
    std::int32_t w = dib.Width(), h = dib.Height();
    // Position in file order, where y counts rows as they are stored and put() turns them into
    // bitmap rows. Clipped pixels still advance x, so 64 bits keep a long series of runs from
    // overflowing it.
    std::int64_t x = 0, y = 0;
    auto put = [&](std::int64_t px, std::int64_t py, unsigned index) {
        if (px < 0 || py < 0 || px >= w || py >= h) return;
        std::int32_t row = std::int32_t(bottomUp ? h - 1 - py : py);
        std::uint8_t* line = dib.ScanLine(row);
        if (bits == 8) {
            line[px] = std::uint8_t(index);
        } else {
            // Two pixels share a byte, the even one in the high half. Only that half is replaced,
            // so the neighbour survives: pixel 3 changes the low half of byte 1.
            std::uint8_t& b = line[px / 2];
            b = (px & 1) ? std::uint8_t((b & 0xF0) | (index & 0xF))
                         : std::uint8_t((b & 0x0F) | (index << 4));
        }
    };
    // Each command takes two bytes, so a single trailing byte is ignored. Once y passes the last
    // row nothing more could be visible and decoding stops.
    while (end - p >= 2 && y < h) {
        unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i, ++x)
                put(x, y, bits == 8 ? value : (i & 1) ? value & 0xF : value >> 4);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (end - p < 2) break;
            // A delta only moves the position forward; the pixels it jumps over are not written.
            x += p[0];
            y += p[1];
            p += 2;
        } else { // absolute run of `value` pixels, padded to 16 bits
            // Values 0 to 2 were taken as commands above, so a run here has at least 3 pixels.
            // Five RLE4 pixels need 3 bytes and occupy 4 with padding. Limiting this to the bytes
            // left keeps p from passing the end when the run is cut short.
            std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
            std::size_t padded = (bytes + 1) & ~std::size_t(1);
            std::size_t have = std::min<std::size_t>(padded, std::size_t(end - p));
            for (unsigned i = 0; i < value; ++i, ++x) {
                std::size_t at = bits == 8 ? i : i / 2;
                if (at >= have) break;
                put(x, y, bits == 8 ? p[at] : (i & 1) ? p[at] & 0xF : p[at] >> 4);
            }
            p += have;
        }
    }
}

void ReadBMP(TDIB& dib, const std::uint8_t* data, std::size_t size) {
    // The 14-byte file header plus the 4-byte size field of the next header must be present before
    // either is read. The following test then covers the fixed header fields.
    if (size < 14 + 4 || data[0] != 'B' || data[1] != 'M') Invalid();
    std::uint32_t offBits = U32(data + 10);
    const std::uint8_t* h = data + 14;
    std::size_t rest = size - 14;
    std::uint32_t headerSize = U32(h);
    if ((headerSize != 12 && headerSize != 40) || rest < headerSize) Invalid();

    std::int64_t width, height;
    int bitCount;
    std::uint32_t compression = 0, colours = 0;
    int entryBytes;
    if (headerSize == 12) {
        // The 12-byte header has 16-bit dimensions and three-byte colour entries; the 40-byte one
        // has signed 32-bit dimensions and four-byte entries.
        width = U16(h + 4);
        height = std::int16_t(U16(h + 6));
        bitCount = U16(h + 10);
        entryBytes = 3;
    } else {
        width = std::int32_t(U32(h + 4));
        height = std::int32_t(U32(h + 8));
        bitCount = U16(h + 14);
        compression = U32(h + 16);
        colours = U32(h + 32);
        entryBytes = 4;
    }
    bool bottomUp = height > 0;
    height = height < 0 ? -height : height; // 64 bits: -(-2^31) does not wrap
    // Accepted pairs of compression and depth: 0 is plain pixels, 1 is RLE8, 2 is RLE4 and 3 is
    // plain pixels with explicit channel masks. Later code relies on this, for example when it
    // treats RLE data that is not 8-bit as 4-bit.
    bool pairOk = (compression == 0 && (bitCount == 1 || bitCount == 4 || bitCount == 8 ||
                                        bitCount == 16 || bitCount == 24 || bitCount == 32)) ||
                  (compression == 1 && bitCount == 8) || (compression == 2 && bitCount == 4) ||
                  (compression == 3 && (bitCount == 16 || bitCount == 32));
    if (!pairOk || !DIBSizeAllowed(width, height, bitCount)) Invalid();
    if ((compression == 1 || compression == 2) && !bottomUp) Invalid();
    if (colours > 256) Invalid();
    // A count of zero stands for the full table of the depth, so 4 bits means 16 entries. Deeper
    // images do not read a table here.
    if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;

    // From here `at` is the offset from the start of the info header to the next unread part:
    // first the masks, if there are any, then the colour table.
    std::size_t at = headerSize;
    TBitFields masks;
    if (bitCount == 16) masks = {0x7C00, 0x3E0, 0x1F};
    if (compression == 3) {
        if (rest < at + 12) Invalid();
        masks = {U32(h + at), U32(h + at + 4), U32(h + at + 8)};
        // A zero mask has no lowest set bit to shift by, and extract() below would divide by zero.
        if (!masks.RedMask || !masks.GreenMask || !masks.BlueMask) Invalid();
        at += 12;
    }
    std::uint32_t table[256] = {};
    if (bitCount <= 8) {
        if (rest < at + std::size_t(colours) * entryBytes) Invalid();
        for (std::uint32_t i = 0; i < colours; ++i, at += entryBytes)
            table[i] = h[at] | (h[at + 1] << 8) | (h[at + 2] << 16);
    }
    // Without a stated offset the pixels follow the table directly: a 40-byte header and 256
    // four-byte entries put them at 14 + 40 + 1024 = 1078.
    if (offBits == 0) offBits = std::uint32_t(14 + at);
    if (offBits > size) Invalid();

    int storeBits = bitCount == 32 && compression == 3 ? 32 : bitCount;
    TDIB result(std::int32_t(width), std::int32_t(height), storeBits, true);
    std::memcpy(result.ColorTable(), table, sizeof table);
    const std::uint8_t* pixels = data + offBits;
    std::size_t available = size - offBits;

    if (compression == 1 || compression == 2) {
        DecodeRLE(pixels, pixels + available, result, bitCount, bottomUp);
    } else {
        std::size_t stride = std::size_t(DIBStride(width, bitCount));
        for (std::int64_t r = 0; r < height; ++r) {
            std::size_t offset = std::size_t(r) * stride;
            // Pixel data may end early. The last row present is copied as far as it goes, and the
            // rows after it are left as the new bitmap had them.
            if (offset >= available) break;
            std::size_t n = std::min(stride, available - offset);
            std::int32_t row = std::int32_t(bottomUp ? height - 1 - r : r);
            std::memcpy(result.ScanLine(row), pixels + offset, n);
        }
        if (compression == 3 && bitCount == 32) {
            // Bring arbitrary 32-bit masks into the standard B, G, R order, alpha 255.
            auto extract = [](std::uint32_t v, std::uint32_t mask) {
                int shift = std::countr_zero(mask);
                std::uint64_t max = mask >> shift;
                return std::uint32_t(std::uint64_t((v & mask) >> shift) * 255 / max);
            };
            for (std::int32_t y = 0; y < result.Height(); ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(result.ScanLine(y));
                for (std::int32_t x = 0; x < result.Width(); ++x) {
                    std::uint32_t v = row[x];
                    row[x] = 0xFF000000u | extract(v, masks.BlueMask) |
                             (extract(v, masks.GreenMask) << 8) | (extract(v, masks.RedMask) << 16);
                }
            }
        }
    }
    // 16-bit pixels stay packed as the file had them, so the bitmap must carry the masks that
    // describe them; 32-bit pixels were already rearranged above.
    if (bitCount == 16) result.SetBitFields(masks);
    // An index past the colour table would read colours the file never gave.
    if (bitCount <= 8 && colours < (1u << bitCount)) {
        for (std::int32_t y = 0; y < result.Height(); ++y) {
            const std::uint8_t* row = result.ScanLine(y);
            for (std::int32_t x = 0; x < result.Width(); ++x) {
                // Pixels are packed from the high bits down. For 4-bit pixel 3, bit is 12, which
                // selects byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                const int bit = x * bitCount;
                const unsigned index =
                    (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                if (index >= colours) Invalid();
            }
        }
    }
    dib.Assign(result);
}

// ---- PNG ----

struct PngReadSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngReadSource*>(png_get_io_ptr(png));
    // at never exceeds size, so the subtraction cannot wrap. png_error does not return, which
    // keeps the copy from running on truncated data.
    if (src->size - src->at < length) png_error(png, "truncated");
    std::memcpy(out, src->data + src->at, length);
    src->at += length;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

// libpng requires its error handler not to return, so this jumps back to the setjmp of the running
// DecodePng or EncodePng, which frees what was allocated and returns false.
void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Returns false on any libpng error; no C++ object with a destructor lives across setjmp.
bool DecodePng(const std::uint8_t* data, std::size_t size, TDIB*& out, std::int32_t& ppm,
               bool premultiply) {
    PngReadSource src{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Both pointers are assigned after setjmp and read again after a jump back. Without volatile
    // their values would be indeterminate there, and the cleanup could free the wrong address.
    // Starting at null lets the cleanup run at any stage.
    TDIB* volatile result = nullptr;
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        delete result;
        delete[] rows;
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxDIBSide, kMaxDIBSide);
    png_set_read_fn(png, &src, PngRead);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    // Alpha is kept only for 8-bit RGBA. Grey with alpha, 16-bit RGBA and palette transparency all
    // lose it and become 24-bit images.
    bool rgba8 = colourType == PNG_COLOR_TYPE_RGB_ALPHA && depth == 8;
    int bitCount = rgba8 ? 32 : 24;
    if (!DIBSizeAllowed(w, h, bitCount)) png_error(png, "size");

    // These requests bring every colour type to 8-bit B, G, R, with A for rgba8. They must come
    // before png_read_update_info, which makes the row size reflect them. The check after it
    // ensures that libpng will not write more per row than the bitmap was sized for.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!rgba8) png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(w) * (bitCount / 8)) png_error(png, "layout");

    result = new TDIB(std::int32_t(w), std::int32_t(h), bitCount, true);
    rows = new png_bytep[h];
    // libpng decodes straight into the bitmap's rows. Reading through a table of row pointers lets
    // it revisit rows during the passes of an interlaced image.
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = result->ScanLine(std::int32_t(y));
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    ppm = 0;
    // Only a density given per metre is used, capped so that it fits a signed 32-bit value;
    // otherwise ppm stays 0, which LoadPNG turns into 96 PPI.
    if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER)
        ppm = std::int32_t(std::min<png_uint_32>(xppm, 1u << 30));
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    // The bitmap holds straight alpha until this point. 24-bit results have no alpha to multiply
    // by, and a caller can keep straight values by turning premultiply off.
    if (rgba8 && premultiply)
        gDsp.Premul(result->ScanLine(0), result->Stride(), result->Width(), result->Height());
    out = result;
    return true;
}

bool EncodePng(const TDIB& dib, bool alpha, std::vector<std::uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::uint8_t* volatile row = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        delete[] row;
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(dib.Width()), png_uint_32(dib.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One inch is 1/39.37 metre, so 96 PPI becomes 3780 pixels per metre. PPI is clamped first, to
    // at least 96 and to a maximum whose product still fits 32 bits.
    png_uint_32 ppm =
        png_uint_32(RoundHalfEven(std::clamp(dib.PPI, 96, 1 << 20) * 39.37007874015748));
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    int channels = alpha ? 4 : 3;
    row = new std::uint8_t[std::size_t(dib.Width()) * std::size_t(channels)];
    for (std::int32_t y = 0; y < dib.Height(); ++y) {
        for (std::int32_t x = 0; x < dib.Width(); ++x) {
            // GetPixel takes drawing coordinates, so the origin is subtracted to walk the whole
            // bitmap from its top left pixel. The colour comes back as 0xAARRGGBB whatever the
            // depth and is split into PNG's R, G, B order.
            std::uint32_t c = dib.GetPixel(x - dib.OriginX(), y - dib.OriginY());
            std::uint8_t* p = row + std::size_t(x) * std::size_t(channels);
            p[0] = std::uint8_t(c >> 16);
            p[1] = std::uint8_t(c >> 8);
            p[2] = std::uint8_t(c);
            if (alpha) p[3] = std::uint8_t(c >> 24);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    delete[] row;
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- TGA ----

void ReadTGA(TDIB& dib, const std::uint8_t* data, std::size_t size) {
    if (size < 18) Invalid();
    unsigned idLength = data[0];
    unsigned mapType = data[1];
    unsigned imageType = data[2];
    unsigned mapLength = U16(data + 5);
    unsigned mapEntryBits = data[7];
    std::int64_t width = U16(data + 12), height = U16(data + 14);
    unsigned depth = data[16], descriptor = data[17];
    if (imageType != 2 || mapType > 1) Invalid();
    // 15-bit and 16-bit pixels both take two bytes; any other unlisted depth yields 0 and is
    // refused.
    int bpp = depth == 15 || depth == 16 ? 2 : depth == 24 ? 3 : depth == 32 ? 4 : 0;
    if (!bpp) Invalid();
    int bitCount = bpp * 8;
    if (!DIBSizeAllowed(width, height, bitCount)) Invalid();
    std::size_t offset = 18 + std::size_t(idLength);
    // A true colour image may still carry a colour map, which is skipped without being used. Entry
    // sizes round up to whole bytes, so 256 entries of 15 bits take 512 bytes.
    if (mapType == 1) offset += std::size_t(mapLength) * ((mapEntryBits + 7) / 8);
    std::size_t rowBytes = std::size_t(width) * std::size_t(bpp);
    // The offset is tested first because size - offset would wrap if it were larger. Dividing the
    // remaining bytes by the row size avoids a product that could overflow.
    if (offset > size || (size - offset) / rowBytes < std::size_t(height)) Invalid();

    TDIB result(std::int32_t(width), std::int32_t(height), bitCount, true);
    if (bitCount == 16) result.SetBitFields({0x7C00, 0x3E0, 0x1F});
    // This descriptor bit marks the top row as stored first; without it the file starts with the
    // bottom row.
    bool topDown = descriptor & 0x20;
    for (std::int64_t r = 0; r < height; ++r) {
        std::int32_t row = std::int32_t(topDown ? r : height - 1 - r);
        // TGA rows have no padding, while the bitmap's rows are padded to four bytes, so each is
        // copied separately: 3 pixels of 24 bits are 9 bytes in the file and 12 in the bitmap.
        std::memcpy(result.ScanLine(row), data + offset + std::size_t(r) * rowBytes, rowBytes);
    }
    dib.Assign(result);
}

} // namespace

void TDIB::LoadBMP(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return; // a stream with no bytes leaves the bitmap as it was
    ReadBMP(*this, data, size);
}

std::vector<std::uint8_t> TDIB::SaveBMP() const {
    std::vector<std::uint8_t> out;
    if (Empty()) return out;
    const TDIBSharedImage& im = *image_;
    int tableEntries = BitCount_ <= 8 ? 1 << BitCount_ : 0;
    // Everything between the 14-byte file header and the pixels: 16-bit images add three masks,
    // and depths up to 8 add a full colour table. Pixels therefore start at 66 for 16 bits, 1078
    // for 8 bits and 54 for 24 or 32 bits.
    std::uint32_t headerBytes = 40 + (BitCount_ == 16 ? 12 : 0) + std::uint32_t(tableEntries) * 4;
    std::uint32_t offBits = 14 + headerBytes;
    std::uint64_t rowBytes = std::uint64_t(DIBStride(Width_, BitCount_));
    std::uint64_t total = offBits + rowBytes * std::uint64_t(Height_);
    out.reserve(std::size_t(total));
    out.push_back('B');
    out.push_back('M');
    Put32(out, std::uint32_t(total));
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, std::uint32_t(Width_));
    // A negative height marks the rows as top-down, the order in which the loop below writes them.
    Put32(out, std::uint32_t(-Height_));
    Put16(out, 1);
    Put16(out, std::uint32_t(BitCount_));
    // Compression 3 tells readers to expect the channel masks written after the header. It must
    // agree with the 12 bytes counted in headerBytes.
    Put32(out, BitCount_ == 16 ? 3 : 0);
    Put32(out, std::uint32_t(rowBytes * std::uint64_t(Height_)));
    std::uint32_t ppm =
        std::uint32_t(RoundHalfEven(std::clamp(PPI, 96, 1 << 20) * 39.37007874015748));
    Put32(out, ppm);
    Put32(out, ppm);
    Put32(out, std::uint32_t(tableEntries));
    Put32(out, 0);
    if (BitCount_ == 16) {
        Put32(out, im.Masks.RedMask);
        Put32(out, im.Masks.GreenMask);
        Put32(out, im.Masks.BlueMask);
    }
    for (int i = 0; i < tableEntries; ++i)
        Put32(out, im.ColorTable[i] & 0xFFFFFF);
    // The file's rows are padded to four bytes; a wrapped bitmap's own rows may be tighter.
    const std::uint64_t pixelBytes = (std::uint64_t(Width_) * BitCount_ + 7) / 8;
    for (std::int32_t y = 0; y < Height_; ++y) {
        const std::uint8_t* row = im.Bits + std::ptrdiff_t(y) * Stride_;
        out.insert(out.end(), row, row + pixelBytes);
        // Three 24-bit pixels take 9 bytes in a 12-byte row, so 3 zero bytes follow.
        out.insert(out.end(), rowBytes - pixelBytes, 0);
    }
    return out;
}

void TDIB::LoadPNG(const std::uint8_t* data, std::size_t size) {
    TDIB* decoded = nullptr;
    std::int32_t ppm = 0;
    if (!DecodePng(data, size, decoded, ppm, PremultiplyOnLoad)) Invalid();
    // DecodePng hands over a new bitmap only on success, and this owner frees it even if Assign
    // throws. The image itself lives on through the shared pointer.
    std::unique_ptr<TDIB> owner(decoded);
    Assign(*owner);
    // A density of 11811 pixels per metre gives 300 PPI. Missing or lower densities end at 96.
    PPI = std::max(96, int(RoundHalfEven(ppm / 39.37007874015748)));
}

std::vector<std::uint8_t> TDIB::SavePNG(bool alpha) const {
    std::vector<std::uint8_t> out;
    // A failed encode may have left part of a file in the buffer. It is dropped, so a failure
    // returns the same empty result as an empty bitmap.
    if (Empty() || !EncodePng(*this, alpha, out)) out.clear();
    return out;
}

void TDIB::LoadTGA(const std::uint8_t* data, std::size_t size) {
    ReadTGA(*this, data, size);
}

void TDIB::LoadFromFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw EInvalidGraphic("cannot open " + name);
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    // Checked before the buffer is allocated. The extra 1 MiB leaves room for headers and tables
    // around the largest permitted pixel data, and a negative length means that the position could
    // not be determined.
    if (length < 0 || length > kMaxDIBBytes + (1 << 20)) Invalid();
    in.seekg(0);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    in.read(reinterpret_cast<char*>(data.data()), length);
    std::string ext = UpperExtension(name);
    if (ext == ".PNG")
        LoadPNG(data.data(), data.size());
    else if (ext == ".TGA")
        LoadTGA(data.data(), data.size());
    else
        LoadBMP(data.data(), data.size());
}

void TDIB::SaveToFile(const std::string& name) const {
    // The bytes are complete before the target is opened and truncated, so an exception during
    // encoding leaves an existing file alone. An empty bitmap encodes to no bytes and produces a
    // zero-length file.
    std::vector<std::uint8_t> bytes = UpperExtension(name) == ".PNG" ? SavePNG() : SaveBMP();
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw EInvalidGraphic("cannot write " + name);
}

} // namespace tandem
