#include "text/font_cache_binding.h"

#include "platform/message_box.h"

#include <cstdio>

#include "platform/debug_log.h"
#include "platform/module.h"
#include "services/library_locator.h"
#include "services/missing_helpers.h"
#include "services/quick_timers.h"
#include "util/utf.h"

namespace tandem {
namespace {

struct Binding {
    TFontCacheApi api;
    ModuleHandle module = nullptr;
    // Set by a failed load too, and by SetFontCacheApi; only unloading clears it.
    bool tried = false;
    // Survives unloading, so the message box comes up once per process.
    bool reported = false;
    TMessageBoxFn message_box;
};

Binding& B() {
    static Binding b;
    return b;
}

template <typename Fn> Fn Resolve(ModuleHandle module, const char* name) {
    return reinterpret_cast<Fn>(ModuleSymbol(module, name));
}

constexpr const char* kFontsLoss = "its fonts";

void ReportMissing() {
    Binding& b = B();
    if (b.reported) return;
    b.reported = true;
    const std::u16string text = u"VirivUrovEveri DLL not found!";
    const std::u16string caption = u"Failed to load VirivUrovEveri";
    if (b.message_box) {
        b.message_box(text, caption);
    } else {
        // The window system's box: a dialog on a display, stderr when headless.
        MessageBox(0, Utf16ToUtf8(text), Utf16ToUtf8(caption), MB_OK | MB_ICONERROR);
    }
    DebugLog(Utf16ToUtf8(caption));
}

} // namespace

const TFontCacheApi& FontCacheApi() {
    return B().api;
}

bool LoadFontCacheLibrary(const std::string& path) {
    Binding& b = B();
    if (b.tried) return b.module != nullptr || b.api.AcquireFont != nullptr;
    b.tried = true;
    std::string error;
    b.module = path.empty() ? LoadSharedLibrary(FONTCACHE_LIBRARY_NAME, true, "", &error)
                            : LoadModule(path, &error);
    if (!b.module) {
        NoteMissingHelper(kFontsLoss, error);
        ReportMissing();
        return false;
    }
    b.api.AcquireFont = Resolve<FontCache_AcquireFontFn>(b.module, FONTCACHE_ACQUIRE_FONT);
    if (!b.api.AcquireFont)
        NoteMissingHelper(
            kFontsLoss,
            (path.empty() ? FindSharedLibrary(FONTCACHE_LIBRARY_NAME, true, "") : path) +
                " exports no " FONTCACHE_ACQUIRE_FONT);
    b.api.CleanUp = Resolve<FontCache_CleanUpFn>(b.module, FONTCACHE_CLEAN_UP);
    b.api.GetStats = Resolve<FontCache_GetStatsFn>(b.module, FONTCACHE_GET_STATS);
    b.api.AcquireThreadBank =
        Resolve<AcquireSharedThreadBankFn>(b.module, FONTCACHE_ACQUIRE_THREAD_BANK);
    b.api.AcquireAnimTimer =
        Resolve<AcquireSharedAnimTimerFn>(b.module, FONTCACHE_ACQUIRE_ANIM_TIMER);
    SetAnimTimerSource(b.api.AcquireAnimTimer);
    return true;
}

void UnloadFontCacheLibrary() {
    Binding& b = B();
    ForgetMissingHelper(kFontsLoss);
    SetAnimTimerSource(nullptr);
    b.api = {};
    if (b.module) FreeModule(b.module);
    b.module = nullptr;
    b.tried = false;
}

void SetFontCacheApi(const TFontCacheApi& api) {
    Binding& b = B();
    b.api = api;
    // Keeps a later LoadFontCacheLibrary from replacing this table with the real library's.
    b.tried = true;
    SetAnimTimerSource(api.AcquireAnimTimer);
}

void SetMessageBoxHandler(TMessageBoxFn show) {
    B().message_box = std::move(show);
}

} // namespace tandem
