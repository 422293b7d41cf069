#pragma once

#include "family/art/ArtBundle.h"
#include "family/art/BakeScheduler.h"
#include "family/art/BakeScopes.h"
#include "family/art/Contract.h"
#include "family/art/DecodeQueue.h"
#include "family/art/DeckArt.h"
#include "family/art/ImageCache.h"
#include "family/art/KnobArt.h"
#include "family/art/RepaintNotifier.h"
#include "family/art/Resampling.h"
#include "family/art/SetRegistry.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::family::art
{
// The one process-wide owner of the family's artwork, and the face the widgets call:
// art sets and contracts (SetRegistry), master decoding on the message thread
// (DecodeQueue), bakes with retries (BakeScheduler), repaints after bakes
// (RepaintNotifier), and the caches of masters and renders. One lock, the store's,
// guards all of them; no render holds it while it composes pixels.
class Store : public juce::DeletedAtShutdown
{
public:
    using SetEntry = art::SetEntry;
    using Job = BakeScheduler::Job;

    static constexpr juce::int64 renderBudget = 50331648;
    static constexpr juce::int64 deckBudget = 67108864;
    static constexpr juce::int64 masterBudget = 134217728;
    static constexpr juce::int64 nativeBudget = 100663296;
    static constexpr int maxAttempts = BakeScheduler::maxAttempts;
    // Decks of one set kept in the deck cache: the sizes of a resize in progress.
    static constexpr size_t recentDecksPerSet = 3;

    static Store& get();
    static Store* getIfExists() noexcept { return instance.load(); }
    ~Store() override;

    // Bundles and files
    void registerBundle (const juce::String& setName, const ArtBundle& bundle) { registry.registerBundle (setName, bundle); }
    const void* findFile (const SetEntry* set, const juce::String& fileName, int& size) const { return registry.findFile (set, fileName, size); }
    bool hasImage (const SetEntry* set, const juce::String& stem, int scaleIndex) const { return registry.hasImage (set, stem, scaleIndex); }
    bool prefersX36 (const SetEntry* set, const juce::String& stem, double pixelScale) const { return registry.prefersX36 (set, stem, pixelScale); }
    juce::Font font (float height, bool semibold, float extraKerning = 0.0f) { return registry.font (height, semibold, extraKerning); }

    // Contracts
    const SetEntry* findContract (const juce::String& setName) { return registry.findContract (setName); }
    const SetEntry* findKnobContract (const juce::String& setName, int px) { return registry.findKnobContract (setName, px); }
    const SetEntry* findLampContract (const juce::String& setName) { return registry.findLampContract (setName); }
    const KnobSpec* knobSpec (const juce::String& setName, int px) { return registry.knobSpec (setName, px); }
    const Region* region (const juce::String& setName, const juce::String& regionName) { return registry.region (setName, regionName); }

    // Masters: decoded at once on the message thread, otherwise queued for the drain
    // (null until then, with this thread's scopes told of the miss).
    juce::Image loadImage (const SetEntry* set, const juce::String& stem, int scaleIndex);
    static juce::Image decodeImage (const void* data, int size);
    static juce::String masterKey (const juce::String& setName, const juce::String& stem, int scaleIndex);

    // Deck, patch and lamp renders (message thread or bake threads)
    juce::Image renderDeck (const juce::String& setName, int width, int height);
    Patch renderPatch (const juce::String& setName, const juce::String& state, const std::vector<PatchLight>& lights,
                       int deckWidth, int deckHeight, const std::vector<Lift>& lifts);
    juce::Image renderLamp (const juce::String& setName, const LightStyle& style, int width);
    void prewarmCrops (const juce::String& setName, int deckPixelWidth);

    // One pass of the decode drain; message thread only (false elsewhere). True when it decoded.
    bool drain() { return decodes.drain(); }

    // Bakes and repaints
    void bake (const juce::String& key, Job job, bool deferred) { bakes.bake (key, std::move (job), deferred); }
    // Message thread.
    void addPendingRepaint (juce::Component* component, juce::Rectangle<int> area) { repaints.add (component, area); }
    static void repaintPending();
    void dropCaches();

    // Knob frames at an exact device-pixel size; null when they cannot be made now.
    juce::Image renderKnob (const juce::String& setName, int px, int frame, const LightStyle& style, int pixelSize, bool dim);
    void prewarmKnob (const juce::String& setName, int px, int pixelSize, bool dim);
    // A knob's paint asking for its frame (message thread). Off screen the frame is made
    // at once. On screen a frame whose masters are not at hand is baked instead and the
    // requester's area repainted when done: the result is then null and `queued`.
    KnobFrameResult requestKnobFrame (const KnobFrame& frame, juce::Component& requester, juce::Rectangle<int> repaintArea,
                                      bool onScreen);

    // Drawing baked art
    juce::Image nativeImage (juce::Graphics& g, const juce::Image& image);
    juce::Image nativeImage (const juce::Image& image, const juce::ImageType* preferredType);

    const ColourTables& tables() const noexcept { return *colourTables; }

    // The store's state for checks in tests and benchmarks; the program never uses it.
    struct TestAccess
    {
        explicit TestAccess (Store& s) : store (s) {}

        // Rebuilds the store: the next get() makes a fresh one.
        static void destroy();

        juce::CriticalSection& lock() const noexcept { return store.storeLock; }
        // Read-only: the caches, each read under lock().
        const ImageCache& renderCache() const noexcept { return store.renderCache; }
        const ImageCache& deckCache() const noexcept { return store.deckCache; }
        const ImageCache& masterCache() const noexcept { return store.masterCache; }
        std::vector<juce::String> recentDecks (const juce::String& setName) const;
        int nativeCacheCount() const;
        juce::int64 nativeCacheBytes() const;
        // Seeding and evicting, as a purge or a full cache would.
        void putRender (const juce::String& key, const juce::Image& image) const;
        void putDeck (const juce::String& key, const juce::Image& image) const;
        void eraseMaster (const juce::String& key) const;

        size_t queuedDecodeCount() const;
        bool isDecodeQueued (const juce::String& key, bool* lowPriority = nullptr) const;
        bool hasFailed (const juce::String& key) const;
        bool isDrainTimerRunning() const noexcept { return store.decodes.isTimerRunning(); }
        int drainTimerInterval() const noexcept { return store.decodes.timerInterval(); }

        int jobsInFlightCount() const { return store.bakes.jobsInFlightCount(); }
        size_t retryCount() const { return store.bakes.retryCount(); }
        size_t deferredCount() const { return store.bakes.deferredCount(); }
        bool isBakeQueued (const juce::String& key) const { return store.bakes.isQueued (key); }
        size_t pendingRepaintCount() const noexcept { return store.repaints.size(); }

        // Renders that composed an image (cache hits not counted).
        int deckRenderCount() const noexcept { return store.deckRenderCount.load(); }
        int patchRenderCount() const noexcept { return store.patchRenderCount.load(); }
        int lampRenderCount() const noexcept { return store.lampRenderCount.load(); }

        // The clock behind the quiet period, replaced to cross it at will.
        void setClock (std::function<double()> clock) const;
        // How bake threads start, replaced to make starts fail.
        void setBakeThreadStart (BakePool::StartThread start) const { store.bakes.startThread = std::move (start); }

        Store& store;
    };

private:
    Store();

    struct Flight
    {
        juce::WaitableEvent done { true };
        juce::Image image;
        bool failed = false;
    };

    struct NativeEntry
    {
        juce::Image source;
        juce::Image converted;
        int typeId;
        juce::int64 bytes;
    };

    static void drainMessage();

    void rememberDeck (const juce::String& setName, const juce::String& key);
    // Under the store lock: records the key in this thread's request scope, if one is installed.
    bool recordRequestMiss (const juce::String& key);
    // Under the store lock: the key's flight, made (and owned by the caller) when there is none.
    std::shared_ptr<Flight> joinFlight (const std::string& name, bool& owner);
    juce::Image decodeHere (const juce::String& key, const void* data, int size, bool honourRequestScope);
    // The drain's decode of one queued request, remembered as failed when it gives nothing.
    void decodeQueued (const DecodeRequest& request);

    static std::atomic<Store*> instance;

    juce::CriticalSection storeLock;
    Activity activity;
    SetRegistry registry { storeLock };
    RepaintNotifier repaints { storeLock, activity };
    BakeScheduler bakes;
    DecodeQueue decodes;

    std::unique_ptr<ColourTables> colourTables;
    ImageCache renderCache { renderBudget };
    ImageCache deckCache { deckBudget };
    ImageCache masterCache { masterBudget };
    std::map<std::string, std::vector<juce::String>> recentDecks;
    std::vector<NativeEntry> nativeCache;
    juce::int64 nativeBytes = 0;
    std::map<std::string, std::shared_ptr<Flight>> flights;
    std::atomic<int> deckRenderCount { 0 }, patchRenderCount { 0 }, lampRenderCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (Store)
};
} // namespace ostrel::family::art
