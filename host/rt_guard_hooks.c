/* The counting side of rt_guard.h: a per-thread armed flag, process-wide counters, and the
 * interposed entry points. The allocator is watched through interposed malloc and friends in
 * plain builds and through the sanitizer runtime's hooks under the address or thread
 * sanitizer (whose runtimes own malloc). Locks and blocking calls are interposed in plain and
 * address-sanitizer builds; under the thread sanitizer, whose runtime must see every one of
 * them itself, they are not watched. */
#define _GNU_SOURCE
/* Fortified headers define some of the interposed calls inline. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
/* GCC announces its sanitizers through predefined macros, Clang through __has_feature. The Clang
   query sits in a nested #if because a preprocessor without __has_feature could not parse the call
   in the same expression. */
#define TANDEM_RT_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TANDEM_RT_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
/* Set for the thread sanitizer alone. An address-sanitizer build uses the allocator hooks above
   but still compiles the lock and blocking interposers. */
#define TANDEM_RT_NO_INTERPOSING 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TANDEM_RT_NO_INTERPOSING 1
#endif
#endif

/* Initial-exec: reading the flag inside malloc must not itself allocate, as the general TLS
 * model may on a thread's first access. */
static __thread int armed __attribute__((tls_model("initial-exec")));
/* Shared by all threads and touched only through atomic builtins. Being zero-initialised statics,
   they are ready for allocations made before any constructor has run. */
static uint64_t allocations;
static uint64_t frees;
static uint64_t locks;
static uint64_t blocking;
/* NULL means no hit since the last reset. Otherwise it points to a string literal, so nobody owns
   or frees it and it stays valid after a reset. */
static const char* firstLock;
static const char* firstBlocking;

/* Runs inside malloc and free, so it must not allocate or lock itself. Relaxed order is enough
   because no other data is published through a counter. */
static void count(uint64_t* counter) {
    if (armed) __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED);
}

/* Sets a flag, not a depth: arming twice and disarming once leaves the thread unarmed, so an inner
   scope that ends also ends the outer one. */
void tandem_rt_set_armed(int on) {
    armed = on;
}

int tandem_rt_armed(void) {
    return armed;
}

/* Six separate loads, not one snapshot. While an armed thread is still running, *l may be read as
   0 and *fl already name a lock, so read after the armed work has finished for figures that agree. */
void tandem_rt_hits(uint64_t* a, uint64_t* f, uint64_t* l, uint64_t* b, const char** fl,
                    const char** fb) {
    *a = __atomic_load_n(&allocations, __ATOMIC_RELAXED);
    *f = __atomic_load_n(&frees, __ATOMIC_RELAXED);
    *l = __atomic_load_n(&locks, __ATOMIC_RELAXED);
    *b = __atomic_load_n(&blocking, __ATOMIC_RELAXED);
    *fl = __atomic_load_n(&firstLock, __ATOMIC_RELAXED);
    *fb = __atomic_load_n(&firstBlocking, __ATOMIC_RELAXED);
}

/* Leaves every thread's armed flag as it is. Call it while no armed thread is running: a hit that
   falls between the store to locks and the one to firstLock would leave a count of 1 without a
   name. */
void tandem_rt_reset(void) {
    __atomic_store_n(&allocations, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&frees, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&locks, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&blocking, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&firstLock, NULL, __ATOMIC_RELAXED);
    __atomic_store_n(&firstBlocking, NULL, __ATOMIC_RELAXED);
}

/* Keeps the symbol visible even when the build hides symbols by default; a hidden malloc or read
   could not be bound to by a loaded library. */
#define EXPORT __attribute__((visibility("default")))

/* ---- The allocator */

#ifdef TANDEM_RT_SANITIZER_ALLOCATOR

/* Exported by the sanitizer runtimes; GCC ships no header that declares it. */
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));

/* Called by the runtime on the allocating thread, so the thread-local flag that count tests is
   that thread's own. */
static void malloc_hook(const volatile void* block, size_t size) {
    (void)block;
    (void)size;
    count(&allocations);
}

/* A null block is not counted, which matches free in the plain build. */
static void free_hook(const volatile void* block) {
    if (block != NULL) count(&frees);
}

/* Registered before main, so that a thread armed later finds the hooks in place. */
__attribute__((constructor)) static void install_hooks(void) {
    __sanitizer_install_malloc_and_free_hooks(malloc_hook, free_hook);
}

#else

/* glibc keeps its allocator reachable under these names; operator new and delete of the
 * C++ library call malloc and free, so they are covered too. */
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
/* This one entry serves memalign, aligned_alloc and posix_memalign below. */
void* __libc_memalign(size_t alignment, size_t size);

/* The count comes before the attempt, so a request that fails is a hit too. The direct call to
   __libc_malloc avoids a dlsym lookup, which may itself allocate and come back here. */
EXPORT void* malloc(size_t size) {
    count(&allocations);
    return __libc_malloc(size);
}

/* The product n * size is not formed here; checking it for overflow is left to the C library. */
EXPORT void* calloc(size_t n, size_t size) {
    count(&allocations);
    return __libc_calloc(n, size);
}

/* One call adds one allocation and no free here, whether the block grows in place, moves or is
   released. The allocation and free counts therefore need not balance. */
EXPORT void* realloc(void* block, size_t size) {
    count(&allocations);
    return __libc_realloc(block, size);
}

EXPORT void free(void* block) {
    /* Freeing NULL does nothing by the C standard, so it is no hit. */
    if (block != NULL) count(&frees);
    __libc_free(block);
}

EXPORT void* memalign(size_t alignment, size_t size) {
    count(&allocations);
    return __libc_memalign(alignment, size);
}

/* Goes through the memalign entry, since the C library names declared above include none of its
   own for this call. */
EXPORT void* aligned_alloc(size_t alignment, size_t size) {
    count(&allocations);
    return __libc_memalign(alignment, size);
}

EXPORT int posix_memalign(void** result, size_t alignment, size_t size) {
    /* Zero fails the first test. The second accepts only powers of two: 24 & 23 is 16, so 24 is
       refused, while 32 & 31 is 0. A refused call returns before the count, as nothing was asked
       of the allocator. */
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    count(&allocations);
    void* block = __libc_memalign(alignment, size);
    /* The error is the return value, and *result is left untouched. The attempt has already been
       counted. */
    if (block == NULL) return ENOMEM;
    *result = block;
    return 0;
}

#endif

/* ---- Locks and blocking calls */

#ifdef TANDEM_RT_NO_INTERPOSING

int tandem_rt_watches_locks(void) {
    /* Lets a caller tell a lock count of zero that means no locks from one that means nobody was
       looking. */
    return 0;
}

#else

int tandem_rt_watches_locks(void) {
    return 1;
}

/* A lock or blocking call of an armed thread, with the name of the first one. */
static void count_named(uint64_t* counter, const char** first, const char* name) {
    /* One test covers both the count and the name, so an unarmed thread changes neither. */
    if (!armed) return;
    /* The count goes up before the name is stored, so a concurrent reader may briefly see a hit
       that has no name yet. */
    __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED);
    const char* none = NULL;
    /* Stores the name only while the slot is still NULL, so later hits leave the first one
       standing. A failed exchange writes the current value into none, which is why none is a fresh
       local on each call. */
    __atomic_compare_exchange_n(first, &none, name, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}

/* Each interposed function forwards to the next definition in the lookup order (the C
 * library's, or a sanitizer's interceptor). All of them are resolved before main, so that no
 * call on an audio thread ever goes through the loader. The lists below are X-macros of
 * X(return type, name, (parameters), (arguments)); the build exports every name
 * (host/CMakeLists.txt), so that a loaded library binds to them. */
#define TANDEM_RT_LOCKS(X)                                                                         \
    X(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))                                         \
    X(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))       \
    X(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))                                     \
    X(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))                                     \
    X(int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))   \
    X(int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))   \
    X(int, pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const struct timespec* t),  \
      (m, c, t))                                                                                   \
    X(int, pthread_rwlock_clockrdlock,                                                             \
      (pthread_rwlock_t * l, clockid_t c, const struct timespec* t), (l, c, t))                    \
    X(int, pthread_rwlock_clockwrlock,                                                             \
      (pthread_rwlock_t * l, clockid_t c, const struct timespec* t), (l, c, t))                    \
    X(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))

/* Each entry is expanded three times, into a pointer, a lookup and a definition, so adding a call
   here is all this source needs. The parameters must agree with the system header's prototype.
   open, openat and syscall are variadic and cannot be forwarded by a fixed argument list, so they
   are written out separately. */
#define TANDEM_RT_BLOCKING(X)                                                                      \
    X(int, nanosleep, (const struct timespec* t, struct timespec* r), (t, r))                      \
    X(int, clock_nanosleep, (clockid_t c, int f, const struct timespec* t, struct timespec* r),    \
      (c, f, t, r))                                                                                \
    X(int, usleep, (useconds_t u), (u))                                                            \
    X(unsigned, sleep, (unsigned s), (s))                                                          \
    X(int, sched_yield, (void), ())                                                                \
    X(int, pthread_join, (pthread_t t, void** r), (t, r))                                          \
    X(int, sem_wait, (sem_t * s), (s))                                                             \
    X(int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))                           \
    X(int, sem_clockwait, (sem_t * s, clockid_t c, const struct timespec* t), (s, c, t))           \
    X(ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))                                      \
    X(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))                               \
    X(ssize_t, pread, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))                         \
    X(ssize_t, pwrite, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))                  \
    X(ssize_t, pread64, (int fd, void* b, size_t n, off64_t o), (fd, b, n, o))                     \
    X(ssize_t, pwrite64, (int fd, const void* b, size_t n, off64_t o), (fd, b, n, o))              \
    X(ssize_t, readv, (int fd, const struct iovec* v, int n), (fd, v, n))                          \
    X(ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n))                         \
    X(ssize_t, recv, (int fd, void* b, size_t n, int f), (fd, b, n, f))                            \
    X(ssize_t, recvfrom, (int fd, void* b, size_t n, int f, struct sockaddr* a, socklen_t* l),     \
      (fd, b, n, f, a, l))                                                                         \
    X(ssize_t, recvmsg, (int fd, struct msghdr* m, int f), (fd, m, f))                             \
    X(ssize_t, send, (int fd, const void* b, size_t n, int f), (fd, b, n, f))                      \
    X(ssize_t, sendto,                                                                             \
      (int fd, const void* b, size_t n, int f, const struct sockaddr* a, socklen_t l),             \
      (fd, b, n, f, a, l))                                                                         \
    X(ssize_t, sendmsg, (int fd, const struct msghdr* m, int f), (fd, m, f))                       \
    X(size_t, fread, (void* b, size_t s, size_t n, FILE* f), (b, s, n, f))                         \
    X(size_t, fwrite, (const void* b, size_t s, size_t n, FILE* f), (b, s, n, f))                  \
    X(int, fflush, (FILE * f), (f))                                                                \
    X(int, fsync, (int fd), (fd))                                                                  \
    X(int, close, (int fd), (fd))                                                                  \
    X(int, poll, (struct pollfd * p, nfds_t n, int t), (p, n, t))                                  \
    X(int, ppoll, (struct pollfd * p, nfds_t n, const struct timespec* t, const sigset_t* s),      \
      (p, n, t, s))                                                                                \
    X(int, select, (int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t), (n, r, w, e, t))   \
    X(int, pselect,                                                                                \
      (int n, fd_set* r, fd_set* w, fd_set* e, const struct timespec* t, const sigset_t* s),       \
      (n, r, w, e, t, s))                                                                          \
    X(int, epoll_wait, (int fd, struct epoll_event* e, int n, int t), (fd, e, n, t))               \
    X(int, epoll_pwait, (int fd, struct epoll_event* e, int n, int t, const sigset_t* s),          \
      (fd, e, n, t, s))

/* The condition waits have two versions in the C library; the current one is taken by name
 * and version, as a plain lookup may give the old one. */
#define TANDEM_RT_CONDITIONS(X)                                                                    \
    X(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t * m), (c, m))                   \
    X(int, pthread_cond_timedwait,                                                                 \
      (pthread_cond_t * c, pthread_mutex_t * m, const struct timespec* t), (c, m, t))              \
    X(int, pthread_cond_clockwait,                                                                 \
      (pthread_cond_t * c, pthread_mutex_t * m, clockid_t k, const struct timespec* t),            \
      (c, m, k, t))

/* For close this gives static int (*real_close)(int fd). The pointers are NULL until resolve has
   run, and ENSURE relies on that. */
#define DECLARE_REAL(type, name, params, args) static type(*real_##name) params;
TANDEM_RT_LOCKS(DECLARE_REAL)
TANDEM_RT_BLOCKING(DECLARE_REAL)
TANDEM_RT_CONDITIONS(DECLARE_REAL)
static int (*real_open)(const char*, int, ...);
/* open64 and openat64 have no pointers of their own; they are forwarded to open and openat with
   O_LARGEFILE added. */
static int (*real_openat)(int, const char*, int, ...);
static long (*real_syscall)(long, ...);

static void* next_versioned(const char* name) {
#if defined(__x86_64__) || defined(__i386__)
    /* On x86 this is the version that carries the current condition variable layout. Mixing the
       old wait with the current signal calls would have them disagree about what the
       pthread_cond_t holds. */
    void* found = dlvsym(RTLD_NEXT, name, "GLIBC_2.3.2");
    if (found != NULL) return found;
#endif
    /* Reached on other architectures, and on x86 for a name that does not exist at that version,
       such as the later pthread_cond_clockwait. */
    return dlsym(RTLD_NEXT, name);
}

/* Fills in all the pointers at once, and a second run looks up the same names again. RTLD_NEXT
   starts the search after the object that holds this code; a default lookup could return the
   interposer itself, which would then call itself without end. */
static void resolve(void) {
/* The pointer is written through a void** because ISO C defines no conversion from the void* of
   dlsym to a function pointer. */
#define RESOLVE(type, name, params, args) *(void**)&real_##name = dlsym(RTLD_NEXT, #name);
    TANDEM_RT_LOCKS(RESOLVE)
    TANDEM_RT_BLOCKING(RESOLVE)
#undef RESOLVE
#define RESOLVE_VERSIONED(type, name, params, args) *(void**)&real_##name = next_versioned(#name);
    TANDEM_RT_CONDITIONS(RESOLVE_VERSIONED)
#undef RESOLVE_VERSIONED
    *(void**)&real_open = dlsym(RTLD_NEXT, "open");
    *(void**)&real_openat = dlsym(RTLD_NEXT, "openat");
    *(void**)&real_syscall = dlsym(RTLD_NEXT, "syscall");
}

/* Lower priorities run first and those up to 100 are reserved for the implementation, so 101 is
   the earliest that ordinary code may ask for. */
__attribute__((constructor(101))) static void resolve_at_start(void) {
    resolve();
}

/* A call made before the constructors ran (by another library's constructor) resolves then. */
#define ENSURE(name)                                                                               \
    if (real_##name == NULL) resolve()

/* The hit is recorded before the real call, so it shows even while that call is still waiting.
   Nothing runs after the real call, so its result and errno reach the caller unchanged. */
#define DEFINE_LOCK(type, name, params, args)                                                      \
    EXPORT type name params {                                                                      \
        ENSURE(name);                                                                              \
        count_named(&locks, &firstLock, #name);                                                    \
        return real_##name args;                                                                   \
    }
#define DEFINE_BLOCKING(type, name, params, args)                                                  \
    EXPORT type name params {                                                                      \
        ENSURE(name);                                                                              \
        count_named(&blocking, &firstBlocking, #name);                                             \
        return real_##name args;                                                                   \
    }
/* The condition waits are defined with DEFINE_BLOCKING, so they add to the blocking count and not
   to locks, although they take a mutex as well. */
TANDEM_RT_LOCKS(DEFINE_LOCK)
TANDEM_RT_BLOCKING(DEFINE_BLOCKING)
TANDEM_RT_CONDITIONS(DEFINE_BLOCKING)

static int takes_mode(int flags) {
#ifdef O_TMPFILE
    /* O_TMPFILE is made of several bits and includes O_DIRECTORY. Comparing with the whole mask
       keeps a plain open with O_DIRECTORY from counting as one that passes a mode. */
    if ((flags & O_TMPFILE) == O_TMPFILE) return 1;
#endif
    return (flags & O_CREAT) != 0;
}

/* open and openat take a mode only when they may create a file. */
#define DEFINE_OPEN(name, real, params, args)                                                      \
    EXPORT int name params {                                                                       \
        ENSURE(real);                                                                              \
        count_named(&blocking, &firstBlocking, #name);                                             \
        mode_t mode = 0;                                                                           \
        if (takes_mode(flags)) {                                                                   \
            va_list list;                                                                          \
            va_start(list, flags);                                                                 \
            mode = va_arg(list, mode_t);                                                           \
            va_end(list);                                                                          \
        }                                                                                          \
        return real_##real args;                                                                   \
    }
/* The macro body refers to flags and mode by name, so each parameter list must call its last fixed
   parameter flags. The first argument is the name exported and reported, the second the pointer
   called: open64 is recorded as "open64" but runs real_open. Without a mode argument, 0 is passed
   on. */
DEFINE_OPEN(open, open, (const char* path, int flags, ...), (path, flags, mode))
DEFINE_OPEN(open64, open, (const char* path, int flags, ...), (path, flags | O_LARGEFILE, mode))
DEFINE_OPEN(openat, openat, (int at, const char* path, int flags, ...), (at, path, flags, mode))
DEFINE_OPEN(openat64, openat, (int at, const char* path, int flags, ...),
            (at, path, flags | O_LARGEFILE, mode))

/* The raw system call entry: the C++ library waits on atomics and semaphores through futex
 * calls made here, and a library may sleep or do input and output through it directly. */
static const char* blocking_syscall(long number, long op) {
    /* Returns the label to record, or NULL for a call that is not counted. The labels are
       literals, as firstBlocking keeps the pointer. */
    switch (number) {
    case SYS_futex: {
        /* The mask strips the private and clock flags, so that FUTEX_WAIT_PRIVATE, which is 128 |
           0, compares equal to FUTEX_WAIT, which is 0. */
        const long command = op & FUTEX_CMD_MASK;
        /* Only the operations that can put the caller to sleep count, all under one label. A wake
           returns NULL, so an armed thread may notify others without a hit. */
        return command == FUTEX_WAIT || command == FUTEX_WAIT_BITSET || command == FUTEX_LOCK_PI ||
                       command == FUTEX_WAIT_REQUEUE_PI
                   ? "syscall(SYS_futex, FUTEX_WAIT)"
                   : NULL;
    }
    case SYS_nanosleep:
    case SYS_clock_nanosleep:
        return "syscall(sleep)";
    case SYS_sched_yield:
        return "syscall(SYS_sched_yield)";
    case SYS_read:
    case SYS_write:
    case SYS_pread64:
    case SYS_pwrite64:
    case SYS_readv:
    case SYS_writev:
        return "syscall(read or write)";
#ifdef SYS_poll
    /* Some architectures have no poll system call, only ppoll, so the constant may be undefined. */
    case SYS_poll:
#endif
    case SYS_ppoll:
        return "syscall(poll)";
    /* Any number not listed above is still carried out, but without a hit. */
    default:
        return NULL;
    }
}

EXPORT long syscall(long number, ...) {
    ENSURE(syscall);
    va_list list;
    va_start(list, number);
    long a[6];
    /* The number of arguments the caller passed is not known here. Six is the most a Linux system
       call takes, so six are read and forwarded, and the kernel ignores those the call does not
       use. */
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(list, long);
    va_end(list);
    /* count_named tests the flag again; testing it here spares unarmed threads the classification. */
    if (armed) {
        /* a[1] is the second argument after the number, which for futex is the operation. For
           other calls it has some other meaning, and blocking_syscall does not look at it. */
        const char* name = blocking_syscall(number, a[1]);
        if (name != NULL) count_named(&blocking, &firstBlocking, name);
    }
    return real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

#endif
