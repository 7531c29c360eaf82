// A host that loads the plug-in library, shows an editor and then leaves in one of the ways
// real hosts do: ending the process with the library still loaded (after destroying its
// instance, or with the instance and its editor still there), or unloading it and loading it
// again. One program per case (the case is its argument), since a process's end is the
// thing tested: it exits with 0 when everything held, and says what did not.
//
// Windows (under Wine): a host window of its own, its own message loop; an access violation
// anywhere, the libraries' detach included, ends the process with kCrashed. Linux: the
// headless window system, pumped through IdleNotify.
#include "tests/plugin/c_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <link.h>
#endif

namespace {

constexpr int kFailed = 1;
constexpr int kCrashed = 3;

#if defined(_WIN32)
const char* const kLibraries[] = {"TandemPlug.dll", "dsp_ippv2.dll", "VirivUrovEveri.dll"};
#else
const char* const kLibraries[] = {"TandemPlug.so", "dsp_ippv2.so", "VirivUrovEveri.so"};
#endif
const char* const kPlugin = kLibraries[0];
const char* const kHelpers[] = {kLibraries[1], kLibraries[2]};

bool g_failed = false;

void Fail(const std::string& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    g_failed = true;
}

#if defined(_WIN32)
bool Loaded(const char* name) {
    return GetModuleHandleA(name) != nullptr;
}

// First chance: Wine's loader would swallow a fault inside a library's detach. A fault in
// our libraries, or in code no longer mapped, ends the process.
LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
        code != EXCEPTION_PRIV_INSTRUCTION)
        return EXCEPTION_CONTINUE_SEARCH;
    HMODULE module = nullptr;
    char file[MAX_PATH] = "no module";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(info->ExceptionRecord->ExceptionAddress), &module))
        GetModuleFileNameA(module, file, MAX_PATH);
    // The system's own libraries take some faults on purpose and handle them (the text
    // engine's font probing under Wine).
    if (module && _strnicmp(file, "C:\\windows\\", 11) == 0) return EXCEPTION_CONTINUE_SEARCH;
    std::fprintf(stderr, "FAILED: exception 0x%08lx at %p (%s)\n", static_cast<unsigned long>(code),
                 info->ExceptionRecord->ExceptionAddress, file);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), kCrashed);
    return EXCEPTION_CONTINUE_SEARCH;
}

class HostWindow {
public:
    HostWindow() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LifetimeHostWindow";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(0, wc.lpszClassName, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                40, 500, 200, nullptr, nullptr, wc.hInstance, nullptr);
    }
    intptr_t Handle() const { return reinterpret_cast<intptr_t>(hwnd_); }

private:
    HWND hwnd_ = nullptr;
};

// The host's loop: everything the thread gets is dispatched, whoever it is for.
void Pump(TandemPlug*, int ms) {
    const DWORD start = GetTickCount();
    MSG m;
    while (GetTickCount() - start < DWORD(ms)) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}
#else
struct LoadedObject {
    const char* name;
    bool found = false;
    bool pinned = false; // built to stay mapped once loaded (-z nodelete)
};

int Visit(dl_phdr_info* info, size_t, void* data) {
    auto* wanted = static_cast<LoadedObject*>(data);
    const char* slash = std::strrchr(info->dlpi_name, '/');
    if (std::strcmp(slash ? slash + 1 : info->dlpi_name, wanted->name) != 0) return 0;
    wanted->found = true;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        const auto* entry =
            reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NODELETE) != 0)
                wanted->pinned = true;
    }
    return 1;
}

// A library built to stay once loaded counts as unloaded when nothing else is left of it
// to check.
bool Loaded(const char* name, bool countPinned = true) {
    LoadedObject wanted{name};
    dl_iterate_phdr(Visit, &wanted);
    return wanted.found && (countPinned || !wanted.pinned);
}

class HostWindow {
public:
    // Without a display the plug-in takes a host's window on trust (gui_host.h).
    intptr_t Handle() const { return 0x5EED; }
};

void Pump(TandemPlug* plug, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until)
        if (plug) plug->Ops->IdleNotify(plug);
}
#endif

void ExpectHelpers(bool loaded, const char* when) {
    for (const char* helper : kHelpers)
#if defined(_WIN32)
        if (Loaded(helper) != loaded)
#else
        if (Loaded(helper, loaded) != loaded)
#endif
            Fail(std::string(helper) + (loaded ? " not loaded " : " still loaded ") + when);
}

struct Library {
    void* module = nullptr;
    TandemCreatePlugInstanceFn entry = nullptr;
    CHost host{};

    bool Load() {
        char error[512] = "";
        module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
        if (!module) Fail(std::string("load: ") + error);
        c_host_init(&host, nullptr);
        return module != nullptr;
    }
    TandemPlug* Create(int32_t tag) {
        TandemPlug* plug = entry(&host.host, tag);
        if (!plug) Fail("no instance");
        return plug;
    }
    void Unload() {
        c_host_unload(module);
        module = nullptr;
    }
};

// An instance with its editor shown in the host's window and the loop run for a while.
TandemPlug* ShowEditor(Library& library, const HostWindow& window, int32_t tag) {
    TandemPlug* plug = library.Create(tag);
    if (!plug) return nullptr;
    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, window.Handle());
    Pump(plug, 300);
    return plug;
}

void CloseAndDestroy(TandemPlug* plug) {
    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
    Pump(plug, 50);
    plug->Ops->DestroyInstance(plug);
}

int Finish() {
    std::fflush(stderr);
    return g_failed ? kFailed : 0;
}

// The process ends with the library loaded (the exit handlers and the libraries' detach run).
[[noreturn]] void ExitNow() {
    std::fflush(stdout);
    std::exit(Finish());
}

void ExitAfterDestroy() {
    Library library;
    HostWindow window;
    if (!library.Load()) return;
    TandemPlug* plug = ShowEditor(library, window, 1);
    if (!plug) return;
    CloseAndDestroy(plug);
    Pump(nullptr, 100);
    ExitNow();
}

// A second instance after the first went (the helpers loaded again), then the end with it
// and its editor still there.
void ExitWithEditor() {
    Library library;
    HostWindow window;
    if (!library.Load()) return;
    TandemPlug* first = ShowEditor(library, window, 1);
    if (!first) return;
    CloseAndDestroy(first);
    TandemPlug* plug = ShowEditor(library, window, 2);
    if (!plug) return;
    Pump(plug, 200);
    ExitNow();
}

void UnloadAndReload() {
    ExpectHelpers(false, "before the plug-in");
    HostWindow window;
    for (int round = 1; round <= 2; ++round) {
        const std::string when = " (round " + std::to_string(round) + ")";
        Library library;
        if (!library.Load()) return;
        TandemPlug* plug = library.Create(round);
        if (!plug) return;
        ExpectHelpers(true, ("with the first instance" + when).c_str());
        plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, window.Handle());
        Pump(plug, 300);
        CloseAndDestroy(plug);
        library.Unload();
        if (Loaded(kPlugin)) Fail("the plug-in still loaded after its unload" + when);
        ExpectHelpers(false, ("after the plug-in's unload" + when).c_str());
        // Whatever of ours were left (a timer, a hook, a window procedure) would run here, in
        // code that is gone.
        Pump(nullptr, 1000);
    }
}

} // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    AddVectoredExceptionHandler(1, OnException);
#endif
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exit-after-destroy")
        ExitAfterDestroy();
    else if (mode == "exit-with-editor")
        ExitWithEditor();
    else if (mode == "unload-reload")
        UnloadAndReload();
    else
        Fail("unknown case '" + mode + "' (exit-after-destroy, exit-with-editor, unload-reload)");
    return Finish();
}
