/*
 * Plays the host for a plug-in: the callbacks in two operation tables log dispatcher messages,
 * parameter changes and hints in the CHost and answer from its fields. The plug-in holds pointers
 * to members of that struct, so each callback first works back from its pointer to the whole
 * CHost. c_host_init has to run before a plug-in gets the host, since it installs both tables.
 */
#include "tests/plugin/c_host.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static CHost* host_of(TandemHost* host) {
    return (CHost*)host;
}
/* The path manager sits inside CHost, not at its start, so its offset is subtracted; a plain cast
   would give a wrong address. */
static CHost* host_of_paths(TandemPathManager* paths) {
    return (CHost*)((char*)paths - offsetof(CHost, paths));
}

static CHostCall* record(CHost* host, int kind, int32_t tag, int32_t id, intptr_t index,
                         intptr_t value) {
    static CHostCall overflow;
    /* Once 512 calls are stored, later ones share one scratch record: callers still get a writable
       record, but count stays at 512 and those calls are lost to readers. */
    CHostCall* call = host->count < C_HOST_MAX_CALLS ? &host->calls[host->count++] : &overflow;
    memset(call, 0, sizeof *call);
    call->kind = kind;
    call->tag = tag;
    call->id = id;
    call->index = index;
    call->value = value;
    return call;
}

static void copy_utf16(char* out, const uint16_t* text) {
    /* Enough for the tests' ASCII texts: each code unit below 0x80 as one byte. */
    int i = 0;
    /* Stopping at C_HOST_TEXT - 1 leaves room for the terminator; a null text gives an empty
       string. */
    if (text != NULL)
        for (; text[i] != 0 && i < C_HOST_TEXT - 1; ++i)
            out[i] = text[i] < 0x80 ? (char)text[i] : '?';
    out[i] = 0;
}

static intptr_t TANDEM_CALL dispatch(TandemHost* self, int32_t tag, int32_t id, intptr_t index,
                                     intptr_t value) {
    CHost* host = host_of(self);
    CHostCall* call = record(host, C_HOST_DISPATCH, tag, id, index, value);
    switch (id) {
    case TANDEM_HOST_HOST_TEXT:
        return host->answer_nulls ? 0 : (intptr_t) "C host";
    case TANDEM_HOST_MAIN_WINDOW:
        return host->main_window;
    case TANDEM_HOST_PATH_MANAGER:
        return host->answer_nulls ? 0 : (intptr_t)&host->paths;
    case TANDEM_HOST_TRANSLATION:
        return (intptr_t)host;
    case TANDEM_HOST_STATUS:
        snprintf(call->text, sizeof call->text, "%s", value ? (const char*)value : "");
        return 0;
    case TANDEM_HOST_EXCEPTION:
        /* This message carries its text in index, whereas the status message above carries it in
           value. */
        copy_utf16(call->text, (const uint16_t*)index);
        return 0;
    default:
        return 0;
    }
}

static void TANDEM_CALL param_changed(TandemHost* self, int32_t tag, int32_t index, int32_t value) {
    /* The parameter's index is stored as the record's id, and the record's own index stays 0. */
    record(host_of(self), C_HOST_PARAM_CHANGED, tag, index, 0, value);
}

static void TANDEM_CALL show_hint(TandemHost* self, int32_t tag, const char* text) {
    CHostCall* call = record(host_of(self), C_HOST_SHOW_HINT, tag, 0, 0, 0);
    snprintf(call->text, sizeof call->text, "%s", text ? text : "(null)");
}

static int32_t TANDEM_CALL get_path(TandemPathManager* self, int32_t number, const char* text,
                                    int32_t zero, int32_t four, char* buffer) {
    CHost* host = host_of_paths(self);
    (void)text;
    if (number != TANDEM_PATH_CATALOGUES || zero != 0 || four != 4 || host->catalogues == NULL)
        return 0;
    snprintf(buffer, TANDEM_PATH_BUFFER, "%s", host->catalogues);
    return 1;
}

static const TandemHostOps host_ops = {dispatch, param_changed, show_hint};
static const TandemPathManagerOps path_ops = {{0}, get_path};

void c_host_init(CHost* host, const char* catalogues) {
    memset(host, 0, sizeof *host);
    host->host.Ops = &host_ops;
    host->host.Window = 0x1234;
    host->paths.Ops = &path_ops;
    /* Only the pointer is kept, so the string must outlive the host. */
    host->catalogues = catalogues;
}

void* c_host_load(const char* path, TandemCreatePlugInstanceFn* entry, char* error, int size) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    *entry = NULL;
    if (module == NULL) {
        snprintf(error, (size_t)size, "%s", dlerror());
        return NULL;
    }
    *(void**)entry = dlsym(module, TANDEM_ENTRY_NAME);
    if (*entry == NULL) {
        snprintf(error, (size_t)size, "no entry");
        dlclose(module);
        return NULL;
    }
    return module;
}

void c_host_unload(void* module) {
    if (module) dlclose(module);
}

int c_host_message_ids(const CHost* host, int32_t tag, int32_t* ids, int max) {
    int n = 0;
    /* Stops when ids is full: five matches with max 3 return 3. */
    for (int i = 0; i < host->count && n < max; ++i)
        if (host->calls[i].kind == C_HOST_DISPATCH && host->calls[i].tag == tag)
            ids[n++] = host->calls[i].id;
    return n;
}
