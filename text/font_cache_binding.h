// The binding to the font cache library: loaded once when the text module starts, its exports
// resolved by name. Without the library every entry stays null, a message box says so once,
// and text and timer operations do nothing. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "libs/fontcache/fontcache_abi.h"

namespace tandem {

struct TFontCacheApi {
    FontCache_AcquireFontFn AcquireFont = nullptr;
    FontCache_CleanUpFn CleanUp = nullptr;
    FontCache_GetStatsFn GetStats = nullptr;
    AcquireSharedThreadBankFn AcquireThreadBank = nullptr; // stored, never called
    AcquireSharedAnimTimerFn AcquireAnimTimer = nullptr;
};

const TFontCacheApi& FontCacheApi();

// Loads the library (once; a second call reports the first result) and hands its animation
// timer to the timing code. False when it could not be loaded. `path` replaces the search.
bool LoadFontCacheLibrary(const std::string& path = {});
void UnloadFontCacheLibrary();

// Replaces the binding (tests: a fake library, or none). Passing an empty table makes the
// library absent.
void SetFontCacheApi(const TFontCacheApi& api);

// Shows the failure once: through the platform's message box when one is installed, else on
// stderr. The message box is installed by the window system.
using TMessageBoxFn =
    std::function<void(const std::u16string& text, const std::u16string& caption)>;
void SetMessageBoxHandler(TMessageBoxFn show);

} // namespace tandem
