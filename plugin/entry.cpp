// The library's single export and what happens once when the library loads.
#include "plugin/filter_plug.h"
#include "plugin/float_modes.h"
#include "plugin/gui_host.h"
#include "plugin/native_plug.h"
#include "plugin/plug_info.h"

#include "util/utf.h"

#include <exception>

namespace tandem {
namespace {

// Runs when the library is loaded, before any instance exists. Nothing of the window
// system is chosen or made here: a host that only loads the library, or only renders with
// it, never meets the display (gui_host.h).
struct LibraryLoad {
    LibraryLoad() {
        RecordModuleFolder();
        PlugHelper();
        Application().OnIdle = [] { PlugHelper().OnIdle(); };
        LibraryStarted();
    }
};
const LibraryLoad libraryLoad;

} // namespace
} // namespace tandem

extern "C" __attribute__((visibility("default"))) TANDEM_HOST_ENTRY TandemPlug* TANDEM_CALL
CreatePlugInstance(TandemHost* host, int32_t tag) {
    using namespace tandem;
    const FloatModeGuard modes; // construction computes the coefficients
    try {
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
