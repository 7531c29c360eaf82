// The library's exports, unmangled; nothing else is visible outside it.
#include "libs/fontcache/anim_timer.h"
#include "libs/fontcache/font_cache.h"

#if !defined(_WIN32)
namespace {

// The cache's state is made as the library loads, so that at exit it goes after whatever its
// users made later: a client that releases its fonts from its own exit-time code finds them
// still there, even when its first font came long after the load. (A Windows library's
// objects go when it detaches, whenever they were made; and DirectWrite is not to be started
// while the loader runs.)
[[maybe_unused]] const bool kCacheStarted = (fontcache::StartCache(), true);

} // namespace
#endif

#if defined(_WIN32)
#define FONTCACHE_EXPORT extern "C" __declspec(dllexport)
#else
#define FONTCACHE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FONTCACHE_EXPORT TFontCacheFont* TANDEM_CALL
FontCache_AcquireFont(const char* path, const TQuickFontRequest* request) {
    return fontcache::AcquireFont(path, request);
}

FONTCACHE_EXPORT void TANDEM_CALL FontCache_CleanUp() {
    fontcache::CleanUp();
}

FONTCACHE_EXPORT void TANDEM_CALL FontCache_GetStats(TFontCacheStats* stats) {
    fontcache::GetStats(stats);
}

FONTCACHE_EXPORT void* TANDEM_CALL AcquireSharedThreadBank() {
    return nullptr;
}

FONTCACHE_EXPORT TAnimTimer* TANDEM_CALL AcquireSharedAnimTimer() {
    return fontcache::SharedAnimTimer();
}
