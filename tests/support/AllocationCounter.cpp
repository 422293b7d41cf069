// The counting allocator and lock calls. Allocation goes straight to the C library's
// own functions, so one allocation counts once whichever entry point made it; the lock
// calls are interposed and forwarded to the next definition.
#include "support/AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdlib>
#include <new>

// These names are not replaced in this file, so malloc below reaches the C library's allocator
// without dlsym, which may itself allocate and so re-enter malloc.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Plain thread-locals: constant-initialised, so usable before any constructor runs.
thread_local int counting = 0;
thread_local long allocations = 0;
thread_local long lockCalls = 0;

void noteAllocation() noexcept
{
    // counting is a depth, not a flag: with two nested scopes it is 2, and when the inner one ends
    // it drops to 1, so the outer one still counts.
    if (counting > 0)
        ++allocations;
}

void noteLock() noexcept
{
    if (counting > 0)
        ++lockCalls;
}

// RTLD_NEXT looks for the name after this object in the search order; a plain lookup could find
// the wrapper itself and recurse without end.
template <typename Fn>
Fn next (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

void* allocate (size_t size)
{
    noteAllocation();
    // A request for 0 bytes becomes 1, because operator new may not return null on success, while
    // malloc (0) is allowed to.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        // One call counts once, even when the block is resized in place, shrunk or moved.
        noteAllocation();
        return __libc_realloc (p, size);
    }

    // Releases are not counted. Every allocating function here draws on the same heap, aligned
    // blocks included, so this and each operator delete can hand the pointer to __libc_free.
    void free (void* p) { __libc_free (p); }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, size);
        // The error goes back as the return value, as posix_memalign's callers expect, rather than
        // through errno alone.
        return *out != nullptr ? 0 : ENOMEM;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock();
        // The lookup runs on the first call only; later calls reuse the pointer.
        static auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        return real (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // Counts the attempt, so a trylock that finds the mutex busy adds one too.
        noteLock();
        static auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        return real (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        noteLock();
        static auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        return real (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        noteLock();
        static auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        return real (l);
    }

    int sem_wait (sem_t* s)
    {
        noteLock();
        static auto real = next<int (*) (sem_t*)> ("sem_wait");
        return real (s);
    }
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
// Does not go through allocate(), whose bad_alloc would leave a noexcept function and terminate
// the program; a failure returns null instead.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }

namespace corvane::test
{
// The thread's totals are never reset, so each scope remembers where they stood: if allocations is
// 7 here and 10 later, count() gives 3. The object must be used and destroyed on the thread that
// made it, as all three counters are thread-local.
ScopedAllocationCount::ScopedAllocationCount() : startAllocations (allocations), startLocks (::lockCalls) { ++counting; }
ScopedAllocationCount::~ScopedAllocationCount() { --counting; }
long ScopedAllocationCount::count() const { return allocations - startAllocations; }
// The :: is needed because inside the class lockCalls names this method, not the counter.
long ScopedAllocationCount::lockCalls() const { return ::lockCalls - startLocks; }
} // namespace corvane::test
