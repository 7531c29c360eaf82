// DirectWrite for the Windows build of the font cache: one isolated factory for the faces
// and the font lookup, and the path conversions its calls need.
#pragma once

#include "platform/win32/windows_api.h"

#include <d2d1.h>
#include <dwrite.h>

#include <string>

namespace fontcache {

// Null when the system has no DirectWrite.
IDWriteFactory* DWriteFactory();

std::wstring WidePath(const std::string& utf8);
std::string Utf8Path(const std::wstring& wide);

} // namespace fontcache
