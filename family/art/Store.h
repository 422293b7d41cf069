#pragma once

#include "family/art/ArtBundle.h"
#include "family/art/BakePool.h"
#include "family/art/BakeScopes.h"
#include "family/art/Contract.h"
#include "family/art/DeckArt.h"
#include "family/art/ImageCache.h"
#include "family/art/Resampling.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel::family::art
{
// The one process-wide owner of the family's artwork: bundles and contracts, colour
// tables, caches, master decoding on the message thread and the bake pool.
class Store : public juce::DeletedAtShutdown
{
public:
    // A registered set: its name, bundle and contract. Lives as long as the store.
    struct SetEntry
    {
        juce::String name;
        ArtBundle bundle;
        bool hasBundle = false;
        Contract contract;
    };

    using Job = std::function<void (Store&)>;

    static constexpr juce::int64 renderBudget = 50331648;
    static constexpr juce::int64 deckBudget = 67108864;
    static constexpr juce::int64 masterBudget = 134217728;
    static constexpr juce::int64 nativeBudget = 100663296;
    static constexpr int maxAttempts = 8;

    static Store& get();
    static Store* getIfExists() noexcept { return instance.load(); }
    ~Store() override;

    // Bundles and files
    void registerBundle (const juce::String& setName, const ArtBundle& bundle);
    const void* findFile (const SetEntry* set, const juce::String& fileName, int& size) const;
    bool hasImage (const SetEntry* set, const juce::String& stem, int scaleIndex) const;
    bool prefersX36 (const SetEntry* set, const juce::String& stem, double pixelScale) const;
    juce::Font font (float height, bool semibold, float extraKerning = 0.0f);

    // Contracts
    const SetEntry* findContract (const juce::String& setName);
    const SetEntry* findKnobContract (const juce::String& setName, int px);
    const SetEntry* findLampContract (const juce::String& setName);
    const KnobSpec* knobSpec (const juce::String& setName, int px);
    const Region* region (const juce::String& setName, const juce::String& regionName);

    // Masters
    juce::Image loadImage (const SetEntry* set, const juce::String& stem, int scaleIndex);
    static juce::Image decodeImage (const void* data, int size);
    static juce::String masterKey (const juce::String& setName, const juce::String& stem, int scaleIndex);

    // Deck, patch and lamp renders (message thread or bake threads)
    juce::Image renderDeck (const juce::String& setName, int width, int height);
    Patch renderPatch (const juce::String& setName, const juce::String& state, const std::vector<PatchLight>& lights,
                       int deckWidth, int deckHeight, const std::vector<Lift>& lifts);
    juce::Image renderLamp (const juce::String& setName, const LightStyle& style, int width);
    void prewarmCrops (const juce::String& setName, int deckPixelWidth);

    // Drain
    void scheduleDrain();
    bool drain();
    static void drainMessage();

    // Bakes and repaints
    void bake (const juce::String& key, Job job, bool deferred);
    void submitJob (const juce::String& key, Job job, int attempt, bool deferred);
    void addPendingRepaint (juce::Component* component, juce::Rectangle<int> area);
    static void repaintPending();
    void dropCaches();

    // Knob frames at an exact device-pixel size; null when they cannot be made now.
    juce::Image renderKnob (const juce::String& setName, int px, int frame, const LightStyle& style, int pixelSize, bool dim);
    void prewarmKnob (const juce::String& setName, int px, int pixelSize, bool dim);

    // Drawing baked art
    juce::Image nativeImage (juce::Graphics& g, const juce::Image& image);
    juce::Image nativeImage (const juce::Image& image, const juce::ImageType* preferredType);

    const ColourTables& tables() const noexcept { return *colourTables; }

    // The store lock, and the caches it guards.
    juce::CriticalSection& lock() noexcept { return storeLock; }
    ImageCache renderCache { renderBudget };
    ImageCache deckCache { deckBudget };
    ImageCache masterCache { masterBudget };

    // Views for the renders and for checks of the store's state.
    std::map<std::string, std::vector<juce::String>> recentDecks;
    int nativeCacheCount() const;
    juce::int64 nativeCacheBytes() const;
    int jobsInFlightCount() const;
    size_t queuedDecodeCount() const;
    bool isDecodeQueued (const juce::String& key, bool* lowPriority = nullptr) const;
    size_t pendingRepaintCount() const noexcept { return pendingRepaints.size(); }
    size_t retryCount() const;
    size_t deferredCount() const;
    bool isBakeQueued (const juce::String& key) const;
    bool hasFailed (const juce::String& key) const;
    bool isDrainTimerRunning() const noexcept { return drainTimer.isTimerRunning(); }
    int drainTimerInterval() const noexcept { return drainTimer.getTimerInterval(); }
    // Renders that composed an image (cache hits not counted).
    std::atomic<int> deckRenderCount { 0 }, patchRenderCount { 0 }, lampRenderCount { 0 };

    // The clock behind last activity; tests replace it to cross the quiet period.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Starts each bake thread when the pool is made; tests replace it to make starts fail.
    BakePool::StartThread startBakeThread = BakePool::startNormally;

    // Rebuilt only for tests that need a fresh store; the program never calls it.
    static void destroyForTests();

private:
    Store();

    struct DecodeRequest
    {
        juce::String key;
        const void* data;
        int size;
        bool lowPriority;
    };

    struct Flight
    {
        juce::WaitableEvent done { true };
        juce::Image image;
        bool failed = false;
    };

    struct DeferredJob
    {
        juce::String key;
        Job job;
    };

    struct RetryEntry
    {
        juce::String key;
        Job job;
        int attempt;
        bool deferred;
        juce::StringArray missing;
    };

    struct PendingRepaint
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> area;
    };

    struct NativeEntry
    {
        juce::Image source;
        juce::Image converted;
        int typeId;
        juce::int64 bytes;
    };

    struct DrainTimer : juce::Timer
    {
        explicit DrainTimer (Store& s) : store (s) {}
        void timerCallback() override { store.drain(); }
        Store& store;
    };

    SetEntry* findSet (const juce::String& setName) const;
    void loadContract (SetEntry& set);
    void rememberDeck (const juce::String& setName, const juce::String& key);
    // Under the store lock: records the key in this thread's request scope, if one is installed.
    bool recordRequestMiss (const juce::String& key);
    // Under the store lock: the key's flight, made (and owned by the caller) when there is none.
    std::shared_ptr<Flight> joinFlight (const std::string& name, bool& owner);
    juce::Image decodeHere (const juce::String& key, const void* data, int size, bool honourRequestScope);
    void finishJob (const juce::String& key, bool deferred);
    void runJob (const juce::String& key, const Job& job, int attempt, bool deferred);
    void decodeRequest (const DecodeRequest& request);

    static std::atomic<Store*> instance;

    std::map<std::string, std::unique_ptr<SetEntry>> sets;
    std::unique_ptr<ColourTables> colourTables;
    std::vector<NativeEntry> nativeCache;
    juce::int64 nativeBytes = 0;
    juce::Typeface::Ptr typefaces[2];
    bool typefacesLoaded = false;
    std::deque<DecodeRequest> decodeQueue;
    std::vector<RetryEntry> retries;
    std::deque<DeferredJob> deferredJobs;
    int jobsInFlight = 0;
    std::set<std::string> queuedBakeKeys;
    double lastActivity = 0.0;
    std::set<std::string> failedKeys;
    std::map<std::string, std::shared_ptr<Flight>> flights;
    bool shuttingDown = false;
    std::vector<PendingRepaint> pendingRepaints;
    juce::CriticalSection storeLock;
    DrainTimer drainTimer { *this };
    std::atomic<bool> drainPosted { false };
    std::unique_ptr<BakePool> pool;

    JUCE_DECLARE_NON_COPYABLE (Store)
};
} // namespace ostrel::family::art
