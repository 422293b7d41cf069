/*
 * Exercises the art store's decode queue, bake jobs, caches and pending repaints from the message
 * thread and from others. A request that may not decode where it is made returns a null image,
 * notes the miss and queues the key; drain on the message thread decodes it, and a bake that
 * missed runs again. The fixture gives each test a new store with a clock moved by hand, so
 * waiting for quiet needs no real time. Work that finishes on other threads is awaited with
 * pumpUntil, which keeps the message loop turning.
 */
#include "MessagePump.h"
#include "TestBundles.h"

#include "family/art/Store.h"
#include "family/art/StoreUsers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ostrel::family::art;

namespace
{
// The size is passed along because PNG data contains zero bytes, at which a string built from the
// pointer alone would end.
std::string pngBytes (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

using Bundle = testbundles::TestBundle<2>;

// Joins before returning, so the function may capture locals by reference and its results can be
// read straight afterwards.
template <typename Fn>
void onOtherThread (Fn&& fn)
{
    std::thread t (std::forward<Fn> (fn));
    t.join();
}

using art_test::pumpUntil;

// Builds a store with three good images and one that cannot be decoded. Tests run on the message
// thread, so they can drain directly and use requestOffThread for requests that must not decode on
// the spot.
class ArtStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Store::TestAccess::destroy();
        auto& s = Store::get();
        // The clock captures the fixture, so the store has to be destroyed before the fixture
        // goes, which TearDown does. The time is atomic because other threads may ask for it.
        Store::TestAccess (s).setClock ([this] { return now.load(); });
        s.registerBundle ("test", Bundle::make ({ { "a_x2.png", pngBytes (4, 3, juce::Colours::red) },
                                                  { "b_x2.png", pngBytes (2, 2, juce::Colours::blue) },
                                                  { "c_x2.png", pngBytes (5, 5, juce::Colours::green) },
                                                  { "bad_x2.png", "not an image" } }));
        set = s.findContract ("test");
    }

    void TearDown() override
    {
        // Let posted drains and repaints of this test run before the store goes.
        pumpUntil ([] { return false; }, 20);
        Store::TestAccess::destroy();
    }

    Store& store() { return Store::get(); }
    Store::TestAccess access() { return Store::TestAccess (store()); }
    juce::String key (const char* stem) const { return Store::masterKey ("test", stem, 0); }

    // Loads on a new thread, where a missing image is queued rather than decoded. Low priority
    // reaches loadImage through the thread's state, not as an argument. The miss flag is read
    // before it is reset, and the bake pointer is cleared before the scope it points to ends.
    juce::Image requestOffThread (const char* stem, bool lowPriority = false, bool* missed = nullptr)
    {
        juce::Image result;
        onOtherThread ([&] {
            BakeScope scope;
            scope.lowPriority = lowPriority;
            auto& state = detail::threadArtState();
            if (lowPriority)
                state.bake = &scope;
            result = store().loadImage (set, stem, 0);
            if (missed != nullptr)
                *missed = state.missed;
            state.bake = nullptr;
            state.missed = false;
        });
        return result;
    }

    std::atomic<double> now { 1000.0 };
    const Store::SetEntry* set = nullptr;
};

// The thread name alone would not do: getCurrentThread is null on threads that JUCE did not start,
// and the bake thread must also be one where rendering is not allowed.
bool onBakeThread()
{
    auto* t = juce::Thread::getCurrentThread();
    return ! canRenderHere() && t != nullptr && t->getThreadName() == "Ostrel family art";
}

// Tries the lock from another thread because a JUCE critical section is re-entrant: the thread
// that holds it could enter again, and the test would see a free lock.
bool storeLockIsFree (Store& s)
{
    bool free = false;
    onOtherThread ([&] {
        free = Store::TestAccess (s).lock().tryEnter();
        if (free)
            Store::TestAccess (s).lock().exit();
    });
    return free;
}

// Replaces the start of the bake thread and reports failure, which forces bakes onto the fallback
// path.
bool failToStart (juce::Thread&) { return false; }

bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }
} // namespace

// A second request for a queued key and a request for an unknown stem both leave the count at 1.
// Draining from another thread returns false and touches nothing; only the message thread empties
// the queue.
TEST_F (ArtStore, OffThreadRequestsQueueOnceAndTheDrainDecodesThem)
{
    bool missed = false;
    EXPECT_TRUE (requestOffThread ("a", false, &missed).isNull());
    EXPECT_TRUE (missed);
    EXPECT_EQ (access().queuedDecodeCount(), 1u);
    EXPECT_TRUE (requestOffThread ("a").isNull());
    EXPECT_EQ (access().queuedDecodeCount(), 1u);
    EXPECT_TRUE (requestOffThread ("missing-stem").isNull());
    EXPECT_EQ (access().queuedDecodeCount(), 1u);

    bool drainedElsewhere = true;
    onOtherThread ([&] { drainedElsewhere = store().drain(); });
    EXPECT_FALSE (drainedElsewhere);
    EXPECT_EQ (access().queuedDecodeCount(), 1u);

    EXPECT_TRUE (store().drain());
    EXPECT_EQ (access().queuedDecodeCount(), 0u);
    const auto image = requestOffThread ("a");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 4);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
    EXPECT_FALSE (access().isDrainTimerRunning());
}

TEST_F (ArtStore, UrgentRequestsGoFirstAndLowPriorityWaitsForQuiet)
{
    requestOffThread ("a", true);
    requestOffThread ("b", true);
    bool low = false;
    ASSERT_TRUE (access().isDecodeQueued (key ("b"), &low));
    EXPECT_TRUE (low);

    now = 5000.0;
    // An urgent request for a key already waiting at low priority raises that entry instead of
    // adding one, so the count stays at 2.
    requestOffThread ("b", false);
    ASSERT_TRUE (access().isDecodeQueued (key ("b"), &low));
    EXPECT_FALSE (low);
    EXPECT_EQ (access().queuedDecodeCount(), 2u);

    // The urgent one is decoded; the low-priority one waits for 100 ms of quiet.
    EXPECT_TRUE (store().drain());
    EXPECT_FALSE (access().isDecodeQueued (key ("b")));
    EXPECT_TRUE (access().isDecodeQueued (key ("a")));
    EXPECT_TRUE (access().isDrainTimerRunning());
    EXPECT_EQ (access().drainTimerInterval(), 16);

    // Only 99 ms after the urgent request at 5000, one short of the quiet time.
    now = 5099.0;
    EXPECT_FALSE (store().drain());
    EXPECT_TRUE (access().isDecodeQueued (key ("a")));

    // A bake in flight keeps it waiting too.
    juce::WaitableEvent release;
    store().bake (
        "blocker", [&] (Store&) { release.wait (-1); }, false);
    // The quiet time is long over at 9000, so the blocked bake is the only thing left to hold the
    // decode back.
    now = 9000.0;
    EXPECT_FALSE (store().drain());
    release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("blocker"); }));

    now = now.load() + 100.0;
    EXPECT_TRUE (store().drain());
    EXPECT_FALSE (access().isDecodeQueued (key ("a")));
    EXPECT_FALSE (access().isDrainTimerRunning());
}

TEST_F (ArtStore, UrgentRequestsAreDecodedInOneBurst)
{
    requestOffThread ("a");
    requestOffThread ("b");
    requestOffThread ("c");
    // One call decodes all three, unlike low-priority entries, which need a quiet spell first.
    EXPECT_TRUE (store().drain());
    EXPECT_EQ (access().queuedDecodeCount(), 0u);
}

// A drain that ends in a failed decode still returns true. Later requests from other threads get a
// null image without a miss or a new queue entry, so nobody keeps waiting for it.
TEST_F (ArtStore, AFailedDecodeIsRememberedOffTheMessageThread)
{
    requestOffThread ("bad");
    EXPECT_TRUE (store().drain());
    EXPECT_TRUE (access().hasFailed (key ("bad")));

    bool missed = true;
    EXPECT_TRUE (requestOffThread ("bad", false, &missed).isNull());
    EXPECT_FALSE (missed);
    EXPECT_EQ (access().queuedDecodeCount(), 0u);

    // On the message thread it is simply tried again.
    EXPECT_TRUE (store().loadImage (set, "bad", 0).isNull());
}

// Inside the scope even the message thread may not decode. The second miss does not replace the
// first key, and leaving the scope clears the miss, after which the same load decodes at once.
TEST_F (ArtStore, ARequestScopeRecordsTheFirstMissInsteadOfDecoding)
{
    EXPECT_TRUE (canRenderHere());
    {
        RequestScope scope;
        EXPECT_FALSE (canRenderHere());
        EXPECT_TRUE (store().loadImage (set, "a", 0).isNull());
        EXPECT_TRUE (store().loadImage (set, "b", 0).isNull());
        EXPECT_EQ (scope.missingKey, key ("a"));
        EXPECT_TRUE (imagesMissing());
    }
    EXPECT_FALSE (imagesMissing());
    EXPECT_TRUE (store().loadImage (set, "a", 0).isValid());
    {
        RequestScope scope;
        EXPECT_TRUE (store().loadImage (set, "a", 0).isValid()); // cached masters are fine
        EXPECT_TRUE (scope.missingKey.isEmpty());
    }
}

TEST_F (ArtStore, TheSameBakeKeyRunsOnceWhileQueued)
{
    std::atomic<int> runs { 0 };
    juce::WaitableEvent release;
    // Blocks until released, so the first job is still in flight when the second call arrives. If
    // it could finish earlier, the key would be free again and the job would rightly run twice.
    auto job = [&] (Store&) { release.wait (-1); ++runs; };
    store().bake ("k", job, false);
    store().bake ("k", job, false);
    EXPECT_EQ (access().jobsInFlightCount(), 1);
    release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("k"); }));
    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (access().jobsInFlightCount(), 0);
}

// The job throws its decoded image away before each load, so every run misses again. Retries stop
// after maxAttempts, the key is given up, and the waiting component is repainted although the
// image never came.
TEST_F (ArtStore, AJobThatKeepsMissingRunsNineTimesThenRepaints)
{
    juce::Component waiting;
    waiting.setSize (20, 20);
    store().addPendingRepaint (&waiting, {});

    std::atomic<int> runs { 0 };
    std::atomic<bool> pooled { true };
    const auto k = key ("a");
    store().bake (
        "stubborn", [&] (Store& s) {
            ++runs;
            pooled = pooled && onBakeThread();
            {
                const juce::ScopedLock sl (Store::TestAccess (s).lock());
                Store::TestAccess (s).eraseMaster (k);
            }
            s.loadImage (s.findContract ("test"), "a", 0);
        },
        false);

    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("stubborn") && access().pendingRepaintCount() == 0; }));
    EXPECT_EQ (runs.load(), 1 + Store::maxAttempts);
    EXPECT_TRUE (pooled.load());
    EXPECT_EQ (access().retryCount(), 0u);
}

// The first run misses, the drain decodes the image, and the second run finds it. Each run
// overwrites gotImage, so the last one counts.
TEST_F (ArtStore, AJobRunsAgainOnceItsImageIsDecoded)
{
    std::atomic<int> runs { 0 };
    std::atomic<bool> gotImage { false };
    store().bake (
        "once-more", [&] (Store& s) {
            ++runs;
            gotImage = s.loadImage (s.findContract ("test"), "b", 0).isValid();
        },
        false);

    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("once-more"); }));
    EXPECT_EQ (runs.load(), 2);
    EXPECT_TRUE (gotImage.load());
}

// The failure is on record before the bake starts, so its load reports no miss and there is
// nothing to retry.
TEST_F (ArtStore, AFailedImageIsNotCountedAsMissing)
{
    requestOffThread ("bad");
    store().drain();
    ASSERT_TRUE (access().hasFailed (key ("bad")));

    std::atomic<int> runs { 0 };
    store().bake (
        "with-bad", [&] (Store& s) {
            ++runs;
            s.loadImage (s.findContract ("test"), "bad", 0);
        },
        false);
    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("with-bad"); }));
    EXPECT_EQ (runs.load(), 1);
}

TEST_F (ArtStore, DeferredBakesWaitForQuietAndArePurged)
{
    std::atomic<int> runs { 0 };
    store().bake (
        "later", [&] (Store&) { ++runs; }, true);
    EXPECT_EQ (access().deferredCount(), 1u);
    EXPECT_EQ (access().jobsInFlightCount(), 0);

    // Dropping the caches discards the deferred job and frees its key, so the same key can be
    // queued again below. The final count of 1 shows that the discarded job never ran.
    store().dropCaches();
    EXPECT_EQ (access().deferredCount(), 0u);
    EXPECT_FALSE (access().isBakeQueued ("later"));

    store().bake (
        "later", [&] (Store&) { ++runs; }, true);
    now = now.load() + 100.0;
    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("later"); }));
    EXPECT_EQ (runs.load(), 1);
}

TEST_F (ArtStore, CachesEmptyOnlyWhenNeitherEditorNorProcessorRemains)
{
    auto fill = [&] {
        ASSERT_TRUE (store().loadImage (set, "a", 0).isValid());
        const juce::ScopedLock sl (access().lock());
        access().putRender ("r", juce::Image (juce::Image::ARGB, 2, 2, true));
        access().putDeck ("d", juce::Image (juce::Image::ARGB, 2, 2, true));
    };
    auto empty = [&] {
        const juce::ScopedLock sl (access().lock());
        return access().masterCache().size() == 0 && access().renderCache().size() == 0 && access().deckCache().size() == 0;
    };

    fill();
    // Adds no editor and one processor. Closing an editor or releasing the processor empties the
    // caches only when the other kind is gone too.
    addUsers (0, 1);
    {
        EditorHold editor;
    }
    EXPECT_FALSE (empty()); // a processor still lives

    {
        EditorHold editor;
        releaseInstance();
        EXPECT_FALSE (empty()); // an editor is still open
    }
    EXPECT_TRUE (empty());

    // A processor that goes on another thread posts the check.
    fill();
    addUsers (0, 1);
    // The caches are still full right after the release; they empty once the message loop has run.
    onOtherThread ([] { releaseInstance(); });
    EXPECT_FALSE (empty());
    ASSERT_TRUE (pumpUntil (empty));
    EXPECT_EQ (liveInstanceCount(), 0);
    EXPECT_EQ (liveEditorCount(), 0);
}

// With no thread to use, bake runs the job before it returns, without holding the store's lock.
// The job can decode despite the surrounding request scope, and its loads leave no miss in that
// scope.
TEST_F (ArtStore, WithNoBakeThreadABakeRunsOnTheCallingThreadAndRepaints)
{
    access().setBakeThreadStart (failToStart);
    juce::Component waiting;
    waiting.setSize (20, 20);

    std::atomic<int> runs { 0 };
    bool gotImage = false, lockFree = false;
    std::thread::id ranOn;
    {
        // As a paint does: the miss is found inside a request scope, which is still installed.
        RequestScope paintScope;
        store().addPendingRepaint (&waiting, {});
        store().bake (
            "in-place", [&] (Store& s) {
                ++runs;
                ranOn = std::this_thread::get_id();
                lockFree = storeLockIsFree (s);
                gotImage = s.loadImage (s.findContract ("test"), "a", 0).isValid();
            },
            false);
        EXPECT_TRUE (paintScope.missingKey.isEmpty());
    }

    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (ranOn, std::this_thread::get_id());
    EXPECT_TRUE (lockFree);
    EXPECT_TRUE (gotImage);
    EXPECT_FALSE (access().isBakeQueued ("in-place"));
    EXPECT_EQ (access().jobsInFlightCount(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return access().pendingRepaintCount() == 0; }));

    store().bake (
        "in-place", [&] (Store&) { ++runs; }, false);
    EXPECT_EQ (runs.load(), 2);

    Store::TestAccess::destroy();
    EXPECT_EQ (Store::getIfExists(), nullptr);
}

TEST_F (ArtStore, WithNoBakeThreadRetriesAndDeferredBakesRunOnTheMessageThread)
{
    access().setBakeThreadStart (failToStart);

    std::atomic<int> runs { 0 };
    std::atomic<bool> gotImage { false }, lastOnMessageThread { false };
    // Starting the bake from another thread makes it run there, where it cannot decode and
    // therefore misses. The retry then runs on the message thread, which the flag from the last
    // run confirms.
    onOtherThread ([&] {
        store().bake (
            "retried", [&] (Store& s) {
                ++runs;
                lastOnMessageThread = onMessageThread();
                gotImage = s.loadImage (s.findContract ("test"), "b", 0).isValid();
            },
            false);
    });
    // The first run missed its image on the other thread; the drain decodes it and runs the job again.
    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (access().retryCount(), 1u);
    EXPECT_TRUE (access().isBakeQueued ("retried"));
    // A job waiting for its retry still counts as in flight and keeps its key taken.
    EXPECT_EQ (access().jobsInFlightCount(), 1);

    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("retried"); }));
    EXPECT_EQ (runs.load(), 2);
    EXPECT_TRUE (lastOnMessageThread.load());
    EXPECT_TRUE (gotImage.load());
    EXPECT_EQ (access().jobsInFlightCount(), 0);

    std::atomic<bool> deferredOnMessageThread { false };
    store().bake (
        "later", [&] (Store&) { deferredOnMessageThread = onMessageThread(); }, true);
    EXPECT_EQ (access().deferredCount(), 1u);
    now = now.load() + 100.0;
    ASSERT_TRUE (pumpUntil ([&] { return ! access().isBakeQueued ("later"); }));
    EXPECT_TRUE (deferredOnMessageThread.load());
}

// Counting users must not create a store as a side effect, so the pointer is still null at the
// end.
TEST (ArtStoreUsers, UsersBeforeAnyStorePurgeNothing)
{
    Store::TestAccess::destroy();
    addUsers (0, 1);
    releaseInstance();
    EXPECT_EQ (Store::getIfExists(), nullptr);
    EXPECT_EQ (liveInstanceCount(), 0);
}

TEST (ArtStoreShutdown, DestroyingTheStoreWaitsForRunningBakes)
{
    Store::TestAccess::destroy();
    std::atomic<bool> finished { false };
    juce::WaitableEvent started, release;
    Store::get().bake (
        "slow", [&] (Store&) {
            started.signal();
            release.wait (-1);
            finished = true;
        },
        false);
    // Makes sure the job is running and not merely queued when the store is destroyed.
    ASSERT_TRUE (started.wait (10000));

    // Destroying blocks this thread, so another one has to release the job. The short sleep gives
    // the shutdown time to begin waiting first.
    std::thread releaser ([&] { juce::Thread::sleep (30); release.signal(); });
    Store::TestAccess::destroy();
    EXPECT_TRUE (finished.load());
    releaser.join();

    // Bakes after shutdown began are dropped; a new store starts clean.
    EXPECT_EQ (Store::getIfExists(), nullptr);
    EXPECT_EQ (Store::TestAccess (Store::get()).jobsInFlightCount(), 0);
}

namespace
{
// Counts how often an image is created while leaving the work to the software type. The counter is
// mutable because create is const.
struct CountingImageType : juce::ImageType
{
    mutable int created = 0;
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat f, int w, int h, bool clear) const override
    {
        ++created;
        return juce::SoftwareImageType().create (f, w, h, clear);
    }
    int getTypeID() const override { return 4711; }
};
} // namespace

// A software image drawn to a software target is returned as it is and not cached. For another
// type the first call converts and the second returns the same cached image; comparing juce::Image
// objects compares their shared pixel data, not the pixels.
TEST_F (ArtStore, NativeImagesAreConvertedOncePerSourceAndType)
{
    const juce::Image art (juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());

    juce::Image target (juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    juce::Graphics g (target);
    EXPECT_EQ (store().nativeImage (g, art), art);
    EXPECT_EQ (access().nativeCacheCount(), 0);

    CountingImageType type;
    const auto first = store().nativeImage (art, &type);
    const auto second = store().nativeImage (art, &type);
    EXPECT_EQ (type.created, 1);
    EXPECT_EQ (first, second);
    EXPECT_NE (first, art);
    EXPECT_EQ (access().nativeCacheCount(), 1);
    EXPECT_EQ (access().nativeCacheBytes(), 8 * 8 * 4);

    store().dropCaches();
    EXPECT_EQ (access().nativeCacheCount(), 0);
}

// Two areas for one component make one entry, so two components give a count of 2. The component
// that is deleted before the repaint must be skipped without being touched.
TEST_F (ArtStore, PendingRepaintsMergeAreasPerComponent)
{
    juce::Component a, b;
    store().addPendingRepaint (&a, { 0, 0, 10, 10 });
    store().addPendingRepaint (&a, { 20, 20, 5, 5 });
    store().addPendingRepaint (&b, {});
    store().addPendingRepaint (&b, { 0, 0, 10, 10 });
    EXPECT_EQ (access().pendingRepaintCount(), 2u);
    {
        juce::Component gone;
        store().addPendingRepaint (&gone, {});
    }
    Store::repaintPending();
    EXPECT_EQ (access().pendingRepaintCount(), 0u);
}
