/*
 * Checks loading and saving of BMP, TGA and PNG data, mostly with files built byte by byte in
 * memory. The helpers write headers without validating them, so the same helpers produce good
 * files and broken ones. Broken input has to end in EInvalidGraphic with the target bitmap
 * unchanged, which the tests check by loading into a small bitmap of known size. BMP pixel data
 * that merely ends early or runs outside the image is clipped instead.
 */
#include "graphics/dib.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tandem {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits, low byte first, over bytes that must already exist; the buffer does not
// grow. Put32 builds on this with the low half first.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A BMP file: 14-byte file header, 40-byte header, `tableBytes` of colour table or masks,
// then `pixels`.
Bytes MakeBMP(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
              std::uint32_t colours, const Bytes& table, const Bytes& pixels) {
    Bytes b(54);
    b[0] = 'B';
    b[1] = 'M';
    // Pixels start right after the table, so this offset grows with it: 54 without a table, 54 +
    // 16 with four colours. A test that needs a wrong offset overwrites it afterwards.
    Put32(b, 10, std::uint32_t(54 + table.size()));
    Put32(b, 14, 40);
    Put32(b, 18, std::uint32_t(width));
    Put32(b, 22, std::uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, std::uint32_t(bits));
    Put32(b, 30, compression);
    Put32(b, 46, colours);
    for (std::uint8_t v : table)
        b.push_back(v);
    for (std::uint8_t v : pixels)
        b.push_back(v);
    // The file size is written last because the table and pixels have only now been appended.
    Put32(b, 2, std::uint32_t(b.size()));
    return b;
}

// The CRC that PNG chunks carry, computed bit by bit. Subtracting the low bit from zero gives a
// mask of all ones or all zeros, so the polynomial is applied just when that bit is set. Needed to
// change a PNG header and still pass the checksum.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Makes n four-byte entries in which index i has the grey value i, so a decoded pixel shows its
// palette index directly: index 2 reads as 0xFF020202. Values wrap past 255, which does not matter
// to the 300-colour case, where the count alone is at fault.
Bytes GreyTable(int n) {
    Bytes t;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            t.push_back(k < 3 ? std::uint8_t(i) : 0);
    return t;
}

TEST(DIBFiles, BmpRoundTripsEveryDepth) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        // A width of 7 leaves part of a byte unused at 1 and 4 bits and makes the rows need
        // padding at 8, 16 and 24 bits as well.
        TDIB dib(7, 3, 32, true);
        for (int x = 0; x < 7; ++x)
            dib.FillRect({x, 0, x + 1, 3}, 0xFF000000u | std::uint32_t(x * 0x242424));
        // The depth is reduced before saving, so the loss of colour happens here and the file
        // itself must give back equal pixels.
        dib.SetBitCount(bits);
        Bytes saved = dib.SaveBMP();
        TDIB back;
        back.LoadBMP(saved.data(), saved.size());
        ASSERT_EQ(back.BitCount(), bits);
        ASSERT_EQ(back.Width(), 7);
        ASSERT_EQ(back.Height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(back.GetPixel(x, y), dib.GetPixel(x, y)) << x << "," << y;
    }
}

TEST(DIBFiles, BmpReadsBottomUpRowsCoreHeadersAndRle) {
    // 2 x 2 bottom-up 24-bit: the first stored row is the bottom one.
    Bytes pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // A row holds 2 * 3 = 6 bytes and two bytes of padding, so the second row starts at the ninth
    // byte. Bytes are in B, G, R order: 1, 2, 3 reads as 0xFF030201.
    Bytes file = MakeBMP(2, 2, 24, 0, 0, {}, pixels);
    TDIB dib;
    dib.LoadBMP(file.data(), file.size());
    EXPECT_EQ(dib.GetPixel(0, 1), 0xFF030201u);
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFF090807u);

    // RLE8: a run of 3 of index 2, end of line, two literal pixels, end of bitmap.
    Bytes rle = {3, 2, 0, 0, 0, 3, 1, 2, 1, 0, 0, 1};
    // The literal run holds the indexes 1, 2, 1 and a zero byte that pads it to an even length.
    // The first run covers three of four columns, so (3, 1) keeps index 0, which is black.
    file = MakeBMP(4, 2, 8, 1, 4, GreyTable(4), rle);
    dib.LoadBMP(file.data(), file.size());
    EXPECT_EQ(dib.GetPixel(2, 1), 0xFF020202u); // bottom row first
    EXPECT_EQ(dib.GetPixel(3, 1), 0xFF000000u);
    EXPECT_EQ(dib.GetPixel(1, 0), 0xFF020202u);
    EXPECT_EQ(dib.GetPixel(2, 0), 0xFF010101u);

    // RLE4: a run of 5 alternating indexes 1 and 2, then a literal run of 3 (padded).
    Bytes rle4 = {5, 0x12, 0, 3, 0x31, 0x20, 0, 1};
    // In the literal run 0x31, 0x20 the indexes are 3, 1, 2. Five columns are already filled, so
    // the 3 takes the sixth and the other two fall past the width and are dropped.
    file = MakeBMP(6, 1, 4, 2, 4, GreyTable(4), rle4);
    dib.LoadBMP(file.data(), file.size());
    ASSERT_EQ(dib.BitCount(), 4);
    std::uint32_t expect4[] = {1, 2, 1, 2, 1, 3};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dib.GetPixel(x, 0), 0xFF000000u | expect4[x] * 0x010101u) << x;

    // 32-bit bit fields in another order come back as B, G, R with alpha 255.
    Bytes masks(12);
    // Three masks for red, green and blue follow the header, where a colour table would be. The
    // first byte, 0x11, is therefore red and must move to byte 2 of the result.
    Put32(masks, 0, 0x000000FF); // red in the low byte
    Put32(masks, 4, 0x0000FF00);
    Put32(masks, 8, 0x00FF0000);
    file = MakeBMP(1, 1, 32, 3, 0, masks, {0x11, 0x22, 0x33, 0x00});
    dib.LoadBMP(file.data(), file.size());
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFF112233u);

    // A 12-byte core header with 3-byte colour table entries.
    Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0,    0,    0,    12,   0, 0, 0,
                  2,   0,   1, 0, 1, 0, 1, 0, 0, 0, 0,  0x10, 0x20, 0x30, 0x80, 0, 0, 0};
    // The pixels start at byte 32: 14 + 12 bytes of headers and two table entries of 3 bytes. In
    // the pixel byte 0x80 the top bit comes first, so the left pixel has index 1 and the right one
    // index 0.
    dib.LoadBMP(core.data(), core.size());
    ASSERT_EQ(dib.BitCount(), 1);
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFF302010u);
    EXPECT_EQ(dib.GetPixel(1, 0), 0xFF000000u);
}

TEST(DIBFiles, BadBmpFilesAreRefusedAndLeaveTheBitmapUnchanged) {
    Bytes good = MakeBMP(2, 2, 24, 0, 0, {}, Bytes(16, 0x55));
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    // Starts from a fresh copy of the good file for each case, so a case differs from a readable
    // file by its own change alone.
    auto with = [&](const char* what, auto change) {
        Bytes b = good;
        change(b);
        cases.push_back({what, b});
    };
    with("truncated header", [](Bytes& b) { b.resize(20); });
    with("wrong magic", [](Bytes& b) { b[0] = 'M'; });
    with("header size 64", [](Bytes& b) { Put32(b, 14, 64); });
    with("100000 x 100000", [](Bytes& b) {
        Put32(b, 18, 100000);
        Put32(b, 22, 100000);
    });
    // This height has no positive counterpart in 32 bits, so it must be refused before anything
    // negates it.
    with("height -2^31", [](Bytes& b) { Put32(b, 22, 0x80000000u); });
    with("zero width", [](Bytes& b) { Put32(b, 18, 0); });
    with("bit count 7", [](Bytes& b) { Put16(b, 28, 7); });
    with("RLE8 with 24 bits", [](Bytes& b) { Put32(b, 30, 1); });
    with("compression 9", [](Bytes& b) { Put32(b, 30, 9); });
    with("pixels past the file", [](Bytes& b) { Put32(b, 10, 100000); });
    // Eight bits can address 256 entries, so a count of 300 is refused even though the file does
    // contain them.
    cases.push_back({"300 colours", MakeBMP(2, 2, 8, 0, 300, GreyTable(300), Bytes(8))});
    // The header promises 256 entries, 1024 bytes, but 40 bytes follow.
    cases.push_back({"table past the file", MakeBMP(2, 2, 8, 0, 256, GreyTable(10), {})});
    Bytes zeroMask(12, 0);
    // Green and blue get usable masks, so the empty red mask is what is left to refuse.
    Put32(zeroMask, 4, 0x3E0);
    Put32(zeroMask, 8, 0x1F);
    cases.push_back({"zero red mask", MakeBMP(2, 2, 16, 3, 0, zeroMask, Bytes(8))});
    cases.push_back({"bit fields with 8 bits", MakeBMP(2, 2, 8, 3, 0, Bytes(12, 1), Bytes(8))});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDIB dib(1, 1, 32, true);
        // A known pixel as well as a known size: a loader that wrote into the bitmap before it had
        // checked the file would be caught by one or the other.
        dib.FillRect({0, 0, 1, 1}, 0xFF123456);
        try {
            dib.LoadBMP(c.file.data(), c.file.size());
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "DIB is invalid");
        }
        EXPECT_EQ(dib.Width(), 1);
        EXPECT_EQ(dib.GetPixel(0, 0), 0xFF123456u);
    }
    TDIB dib(1, 1, 32, true);
    dib.LoadBMP(nullptr, 0); // no bytes at all: unchanged, no error
    EXPECT_EQ(dib.Width(), 1);
}

TEST(DIBFiles, BmpDataThatEndsShortOrRunsOutsideIsClipped) {
    // Pixel data of one row only: the other row stays zero.
    Bytes file = MakeBMP(2, 2, 24, 0, 0, {}, {9, 9, 9, 9, 9, 9, 0, 0});
    TDIB dib;
    dib.LoadBMP(file.data(), file.size());
    EXPECT_EQ(dib.GetPixel(0, 1), 0xFF090909u);
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFF000000u);

    // RLE runs and deltas far beyond a 4 x 2 image, and an absolute run cut by the file end.
    Bytes rle = {255, 1, 0, 2, 200, 200, 9, 3, 0, 0, 0, 250, 1, 1};
    // The run of 255 stops at the right edge after 4 pixels. The jump by (200, 200) then leaves
    // the image, so the run of 9 draws nothing, and the literal run announces 250 pixels where two
    // bytes remain. None of this is an error; row 0 stays at index 0.
    file = MakeBMP(4, 2, 8, 1, 4, GreyTable(4), rle);
    dib.LoadBMP(file.data(), file.size());
    EXPECT_EQ(dib.Width(), 4);
    EXPECT_EQ(dib.GetPixel(3, 1), 0xFF010101u);
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFF000000u);
}

TEST(DIBFiles, BmpPaletteIndexesPastTheTableAreRefused) {
    // The pixels decide here, not the table size alone: a short table is accepted as long as the
    // indexes used lie inside it. At 4 bits 0x15 holds the indexes 1 and 5, and 5 is past a table
    // of 4. At 1 bit 0x40 starts with 0 and 1, and 1 is past a table of one.
    struct {
        const char* name;
        int bits, colours;
        Bytes pixels;
        bool refused;
    } cases[] = {
        {"8 bits, index 1 of 2", 8, 2, {1, 0, 0, 0}, false},
        {"8 bits, index 200 of 2", 8, 2, {1, 200, 0, 0}, true},
        {"4 bits, index 5 of 4", 4, 4, {0x15, 0, 0, 0}, true},
        {"4 bits, full table", 4, 16, {0xF1, 0, 0, 0}, false},
        {"1 bit, index 1 of 1", 1, 1, {0x40, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeBMP(2, 1, c.bits, 0, c.colours, GreyTable(c.colours), c.pixels);
        TDIB dib(3, 3, 32, true);
        if (c.refused) {
            EXPECT_THROW(dib.LoadBMP(file.data(), file.size()), EInvalidGraphic);
            EXPECT_EQ(dib.Width(), 3) << "the bitmap is unchanged";
        } else {
            EXPECT_NO_THROW(dib.LoadBMP(file.data(), file.size()));
            EXPECT_EQ(dib.Width(), 2);
        }
    }
}

// Builds the 18-byte header and leaves id text, colour map and pixels to the caller. A map length
// above 0 also sets the map flag and an entry size of 24 bits. The descriptor byte stays 0, which
// means rows stored from the bottom up.
Bytes TgaHeader(int type, int width, int height, int depth, int idLength, int mapLength) {
    Bytes h(18, 0);
    h[0] = std::uint8_t(idLength);
    h[1] = mapLength ? 1 : 0;
    h[2] = std::uint8_t(type);
    Put16(h, 5, std::uint32_t(mapLength));
    h[7] = mapLength ? 24 : 0;
    Put16(h, 12, std::uint32_t(width));
    Put16(h, 14, std::uint32_t(height));
    h[16] = std::uint8_t(depth);
    return h;
}

TEST(DIBFiles, TgaSkipsIdAndColourMapAndRefusesWhatItCannotRead) {
    Bytes file = TgaHeader(2, 2, 2, 24, 5, 2);
    // Eleven filler bytes lie between header and pixels. A loader that failed to skip them would
    // show 0xEE in the first pixels.
    file.insert(file.end(), 5 + 2 * 3, 0xEE); // id text and colour map
    // TGA rows have no padding, so the second row starts straight after 6 bytes and its last pixel
    // is 10, 11, 12.
    Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    file.insert(file.end(), rows.begin(), rows.end());
    TDIB dib;
    dib.LoadTGA(file.data(), file.size());
    ASSERT_EQ(dib.BitCount(), 24);
    EXPECT_EQ(dib.GetPixel(0, 1), 0xFF030201u); // stored bottom-up
    EXPECT_EQ(dib.GetPixel(1, 0), 0xFF0C0B0Au);

    struct {
        const char* what;
        Bytes file;
    } bad[] = {
        {"RLE type 10", TgaHeader(10, 2, 2, 24, 0, 0)},
        {"colour-mapped type 1", TgaHeader(1, 2, 2, 8, 0, 0)},
        {"depth 8", TgaHeader(2, 2, 2, 8, 0, 0)},
        {"truncated", TgaHeader(2, 2, 2, 32, 0, 0)},
        {"short header", Bytes(10, 0)},
        {"zero width", TgaHeader(2, 0, 2, 24, 0, 0)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        TDIB keep(1, 1, 32, true);
        EXPECT_THROW(keep.LoadTGA(c.file.data(), c.file.size()), EInvalidGraphic);
        EXPECT_EQ(keep.Width(), 1);
    }
}

TEST(DIBFiles, PngKeepsAlphaPremultipliesAndReadsTheDensity) {
    TDIB dib(3, 2, 32, true);
    dib.FillRect({0, 0, 3, 2}, 0x80402010);
    dib.PPI = 144;
    Bytes rgba = dib.SavePNG(true);
    ASSERT_FALSE(rgba.empty());

    TDIB back;
    // With premultiplying off, the stored bytes come back as they were saved; the second load of
    // the same data shows the difference.
    back.PremultiplyOnLoad = false;
    back.LoadPNG(rgba.data(), rgba.size());
    EXPECT_EQ(back.BitCount(), 32);
    EXPECT_EQ(back.GetPixel(2, 1), 0x80402010u);
    EXPECT_EQ(back.PPI, 144);
    back.PremultiplyOnLoad = true;
    back.LoadPNG(rgba.data(), rgba.size());
    // (c * 128 + 127) / 255 per colour byte.
    EXPECT_EQ(back.GetPixel(0, 0), 0x80201008u);

    // The RGB form drops alpha; a density below 96 reads as 96.
    dib.PPI = 50;
    // The density of 50 is below the minimum, so this one file tests both the dropped alpha and
    // the lower limit.
    Bytes rgb = dib.SavePNG(false);
    back.LoadPNG(rgb.data(), rgb.size());
    EXPECT_EQ(back.BitCount(), 24);
    EXPECT_EQ(back.PPI, 96);
    EXPECT_EQ(back.GetPixel(0, 0), 0xFF402010u);
}

TEST(DIBFiles, BadPngFilesAreRefused) {
    TDIB dib(2, 2, 32, true);
    Bytes good = dib.SavePNG(true);
    Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    Bytes magic = good;
    // Breaks the signature, whose second byte is 'P'.
    magic[1] = 'X';
    // IHDR of 100000 x 100000 (the CRC is recomputed so only the size is wrong).
    Bytes huge = good;
    Put32(huge, 16, 0);
    for (int i = 0; i < 4; ++i) {
        // PNG numbers have the high byte first, the reverse of Put32: 100000 is stored as 00 01 86
        // A0. Width is at byte 16, height at byte 20.
        huge[16 + std::size_t(i)] = std::uint8_t(100000u >> (24 - 8 * i));
        huge[20 + std::size_t(i)] = std::uint8_t(100000u >> (24 - 8 * i));
    }
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from byte 12, and is
    // stored right after them at byte 29.
    std::uint32_t crc = Crc32(huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        huge[29 + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    for (const Bytes* b : {&truncated, &magic, &huge}) {
        TDIB keep(1, 1, 32, true);
        EXPECT_THROW(keep.LoadPNG(b->data(), b->size()), EInvalidGraphic);
        EXPECT_EQ(keep.Width(), 1);
    }
}

TEST(DIBFiles, FileNamesChooseTheFormatByUpperCasedExtension) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    fs::path dir = fs::temp_directory_path() / ("dib_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TDIB dib(4, 3, 32, true);
    dib.FillRect({0, 0, 4, 3}, 0xFF336699);
    // The buffer starts zeroed, so a file shorter than four bytes gives zeros, not leftover
    // memory.
    auto head = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        char b[4] = {};
        in.read(b, 4);
        return std::string(b, 4);
    };
    dib.SaveToFile((dir / "a.PnG").string());
    EXPECT_EQ(head(dir / "a.PnG"), "\x89PNG");
    dib.SaveToFile((dir / "a.bmp").string());
    EXPECT_EQ(head(dir / "a.bmp").substr(0, 2), "BM");
    // Without an extension the format falls back to BMP.
    dib.SaveToFile((dir / "noext").string());
    EXPECT_EQ(head(dir / "noext").substr(0, 2), "BM");

    Bytes tga = TgaHeader(2, 1, 1, 32, 0, 0);
    tga.insert(tga.end(), {1, 2, 3, 4});
    // The temporary stream closes at the end of this statement, so all 18 + 4 bytes are on disk
    // before the file is loaded.
    std::ofstream(dir / "b.Tga", std::ios::binary).write(reinterpret_cast<char*>(tga.data()), 22);
    TDIB loaded;
    loaded.LoadFromFile((dir / "b.Tga").string());
    EXPECT_EQ(loaded.GetPixel(0, 0), 0x04030201u);
    loaded.LoadFromFile((dir / "a.PnG").string());
    // The alpha is 255, so premultiplying on load leaves the colour as it was.
    EXPECT_EQ(loaded.GetPixel(3, 2), 0xFF336699u);
    EXPECT_THROW(loaded.LoadFromFile((dir / "missing.bmp").string()), EInvalidGraphic);
    fs::remove_all(dir);
}

} // namespace
} // namespace tandem
