// Writes 32-bit images as PNG files (the host's screenshots).
#pragma once

#include "platform/gdi.h"

#include <string>

namespace tandem::host {

// Premultiplied B, G, R, A pixels to a straight-alpha RGBA PNG. False with `error` set when
// the file cannot be written.
bool WritePng(const std::string& path, const PixelImage& image, std::string* error);

} // namespace tandem::host
