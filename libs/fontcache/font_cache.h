// The inside of the font cache library: font objects that share faces, rasterise glyphs on
// first use and keep them, and run text jobs into premultiplied B, G, R, A pixel windows.
// Every entry point may be called from any thread; one lock serialises the work.
#pragma once

#include <cstdint>
#include <string>

#include "libs/fontcache/fontcache_abi.h"

namespace fontcache {

// The request with every field made usable: heights 1..1000, finite factors in sane ranges,
// unknown filter and hinting values taken as the defaults.
TQuickFontRequest SanitizeRequest(const TQuickFontRequest* request);

// Makes the cache's state (once; every entry point makes it on first use too).
void StartCache();

TFontCacheFont* AcquireFont(const char* path, const TQuickFontRequest* request);
void CleanUp();
void GetStats(TFontCacheStats* stats);

// Forgets the font's cached glyphs, so the next text job rasterises afresh (benchmarks).
void DropGlyphs(TFontCacheFont* font);

// The file a font object loaded (empty when none); for tests and diagnostics.
std::string LoadedFile(TFontCacheFont* font);

} // namespace fontcache
