/* A host written in plain C, as a foreign host would be: it loads the plug-in library by
 * path and talks to it only through the entry and the operation tables. */
#ifndef TANDEM_TESTS_C_HOST_H
#define TANDEM_TESTS_C_HOST_H

#include "plugin/protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { C_HOST_DISPATCH = 0, C_HOST_PARAM_CHANGED = 1, C_HOST_SHOW_HINT = 2 };
enum { C_HOST_MAX_CALLS = 512, C_HOST_TEXT = 256 };

typedef struct CHostCall {
    int kind;
    int32_t tag;
    int32_t id;
    intptr_t index;
    intptr_t value;
    char text[C_HOST_TEXT]; /* messages 22 and 85 (UTF-8 of the UTF-16 message), hints */
} CHostCall;

typedef struct CHost {
    TandemHost host; /* first: the plug-in holds a pointer to it */
    TandemPathManager paths;
    const char* catalogues; /* answered for path 1039; null: the host has no such path */
    int answer_nulls;       /* answer 29 and 71 with null */
    intptr_t main_window;
    CHostCall calls[C_HOST_MAX_CALLS];
    int count;
} CHost;

void c_host_init(CHost* host, const char* catalogues);
/* Loads the library with immediate binding; null with a reason in `error` on failure. */
void* c_host_load(const char* path, TandemCreatePlugInstanceFn* entry, char* error, int size);
void c_host_unload(void* module);
/* The ids of the dispatcher messages received with `tag`, in order; returns their count. */
int c_host_message_ids(const CHost* host, int32_t tag, int32_t* ids, int max);

#ifdef __cplusplus
}
#endif

#endif
