/* The bundle in a small host built on lilv, as an LV2 host application drives it: the
 * metadata a host reads, blocks of several lengths in place and out of place, the state
 * through a saved text and back into a fresh instance, port changes through every kind of
 * host worker, bad input at the LV2 edge, and the host's bypass. LV2_PATH names the folder with the
 * bundle. Prints one line per check and "N passed, N failed" at the end. */
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <math.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PLUGIN_URI "urn:corvane:lv2:tandem-plain-filter"
/* The two literals join into one URI, the plug-in's own with "#record" appended. store_record and
   retrieve_record accept no other key. */
#define STATE_KEY PLUGIN_URI "#record"
#define RATE 48000.0
/* Length of the input and output buffers, so the start frame plus the frame count of a render must
   not exceed 9000. */
#define MAX_FRAMES 9000

enum { IN_L, IN_R, OUT_L, OUT_R, TYPE, FREQ, Q, GAIN, CENTER, ENABLED, PORTS };
static const char* const kControlSymbols[PORTS] = {
    [TYPE] = "type", [FREQ] = "freq",     [Q] = "q",
    [GAIN] = "gain", [CENTER] = "center", [ENABLED] = "enabled"};
#define RAMP_FRAMES ((int)(RATE * 0.005)) /* the bypass's fade */

static int passed, failed;

/* A failed check is counted and the run goes on. The count in `failed` decides the exit status in
   main. */
static void check(bool ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    ok ? ++passed : ++failed;
}

/* ---- host features ---------------------------------------------------------------------- */

static char uris[64][128];
static uint32_t uriCount;

/* A URI's number is its place in the table plus one: the first gets 1, the 64th gets 64, and 0
   stays free to mean "no number". The table is shared by the whole process, so a URI keeps its
   number across instances, which comparing types and keys depends on. */
static LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) {
    (void)handle;
    for (uint32_t i = 0; i < uriCount; ++i)
        if (strcmp(uris[i], uri) == 0) return i + 1;
    /* Comes after the search, so known URIs still map when the table is full. The length test
       leaves room for the terminator: 127 characters fit, 128 do not. */
    if (uriCount == 64 || strlen(uri) >= sizeof uris[0]) return 0;
    strcpy(uris[uriCount], uri);
    return ++uriCount;
}

/* The inverse of map_uri. 0 and numbers not handed out yet give null instead of reading outside
   the table. */
static const char* unmap_uri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    (void)handle;
    return urid >= 1 && urid <= uriCount ? uris[urid - 1] : NULL;
}

static LV2_URID_Map map = {NULL, map_uri};
static LV2_URID_Unmap unmap = {NULL, unmap_uri};

/* Messages pile up here one after another. Code that looks for a particular message has to empty
   the buffer first, as the damaged record checks do. */
static char logged[4096];

static int log_vprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args) {
    (void)handle, (void)type;
    /* Appends behind the text already there. That text is at most 4095 characters long, so at
       least one byte is left for the terminator, and a message that does not fit is cut short. */
    const size_t used = strlen(logged);
    return vsnprintf(logged + used, sizeof logged - used, format, args);
}

static int log_printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = log_vprintf(handle, type, format, args);
    va_end(args);
    return n;
}

static LV2_Log_Log logger = {NULL, log_printf, log_vprintf};

/* The host's worker, in the ways hosts provide one. A copying worker queues the request's
 * bytes during run and carries them out after the block, as a worker thread would between two
 * cycles; a keeping worker queues only the pointer, as some hosts do, and carries it out `late`
 * blocks later; an immediate worker carries the request out inside schedule_work, as hosts do
 * when rendering offline; a refusing worker's queue is always full; a stalled worker accepts
 * requests and never runs them, as a worker thread that an offline render outruns. */
typedef enum { NO_WORKER, COPYING, KEEPING, IMMEDIATE, REFUSING, STALLED, WORKER_KINDS } WorkerKind;
static const char* const kWorkerNames[WORKER_KINDS] = {"without a worker",
                                                       "with a copying worker",
                                                       "with a worker that keeps the pointer",
                                                       "with a worker that runs at once",
                                                       "with a worker that refuses",
                                                       "with a worker that never runs"};

typedef struct {
    uint32_t count;
    uint32_t sizes[64];
    uint8_t data[64][32];
    const void* kept[64];
    uint32_t block[64]; /* the block a request came in */
} WorkQueue;

struct Instance;
static LV2_Worker_Status schedule_work(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                       const void* data);

/* ---- instances -------------------------------------------------------------------------- */

typedef struct Instance {
    LilvInstance* instance;
    float controls[PORTS];
    WorkerKind worker;
    uint32_t late;   /* blocks a keeping worker waits */
    uint32_t blocks; /* run so far */
    uint32_t works;  /* worker calls made so far */
    WorkQueue queue;
    LV2_Worker_Schedule schedule;
    LV2_Feature features[4];
    /* Points into `features` and ends with a null entry: four features at most, hence five places. */
    const LV2_Feature* featureList[5];
} Instance;

static LilvWorld* world;
static const LilvPlugin* plugin;

static const LV2_Feature mapFeature = {LV2_URID__map, &map};

static void work(Instance* in, uint32_t size, const void* data) {
    const LV2_Worker_Interface* worker =
        lilv_instance_get_extension_data(in->instance, LV2_WORKER__interface);
    worker->work(lilv_instance_get_handle(in->instance), NULL, NULL, size, data);
    ++in->works;
}

static LV2_Worker_Status schedule_work(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                       const void* data) {
    Instance* in = handle;
    WorkQueue* queue = &in->queue;
    if (in->worker == REFUSING) return LV2_WORKER_ERR_NO_SPACE;
    if (in->worker == IMMEDIATE) {
        work(in, size, data);
        return LV2_WORKER_SUCCESS;
    }
    if (queue->count == 64 || size > sizeof queue->data[0]) return LV2_WORKER_ERR_NO_SPACE;
    memcpy(queue->data[queue->count], data, size);
    queue->kept[queue->count] = in->worker == COPYING ? queue->data[queue->count] : data;
    queue->block[queue->count] = in->blocks;
    queue->sizes[queue->count++] = size;
    return LV2_WORKER_SUCCESS;
}

/* After a block: the requests that are due, in the order they came. */
static void after_block(Instance* in) {
    ++in->blocks;
    WorkQueue* queue = &in->queue;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < queue->count; ++i) {
        if (in->worker == STALLED ||
            (in->worker == KEEPING && queue->block[i] + in->late >= in->blocks)) {
            queue->sizes[kept] = queue->sizes[i];
            queue->kept[kept] = queue->kept[i];
            queue->block[kept++] = queue->block[i];
            continue;
        }
        work(in, queue->sizes[i], queue->kept[i]);
    }
    queue->count = kept;
}

/* A fresh instance with every control at its default; null when it cannot be made. */
static Instance* open_instance(WorkerKind worker) {
    Instance* in = calloc(1, sizeof *in);
    in->worker = worker;
    in->late = 1;
    in->schedule.handle = in;
    in->schedule.schedule_work = schedule_work;
    int n = 0;
    in->features[n++] = mapFeature;
    in->features[n++] = (LV2_Feature){LV2_URID__unmap, &unmap};
    in->features[n++] = (LV2_Feature){LV2_LOG__log, &logger};
    if (worker != NO_WORKER) in->features[n++] = (LV2_Feature){LV2_WORKER__schedule, &in->schedule};
    for (int i = 0; i < n; ++i)
        in->featureList[i] = &in->features[i];
    in->instance = lilv_plugin_instantiate(plugin, RATE, in->featureList);
    if (in->instance == NULL) {
        free(in);
        return NULL;
    }
    float defaults[PORTS];
    lilv_plugin_get_port_ranges_float(plugin, NULL, NULL, defaults);
    for (int p = TYPE; p < PORTS; ++p) {
        in->controls[p] = defaults[p];
        lilv_instance_connect_port(in->instance, p, &in->controls[p]);
    }
    lilv_instance_activate(in->instance);
    return in;
}

/* Takes null, so a caller can close a pair of which just one was made. The struct goes last
   because the instance holds pointers to its controls and features. */
static void close_instance(Instance* in) {
    if (in == NULL) return;
    lilv_instance_deactivate(in->instance);
    lilv_instance_free(in->instance);
    free(in);
}

static float inL[MAX_FRAMES], inR[MAX_FRAMES];

static void make_input(void) {
    /* A fixed seed gives the same noise in each run of the program. The arithmetic wraps at 32
       bits, which is well defined for unsigned numbers. */
    uint32_t seed = 12345;
    for (int i = 0; i < MAX_FRAMES; ++i) {
        seed = seed * 1664525u + 1013904223u;
        /* The shift drops the low bits, the least random ones of such a generator. The remainder 0
           to 20000 becomes 0 to 1, then -0.5 to 0.5, and the offset makes it -0.4 to 0.6. The
           right channel gets -0.6 to 0.4, so the two differ and each carries a constant part. */
        inL[i] = (float)((seed >> 8) % 20001) / 20000.0f - 0.5f + 0.1f;
        seed = seed * 1664525u + 1013904223u;
        inR[i] = (float)((seed >> 8) % 20001) / 20000.0f - 0.5f - 0.1f;
    }
}

/* Runs `frames` of the input from frame `from` in blocks of the given lengths (repeated),
 * out of place into outL/outR, or in place in them after copying the input there. */
static void render_from(Instance* in, int from, const int* lengths, int lengthCount, int frames,
                        float* outL, float* outR, bool inPlace) {
    const float* sourceL = inL + from;
    const float* sourceR = inR + from;
    if (inPlace) {
        memcpy(outL, sourceL, sizeof(float) * (size_t)frames);
        memcpy(outR, sourceR, sizeof(float) * (size_t)frames);
    }
    for (int at = 0, k = 0; at < frames; ++k) {
        int n = lengths[k % lengthCount];
        if (n > frames - at) n = frames - at;
        const float* l = inPlace ? outL + at : sourceL + at;
        const float* r = inPlace ? outR + at : sourceR + at;
        lilv_instance_connect_port(in->instance, IN_L, (void*)l);
        lilv_instance_connect_port(in->instance, IN_R, (void*)r);
        lilv_instance_connect_port(in->instance, OUT_L, outL + at);
        lilv_instance_connect_port(in->instance, OUT_R, outR + at);
        lilv_instance_run(in->instance, (uint32_t)n);
        after_block(in);
        at += n;
    }
}

static void render(Instance* in, const int* lengths, int lengthCount, int frames, float* outL,
                   float* outR, bool inPlace) {
    render_from(in, 0, lengths, lengthCount, frames, outL, outR, inPlace);
}

/* Compares bits, not values: 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
   That is why bad_input also asks for finite samples. */
static bool same(const float* a, const float* b, int n) {
    return memcmp(a, b, sizeof(float) * (size_t)n) == 0;
}

static bool all_finite(const float* a, int n) {
    for (int i = 0; i < n; ++i)
        if (!isfinite(a[i])) return false;
    return true;
}

/* Writes memory and nothing more. The plug-in sees the new values when it is next run. */
static void set_controls(Instance* in, float type, float freq, float q, float gain, float center) {
    in->controls[TYPE] = type, in->controls[FREQ] = freq, in->controls[Q] = q;
    in->controls[GAIN] = gain, in->controls[CENTER] = center;
}

/* The saved record, read back through the state interface. */
typedef struct {
    /* Larger than the 21 bytes the plug-in saves, so bad_input can also claim a record of 30 bytes
       without reading past the array. */
    uint8_t bytes[64];
    /* 0 means that nothing was stored, and retrieve_record then reports no value. */
    size_t size;
    uint32_t type;
} Record;

static LV2_State_Status store_record(LV2_State_Handle handle, uint32_t key, const void* value,
                                     size_t size, uint32_t type, uint32_t flags) {
    (void)flags;
    Record* record = handle;
    if (key != map_uri(NULL, STATE_KEY) || size > sizeof record->bytes)
        return LV2_STATE_ERR_UNKNOWN;
    memcpy(record->bytes, value, size);
    record->size = size;
    record->type = type;
    return LV2_STATE_SUCCESS;
}

static const void* retrieve_record(LV2_State_Handle handle, uint32_t key, size_t* size,
                                   uint32_t* type, uint32_t* flags) {
    const Record* record = handle;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    /* Null tells the plug-in that the state has no such value. The empty record in bad_input takes
       this way. */
    if (key != map_uri(NULL, STATE_KEY) || record == NULL || record->size == 0) return NULL;
    *size = record->size;
    *type = record->type;
    /* Points into the caller's record, which therefore has to outlive the restore call. */
    return record->bytes;
}

static const LV2_State_Interface* state_of(Instance* in) {
    return lilv_instance_get_extension_data(in->instance, LV2_STATE__interface);
}

static Record saved(Instance* in) {
    /* Starts out empty, so a save that stores nothing shows as size 0 and fails the comparisons
       with 21. */
    Record record = {{0}, 0, 0};
    const LV2_Feature* features[] = {&mapFeature, NULL};
    state_of(in)->save(lilv_instance_get_handle(in->instance), store_record, &record, 0, features);
    return record;
}

static LV2_State_Status restore(Instance* in, const Record* record) {
    const LV2_Feature* features[] = {&mapFeature, NULL};
    /* The cast drops const to fit the handle type. retrieve_record just reads through it. */
    return state_of(in)->restore(lilv_instance_get_handle(in->instance), retrieve_record,
                                 (LV2_State_Handle)record, 0, features);
}

/* ---- checks ----------------------------------------------------------------------------- */

static float outA[2][MAX_FRAMES], outB[2][MAX_FRAMES];

static void metadata(void) {
    check(lilv_plugin_get_num_ports(plugin) == PORTS, "ten ports: four audio, six controls");
    LilvNode* unit = lilv_new_uri(world, LV2_UNITS__unit);
    LilvNode* hz = lilv_new_uri(world, LV2_UNITS__hz);
    LilvNode* db = lilv_new_uri(world, LV2_UNITS__db);
    LilvNode* toggled = lilv_new_uri(world, LV2_CORE__toggled);
    LilvNode* enumeration = lilv_new_uri(world, LV2_CORE__enumeration);
    const LilvPort* freq = lilv_plugin_get_port_by_index(plugin, FREQ);
    const LilvPort* gain = lilv_plugin_get_port_by_index(plugin, GAIN);
    LilvNodes* freqUnit = lilv_port_get_value(plugin, freq, unit);
    LilvNodes* gainUnit = lilv_port_get_value(plugin, gain, unit);
    check(freqUnit && lilv_node_equals(lilv_nodes_get_first(freqUnit), hz), "Frequency in Hz");
    check(gainUnit && lilv_node_equals(lilv_nodes_get_first(gainUnit), db), "Gain in dB");
    check(lilv_port_has_property(plugin, lilv_plugin_get_port_by_index(plugin, CENTER), toggled),
          "Center is a toggle");
    LilvNode* enabled = lilv_new_uri(world, LV2_CORE__enabled);
    check(lilv_plugin_get_port_by_designation(plugin, NULL, enabled) ==
              lilv_plugin_get_port_by_index(plugin, ENABLED),
          "the last port is the host's bypass switch (lv2:enabled)");
    lilv_node_free(enabled);

    const LilvPort* type = lilv_plugin_get_port_by_index(plugin, TYPE);
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, type);
    bool names = points && lilv_scale_points_size(points) == 7;
    LILV_FOREACH(scale_points, i, points) {
        const LilvScalePoint* p = lilv_scale_points_get(points, i);
        const int k = lilv_node_as_int(lilv_scale_point_get_value(p));
        const char* label = lilv_node_as_string(lilv_scale_point_get_label(p));
        static const char* const kNames[] = {"Low pass",  "Band pass", "High pass", "Notch",
                                             "Low shelf", "Peaking",   "High shelf"};
        names = names && k >= 1 && k <= 7 && strcmp(label, kNames[k - 1]) == 0;
    }
    check(names && lilv_port_has_property(plugin, type, enumeration),
          "Type enumerates the seven responses by name");

    float min[PORTS], max[PORTS], def[PORTS];
    lilv_plugin_get_port_ranges_float(plugin, min, max, def);
    check(min[FREQ] == 10.0f && max[FREQ] == 16000.0f && fabsf(def[FREQ] - 1457.08f) < 0.01f,
          "Frequency runs 10 to 16000 Hz from a default of 1457 Hz");
    check(min[GAIN] == -18.0f && max[GAIN] == 18.0f && def[GAIN] == 5.765625f,
          "Gain runs -18 to 18 dB from a default of 5.765625 dB");

    lilv_scale_points_free(points);
    lilv_nodes_free(freqUnit);
    lilv_nodes_free(gainUnit);
    lilv_node_free(unit), lilv_node_free(hz), lilv_node_free(db);
    lilv_node_free(toggled), lilv_node_free(enumeration);
}

static void blocks(void) {
    static const int kLengths[] = {1, 3, 64, 512, 4097, 5000, 0, 17};
    Instance* a = open_instance(NO_WORKER);
    Instance* b = open_instance(NO_WORKER);
    if (!a || !b) {
        check(false, "instantiate");
        close_instance(a), close_instance(b);
        return;
    }
    set_controls(a, 3, 700, 6, 0, 1);
    set_controls(b, 3, 700, 6, 0, 1);
    render(a, kLengths, 8, MAX_FRAMES, outA[0], outA[1], false);
    render(b, kLengths, 8, MAX_FRAMES, outB[0], outB[1], true);
    check(same(outA[0], outB[0], MAX_FRAMES) && same(outA[1], outB[1], MAX_FRAMES),
          "blocks of 0 to 5000 frames give the same samples in place and out of place");
    check(all_finite(outA[0], MAX_FRAMES) && !same(outA[0], inL, MAX_FRAMES),
          "the blocks are filtered");
    close_instance(a);
    close_instance(b);
}

/* lilv calls this with each port value of the state being restored. `data` is the Instance, and a
   symbol that matches no control changes nothing. */
static void set_port(const char* symbol, void* data, const void* value, uint32_t size,
                     uint32_t type) {
    Instance* in = data;
    /* The value is read as a float below, so another size or type must be turned away first. */
    if (size != sizeof(float) || type != map_uri(NULL, LV2_ATOM__Float)) return;
    for (int p = TYPE; p < PORTS; ++p)
        if (kControlSymbols[p] && strcmp(symbol, kControlSymbols[p]) == 0)
            in->controls[p] = *(const float*)value;
}

static const void* get_port(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
    Instance* in = data;
    for (int p = TYPE; p < PORTS; ++p) {
        if (kControlSymbols[p] && strcmp(symbol, kControlSymbols[p]) == 0) {
            *size = sizeof(float);
            *type = map_uri(NULL, LV2_ATOM__Float);
            /* Size and type are filled in just for a symbol that was found. The pointer refers to
               the live control. */
            return &in->controls[p];
        }
    }
    return NULL;
}

static void state(void) {
    static const int kBlock[] = {256};
    static float silence[2][512];
    Instance* a = open_instance(NO_WORKER);
    set_controls(a, 6, 3000, 8, -6, 0);
    lilv_instance_connect_port(a->instance, IN_L, silence[0]);
    lilv_instance_connect_port(a->instance, IN_R, silence[1]);
    lilv_instance_connect_port(a->instance, OUT_L, silence[0]);
    lilv_instance_connect_port(a->instance, OUT_R, silence[1]);
    lilv_instance_run(a->instance, 512); /* the controls reach the plug-in */

    /* Saved as a host saves a project, as text, and read back. */
    LilvState* snapshot = lilv_state_new_from_instance(plugin, a->instance, &map, NULL, NULL, NULL,
                                                       NULL, get_port, a, 0, NULL);
    char* text = lilv_state_to_string(world, &map, &unmap, snapshot, "urn:tandem:test:state", NULL);
    LilvState* reloaded = lilv_state_new_from_string(world, &map, text);
    check(reloaded != NULL && strstr(text, "record") != NULL,
          "the state is saved with the plug-in's record");

    Instance* b = open_instance(NO_WORKER);
    const LV2_Feature* features[] = {&mapFeature, NULL};
    lilv_state_restore(reloaded, b->instance, set_port, b, 0, features);
    const Record ra = saved(a), rb = saved(b);
    check(ra.size == 21 && rb.size == 21 && memcmp(ra.bytes, rb.bytes, 21) == 0,
          "the fresh instance holds the same 21-byte record");

    /* Both start from silence: the same input must give the same output. */
    close_instance(a);
    a = open_instance(NO_WORKER);
    set_controls(a, 6, 3000, 8, -6, 0);
    render(a, kBlock, 1, 4096, outA[0], outA[1], false);
    render(b, kBlock, 1, 4096, outB[0], outB[1], false);
    check(same(outA[0], outB[0], 4096) && same(outA[1], outB[1], 4096),
          "the restored instance sounds the same");

    free(text);
    lilv_state_free(snapshot);
    lilv_state_free(reloaded);
    close_instance(a);
    close_instance(b);
}

static void worker(void) {
    /* With the worker a change read in block n is carried out before block n + 1; without it,
     * before block n. Changing the worker instance's controls one block earlier must therefore
     * give the same samples. */
    static const int kBlock[] = {128};
    Instance* w = open_instance(COPYING);
    Instance* d = open_instance(NO_WORKER);
    render_from(w, 0, kBlock, 1, 128, outA[0], outA[1], false);
    set_controls(w, 2, 500, 2, 0, 0);
    render_from(w, 128, kBlock, 1, 4096 + 128, outA[0] + 128, outA[1] + 128, false);
    render_from(d, 0, kBlock, 1, 256, outB[0], outB[1], false);
    set_controls(d, 2, 500, 2, 0, 0);
    render_from(d, 256, kBlock, 1, 4096, outB[0] + 256, outB[1] + 256, false);
    check(same(outA[0], outB[0], 4096 + 256) && same(outA[1], outB[1], 4096 + 256),
          "through the worker a change takes effect from the next block");
    close_instance(w);
    close_instance(d);
}

/* The output's level in dB over frames [from, to) of both channels. */
static double level_db(const float* l, const float* r, int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += (double)l[i] * l[i] + (double)r[i] * r[i];
    return 10 * log10(sum / (2.0 * (to - from)));
}

static void worker_kinds(void) {
    /* Two blocks at the defaults, then each response with the same frequency, Q and gain: the
     * settings must reach the filter with every kind of worker. The levels are read once the
     * latest change has settled (a stalled worker's, after a tenth of a second); the seven
     * responses must differ, and each kind of worker must give the levels a copying worker
     * gives. A worker that makes the wrapper apply settings on the audio thread is reported. */
    static const int kBlock[] = {256};
    enum { SETTLED = 6144 };
    static const WorkerKind kOrder[] = {COPYING, NO_WORKER, KEEPING, IMMEDIATE, REFUSING, STALLED};
    double levels[WORKER_KINDS][7];
    for (size_t k = 0; k < sizeof kOrder / sizeof kOrder[0]; ++k) {
        const WorkerKind kind = kOrder[k];
        bool sampleExact = true, reportedOnce = true;
        for (int type = 1; type <= 7; ++type) {
            logged[0] = '\0';
            Instance* in = open_instance(kind);
            render_from(in, 0, kBlock, 1, 512, outA[0], outA[1], false);
            set_controls(in, (float)type, 2000, 4, 12, 0);
            render_from(in, 512, kBlock, 1, MAX_FRAMES - 512, outA[0] + 512, outA[1] + 512, false);
            levels[kind][type - 1] = level_db(outA[0], outA[1], SETTLED, MAX_FRAMES);
            close_instance(in);
            const char* report = kind == REFUSING  ? "worker refuses requests"
                                 : kind == STALLED ? "worker runs requests late"
                                                   : "worker";
            const char* first = strstr(logged, report);
            reportedOnce = reportedOnce &&
                           (kind == REFUSING || kind == STALLED) == (first != NULL) &&
                           (first == NULL || strstr(first + 1, report) == NULL);
            /* Run at once, the worker's change takes effect in the block that asked for it. */
            if (kind == IMMEDIATE) {
                Instance* d = open_instance(NO_WORKER);
                render_from(d, 0, kBlock, 1, 512, outB[0], outB[1], false);
                set_controls(d, (float)type, 2000, 4, 12, 0);
                render_from(d, 512, kBlock, 1, MAX_FRAMES - 512, outB[0] + 512, outB[1] + 512,
                            false);
                sampleExact = sampleExact && same(outA[0], outB[0], MAX_FRAMES) &&
                              same(outA[1], outB[1], MAX_FRAMES);
                close_instance(d);
            }
        }
        bool asCopying = true;
        for (int t = 0; t < 7; ++t) {
            asCopying = asCopying && fabs(levels[kind][t] - levels[COPYING][t]) <= 0.01;
            if (kind == COPYING)
                for (int u = 0; u < t; ++u)
                    asCopying = asCopying && fabs(levels[kind][t] - levels[kind][u]) >= 0.2;
        }
        char what[160];
        snprintf(what, sizeof what, "%s the seven types render as they should", kWorkerNames[kind]);
        if (!asCopying) {
            for (int t = 0; t < 7; ++t)
                printf("  type %d: %.3f dB, with a copying worker %.3f dB\n", t + 1,
                       levels[kind][t], levels[COPYING][t]);
        }
        check(asCopying, what);
        if (kind == IMMEDIATE)
            check(sampleExact, "a worker run at once applies the change in the block that asked");
        if (kind == REFUSING)
            check(reportedOnce, "a refusing worker is reported once per instance");
        else if (kind == STALLED)
            check(reportedOnce, "a worker that never runs is reported once per instance");
        else if (!reportedOnce)
            check(false, "only a refusing or stalled worker is reported");
    }
}

static void superseded(void) {
    /* A new response every block while the worker carries requests out three blocks late: each
     * call it makes must give the plug-in the newest setting, never the one it was asked for
     * with. A host without a worker, given the same controls, holds the newest at every block. */
    static const int kBlock[] = {128};
    static const float kTypes[] = {4, 7, 2, 5, 3, 6, 4, 4, 4, 4, 4};
    const int blocks = (int)(sizeof kTypes / sizeof kTypes[0]);
    Instance* w = open_instance(KEEPING);
    Instance* d = open_instance(NO_WORKER);
    w->late = 3;
    bool newest = true;
    uint32_t calls = 0;
    for (int b = 0; b < blocks; ++b) {
        set_controls(w, kTypes[b], 900, 2, 3, 1);
        set_controls(d, kTypes[b], 900, 2, 3, 1);
        render_from(w, 128 * b, kBlock, 1, 128, outA[0], outA[1], false);
        render_from(d, 128 * b, kBlock, 1, 128, outB[0], outB[1], false);
        if (w->works == calls) continue;
        calls = w->works;
        const Record rw = saved(w), rd = saved(d);
        newest = newest && rw.size == rd.size && memcmp(rw.bytes, rd.bytes, rw.size) == 0;
    }
    check(calls > 0 && newest, "a late worker call gives the newest change, not a superseded one");
    close_instance(w);
    close_instance(d);

    /* A host that loses a request it accepted: the change still applies. */
    static const int kShort[] = {64};
    w = open_instance(KEEPING);
    d = open_instance(NO_WORKER);
    set_controls(w, 4, 900, 2, 3, 1);
    set_controls(d, 4, 900, 2, 3, 1);
    render_from(w, 0, kShort, 1, 64, outA[0], outA[1], false);
    w->queue.count = 0;
    render_from(w, 64, kShort, 1, 100 * 64, outA[0], outA[1], false);
    render_from(d, 0, kShort, 1, 64, outB[0], outB[1], false);
    const Record rw = saved(w), rd = saved(d);
    check(w->works == 0 && rw.size == rd.size && memcmp(rw.bytes, rd.bytes, rw.size) == 0,
          "a change whose request the host lost still applies");
    close_instance(w);
    close_instance(d);
}

static void bad_input(void) {
    static const int kBlock[] = {512};
    struct {
        const char* what;
        float bad[PORTS], good[PORTS];
    } cases[] = {
        {"NaN controls keep the settings the plug-in has",
         {[TYPE] = NAN, [FREQ] = NAN, [Q] = NAN, [GAIN] = NAN, [CENTER] = NAN, [ENABLED] = NAN},
         {[TYPE] = 1,
          [FREQ] = 1457.075f,
          [Q] = 3.2192383f,
          [GAIN] = 5.765625f,
          [CENTER] = 1,
          [ENABLED] = 1}},
        {"controls beyond their ranges act as the range's ends",
         {[TYPE] = 99, [FREQ] = 1e9f, [Q] = -5, [GAIN] = -1000, [CENTER] = 7, [ENABLED] = 7},
         {[TYPE] = 7, [FREQ] = 16000, [Q] = 0.1f, [GAIN] = -18, [CENTER] = 1, [ENABLED] = 1}},
        {"infinite controls act as the range's ends",
         {[TYPE] = -INFINITY,
          [FREQ] = INFINITY,
          [Q] = INFINITY,
          [GAIN] = INFINITY,
          [CENTER] = -INFINITY,
          [ENABLED] = INFINITY},
         {[TYPE] = 1, [FREQ] = 16000, [Q] = 19, [GAIN] = 18, [CENTER] = 0, [ENABLED] = 1}},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        Instance* a = open_instance(NO_WORKER);
        Instance* b = open_instance(NO_WORKER);
        memcpy(a->controls + TYPE, cases[c].bad + TYPE, sizeof(float) * (PORTS - TYPE));
        memcpy(b->controls + TYPE, cases[c].good + TYPE, sizeof(float) * (PORTS - TYPE));
        render(a, kBlock, 1, 4096, outA[0], outA[1], false);
        render(b, kBlock, 1, 4096, outB[0], outB[1], false);
        check(all_finite(outA[0], 4096) && same(outA[0], outB[0], 4096) &&
                  same(outA[1], outB[1], 4096),
              cases[c].what);
        close_instance(a);
        close_instance(b);
    }

    Instance* in = open_instance(NO_WORKER);
    float untouched[2] = {0.25f, -0.25f};
    lilv_instance_connect_port(in->instance, IN_L, &untouched[0]);
    lilv_instance_connect_port(in->instance, IN_R, &untouched[1]);
    lilv_instance_connect_port(in->instance, OUT_L, &untouched[0]);
    lilv_instance_connect_port(in->instance, OUT_R, &untouched[1]);
    lilv_instance_run(in->instance, 0);
    check(untouched[0] == 0.25f && untouched[1] == -0.25f, "a block of 0 frames writes nothing");

    const Record before = saved(in);
    Record damaged = before;
    damaged.size = 7;
    Record newer = before;
    newer.bytes[0] = 3;
    Record foreign = before;
    foreign.type = map_uri(NULL, LV2_ATOM__String);
    Record longer = before;
    longer.size = 30;
    struct {
        const char* what;
        const Record* record;
        const char* reason;
    } records[] = {
        {"a record of 7 bytes", &damaged, "damaged"},
        {"a record of 30 bytes", &longer, "damaged"},
        {"a record of version 3", &newer, "newer version"},
        {"a value that is no record", &foreign, "not this plug-in's record"},
    };
    for (size_t r = 0; r < sizeof records / sizeof records[0]; ++r) {
        logged[0] = '\0';
        const LV2_State_Status status = restore(in, records[r].record);
        const Record after = saved(in);
        char what[160];
        snprintf(what, sizeof what, "%s restores nothing and is logged", records[r].what);
        check(status != LV2_STATE_SUCCESS && strstr(logged, records[r].reason) != NULL &&
                  after.size == before.size && memcmp(after.bytes, before.bytes, before.size) == 0,
              what);
    }

    /* A record of other settings, then an empty state: the defaults come back. */
    Instance* other = open_instance(NO_WORKER);
    set_controls(other, 5, 200, 1, 12, 0);
    render(other, kBlock, 1, 512, outA[0], outA[1], false);
    const Record changed = saved(other);
    restore(in, &changed);
    const Record empty = {{0}, 0, 0};
    const LV2_State_Status status = restore(in, &empty);
    const Record reset = saved(in);
    check(status == LV2_STATE_SUCCESS && reset.size == 21 &&
              memcmp(reset.bytes, before.bytes, 21) == 0,
          "an empty (null) state restores the defaults");

    const LV2_Feature* features[] = {&mapFeature, NULL};
    check(state_of(in)->restore(lilv_instance_get_handle(in->instance), NULL, NULL, 0, features) !=
              LV2_STATE_SUCCESS,
          "a restore without a retrieve function is refused");
    close_instance(other);
    close_instance(in);

    /* An unusable sample rate gives no instance. */
    const LV2_Feature* none[] = {NULL};
    check(lilv_plugin_instantiate(plugin, 0.0, none) == NULL &&
              lilv_plugin_instantiate(plugin, NAN, none) == NULL,
          "a sample rate of 0 or NaN is refused");
}

static float largest_step(const float* a, int from, int to) {
    float step = 0;
    for (int i = from + 1; i < to; ++i)
        step = fmaxf(step, fabsf(a[i] - a[i - 1]));
    return step;
}

/* The enable port: off fades to the input and then passes it bit for bit (in place here), on
 * again fades back to a filter that kept running. */
static void bypass(void) {
    static const int kLengths[] = {100, 333, 512};
    enum { ON = 2000, OFF = 3000, BACK = 3000 };
    Instance* a = open_instance(NO_WORKER);
    Instance* b = open_instance(NO_WORKER); /* never bypassed */
    set_controls(a, 6, 3000, 8, 12, 1);
    set_controls(b, 6, 3000, 8, 12, 1);
    render_from(a, 0, kLengths, 3, ON, outA[0], outA[1], false);
    /* In the same blocks as a's, three runs of them. */
    render_from(b, 0, kLengths, 3, ON, outB[0], outB[1], false);
    render_from(b, ON, kLengths, 3, OFF, outB[0] + ON, outB[1] + ON, false);
    render_from(b, ON + OFF, kLengths, 3, BACK, outB[0] + ON + OFF, outB[1] + ON + OFF, false);
    check(same(outA[0], outB[0], ON) && same(outA[1], outB[1], ON),
          "enabled, the output is the filter's");

    a->controls[ENABLED] = 0;
    render_from(a, ON, kLengths, 3, OFF, outA[0] + ON, outA[1] + ON, true);
    check(same(outA[0] + ON + RAMP_FRAMES, inL + ON + RAMP_FRAMES, OFF - RAMP_FRAMES) &&
              same(outA[1] + ON + RAMP_FRAMES, inR + ON + RAMP_FRAMES, OFF - RAMP_FRAMES),
          "bypassed, after the fade the input passes bit for bit");
    float apart = 0;
    for (int i = ON; i < ON + RAMP_FRAMES; ++i)
        apart = fmaxf(apart, fabsf(outB[0][i] - inL[i]));
    /* A fade steps no further than the filter's output or the input do, plus its own share of
     * the distance between them. */
    const float limit = fmaxf(largest_step(outB[0], ON - 1, ON + RAMP_FRAMES + 1),
                              largest_step(inL, ON - 1, ON + RAMP_FRAMES + 1)) +
                        1.01f * apart / RAMP_FRAMES;
    check(fabsf(outA[0][ON] - outB[0][ON]) <= 1.01f * apart / RAMP_FRAMES + 1e-6f &&
              largest_step(outA[0], ON - 1, ON + RAMP_FRAMES + 1) <= limit,
          "the fade to the input starts at the filter's output and jumps nowhere");

    a->controls[ENABLED] = 1;
    render_from(a, ON + OFF, kLengths, 3, BACK, outA[0] + ON + OFF, outA[1] + ON + OFF, false);
    const int settled = ON + OFF + RAMP_FRAMES;
    check(same(outA[0] + settled, outB[0] + settled, BACK - RAMP_FRAMES) &&
              same(outA[1] + settled, outB[1] + settled, BACK - RAMP_FRAMES) &&
              !same(outA[0] + ON + OFF, outB[0] + ON + OFF, RAMP_FRAMES),
          "enabled again, it fades back to the output of a filter never bypassed");
    close_instance(a);
    close_instance(b);
}

int main(void) {
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, PLUGIN_URI);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == NULL) {
        fprintf(stderr, "no plug-in %s on LV2_PATH=%s\n", PLUGIN_URI, getenv("LV2_PATH"));
        return 1;
    }
    make_input();
    metadata();
    blocks();
    state();
    worker();
    worker_kinds();
    superseded();
    bad_input();
    bypass();
    lilv_world_free(world);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
