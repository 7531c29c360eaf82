/*
 * Reads the leading fields of a PNG straight from memory, without decoding pixels. ReadHeader
 * needs the signature and a 13-byte IHDR at the very start, while PixelsPerMetre walks the chunks
 * from offset 8 without checking the signature. Neither verifies chunk checksums.
 */
#include "graphics/png_codec.h"

#include <algorithm>
#include <cstring>

namespace tandem::png {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

} // namespace

bool ReadHeader(const std::uint8_t* data, std::size_t size, Header* out) {
    // Signature, then the header chunk: length 13, "IHDR", width, height, depth, colour type.
    if (!data || size < 8 + 8 + 13 || std::memcmp(data, kSignature, 8) != 0) return false;
    const std::uint8_t* h = data + 8;
    if (BigEndian32(h) != 13 || std::memcmp(h + 4, "IHDR", 4) != 0) return false;
    out->width = BigEndian32(h + 8);
    out->height = BigEndian32(h + 12);
    out->bitDepth = h[16];
    out->colourType = h[17];
    return true;
}

std::int32_t PixelsPerMetre(const std::uint8_t* data, std::size_t size) {
    // The chunks before the image data; the physical size chunk must come before it.
    std::size_t at = 8;
    // Testing size >= 8 first keeps size - 8 from wrapping; the lengths below are likewise
    // compared by subtraction.
    while (data && size >= 8 && at <= size - 8) {
        const std::uint32_t length = BigEndian32(data + at);
        const std::uint8_t* type = data + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        if (length > size - at - 8) break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            const std::uint8_t* body = data + at + 8;
            if (body[8] != 1) return 0; // 1: the metre
            // The cap keeps the value positive as a signed integer.
            return std::int32_t(std::min<std::uint32_t>(BigEndian32(body), 1u << 30));
        }
        if (length > size - at - 12) break;
        // The 12 covers length, type and checksum: an IHDR at 8 with 13 bytes puts the next chunk
        // at 33.
        at += std::size_t(length) + 12;
    }
    return 0;
}

} // namespace tandem::png
