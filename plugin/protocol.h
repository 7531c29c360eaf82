/* The host protocol of the plug-in: the records and operation tables that cross the boundary
 * between a host and the library. Plain C, so that a host written in any language (and the C
 * test fixture) reads the same layout.
 *
 * Every table is an explicit array of function pointers in the host's slot order; nothing
 * here depends on a C++ compiler's object layout. On a 32-bit build the static assertions at
 * the end pin every offset and size the host relies on; on 64-bit, pointer-sized fields widen
 * and nothing else changes.
 *
 * Contents: message numbers, info record, plug-in object and its
 * operation table, host object and its table, path manager, stream, side records. */
#ifndef TANDEM_PLUGIN_PROTOCOL_H
#define TANDEM_PLUGIN_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "abi/calling_convention.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t TandemWindow; /* a window handle: pointer-sized everywhere */

/* Dispatcher messages the host sends to the plug-in (plug-in operation slot 1). */
enum {
    TANDEM_PLUG_EDITOR = 0,        /* value: parent window, 0 = hide */
    TANDEM_PLUG_SAMPLE_RATE = 4,   /* value: rate in Hz */
    TANDEM_PLUG_EDITOR_SIZE = 5,   /* index: int32[4], value: int32[2] */
    TANDEM_PLUG_MENU_REQUEST = 23, /* forwarded to the open popup menu */
    TANDEM_PLUG_SIDE_IO = 25,      /* value: flag bits; 2 = re-announce side IO */
    TANDEM_PLUG_PREVIEW = 35,      /* value: TandemPreview* */
    TANDEM_PLUG_CAPABILITY = 50,   /* answered with 1 */
    TANDEM_PLUG_GESTURES = 90      /* value 1: the host takes TANDEM_HOST_GESTURE, 0: no more */
};

/* Messages the plug-in sends through the host's dispatcher (host operation slot 0). */
enum {
    TANDEM_HOST_MENU_CLICK = 0,    /* index: parameter, value: menu entry id */
    TANDEM_HOST_CONSTRUCTING = 13, /* first call of every construction */
    TANDEM_HOST_MENU_ENTRY = 18,   /* index: parameter, value: entry id -> TandemMenuEntry* */
    TANDEM_HOST_STATUS = 22,       /* value: UTF-8 status or progress text */
    TANDEM_HOST_HOST_TEXT = 29,    /* -> UTF-8 text kept by the instance */
    TANDEM_HOST_CONSTRUCTED = 33,  /* value 1: end of the filter's construction */
    TANDEM_HOST_MAIN_WINDOW = 46,  /* -> the host's main window */
    TANDEM_HOST_IDLE = 59,         /* GUI idle, through the first live instance */
    TANDEM_HOST_PATH_MANAGER = 71, /* -> TandemPathManager* */
    TANDEM_HOST_SIDE_INPUT = 72,   /* index: identifier, value 1 */
    TANDEM_HOST_SIDE_OUTPUT = 73,  /* index: identifier, value 1 */
    TANDEM_HOST_EXCEPTION = 85,    /* index: UTF-16 message, value: UTF-16 stack trace */
    TANDEM_HOST_TRANSLATION = 86,  /* -> the host's translation object, passed on unchanged */
    TANDEM_HOST_GESTURE = 90       /* index: parameter, value: 1 grabbed, 0 released; sent only
                                      to a host that asked with TANDEM_PLUG_GESTURES */
};

/* A status text (message 22) that starts so tells that the shown editor draws without part
   of what it needs (a helper library missing or damaged), what and why:
   "drawing without the vector renderer (dsp_ippv2.so: truncated: ...)". */
#define TANDEM_STATUS_DRAWING_WITHOUT "drawing without "

/* Flags of ParamExchange (plug-in operation slot 6). */
enum {
    TANDEM_PARAM_TAKE = 0x01,    /* store the value and apply it */
    TANDEM_PARAM_GET = 0x02,     /* return the stored value (when TAKE is clear) */
    TANDEM_PARAM_HINT = 0x04,    /* show name and value text in the host's hint display */
    TANDEM_PARAM_CONTROL = 0x10, /* move the editor control without notification */
    TANDEM_PARAM_FRACTION = 0x20 /* the value is a fraction of 2^30 of the range */
};

enum { TANDEM_PATH_CATALOGUES = 1039 }; /* path manager folder of the message catalogues */

/* The static, read-only record the host reads through the plug-in object's Info field. */
typedef struct TandemPlugInfo {
    int32_t Version;
    const char* FullName;  /* zero-terminated 8-bit text */
    const char* BriefName; /* zero-terminated 8-bit text */
    uint32_t Flags;
    int32_t ParamCount;
    int32_t Reserved[33];
} TandemPlugInfo;

struct TandemPlug;
struct TandemHost;
struct TandemStream;

typedef void(TANDEM_CALL* TandemDestroyInstanceFn)(struct TandemPlug* self);
typedef intptr_t(TANDEM_CALL* TandemDispatchFn)(struct TandemPlug* self, int32_t id, intptr_t index,
                                                intptr_t value);
typedef void(TANDEM_CALL* TandemIdleNotifyFn)(struct TandemPlug* self);
typedef int32_t(TANDEM_CALL* TandemTransferStateFn)(struct TandemPlug* self,
                                                    struct TandemStream* stream, int32_t save);
typedef void(TANDEM_CALL* TandemGetItemTextFn)(struct TandemPlug* self, int32_t section,
                                               int32_t index, int32_t value, char* buffer);
typedef int32_t(TANDEM_CALL* TandemHostEventFn)(struct TandemPlug* self, int32_t event,
                                                int32_t value, int32_t flags);
typedef int32_t(TANDEM_CALL* TandemParamExchangeFn)(struct TandemPlug* self, int32_t index,
                                                    int32_t value, int32_t flags);
typedef void(TANDEM_CALL* TandemRenderEffectFn)(struct TandemPlug* self, const float* source,
                                                float* dest, int32_t length);
typedef void(TANDEM_CALL* TandemUnusedFn)(void);

/* The 20 operations the host calls, in slot order. Slots 8 to 19 belong to other kinds of
 * plug-in; an effect leaves them null. */
typedef struct TandemPlugOps {
    TandemDestroyInstanceFn DestroyInstance; /* 0 */
    TandemDispatchFn Dispatch;               /* 1 */
    TandemIdleNotifyFn IdleNotify;           /* 2 */
    TandemTransferStateFn TransferState;     /* 3 */
    TandemGetItemTextFn GetItemText;         /* 4 */
    TandemHostEventFn HostEvent;             /* 5 */
    TandemParamExchangeFn ParamExchange;     /* 6 */
    TandemRenderEffectFn RenderEffect;       /* 7: called on the audio thread */
    TandemUnusedFn Unused[12];               /* 8 .. 19 */
} TandemPlugOps;

/* The part of the plug-in object the host reads directly. The library's own fields follow
 * it in memory. */
typedef struct TandemPlug {
    const TandemPlugOps* Ops;
    int32_t Tag;
    const TandemPlugInfo* Info;
    TandemWindow EditorHandle; /* the editor panel; 0 until it was first shown or hidden */
    uint8_t Reserved[132];
    struct TandemHost* Host;
} TandemPlug;

typedef intptr_t(TANDEM_CALL* TandemHostDispatchFn)(struct TandemHost* host, int32_t tag,
                                                    int32_t id, intptr_t index, intptr_t value);
typedef void(TANDEM_CALL* TandemHostParamChangedFn)(struct TandemHost* host, int32_t tag,
                                                    int32_t index, int32_t value);
typedef void(TANDEM_CALL* TandemHostShowHintFn)(struct TandemHost* host, int32_t tag,
                                                const char* text);

typedef struct TandemHostOps {
    TandemHostDispatchFn HostDispatch;     /* 0 */
    TandemHostParamChangedFn ParamChanged; /* 1 */
    TandemHostShowHintFn ShowHint;         /* 2: zero-terminated UTF-8 */
} TandemHostOps;

/* The host object: its table, then host data of which the plug-in reads one window handle
 * (the fourth 32-bit word on the 32-bit target). */
typedef struct TandemHost {
    const TandemHostOps* Ops;
    int32_t Reserved1;
    int32_t Reserved2;
    TandemWindow Window;
} TandemHost;

/* The host's path manager (answer to message 71): slot 6 writes a zero-terminated UTF-8
 * path into a 1024-byte buffer and answers non-zero when it did. */
struct TandemPathManager;
typedef int32_t(TANDEM_CALL* TandemGetPathFn)(struct TandemPathManager* self, int32_t number,
                                              const char* text, int32_t zero, int32_t four,
                                              char* buffer);
typedef struct TandemPathManagerOps {
    TandemUnusedFn Unused[6]; /* 0 .. 5 */
    TandemGetPathFn GetPath;  /* 6 */
} TandemPathManagerOps;
typedef struct TandemPathManager {
    const TandemPathManagerOps* Ops;
} TandemPathManager;
enum { TANDEM_PATH_BUFFER = 1024 };

/* A COM-style byte stream as the host supplies it for saved state. The plug-in calls Read and
 * Write with a null count pointer; S_OK (0) means all bytes moved, S_FALSE (1) a short read. */
typedef int32_t TandemResult;
enum { TANDEM_S_OK = 0, TANDEM_S_FALSE = 1 };
#define TANDEM_E_FAIL ((TandemResult)0x80004005u)
typedef struct TandemStreamOps {
    TandemResult(TANDEM_CALL* QueryInterface)(struct TandemStream* self, const void* iid,
                                              void** object);
    uint32_t(TANDEM_CALL* AddRef)(struct TandemStream* self);
    uint32_t(TANDEM_CALL* Release)(struct TandemStream* self);
    TandemResult(TANDEM_CALL* Read)(struct TandemStream* self, void* buffer, uint32_t count,
                                    uint32_t* moved);
    TandemResult(TANDEM_CALL* Write)(struct TandemStream* self, const void* buffer, uint32_t count,
                                     uint32_t* moved);
} TandemStreamOps;
typedef struct TandemStream {
    const TandemStreamOps* Ops;
} TandemStream;

/* Editor preview (message 35): the host's 24-bit pixel buffer, bottom row first. */
typedef struct TandemPreview {
    uint8_t* Pixels;
    int32_t RequestedWidth;
    int32_t RequestedHeight;
    int32_t Reserved;
    int32_t Width;  /* written by the plug-in */
    int32_t Height; /* written by the plug-in */
} TandemPreview;

/* A host menu entry (answer to message 18). */
typedef struct TandemMenuEntry {
    const char* Text; /* UTF-8 */
    uint32_t Flags;
} TandemMenuEntry;

typedef TandemPlug*(TANDEM_CALL* TandemCreatePlugInstanceFn)(TandemHost* host, int32_t tag);
#define TANDEM_ENTRY_NAME "CreatePlugInstance"

#if defined(__cplusplus)
#define TANDEM_STATIC_ASSERT static_assert
#else
#define TANDEM_STATIC_ASSERT _Static_assert
#endif

#if INTPTR_MAX == INT32_MAX
/* The layout the 32-bit host reads. */
TANDEM_STATIC_ASSERT(sizeof(TandemPlugInfo) == 152, "info record size");
TANDEM_STATIC_ASSERT(offsetof(TandemPlugInfo, FullName) == 4, "FullName");
TANDEM_STATIC_ASSERT(offsetof(TandemPlugInfo, BriefName) == 8, "BriefName");
TANDEM_STATIC_ASSERT(offsetof(TandemPlugInfo, Flags) == 12, "Flags");
TANDEM_STATIC_ASSERT(offsetof(TandemPlugInfo, ParamCount) == 16, "ParamCount");
TANDEM_STATIC_ASSERT(offsetof(TandemPlugInfo, Reserved) == 20, "info reserved");
TANDEM_STATIC_ASSERT(sizeof(TandemPlug) == 152, "plug-in object header size");
TANDEM_STATIC_ASSERT(offsetof(TandemPlug, Tag) == 4, "Tag");
TANDEM_STATIC_ASSERT(offsetof(TandemPlug, Info) == 8, "Info");
TANDEM_STATIC_ASSERT(offsetof(TandemPlug, EditorHandle) == 12, "EditorHandle");
TANDEM_STATIC_ASSERT(offsetof(TandemPlug, Host) == 148, "Host");
TANDEM_STATIC_ASSERT(sizeof(TandemPlugOps) == 20 * 4, "20 operation slots");
TANDEM_STATIC_ASSERT(offsetof(TandemPlugOps, RenderEffect) == 7 * 4, "RenderEffect slot");
TANDEM_STATIC_ASSERT(sizeof(TandemHostOps) == 3 * 4, "host slots");
TANDEM_STATIC_ASSERT(offsetof(TandemHost, Window) == 12, "host window handle");
TANDEM_STATIC_ASSERT(offsetof(TandemPathManagerOps, GetPath) == 6 * 4, "path manager slot 6");
TANDEM_STATIC_ASSERT(offsetof(TandemStreamOps, Read) == 3 * 4, "IStream::Read");
TANDEM_STATIC_ASSERT(offsetof(TandemStreamOps, Write) == 4 * 4, "IStream::Write");
TANDEM_STATIC_ASSERT(offsetof(TandemPreview, RequestedWidth) == 4, "preview width");
TANDEM_STATIC_ASSERT(offsetof(TandemPreview, RequestedHeight) == 8, "preview height");
TANDEM_STATIC_ASSERT(offsetof(TandemPreview, Width) == 16, "preview output width");
TANDEM_STATIC_ASSERT(offsetof(TandemPreview, Height) == 20, "preview output height");
TANDEM_STATIC_ASSERT(sizeof(TandemMenuEntry) == 8, "menu entry");
#endif

#ifdef __cplusplus
}
#endif

#endif /* TANDEM_PLUGIN_PROTOCOL_H */
