// The library's single export and what happens once when the library loads.
#include "plugin/filter_plug.h"
#include "plugin/float_modes.h"
#include "plugin/gui_host.h"
#include "plugin/native_plug.h"
#include "plugin/plug_info.h"

#include "graphics/dsp_library.h"
#include "services/library_locator.h"
#include "util/utf.h"

#include <exception>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tandem {
namespace {

// The last instance went: everything the library made of the helpers goes, then the
// helpers, while the host's call (not the loader, with its lock) runs us. The next instance
// starts them again.
void LastInstanceGone() {
    EndGuiSession();
    UnloadDspLibrary();
}

// Runs when the library is loaded, before any instance exists, under the system loader's
// lock on Windows: no library is loaded here and no window made. Nothing of the window
// system is chosen either: a host that only loads the library, or only renders with it,
// never meets the display (gui_host.h).
#if !defined(_WIN32)
// The library's own finalisers run at dlclose before its static objects go and at exit()
// after them: only an unload has set this when those objects go.
bool g_unloading = false;
__attribute__((destructor)) void LibraryUnloading() {
    g_unloading = true;
}
#endif

struct LibraryLoad {
    LibraryLoad() {
        RecordModuleFolder();
#if !defined(_WIN32)
        SetUnloadProbe([] { return g_unloading; });
#endif
        PlugHelper().LastInstanceGone = LastInstanceGone;
        Application().OnIdle = [] { PlugHelper().OnIdle(); };
        LibraryStarted();
    }
};
const LibraryLoad libraryLoad;

// The helpers, at the first entry after the load (and again after the last instance went):
// the signal-processing library here, the font cache library with the text module (the
// instance's editor form, gui_host.h). Both are loaded before anything of theirs is held.
void StartHelpers() {
    LoadDspLibrary();
}

} // namespace
} // namespace tandem

extern "C" __attribute__((visibility("default"))) TANDEM_HOST_ENTRY TandemPlug* TANDEM_CALL
CreatePlugInstance(TandemHost* host, int32_t tag) {
    using namespace tandem;
    const FloatModeGuard modes; // construction computes the coefficients
    try {
        StartHelpers();
        SetUpTranslation(host, tag);
        return (new TTestPlug(tag, host))->Header();
    } catch (const std::exception& e) {
        // No instance is left to report through: the host that asked hears of it directly.
        ReportExceptionToHost(host, tag, Utf8ToUtf16(e.what()), u"");
    } catch (...) {
        ReportExceptionToHost(host, tag, u"Unknown exception", u"");
    }
    return nullptr;
}

#if defined(_WIN32)
// Runs under the loader's lock, before the library's static objects go: only a flag. A
// non-null `reserved` at detach means that the process is ending; its libraries are then
// detached in the system's order (a helper loaded after us first), so nothing of theirs may
// be released by the objects that go now.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) tandem::MarkProcessEnding();
    return TRUE;
}
#endif
