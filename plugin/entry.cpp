// The library's single export and what happens once when the library loads.
#include "plugin/native_plug.h"
#include "plugin/plug_info.h"
#include "plugin/test_plug.h"

namespace tandem {
namespace {

// Runs when the library is loaded, before any instance exists.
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
    TandemPlug* plug = nullptr;
    GuardedCall([&] {
        SetUpTranslation(host, tag);
        plug = (new TTestPlug(tag, host))->Header();
    });
    return plug;
}
