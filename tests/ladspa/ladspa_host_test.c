/* The LADSPA library in a small host of our own on ladspa.h, as a LADSPA host drives it:
 * blocks of every length from 0 to 5000 frames in place and out of place, run_adding, NaN and
 * out-of-range control values, a control change between blocks, activation, and two instances
 * at different rates side by side. argv[1] is the library's path. Prints one line per check and
 * "N passed, N failed" at the end. */
#include <ladspa.h>

#include <dlfcn.h>
#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { IN_L, IN_R, OUT_L, OUT_R, TYPE, FREQ, Q, GAIN, CENTER, PORTS };
enum { FRAMES = 40000 };
/* Rendered in other pieces the same signal differs by float rounding only: the filter flushes
 * state values below 2^-24 at the end of each block. Exact equality is asked where the pieces
 * are the same. */
#define ROUNDING 1e-5

static int passed, failed;

static void check(bool ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    ok ? ++passed : ++failed;
}

static const LADSPA_Descriptor* descriptor;

/* Stereo noise with a different offset per channel, for the DC remover to take out. */
static float input[2][FRAMES];

static void make_input(void) {
    uint32_t seed = 12345;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < FRAMES; ++i) {
            seed = seed * 1664525u + 1013904223u;
            input[c][i] = (float)((seed >> 8) / 16777216.0 - 0.5) * 0.6f + (c ? -0.1f : 0.2f);
        }
}

/* One instance with its own control values and buffers. */
typedef struct {
    LADSPA_Handle handle;
    LADSPA_Data controls[PORTS];
    float out[2][FRAMES];
} Instance;

static bool open_instance(Instance* in, unsigned long rate) {
    memset(in, 0, sizeof *in);
    in->handle = descriptor->instantiate(descriptor, rate);
    if (in->handle == NULL) return false;
    in->controls[TYPE] = 6;
    in->controls[FREQ] = 1000;
    in->controls[Q] = 2;
    in->controls[GAIN] = 9;
    in->controls[CENTER] = 1;
    for (int p = TYPE; p < PORTS; ++p)
        descriptor->connect_port(in->handle, (unsigned long)p, &in->controls[p]);
    descriptor->activate(in->handle);
    return true;
}

static void close_instance(Instance* in) {
    if (in->handle != NULL) descriptor->cleanup(in->handle);
    in->handle = NULL;
}

/* Frames [at, at + n) of the input into the instance's output, out of place. */
static void run_block(Instance* in, int at, int n) {
    descriptor->connect_port(in->handle, IN_L, input[0] + at);
    descriptor->connect_port(in->handle, IN_R, input[1] + at);
    descriptor->connect_port(in->handle, OUT_L, in->out[0] + at);
    descriptor->connect_port(in->handle, OUT_R, in->out[1] + at);
    descriptor->run(in->handle, (unsigned long)n);
}

/* The whole input in one block: the reference the other ways of running are held to. */
static void run_all(Instance* in) {
    run_block(in, 0, FRAMES);
}

static double largest_difference(float a[2][FRAMES], float b[2][FRAMES], int from, int to) {
    double worst = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i) {
            const double d = fabs((double)a[c][i] - b[c][i]);
            if (!(d <= worst)) worst = d; /* a NaN makes it NaN */
        }
    return worst;
}

static bool all_finite(float a[2][FRAMES]) {
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < FRAMES; ++i)
            if (!isfinite(a[c][i])) return false;
    return true;
}

static Instance reference, other;

static void check_descriptor(void) {
    check(descriptor != NULL && descriptor->PortCount == PORTS, "one descriptor with nine ports");
    if (descriptor == NULL) return;
    check(!LADSPA_IS_INPLACE_BROKEN(descriptor->Properties), "in-place processing allowed");
    check(descriptor->run_adding != NULL && descriptor->set_run_adding_gain != NULL,
          "run_adding offered");
    check(descriptor->instantiate(descriptor, 0) == NULL, "a rate of 0 is refused");
}

static void check_block_lengths(void) {
    static float buffers[2][FRAMES];
    /* Every length from 0 to 5000 once, shuffled, until the input is used up; out of place
     * into `other`, in place in `buffers`. */
    static int lengths[5001];
    for (int i = 0; i <= 5000; ++i)
        lengths[i] = i;
    uint32_t seed = 99;
    for (int i = 5000; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        const int j = (int)(seed % (uint32_t)(i + 1));
        const int t = lengths[i];
        lengths[i] = lengths[j];
        lengths[j] = t;
    }
    Instance* in_place = malloc(sizeof *in_place);
    if (!open_instance(&other, 44100) || !open_instance(in_place, 44100)) {
        check(false, "instances for the block lengths");
        return;
    }
    memcpy(buffers, input, sizeof buffers);
    int at = 0;
    for (int k = 0; at < FRAMES; k = (k + 1) % 5001) {
        const int n = lengths[k] < FRAMES - at ? lengths[k] : FRAMES - at;
        run_block(&other, at, n);
        descriptor->connect_port(in_place->handle, IN_L, buffers[0] + at);
        descriptor->connect_port(in_place->handle, IN_R, buffers[1] + at);
        descriptor->connect_port(in_place->handle, OUT_L, buffers[0] + at);
        descriptor->connect_port(in_place->handle, OUT_R, buffers[1] + at);
        descriptor->run(in_place->handle, (unsigned long)n);
        at += n;
    }
    check(largest_difference(other.out, reference.out, 0, FRAMES) <= ROUNDING,
          "blocks of 0 to 5000 frames give the one-block output");
    check(largest_difference(buffers, reference.out, 0, FRAMES) <= ROUNDING, "the same in place");
    close_instance(&other);
    close_instance(in_place);
    free(in_place);
}

static void check_run_adding(void) {
    if (!open_instance(&other, 44100)) return;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < FRAMES; ++i)
            other.out[c][i] = 0.25f;
    descriptor->set_run_adding_gain(other.handle, 0.5f);
    descriptor->connect_port(other.handle, IN_L, input[0]);
    descriptor->connect_port(other.handle, IN_R, input[1]);
    descriptor->connect_port(other.handle, OUT_L, other.out[0]);
    descriptor->connect_port(other.handle, OUT_R, other.out[1]);
    descriptor->run_adding(other.handle, FRAMES);
    double worst = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < FRAMES; ++i) {
            const double d = fabs(other.out[c][i] - (0.25 + 0.5 * reference.out[c][i]));
            if (!(d <= worst)) worst = d;
        }
    check(worst <= ROUNDING, "run_adding adds the output times its gain");
    close_instance(&other);
}

/* Controls outside their ranges render as the range's nearest end; the output stays finite. */
static void check_odd_controls(void) {
    static const struct {
        int port;
        float given, taken;
        const char* what;
    } cases[] = {
        {TYPE, -3, 1, "Type -3 is Type 1"},         {TYPE, 99, 7, "Type 99 is Type 7"},
        {TYPE, INFINITY, 7, "Type +inf is Type 7"}, {FREQ, 1e9f, 16000, "Freq 1e9 Hz is 16000 Hz"},
        {FREQ, -5, 10, "Freq -5 Hz is 10 Hz"},      {Q, INFINITY, 19, "Q +inf is 19"},
        {Q, -INFINITY, 0.1f, "Q -inf is 0.1"},      {GAIN, -1e30f, -18, "Gain -1e30 dB is -18 dB"},
        {GAIN, 40, 18, "Gain 40 dB is 18 dB"},      {CENTER, -7, 0, "Center -7 is off"},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        Instance* given = &other;
        Instance* taken = malloc(sizeof *taken);
        if (!open_instance(given, 44100) || !open_instance(taken, 44100)) return;
        /* A peaking type for the Q and gain cases, so that they change the sound. */
        given->controls[cases[k].port] = cases[k].given;
        taken->controls[cases[k].port] = cases[k].taken;
        run_all(given);
        run_all(taken);
        char what[128];
        snprintf(what, sizeof what, "%s, finite output", cases[k].what);
        check(all_finite(given->out) && largest_difference(given->out, taken->out, 0, FRAMES) == 0,
              what);
        close_instance(given);
        close_instance(taken);
        free(taken);
    }
}

/* A NaN keeps the setting the filter has; a change takes effect with the next block. */
static void check_changes_between_blocks(void) {
    static const int half = FRAMES / 2;
    static const struct {
        int port;
        float second;
        bool changes;
        const char* what;
    } cases[] = {
        {FREQ, NAN, false, "a NaN Freq keeps the setting"},
        {TYPE, NAN, false, "a NaN Type keeps the setting"},
        {CENTER, NAN, false, "a NaN Center keeps the switch"},
        {FREQ, 3000, true, "a new Freq takes effect with the next block"},
        {CENTER, 0, true, "Center off takes effect with the next block"},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        if (!open_instance(&other, 44100)) return;
        run_block(&other, 0, half);
        other.controls[cases[k].port] = cases[k].second;
        run_block(&other, half, FRAMES - half);
        const double first = largest_difference(other.out, reference.out, 0, half);
        const double second = largest_difference(other.out, reference.out, half, FRAMES);
        check(first == 0 && (cases[k].changes ? second > 1e-3 : second == 0) &&
                  all_finite(other.out),
              cases[k].what);
        close_instance(&other);
    }
    /* A NaN from the start leaves the plug-in's own default. */
    Instance* fresh = malloc(sizeof *fresh);
    if (open_instance(&other, 44100) && open_instance(fresh, 44100)) {
        other.controls[FREQ] = NAN;
        fresh->controls[FREQ] = 1457.0751f;
        run_all(&other);
        run_all(fresh);
        check(largest_difference(other.out, fresh->out, 0, FRAMES) == 0,
              "a NaN Freq from the start is the plug-in's default, 1457 Hz");
    }
    close_instance(&other);
    close_instance(fresh);
    free(fresh);
}

static void check_activation(void) {
    if (!open_instance(&other, 44100)) return;
    run_all(&other);
    descriptor->deactivate ? descriptor->deactivate(other.handle) : (void)0;
    descriptor->activate(other.handle);
    run_all(&other);
    check(largest_difference(other.out, reference.out, 0, FRAMES) == 0,
          "after activate the instance has forgotten earlier audio");
    close_instance(&other);
}

static void check_two_rates(void) {
    Instance* slow = malloc(sizeof *slow);
    Instance* fast = malloc(sizeof *fast);
    Instance* alone = malloc(sizeof *alone);
    if (open_instance(slow, 22050) && open_instance(fast, 96000)) {
        /* In turns, a block each, the way a host with two chains runs them. */
        for (int at = 0; at < FRAMES; at += 1000) {
            run_block(slow, at, 1000);
            run_block(fast, at, 1000);
        }
        check(largest_difference(slow->out, reference.out, 0, FRAMES) > 1e-4,
              "the rate reaches the instance (the DC remover follows it)");
        static const unsigned long rates[2] = {22050, 96000};
        for (int k = 0; k < 2; ++k) {
            if (!open_instance(alone, rates[k])) break;
            run_all(alone);
            check(largest_difference(k == 0 ? slow->out : fast->out, alone->out, 0, FRAMES) <=
                      ROUNDING,
                  k == 0 ? "an instance at 22050 Hz beside one at 96000 Hz renders as alone"
                         : "and the one at 96000 Hz too");
            close_instance(alone);
        }
    }
    close_instance(slow);
    close_instance(fast);
    free(slow);
    free(fast);
    free(alone);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot open %s: %s\n", argv[1], dlerror());
        return 1;
    }
    LADSPA_Descriptor_Function entry =
        (LADSPA_Descriptor_Function)(uintptr_t)dlsym(library, "ladspa_descriptor");
    descriptor = entry != NULL ? entry(0) : NULL;
    check_descriptor();
    if (descriptor == NULL) return 1;
    check(entry(1) == NULL, "no second descriptor");

    make_input();
    if (!open_instance(&reference, 44100)) {
        check(false, "an instance at 44100 Hz");
        return 1;
    }
    run_all(&reference);
    check(all_finite(reference.out) && largest_difference(reference.out, input, 0, FRAMES) > 1e-2,
          "the filter changes the sound");

    check_block_lengths();
    check_run_adding();
    check_odd_controls();
    check_changes_between_blocks();
    check_activation();
    check_two_rates();
    close_instance(&reference);
    dlclose(library);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
