/*
 * Creates and tears down the single artwork store and turns embedded master files into cached
 * images. On the message thread loadImage decodes at once through decodeHere; elsewhere it queues
 * a request and returns null, and the queue later calls decodeQueued, which ends in the same
 * decodeHere. Flights let threads that want the same master share one decode. The caches, flights
 * and queue state are guarded by storeLock, which decodeHere releases while it decodes.
 */
#include "family/art/Store.h"

#include "family/art/StoreUsers.h"

#include <algorithm>

namespace ostrel::family::art
{
std::atomic<Store*> Store::instance { nullptr };

namespace
{
juce::CriticalSection& creationLock()
{
    // A function-local static is built on first use, so the lock is ready however early get() is
    // called.
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

Store& Store::get()
{
    if (auto* s = instance.load())
        return *s;

    const juce::ScopedLock sl (creationLock());
    // Checked again under the lock, since two threads may both have seen null above and only one
    // may build the store.
    if (auto* s = instance.load())
        return *s;

    auto* s = new Store();
    // Published only once the constructor has finished. Calling get() from inside the constructor
    // would therefore find null, re-enter the lock and start a second store.
    instance.store (s);
    return *s;
}

Store::Store()
    : bakes (storeLock, *this, activity, decodes, &Store::repaintPending),
      decodes (
          storeLock, activity, bakes, repaints, [this] (const DecodeRequest& r) { decodeQueued (r); }, &Store::drainMessage),
      colourTables (std::make_unique<ColourTables> (makeColourTables()))
{
    // Registered here, before anyone can reach the store, so no other bundle can claim the
    // fallback name first.
    registerBundle ("family", familyArtBundle::bundle());
    // Looks the store up through instance instead of capturing this, so a purge with no store does
    // nothing.
    setStorePurge ([] {
        if (auto* s = instance.load())
            s->dropCaches();
    });
}

Store::~Store()
{
    // The purge hook goes first, so no new purge starts on a store being taken down. The instance
    // is cleared last, so static callbacks that run during the stops still find the store.
    setStorePurge (nullptr);
    bakes.beginShutdown();
    bakes.stopPool();
    decodes.stopTimer();
    instance.store (nullptr);
}

void Store::TestAccess::destroy()
{
    // Holds the creation lock so that a get() about to build a store waits until the old one is
    // gone. Deleting null does nothing.
    const juce::ScopedLock sl (creationLock());
    delete instance.load();
}

// ---------------------------------------------------------------------------------------

juce::String Store::masterKey (const juce::String& setName, const juce::String& stem, int scaleIndex)
{
    return setName + "|" + stem + "_" + SetRegistry::scaleWord (scaleIndex);
}

juce::Image Store::decodeImage (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
    if (image.isNull())
        return {};
    // Moves the pixels into a software image. Formats other than RGB and ARGB, such as
    // single-channel, then become ARGB, so callers meet only those two.
    image = juce::SoftwareImageType().convert (image);
    if (image.getFormat() != juce::Image::RGB && image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);
    return image;
}

bool Store::recordRequestMiss (const juce::String& key)
{
    auto* scope = detail::threadArtState().request;
    if (scope == nullptr)
        return false;
    // Keeps just the first missing key. The result is true whenever a scope is installed, even if
    // the key was not stored, and tells decodeHere to give up instead of decoding.
    if (scope->missingKey.isEmpty())
        scope->missingKey = key;
    return true;
}

std::shared_ptr<Store::Flight> Store::joinFlight (const std::string& name, bool& owner)
{
    // A new name gets a null slot, which means nobody is decoding it, so the caller becomes the
    // owner. Shared ownership keeps the flight alive for waiters after the owner erases it from
    // the map.
    auto& slot = flights[name];
    owner = slot == nullptr;
    if (owner)
        slot = std::make_shared<Flight>();
    return slot;
}

juce::Image Store::decodeHere (const juce::String& key, const void* data, int size, bool honourRequestScope)
{
    auto& state = detail::threadArtState();
    const auto name = key.toStdString();

    for (;;)
    {
        std::shared_ptr<Flight> flight;
        bool owner = false;
        {
            // The cache check and the joining share one lock hold, as do the owner's put and erase
            // below. A thread therefore cannot find the flight gone before its image was offered
            // to the cache.
            const juce::ScopedLock sl (storeLock);
            if (auto hit = masterCache.get (key); hit.isValid())
                return hit;

            if (honourRequestScope && recordRequestMiss (key))
                return {};
            flight = joinFlight (name, owner);
        }

        if (owner)
        {
            const bool savedMissed = state.missed;
            // Cleared so that the flag afterwards speaks for this decode alone; the earlier value
            // is merged back in, so a miss noted before is not lost.
            state.missed = false;
            auto image = decodeImage (data, size);
            const bool decodeMissed = state.missed;
            state.missed = savedMissed || decodeMissed;
            {
                const juce::ScopedLock sl (storeLock);
                // An image made while something was missed is handed to the caller but not cached.
                if (image.isValid() && ! decodeMissed)
                    masterCache.put (key, image);
                flight->image = image;
                flight->failed = decodeMissed;
                flights.erase (name);
            }
            // Signalled after the fields are filled, because waiters read them without the lock.
            flight->done.signal();
            return image;
        }

        // The event is manual-reset, so one signal frees every waiter, including one that starts
        // waiting late. A failed flight sends the waiter round the loop, perhaps as the next
        // owner; a plain null image is returned as it is.
        flight->done.wait (-1);
        if (! flight->failed)
            return flight->image;
    }
}

juce::Image Store::loadImage (const SetEntry* set, const juce::String& stem, int scaleIndex)
{
    if (set == nullptr)
        return {};

    const auto base = stem + "_" + SetRegistry::scaleWord (scaleIndex);
    int size = 0;
    const void* data = findFile (set, base + ".png", size);
    if (data == nullptr)
        data = findFile (set, base + ".jpg", size);
    if (data == nullptr)
        return {};

    const auto key = masterKey (set->name, stem, scaleIndex);
    auto& state = detail::threadArtState();

    // Only this path honours a request scope, which can turn a cache miss into a noted key and a
    // null image.
    if (detail::onMessageThreadOrNone())
        return decodeHere (key, data, size, true);

    bool newlyQueued = false;
    {
        const juce::ScopedLock sl (storeLock);
        if (auto hit = masterCache.get (key); hit.isValid())
            return hit;
        // Returns before the miss is recorded, so a master that failed to decode is neither queued
        // again nor reported as missing.
        if (decodes.hasFailed (key))
            return {};

        const bool low = state.bake != nullptr && state.bake->lowPriority;
        newlyQueued = decodes.add ({ key, data, size, low });

        // Recorded even when the key was already queued, since this bake lacks the master either
        // way.
        if (state.bake != nullptr)
            state.bake->missing.add (key);
    }

    state.missed = true;
    // Done outside the lock, and only for a new entry; a repeated request relies on the scheduling
    // already made.
    if (newlyQueued)
        decodes.schedule();
    return {};
}

void Store::decodeQueued (const DecodeRequest& request)
{
    {
        const juce::ScopedLock sl (storeLock);
        if (masterCache.get (request.key).isValid())
            return;
    }
    // Passes false so that a request scope cannot stop the decode. A null result marks the key,
    // which makes later loadImage calls off the message thread give up early.
    if (decodeHere (request.key, request.data, request.size, false).isNull())
    {
        const juce::ScopedLock sl (storeLock);
        decodes.markFailed (request.key);
    }
}

// ---------------------------------------------------------------------------------------

void Store::drainMessage()
{
    // Static and routed through instance, so a call arriving after the store is gone does nothing.
    if (auto* s = instance.load())
        s->decodes.runPosted();
}

void Store::repaintPending()
{
    if (auto* s = instance.load())
        s->repaints.repaintAll();
}

void Store::dropCaches()
{
    const juce::ScopedLock sl (storeLock);
    // The byte count is reset together with the native cache, and the recent deck keys go with the
    // deck cache. Flights stay, so a decode under way can still put its image into the emptied
    // cache.
    renderCache.clear();
    deckCache.clear();
    masterCache.clear();
    nativeCache.clear();
    nativeBytes = 0;
    recentDecks.clear();
    bakes.dropDeferred();
}

// ---------------------------------------------------------------------------------------

juce::Image Store::nativeImage (juce::Graphics& g, const juce::Image& image)
{
    if (image.isNull() || dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr)
        return image;
    // JUCE 7.0.5 contexts name no preferred image type, so there is nothing to convert to.
    return nativeImage (image, nullptr);
}

juce::Image Store::nativeImage (const juce::Image& image, const juce::ImageType* preferredType)
{
    if (image.isNull() || preferredType == nullptr || preferredType->getTypeID() == juce::SoftwareImageType().getTypeID())
        return image;

    const int typeId = preferredType->getTypeID();
    const juce::ScopedLock sl (storeLock);
    // Matches by pixel data address. Each entry holds its source image, so that address cannot be
    // reused by another image while the entry exists.
    for (auto it = nativeCache.begin(); it != nativeCache.end(); ++it)
        if (it->source.getPixelData() == image.getPixelData() && it->typeId == typeId)
        {
            // Moves the hit to the front and keeps the rest in order: A, B, C with a hit on C
            // becomes C, A, B. The back is thus the least recently used.
            std::rotate (nativeCache.begin(), it, it + 1);
            return nativeCache.front().converted;
        }

    // Counts 4 bytes a pixel, so 1000 by 500 gives 2,000,000. Widening the first factor keeps the
    // whole product in 64 bits.
    const juce::int64 bytes = static_cast<juce::int64> (image.getWidth()) * image.getHeight() * 4;
    nativeCache.insert (nativeCache.begin(), { image, preferredType->convert (image), typeId, bytes });
    nativeBytes += bytes;
    // Drops entries from the back until the budget fits, but keeps the newest even if it exceeds
    // the budget alone, so front() below is valid.
    while (nativeBytes > nativeBudget && nativeCache.size() >= 2)
    {
        nativeBytes -= nativeCache.back().bytes;
        nativeCache.pop_back();
    }
    return nativeCache.front().converted;
}

// ---------------------------------------------------------------------------------------

std::vector<juce::String> Store::TestAccess::recentDecks (const juce::String& setName) const
{
    const juce::ScopedLock sl (store.storeLock);
    const auto it = store.recentDecks.find (setName.toStdString());
    // Returns a copy, so the caller can read it after the lock is released; an unknown set gives
    // an empty list.
    return it == store.recentDecks.end() ? std::vector<juce::String>() : it->second;
}

int Store::TestAccess::nativeCacheCount() const
{
    const juce::ScopedLock sl (store.storeLock);
    return static_cast<int> (store.nativeCache.size());
}

juce::int64 Store::TestAccess::nativeCacheBytes() const
{
    const juce::ScopedLock sl (store.storeLock);
    return store.nativeBytes;
}

void Store::TestAccess::putRender (const juce::String& key, const juce::Image& image) const
{
    const juce::ScopedLock sl (store.storeLock);
    store.renderCache.put (key, image);
}

void Store::TestAccess::putDeck (const juce::String& key, const juce::Image& image) const
{
    const juce::ScopedLock sl (store.storeLock);
    store.deckCache.put (key, image);
}

void Store::TestAccess::eraseMaster (const juce::String& key) const
{
    const juce::ScopedLock sl (store.storeLock);
    store.masterCache.erase (key);
}

size_t Store::TestAccess::queuedDecodeCount() const
{
    const juce::ScopedLock sl (store.storeLock);
    return store.decodes.size();
}

bool Store::TestAccess::isDecodeQueued (const juce::String& key, bool* lowPriority) const
{
    const juce::ScopedLock sl (store.storeLock);
    return store.decodes.contains (key, lowPriority);
}

bool Store::TestAccess::hasFailed (const juce::String& key) const
{
    const juce::ScopedLock sl (store.storeLock);
    return store.decodes.hasFailed (key);
}

void Store::TestAccess::setClock (std::function<double()> clock) const
{
    // Swapped under the lock because the bakes, the decode queue and the repaints were all handed
    // this same activity.
    const juce::ScopedLock sl (store.storeLock);
    store.activity.clock = std::move (clock);
}
} // namespace ostrel::family::art
