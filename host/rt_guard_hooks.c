/* The counting side of rt_guard.h: a per-thread armed flag, three process-wide counters, and
 * either the interposed allocator and lock entry points (plain builds) or the sanitizer
 * runtime's allocation hooks (address or thread sanitizer, whose runtimes own malloc). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TANDEM_RT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TANDEM_RT_SANITIZED 1
#endif
#endif

/* Initial-exec: reading the flag inside malloc must not itself allocate, as the general TLS
 * model may on a thread's first access. */
static __thread int armed __attribute__((tls_model("initial-exec")));
static uint64_t allocations;
static uint64_t frees;
static uint64_t locks;

static void count(uint64_t* counter) {
    if (armed) __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED);
}

void tandem_rt_set_armed(int on) {
    armed = on;
}

int tandem_rt_armed(void) {
    return armed;
}

void tandem_rt_hits(uint64_t* a, uint64_t* f, uint64_t* l) {
    *a = __atomic_load_n(&allocations, __ATOMIC_RELAXED);
    *f = __atomic_load_n(&frees, __ATOMIC_RELAXED);
    *l = __atomic_load_n(&locks, __ATOMIC_RELAXED);
}

void tandem_rt_reset(void) {
    __atomic_store_n(&allocations, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&frees, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&locks, 0, __ATOMIC_RELAXED);
}

#ifdef TANDEM_RT_SANITIZED

int tandem_rt_watches_locks(void) {
    return 0;
}

/* Exported by the sanitizer runtimes; GCC ships no header that declares it. */
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));

static void malloc_hook(const volatile void* block, size_t size) {
    (void)block;
    (void)size;
    count(&allocations);
}

static void free_hook(const volatile void* block) {
    if (block != NULL) count(&frees);
}

__attribute__((constructor)) static void install_hooks(void) {
    __sanitizer_install_malloc_and_free_hooks(malloc_hook, free_hook);
}

#else

int tandem_rt_watches_locks(void) {
    return 1;
}

/* glibc keeps its allocator reachable under these names; operator new and delete of the
 * C++ library call malloc and free, so they are covered too. */
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);

#define EXPORT __attribute__((visibility("default")))

EXPORT void* malloc(size_t size) {
    count(&allocations);
    return __libc_malloc(size);
}

EXPORT void* calloc(size_t n, size_t size) {
    count(&allocations);
    return __libc_calloc(n, size);
}

EXPORT void* realloc(void* block, size_t size) {
    count(&allocations);
    return __libc_realloc(block, size);
}

EXPORT void free(void* block) {
    if (block != NULL) count(&frees);
    __libc_free(block);
}

EXPORT void* memalign(size_t alignment, size_t size) {
    count(&allocations);
    return __libc_memalign(alignment, size);
}

EXPORT void* aligned_alloc(size_t alignment, size_t size) {
    count(&allocations);
    return __libc_memalign(alignment, size);
}

EXPORT int posix_memalign(void** result, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    count(&allocations);
    void* block = __libc_memalign(alignment, size);
    if (block == NULL) return ENOMEM;
    *result = block;
    return 0;
}

/* The real lock calls are behind ours in the lookup order. They are resolved before main, so
 * that no lock taken on an audio thread ever goes through the loader. */
typedef int (*lock_fn)(void*);
static lock_fn real_mutex_lock;
static lock_fn real_rwlock_rdlock;
static lock_fn real_rwlock_wrlock;

static void resolve_locks(void) {
    real_mutex_lock = (lock_fn)dlsym(RTLD_NEXT, "pthread_mutex_lock");
    real_rwlock_rdlock = (lock_fn)dlsym(RTLD_NEXT, "pthread_rwlock_rdlock");
    real_rwlock_wrlock = (lock_fn)dlsym(RTLD_NEXT, "pthread_rwlock_wrlock");
}

__attribute__((constructor(101))) static void resolve_at_start(void) {
    resolve_locks();
}

static int forward(lock_fn* fn, void* lock) {
    if (*fn == NULL) resolve_locks();
    count(&locks);
    return (*fn)(lock);
}

EXPORT int pthread_mutex_lock(pthread_mutex_t* lock) {
    return forward(&real_mutex_lock, lock);
}

EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    return forward(&real_rwlock_rdlock, lock);
}

EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    return forward(&real_rwlock_wrlock, lock);
}

#endif
