// Counts heap allocations and lock calls made by the thread under test. Its own binary:
// it replaces the global allocator and interposes the pthread locking calls.
#include "processor/PluginProcessor.h"
#include "support/ProcessorFactory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> lockCalls { 0 };

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void noteLock() noexcept
{
    if (counting)
        lockCalls.fetch_add (1, std::memory_order_relaxed);
}

template <typename Fn>
Fn next (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

void* allocate (size_t size)
{
    noteAllocation();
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

struct Counting
{
    Counting()
    {
        allocations = 0;
        lockCalls = 0;
        counting = true;
    }
    ~Counting() { counting = false; }
};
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
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) { __libc_free (p); }

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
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
    static auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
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
void* operator new (size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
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

namespace
{
void set (CorvaneSummingAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void everythingOn (CorvaneSummingAudioProcessor& p)
{
    for (auto [id, value] : { std::pair { "tone", 100.0f }, { "comp", 100.0f }, { "trim", 6.0f }, { "allsat", 200.0f },
                              { "eq_low", 6.0f }, { "eq_lowmid", -4.0f }, { "eq_highmid", 3.0f }, { "eq_air", 6.0f },
                              { "push", 100.0f }, { "width", 100.0f }, { "space", 100.0f }, { "mix", 70.0f }, { "busout", -3.0f } })
        set (p, id, value);
}

void fillNoise (juce::AudioBuffer<float>& b, juce::Random& random)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, random.nextFloat() - 0.5f);
}
} // namespace

TEST (RealtimeSafety, CountersSeeAllocationsAndLocks)
{
    std::mutex m;
    int* p = nullptr;
    void* q = nullptr;
    {
        Counting c;
        p = new int (1);
        q = std::malloc (16);
        m.lock();
        m.unlock();
    }
    delete p;
    std::free (q);
    EXPECT_EQ (allocations.load(), 2);
    EXPECT_EQ (lockCalls.load(), 1);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    corvane::test::ProcessorGroup group;
    auto& bus = group.add();
    auto& channel = group.add();
    auto& mono = group.add();
    bus.setMode (CorvaneSummingAudioProcessor::busRole);

    juce::AudioProcessor::BusesLayout monoLayout;
    monoLayout.inputBuses.add (juce::AudioChannelSet::mono());
    monoLayout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.setBusesLayout (monoLayout));

    for (auto* p : { &bus, &channel, &mono })
    {
        everythingOn (*p);
        p->prepareToPlay (48000.0, 256);
    }

    juce::Random random (3);
    juce::AudioBuffer<float> stereoBlock (2, 1000), monoBlock (1, 1000);
    juce::MidiBuffer midi;

    for (int round = 0; round < 40; ++round)
    {
        fillNoise (stereoBlock, random);
        fillNoise (monoBlock, random);
        const int len = round % 5 == 0 ? 1000 : 1 + random.nextInt (256);
        juce::AudioBuffer<float> stereoView (stereoBlock.getArrayOfWritePointers(), 2, 0, len);
        juce::AudioBuffer<float> monoView (monoBlock.getArrayOfWritePointers(), 1, 0, len);

        // Controls change between blocks, as a host or the editor would move them.
        set (bus, "bypass", (float) (round / 7 % 2));
        set (channel, "mute", (float) (round / 5 % 2));
        set (bus, "flood", (float) (round / 3 % 2));
        set (bus, "eq_on", (float) (round / 11 % 2));
        if (round == 20)
            mono.setMode (CorvaneSummingAudioProcessor::busRole);

        Counting c;
        bus.processBlock (stereoView, midi);
        channel.processBlock (stereoView, midi);
        mono.processBlock (monoView, midi);
        ASSERT_EQ (allocations.load(), 0) << "round " << round;
        ASSERT_EQ (lockCalls.load(), 0) << "round " << round;
    }
}
