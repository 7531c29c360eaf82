/* The few POSIX module calls the C test host makes, over the Windows loader, so that the
 * plug-in suites written against it also run on the Windows build. */
#ifndef TANDEM_TESTS_WINDOWS_SHIM_DLFCN_H
#define TANDEM_TESTS_WINDOWS_SHIM_DLFCN_H

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#define RTLD_NOW 2
#define RTLD_LOCAL 0

static inline void* dlopen(const char* path, int flags) {
    (void)flags;
    return (void*)LoadLibraryA(path);
}
static inline void* dlsym(void* module, const char* name) {
    return (void*)GetProcAddress((HMODULE)module, name);
}
static inline int dlclose(void* module) {
    return FreeLibrary((HMODULE)module) ? 0 : 1;
}
static inline const char* dlerror(void) {
    return "the library did not load";
}

#endif
