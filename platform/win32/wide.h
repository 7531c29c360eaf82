// UTF-8 <-> the UTF-16 of the wide Windows API, shared by the win32 backends.
#pragma once

#include "util/utf.h"

#include <string>
#include <string_view>

namespace tandem::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide API is UTF-16");

inline std::wstring Wide(std::string_view utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

inline std::string Narrow(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

} // namespace tandem::win32
