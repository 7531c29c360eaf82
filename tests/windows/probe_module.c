/* A library for the module-loading tests: it imports probe_dependency.dll and records the
 * thread's error mode in force while it was loaded. */
#include <windows.h>

__declspec(dllimport) int ProbeDependencyValue(void);

__declspec(dllexport) DWORD ProbeErrorModeAtLoad = 0xFFFFFFFFu;

__declspec(dllexport) int ProbeValue(void) {
    return ProbeDependencyValue() + 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) ProbeErrorModeAtLoad = GetThreadErrorMode();
    return TRUE;
}
