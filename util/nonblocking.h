// Marks an audio-thread entry non-blocking where the compiler can check it at run time (the
// real-time sanitizer build): any allocation, lock or system call inside then fails loudly.
// Elsewhere it is empty.
#pragma once

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define TANDEM_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef TANDEM_NONBLOCKING
#define TANDEM_NONBLOCKING
#endif
