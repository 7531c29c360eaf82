// <windows.h> for the win32 backends and tests, without the macros that would rename this
// system's own functions (FreeModule, RegDeleteValue) or clash with the standard library.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef FreeModule
#undef RegDeleteValue
