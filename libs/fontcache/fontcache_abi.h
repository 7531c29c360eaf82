/* The font cache library's binary interface: the records the text module passes in, the
 * operation tables of its font and timer objects, and the names of its exports. Plain C, as
 * any language may sit on either side.
 *
 * Objects are a pointer to an explicit table of function pointers in slot order, followed
 * by the library's own fields; nothing depends on a C++ compiler's object layout. Slots the
 * callers do not use are still filled, with harmless operations.
 *
 * Contents: records, font object, timer object, exports. */
#ifndef TANDEM_FONTCACHE_ABI_H
#define TANDEM_FONTCACHE_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "abi/calling_convention.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- records ------------------------------------------------------------------------ */

/* Text job flags. */
enum {
    QTJ_AlignMask = 0x03, /* 0 left, 1 right, 2 centre */
    QTJ_AlignRight = 0x01,
    QTJ_AlignCenter = 0x02,
    QTJ_VAlignMask = 0x38, /* 0 or 8 top, 16 bottom, 24 centre */
    QTJ_VAlignBottom = 0x10,
    QTJ_VAlignCenter = 0x18,
    QTJ_Clip = 0x40000, /* clip the drawing to the text rectangle */
    QTJ_Measuring = 0x80000,
    QTJ_MeasureMask = 0x300000,
    QTJ_Measure = 0x100000,    /* mode 1: write the text box back, draw nothing */
    QTJ_MeasureDraw = 0x200000 /* mode 2: draw and write the text box back */
};
/* Mode 3 (both bits) writes the inked bounds back instead of the text box and draws nothing. */

/* Request option bits. */
enum {
    QFR_SymbolFont = 0x20, /* glyph font: characters map straight to the font's own cmap */
    QFR_NoFallback = 0x100 /* no stand-in face when the file is missing */
};

/* Pack to 4 so that the doubles sit at the offsets 32-bit callers use. */
#pragma pack(push, 4)

typedef struct TQuickFontRequest {
    uint32_t Zero;
    float Height; /* pixels */
    float Aspect; /* horizontal stretch */
    float Weight; /* emboldening, in pixels of a 12-pixel font; negative thins */
    float WeightAspect;
    float Italic; /* slant; 1 shears by 0.4 of the height */
    float Sharpness;
    uint16_t Filter;  /* QFF_None .. QFF_OutGlow */
    uint16_t Hinting; /* QFH_None .. QFH_LCD */
    uint32_t Options;
} TQuickFontRequest;

typedef struct TQuickTextJob {
    uint32_t Zero;
    uint8_t* Pixels; /* first pixel of the window, B, G, R, A premultiplied; null: measure */
    int32_t Stride;
    int32_t Width;
    int32_t Height;
    double Left; /* text rectangle, window-relative */
    double Top;
    double Right;
    double Bottom;
    const uint16_t* Text; /* zero-terminated UTF-16 */
    uint32_t Color;       /* 0xAARRGGBB */
    int32_t Opacity;      /* 0..256 */
    uint32_t Flags;
    double XSpacing; /* extra advance per character, in pixels of a 12-pixel font */
    double YSpacing; /* line distance factor */
    double MaxXSpacing;
} TQuickTextJob;

#pragma pack(pop)

/* --- font object -------------------------------------------------------------------- */

struct TFontCacheFont;
typedef void(TANDEM_CALL* TFontReleaseFn)(struct TFontCacheFont* self);
typedef int32_t(TANDEM_CALL* TFontQueryFn)(struct TFontCacheFont* self);
typedef void(TANDEM_CALL* TFontTextJobFn)(struct TFontCacheFont* self, TQuickTextJob* job);
typedef void(TANDEM_CALL* TFontMetricsFn)(struct TFontCacheFont* self, float* metrics7);

/* Metrics, pixels: 0 ascent, 1 descent (positive), 2 line height (ascent + descent),
 * 3 cap height (the size row heights derive from), 4 x-height, 5 the height asked for,
 * 6 average advance. All 0 for a font without a face. */
typedef struct TFontCacheFontOps {
    TFontReleaseFn Release;    /* 0 */
    TFontQueryFn AddRef;       /* 1: returns the new count */
    TFontQueryFn IsValid;      /* 2: 1 when a face was loaded */
    TFontTextJobFn RunTextJob; /* 3 */
    TFontMetricsFn GetMetrics; /* 4 */
} TFontCacheFontOps;

typedef struct TFontCacheFont {
    const TFontCacheFontOps* Ops;
} TFontCacheFont;

/* --- timer object --------------------------------------------------------------------- */

/* An animation step; `object` is what it was registered with. GUI thread only. */
typedef void(TANDEM_CALL* TAnimStepFn)(void* object);

struct TAnimTimer;
typedef int32_t(TANDEM_CALL* TAnimQueryFn)(struct TAnimTimer* self);
typedef void(TANDEM_CALL* TAnimSetFn)(struct TAnimTimer* self, int32_t value);
typedef void(TANDEM_CALL* TAnimTickFn)(struct TAnimTimer* self, double now_ms);
typedef int32_t(TANDEM_CALL* TAnimAddFn)(struct TAnimTimer* self, TAnimStepFn step, void* object);
typedef int32_t(TANDEM_CALL* TAnimRemoveFn)(struct TAnimTimer* self, TAnimStepFn step,
                                            void* object);
typedef int32_t(TANDEM_CALL* TAnimRemoveAllFn)(struct TAnimTimer* self, void* object);

/* The driver (the GUI side's periodic timer) calls Tick with its clock; Tick runs every
 * registered step once. Periods answers how many frame intervals the running tick stands for
 * (1 outside a tick), Interval the frame interval in ms. Add answers 0 (refused: null step),
 * 1 (registered) or 2 (that step and object were registered already). */
typedef struct TAnimTimerOps {
    TAnimQueryFn Release;       /* 0: the timer is process-wide; does nothing */
    TAnimQueryFn Periods;       /* 1 */
    TAnimQueryFn Interval;      /* 2 */
    TAnimQueryFn StepCount;     /* 3: registered steps */
    TAnimSetFn SetInterval;     /* 4: ms, values below 1 are taken as 1 */
    TAnimTickFn Tick;           /* 5 */
    TAnimQueryFn Reserved6;     /* 6: answers 0 */
    TAnimQueryFn Reserved7;     /* 7: answers 0 */
    TAnimAddFn Add;             /* 8 */
    TAnimRemoveFn Remove;       /* 9 */
    TAnimRemoveAllFn RemoveAll; /* 10 */
} TAnimTimerOps;

typedef struct TAnimTimer {
    const TAnimTimerOps* Ops;
} TAnimTimer;

/* --- exports -------------------------------------------------------------------------- */

typedef struct TFontCacheStats {
    int32_t Fonts;      /* live font objects */
    int32_t Faces;      /* loaded faces */
    int32_t Glyphs;     /* cached glyph images */
    int32_t GlyphBytes; /* their coverage bytes */
    int32_t Hits;       /* glyph lookups served from the cache */
    int32_t Misses;     /* glyphs rasterised */
} TFontCacheStats;

/* Acquires a font object for a font file and look (a new reference; release with slot 0).
 * Never null for a non-null request; a file that cannot be loaded gives an object that draws
 * and measures nothing. */
typedef TFontCacheFont*(TANDEM_CALL* FontCache_AcquireFontFn)(const char* path,
                                                              const TQuickFontRequest* request);
/* Drops cached glyphs of fonts nobody holds. */
typedef void(TANDEM_CALL* FontCache_CleanUpFn)(void);
typedef void(TANDEM_CALL* FontCache_GetStatsFn)(TFontCacheStats* stats);
/* A bank of worker threads; this library offers none and answers null. */
typedef void*(TANDEM_CALL* AcquireSharedThreadBankFn)(void);
typedef TAnimTimer*(TANDEM_CALL* AcquireSharedAnimTimerFn)(void);

#define FONTCACHE_LIBRARY_NAME "VirivUrovEveri.dll"
#define FONTCACHE_ACQUIRE_FONT "FontCache_AcquireFont"
#define FONTCACHE_CLEAN_UP "FontCache_CleanUp"
#define FONTCACHE_GET_STATS "FontCache_GetStats"
#define FONTCACHE_ACQUIRE_THREAD_BANK "AcquireSharedThreadBank"
#define FONTCACHE_ACQUIRE_ANIM_TIMER "AcquireSharedAnimTimer"

#ifdef __cplusplus
#define TFC_ASSERT(cond, what) static_assert(cond, what)
#else
#define TFC_ASSERT(cond, what) _Static_assert(cond, what)
#endif
TFC_ASSERT(sizeof(TQuickFontRequest) == 36, "request record size");
TFC_ASSERT(offsetof(TQuickFontRequest, Filter) == 28, "request filter offset");
#if UINTPTR_MAX == 0xFFFFFFFFu
TFC_ASSERT(sizeof(TQuickTextJob) == 92, "text job size");
TFC_ASSERT(offsetof(TQuickTextJob, Left) == 20, "text job rectangle offset");
TFC_ASSERT(offsetof(TQuickTextJob, Text) == 52, "text job text offset");
TFC_ASSERT(offsetof(TQuickTextJob, Flags) == 64, "text job flags offset");
TFC_ASSERT(offsetof(TQuickTextJob, MaxXSpacing) == 84, "text job spacing offset");
#endif
#undef TFC_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
