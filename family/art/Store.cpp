#include "family/art/Store.h"

#include "family/art/StoreUsers.h"

#include <algorithm>
#include <optional>

namespace ostrel::family::art
{
std::atomic<Store*> Store::instance { nullptr };

namespace
{
const char* scaleWord (int scaleIndex) { return scaleIndex == 1 ? "x36" : "x2"; }

juce::CriticalSection& creationLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

Store& Store::get()
{
    if (auto* s = instance.load())
        return *s;

    const juce::ScopedLock sl (creationLock());
    if (auto* s = instance.load())
        return *s;

    auto* s = new Store();
    instance.store (s);
    return *s;
}

Store::Store() : colourTables (std::make_unique<ColourTables> (makeColourTables()))
{
    registerBundle ("family", familyArtBundle::bundle());
    setStorePurge ([] {
        if (auto* s = instance.load())
            s->dropCaches();
    });
}

Store::~Store()
{
    setStorePurge (nullptr);
    {
        const juce::ScopedLock sl (storeLock);
        shuttingDown = true;
        for (const auto& d : deferredJobs)
            queuedBakeKeys.erase (d.key.toStdString());
        deferredJobs.clear();
    }

    if (pool != nullptr)
    {
        pool->removeAllJobs (30000);
        pool.reset();
    }

    drainTimer.stopTimer();
    instance.store (nullptr);
}

void Store::destroyForTests()
{
    const juce::ScopedLock sl (creationLock());
    delete instance.load();
}

// ---------------------------------------------------------------------------------------

Store::SetEntry* Store::findSet (const juce::String& setName) const
{
    const auto it = sets.find (setName.toStdString());
    return it == sets.end() ? nullptr : it->second.get();
}

void Store::registerBundle (const juce::String& setName, const ArtBundle& bundle)
{
    const juce::ScopedLock sl (storeLock);
    if (bundle.lookup == nullptr)
        return;

    auto& slot = sets[setName.toStdString()];
    if (slot == nullptr)
        slot = std::make_unique<SetEntry>();
    if (slot->hasBundle)
        return;

    slot->name = setName;
    slot->bundle = bundle;
    slot->hasBundle = true;
    slot->contract.read = false;
}

const void* Store::findFile (const SetEntry* set, const juce::String& fileName, int& size) const
{
    size = 0;
    if (set == nullptr || ! set->hasBundle)
        return nullptr;

    const auto name = fileName.toStdString();
    for (int i = 0; i < set->bundle.count; ++i)
        if (name == set->bundle.fileNames[i])
            return set->bundle.lookup (set->bundle.resourceNames[i], size);
    return nullptr;
}

bool Store::hasImage (const SetEntry* set, const juce::String& stem, int scaleIndex) const
{
    const auto base = stem + "_" + scaleWord (scaleIndex);
    int size = 0;
    return findFile (set, base + ".png", size) != nullptr || findFile (set, base + ".jpg", size) != nullptr;
}

bool Store::prefersX36 (const SetEntry* set, const juce::String& stem, double pixelScale) const
{
    return pixelScale > 2.001 && hasImage (set, stem, 1);
}

juce::Font Store::font (float height, bool semibold, float extraKerning)
{
    juce::Typeface::Ptr face;
    {
        const juce::ScopedLock sl (storeLock);
        if (! typefacesLoaded)
        {
            typefacesLoaded = true;
            if (const auto* family = findContract ("family"))
            {
                const char* const files[2] = { "Archivo-400.ttf", "Archivo-600.ttf" };
                for (int i = 0; i < 2; ++i)
                {
                    int size = 0;
                    if (const void* data = findFile (family, files[i], size); data != nullptr && size > 0)
                        typefaces[i] = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
                }
            }
        }
        face = typefaces[semibold ? 1 : 0];
    }

    juce::Font f = face != nullptr ? juce::Font (face).withHeight (height)
                                   : juce::Font (height, semibold ? juce::Font::bold : juce::Font::plain);
    if (extraKerning != 0.0f)
        f = f.withExtraKerningFactor (extraKerning);
    return f;
}

// ---------------------------------------------------------------------------------------

void Store::loadContract (SetEntry& set)
{
    set.contract.read = true;
    int size = 0;
    const void* data = findFile (&set, "contract.json", size);
    if (data == nullptr || size <= 0)
        return;
    parseContract (juce::String::fromUTF8 (static_cast<const char*> (data), size), set.contract);
}

const Store::SetEntry* Store::findContract (const juce::String& setName)
{
    const juce::ScopedLock sl (storeLock);
    auto* set = findSet (setName);
    if (set == nullptr)
        return nullptr;
    if (! set->contract.read)
        loadContract (*set);
    return set;
}

const Store::SetEntry* Store::findKnobContract (const juce::String& setName, int px)
{
    if (const auto* set = findContract (setName); set != nullptr && set->contract.knobs.count (px) != 0)
        return set;
    if (const auto* family = findContract ("family"); family != nullptr && family->contract.knobs.count (px) != 0)
        return family;
    return nullptr;
}

const Store::SetEntry* Store::findLampContract (const juce::String& setName)
{
    if (const auto* set = findContract (setName); set != nullptr && set->contract.hasLamp)
        return set;
    if (const auto* family = findContract ("family"); family != nullptr && family->contract.hasLamp)
        return family;
    return nullptr;
}

const KnobSpec* Store::knobSpec (const juce::String& setName, int px)
{
    const auto* set = findKnobContract (setName, px);
    return set != nullptr ? &set->contract.knobs.at (px) : nullptr;
}

const Region* Store::region (const juce::String& setName, const juce::String& regionName)
{
    const auto* set = findContract (setName);
    if (set == nullptr)
        return nullptr;
    const auto it = set->contract.regions.find (regionName.toStdString());
    return it == set->contract.regions.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------

juce::String Store::masterKey (const juce::String& setName, const juce::String& stem, int scaleIndex)
{
    return setName + "|" + stem + "_" + scaleWord (scaleIndex);
}

juce::Image Store::decodeImage (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
    if (image.isNull())
        return {};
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
    if (scope->missingKey.isEmpty())
        scope->missingKey = key;
    return true;
}

std::shared_ptr<Store::Flight> Store::joinFlight (const std::string& name, bool& owner)
{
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
            state.missed = false;
            auto image = decodeImage (data, size);
            const bool decodeMissed = state.missed;
            state.missed = savedMissed || decodeMissed;
            {
                const juce::ScopedLock sl (storeLock);
                if (image.isValid() && ! decodeMissed)
                    masterCache.put (key, image);
                flight->image = image;
                flight->failed = decodeMissed;
                flights.erase (name);
            }
            flight->done.signal();
            return image;
        }

        flight->done.wait (-1);
        if (! flight->failed)
            return flight->image;
    }
}

juce::Image Store::loadImage (const SetEntry* set, const juce::String& stem, int scaleIndex)
{
    if (set == nullptr)
        return {};

    const auto base = stem + "_" + scaleWord (scaleIndex);
    int size = 0;
    const void* data = findFile (set, base + ".png", size);
    if (data == nullptr)
        data = findFile (set, base + ".jpg", size);
    if (data == nullptr)
        return {};

    const auto key = masterKey (set->name, stem, scaleIndex);
    auto& state = detail::threadArtState();

    if (detail::onMessageThreadOrNone())
        return decodeHere (key, data, size, true);

    bool newlyQueued = false;
    {
        const juce::ScopedLock sl (storeLock);
        if (auto hit = masterCache.get (key); hit.isValid())
            return hit;
        if (failedKeys.count (key.toStdString()) != 0)
            return {};

        const bool low = state.bake != nullptr && state.bake->lowPriority;
        const auto queued = std::find_if (decodeQueue.begin(), decodeQueue.end(), [&] (const DecodeRequest& r) { return r.key == key; });
        bool insert = queued == decodeQueue.end();
        if (! insert && ! low && queued->lowPriority)
        {
            decodeQueue.erase (queued);
            insert = true;
        }

        if (insert)
        {
            const DecodeRequest request { key, data, size, low };
            if (low)
                decodeQueue.push_back (request);
            else
            {
                const auto firstLow = std::find_if (decodeQueue.begin(), decodeQueue.end(), [] (const DecodeRequest& r) { return r.lowPriority; });
                decodeQueue.insert (firstLow, request);
                lastActivity = clock();
            }
            newlyQueued = true;
        }

        if (state.bake != nullptr)
            state.bake->missing.add (key);
    }

    state.missed = true;
    if (newlyQueued)
        scheduleDrain();
    return {};
}

// ---------------------------------------------------------------------------------------

void Store::scheduleDrain()
{
    if (drainPosted.exchange (true))
        return;
    if (! juce::MessageManager::callAsync ([] { Store::drainMessage(); }))
        drainPosted.store (false);
}

void Store::drainMessage()
{
    if (auto* s = instance.load())
    {
        s->drainPosted.store (false);
        s->drain();
    }
}

void Store::decodeRequest (const DecodeRequest& request)
{
    {
        const juce::ScopedLock sl (storeLock);
        if (masterCache.get (request.key).isValid())
            return;
    }
    if (decodeHere (request.key, request.data, request.size, false).isNull())
    {
        const juce::ScopedLock sl (storeLock);
        failedKeys.insert (request.key.toStdString());
    }
}

bool Store::drain()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        return false;

    const double passStart = juce::Time::getMillisecondCounterHiRes();
    std::optional<DecodeRequest> request;
    std::optional<DeferredJob> deferred;
    {
        const juce::ScopedLock sl (storeLock);
        if (! decodeQueue.empty() && ! decodeQueue.front().lowPriority)
        {
            request = decodeQueue.front();
            decodeQueue.pop_front();
        }
        else if ((! decodeQueue.empty() || ! deferredJobs.empty())
                 && jobsInFlight == 0 && pendingRepaints.empty() && clock() - lastActivity >= 100.0)
        {
            if (! decodeQueue.empty())
            {
                request = decodeQueue.front();
                decodeQueue.pop_front();
            }
            else
            {
                deferred = std::move (deferredJobs.front());
                deferredJobs.pop_front();
            }
        }
    }

    bool decoded = false;
    if (request.has_value())
    {
        auto& state = detail::threadArtState();
        auto* savedScope = state.request;
        state.request = nullptr;

        for (;;)
        {
            decodeRequest (*request);
            decoded = true;
            if (request->lowPriority)
                break;

            const juce::ScopedLock sl (storeLock);
            if (juce::Time::getMillisecondCounterHiRes() - passStart < 8.0
                && ! decodeQueue.empty() && ! decodeQueue.front().lowPriority)
            {
                request = decodeQueue.front();
                decodeQueue.pop_front();
            }
            else
                break;
        }
        state.request = savedScope;
    }

    std::vector<RetryEntry> ready;
    bool urgentLeft = false, lowLeft = false;
    {
        const juce::ScopedLock sl (storeLock);
        for (auto it = retries.begin(); it != retries.end();)
        {
            const bool waiting = std::any_of (it->missing.begin(), it->missing.end(), [this] (const juce::String& key)
            {
                return std::any_of (decodeQueue.begin(), decodeQueue.end(), [&] (const DecodeRequest& r) { return r.key == key; });
            });
            if (waiting)
                ++it;
            else
            {
                ready.push_back (std::move (*it));
                it = retries.erase (it);
            }
        }
        urgentLeft = ! decodeQueue.empty() && ! decodeQueue.front().lowPriority;
        lowLeft = std::any_of (decodeQueue.begin(), decodeQueue.end(), [] (const DecodeRequest& r) { return r.lowPriority; })
                  || ! deferredJobs.empty();
    }

    for (auto& r : ready)
        submitJob (r.key, std::move (r.job), r.attempt + 1, r.deferred);
    if (deferred.has_value())
        submitJob (deferred->key, std::move (deferred->job), 0, true);

    if (urgentLeft)
        drainTimer.startTimer (1);
    else if (lowLeft)
        drainTimer.startTimer (16);
    else
        drainTimer.stopTimer();
    return decoded;
}

// ---------------------------------------------------------------------------------------

void Store::bake (const juce::String& key, Job job, bool deferred)
{
    {
        const juce::ScopedLock sl (storeLock);
        const auto name = key.toStdString();
        if (shuttingDown || queuedBakeKeys.count (name) != 0)
            return;
        queuedBakeKeys.insert (name);

        if (pool == nullptr)
            pool = std::make_unique<BakePool> ("Ostrel family art", 2, startBakeThread);

        if (deferred)
            deferredJobs.push_back ({ key, std::move (job) });
        else
        {
            ++jobsInFlight;
            lastActivity = clock();
        }
    }

    if (deferred)
        scheduleDrain();
    else
        submitJob (key, std::move (job), 0, false);
}

void Store::submitJob (const juce::String& key, Job job, int attempt, bool deferred)
{
    {
        const juce::ScopedLock sl (storeLock);
        if (shuttingDown || pool == nullptr)
        {
            finishJob (key, deferred);
            return;
        }

        // Added under the lock so that no job reaches the pool once shutdown has begun.
        if (pool->startedThreadCount() > 0)
        {
            pool->addJob ([this, key, job = std::move (job), attempt, deferred] { runJob (key, job, attempt, deferred); });
            return;
        }
    }

    // No bake thread could be started: the work stays on this thread rather than wait for ever.
    runJob (key, job, attempt, deferred);
}

void Store::runJob (const juce::String& key, const Job& job, int attempt, bool deferred)
{
    auto& state = detail::threadArtState();
    BakeScope scope;
    scope.lowPriority = deferred;
    const bool savedMissed = state.missed;
    state.missed = false;
    auto* savedScope = state.bake;
    state.bake = &scope;
    // A job run in place of a paint must load what it needs, not record it in the paint's scope.
    auto* savedRequest = state.request;
    state.request = nullptr;

    job (*this);

    state.request = savedRequest;
    state.bake = savedScope;
    const bool retry = state.missed && attempt < maxAttempts;
    state.missed = savedMissed;

    if (retry)
    {
        bool stopping;
        {
            const juce::ScopedLock sl (storeLock);
            stopping = shuttingDown;
            if (stopping)
                finishJob (key, deferred);
            else
                retries.push_back ({ key, job, attempt, deferred, scope.missing });
        }
        if (! stopping)
            scheduleDrain();
        return;
    }

    {
        const juce::ScopedLock sl (storeLock);
        finishJob (key, deferred);
    }
    juce::MessageManager::callAsync ([] { Store::repaintPending(); });
}

void Store::finishJob (const juce::String& key, bool deferred)
{
    queuedBakeKeys.erase (key.toStdString());
    if (! deferred)
    {
        jobsInFlight = std::max (0, jobsInFlight - 1);
        lastActivity = clock();
    }
}

void Store::addPendingRepaint (juce::Component* component, juce::Rectangle<int> area)
{
    if (component == nullptr)
        return;
    for (auto& p : pendingRepaints)
        if (p.component.getComponent() == component)
        {
            p.area = (! p.area.isEmpty() && ! area.isEmpty()) ? p.area.getUnion (area) : juce::Rectangle<int>();
            return;
        }
    pendingRepaints.push_back ({ component, area });
}

void Store::repaintPending()
{
    auto* s = instance.load();
    if (s == nullptr)
        return;

    auto pending = std::move (s->pendingRepaints);
    s->pendingRepaints.clear();
    if (! pending.empty())
    {
        const juce::ScopedLock sl (s->storeLock);
        s->lastActivity = s->clock();
    }

    for (auto& p : pending)
    {
        auto* c = p.component.getComponent();
        if (c == nullptr)
            continue;
        if (p.area.isEmpty())
            c->repaint();
        else if (const auto clipped = p.area.getIntersection (c->getLocalBounds()); ! clipped.isEmpty())
            c->repaint (clipped);
    }
}

void Store::dropCaches()
{
    const juce::ScopedLock sl (storeLock);
    renderCache.clear();
    deckCache.clear();
    masterCache.clear();
    nativeCache.clear();
    nativeBytes = 0;
    recentDecks.clear();
    for (const auto& d : deferredJobs)
        queuedBakeKeys.erase (d.key.toStdString());
    deferredJobs.clear();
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
    for (auto it = nativeCache.begin(); it != nativeCache.end(); ++it)
        if (it->source.getPixelData() == image.getPixelData() && it->typeId == typeId)
        {
            std::rotate (nativeCache.begin(), it, it + 1);
            return nativeCache.front().converted;
        }

    const juce::int64 bytes = static_cast<juce::int64> (image.getWidth()) * image.getHeight() * 4;
    nativeCache.insert (nativeCache.begin(), { image, preferredType->convert (image), typeId, bytes });
    nativeBytes += bytes;
    while (nativeBytes > nativeBudget && nativeCache.size() >= 2)
    {
        nativeBytes -= nativeCache.back().bytes;
        nativeCache.pop_back();
    }
    return nativeCache.front().converted;
}

// ---------------------------------------------------------------------------------------

int Store::nativeCacheCount() const
{
    const juce::ScopedLock sl (storeLock);
    return static_cast<int> (nativeCache.size());
}

juce::int64 Store::nativeCacheBytes() const
{
    const juce::ScopedLock sl (storeLock);
    return nativeBytes;
}

int Store::jobsInFlightCount() const
{
    const juce::ScopedLock sl (storeLock);
    return jobsInFlight;
}

size_t Store::queuedDecodeCount() const
{
    const juce::ScopedLock sl (storeLock);
    return decodeQueue.size();
}

bool Store::isDecodeQueued (const juce::String& key, bool* lowPriority) const
{
    const juce::ScopedLock sl (storeLock);
    for (const auto& r : decodeQueue)
        if (r.key == key)
        {
            if (lowPriority != nullptr)
                *lowPriority = r.lowPriority;
            return true;
        }
    return false;
}

size_t Store::retryCount() const
{
    const juce::ScopedLock sl (storeLock);
    return retries.size();
}

size_t Store::deferredCount() const
{
    const juce::ScopedLock sl (storeLock);
    return deferredJobs.size();
}

bool Store::isBakeQueued (const juce::String& key) const
{
    const juce::ScopedLock sl (storeLock);
    return queuedBakeKeys.count (key.toStdString()) != 0;
}

bool Store::hasFailed (const juce::String& key) const
{
    const juce::ScopedLock sl (storeLock);
    return failedKeys.count (key.toStdString()) != 0;
}
} // namespace ostrel::family::art
