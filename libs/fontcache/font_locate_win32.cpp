// Finding font files on Windows, in the order font_locate.h gives: the file itself; beside
// this library (or in its "fonts" folder); the system's font folder; for a Windows face that
// is not installed, the stand-in of the table, found by its exact name; a file of the same
// name among the installed fonts; and else, with `substitute`, a face of the family the name
// stands for. The installed fonts are DirectWrite's system font collection.
#include "libs/fontcache/dwrite_factory.h"
#include "libs/fontcache/font_locate.h"
#include "libs/fontcache/font_names.h"

#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <mutex>
#include <vector>

namespace fontcache {
namespace {

bool IsFile(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string LibraryFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LibraryFolder), &self))
        return {};
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(self, path, DWORD(std::size(path)));
    if (n == 0 || n >= std::size(path)) return {};
    std::string folder = Utf8Path(std::wstring(path, n));
    const auto slash = folder.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string SystemFontFolder() {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return Utf8Path(path) + "\\";
}

// Compares family names as fontconfig does: case and blanks do not count.
std::wstring Squeezed(const std::wstring& name) {
    std::wstring out;
    for (wchar_t c : name)
        if (c != L' ' && c != L'-') out.push_back(wchar_t(std::towlower(wint_t(c))));
    return out;
}

template <typename T> struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

std::wstring FirstName(IDWriteLocalizedStrings* names) {
    if (!names || names->GetCount() == 0) return {};
    UINT32 length = 0;
    if (FAILED(names->GetStringLength(0, &length))) return {};
    std::wstring text(length + 1, L'\0');
    if (FAILED(names->GetString(0, text.data(), length + 1))) return {};
    text.resize(length);
    return text;
}

// The local file behind a font of the collection.
std::string FileOf(IDWriteFont* font) {
    Released<IDWriteFontFace> face;
    if (FAILED(font->CreateFontFace(&face.p))) return {};
    UINT32 count = 0;
    if (FAILED(face.p->GetFiles(&count, nullptr)) || count == 0) return {};
    std::vector<IDWriteFontFile*> files(count, nullptr);
    if (FAILED(face.p->GetFiles(&count, files.data()))) return {};
    std::string path;
    const void* key = nullptr;
    UINT32 keySize = 0;
    Released<IDWriteFontFileLoader> loader;
    Released<IDWriteLocalFontFileLoader> local;
    if (SUCCEEDED(files[0]->GetReferenceKey(&key, &keySize)) &&
        SUCCEEDED(files[0]->GetLoader(&loader.p)) &&
        SUCCEEDED(loader.p->QueryInterface(__uuidof(IDWriteLocalFontFileLoader),
                                           reinterpret_cast<void**>(&local.p)))) {
        UINT32 length = 0;
        if (SUCCEEDED(local.p->GetFilePathLengthFromKey(key, keySize, &length))) {
            std::wstring wide(length + 1, L'\0');
            if (SUCCEEDED(local.p->GetFilePathFromKey(key, keySize, wide.data(), length + 1))) {
                wide.resize(length);
                path = Utf8Path(wide);
            }
        }
    }
    for (IDWriteFontFile* f : files)
        if (f) f->Release();
    return path;
}

// The weight, stretch and slant a file name's style part asks for ("CondLight").
void StyleOf(const FamilyGuess& guess, DWRITE_FONT_WEIGHT* weight, DWRITE_FONT_STRETCH* stretch,
             DWRITE_FONT_STYLE* style) {
    std::string s;
    for (char c : guess.style)
        s.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    *weight = guess.bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL;
    if (s.find("semibold") != std::string::npos) *weight = DWRITE_FONT_WEIGHT_SEMI_BOLD;
    if (s.find("extrabold") != std::string::npos) *weight = DWRITE_FONT_WEIGHT_EXTRA_BOLD;
    if (s.find("light") != std::string::npos) *weight = DWRITE_FONT_WEIGHT_LIGHT;
    *stretch = s.find("cond") != std::string::npos ? DWRITE_FONT_STRETCH_CONDENSED
                                                   : DWRITE_FONT_STRETCH_NORMAL;
    *style = guess.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL;
}

// The best face of the first family among `families` that is installed.
std::string MatchFamily(const std::vector<std::wstring>& families, const FamilyGuess& guess) {
    IDWriteFactory* factory = DWriteFactory();
    if (!factory) return {};
    Released<IDWriteFontCollection> fonts;
    if (FAILED(factory->GetSystemFontCollection(&fonts.p, FALSE))) return {};
    DWRITE_FONT_WEIGHT weight;
    DWRITE_FONT_STRETCH stretch;
    DWRITE_FONT_STYLE style;
    StyleOf(guess, &weight, &stretch, &style);
    const UINT32 count = fonts.p->GetFontFamilyCount();
    for (const std::wstring& wanted : families) {
        const std::wstring key = Squeezed(wanted);
        for (UINT32 i = 0; i < count; ++i) {
            Released<IDWriteFontFamily> family;
            Released<IDWriteLocalizedStrings> names;
            if (FAILED(fonts.p->GetFontFamily(i, &family.p)) ||
                FAILED(family.p->GetFamilyNames(&names.p)) || Squeezed(FirstName(names.p)) != key)
                continue;
            Released<IDWriteFont> font;
            if (FAILED(family.p->GetFirstMatchingFont(weight, stretch, style, &font.p))) continue;
            if (std::string file = FileOf(font.p); IsFile(file)) return file;
        }
    }
    return {};
}

// Every installed font file, taken once.
const std::vector<std::string>& InstalledFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        IDWriteFactory* factory = DWriteFactory();
        Released<IDWriteFontCollection> fonts;
        if (!factory || FAILED(factory->GetSystemFontCollection(&fonts.p, FALSE))) return out;
        for (UINT32 i = 0; i < fonts.p->GetFontFamilyCount(); ++i) {
            Released<IDWriteFontFamily> family;
            if (FAILED(fonts.p->GetFontFamily(i, &family.p))) continue;
            for (UINT32 k = 0; k < family.p->GetFontCount(); ++k) {
                Released<IDWriteFont> font;
                if (FAILED(family.p->GetFont(k, &font.p))) continue;
                if (std::string file = FileOf(font.p); !file.empty()) out.push_back(file);
            }
        }
        std::sort(out.begin(), out.end()); // a stable choice when a name is there twice
        return out;
    }();
    return files;
}

// A file of exactly this name (any case): beside the library, in the system's font folder,
// among the installed fonts.
std::string FindByName(const std::string& base) {
    static const std::string own = LibraryFolder();
    if (!own.empty())
        for (const std::string& candidate : {own + base, own + "fonts\\" + base})
            if (IsFile(candidate)) return candidate;
    static const std::string system = SystemFontFolder();
    if (!system.empty() && IsFile(system + base)) return system + base;
    const std::string lower = Lower(base);
    for (const std::string& file : InstalledFiles())
        if (Lower(BaseName(file)) == lower) return file;
    return {};
}

std::mutex g_lookupMutex;

} // namespace

std::string LocateFontFile(const std::string& requested, bool substitute) {
    if (IsFile(requested)) return requested;
    const std::string base = BaseName(requested);
    if (base.empty() || base.size() > 255) return {};

    std::lock_guard lock(g_lookupMutex);
    if (std::string file = FindByName(base); !file.empty()) return file;
    // A Windows face this system lacks (Wine has few of them): its stand-in.
    if (const char* standIn = StandInFile(base))
        if (std::string file = FindByName(standIn); !file.empty()) return file;
    if (!substitute) return {};
    const FamilyGuess guess = GuessFamily(StemOf(base));
    if (guess.family.empty()) return {};
    return MatchFamily({WidePath(guess.family)}, guess);
}

} // namespace fontcache
