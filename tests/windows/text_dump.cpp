// Draws the text samples with the Windows font cache library beside this program, unhinted
// and with the default hinting, and writes each as <name>.<hinting>.bgra (width and height as
// two 32-bit numbers, then the pixels) into the folder given. Usage: text_dump FONT_FOLDER
// GLYPH_FONT_FOLDER OUT_FOLDER.
#include "tests/windows/text_samples.h"

#include "platform/win32/windows_api.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: text_dump FONT_FOLDER GLYPH_FONT_FOLDER OUT_FOLDER\n");
        return 2;
    }
    HMODULE library = LoadLibraryW(L"VirivUrovEveri.dll");
    auto acquire = library ? reinterpret_cast<FontCache_AcquireFontFn>(reinterpret_cast<void*>(
                                 GetProcAddress(library, FONTCACHE_ACQUIRE_FONT)))
                           : nullptr;
    if (!acquire) {
        std::fprintf(stderr, "text_dump: the font cache library did not load\n");
        return 1;
    }
    int failed = 0;
    for (const auto& s : tandem::text_samples::kSamples) {
        const std::string file = s.file;
        const bool glyphFont = file.find('/') == std::string::npos;
        const std::string path = std::string(glyphFont ? argv[2] : argv[1]) + "\\" + file;
        for (std::uint16_t hinting : {0, 1}) {
            const auto pixels = tandem::text_samples::Draw(acquire, path, s, hinting);
            if (pixels.empty()) {
                std::fprintf(stderr, "text_dump: no font for %s (%s)\n", s.name, path.c_str());
                ++failed;
                continue;
            }
            const std::string out =
                std::string(argv[3]) + "\\" + s.name + "." + std::to_string(hinting) + ".bgra";
            std::FILE* f = std::fopen(out.c_str(), "wb");
            if (!f) {
                ++failed;
                continue;
            }
            const std::uint32_t size[2] = {tandem::text_samples::kWidth,
                                           tandem::text_samples::kHeight};
            std::fwrite(size, sizeof size, 1, f);
            std::fwrite(pixels.data(), 1, pixels.size(), f);
            std::fclose(f);
        }
    }
    return failed ? 1 : 0;
}
