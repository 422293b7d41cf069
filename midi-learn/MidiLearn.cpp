#include "midi-learn/MidiLearn.h"

namespace ostrel::midi
{
class MidiLearn::Pump : public juce::Timer
{
public:
    explicit Pump (MidiLearn& e) : engine (&e) {}

    void timerCallback() override
    {
        std::unique_lock<std::mutex> lock (mutex, std::try_to_lock);

        if (! lock.owns_lock() || engine == nullptr)
            return;
    }

    std::mutex mutex;
    MidiLearn* engine;
};

class MidiLearn::Gesture : public juce::AudioProcessorParameter::Listener
{
public:
    Gesture (MidiLearn& e, juce::RangedAudioParameter& p) : engine (e), parameter (p)
    {
        parameter.addListener (this);
    }

    ~Gesture() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int, bool starting) override
    {
        held = starting;
        engine.gestureEpoch.fetch_add (1);
    }

    MidiLearn& engine;
    juce::RangedAudioParameter& parameter;
    std::atomic<bool> held { false };
};

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& state, juce::CriticalSection& lock,
                      juce::String context, int modeToUse)
    : parameterState (state), stateLock (lock), mode (modeToUse), contextId (std::move (context)),
      pump (std::make_unique<Pump> (*this))
{
}

MidiLearn::~MidiLearn()
{
    shutdown();
    input.reset();
}

void MidiLearn::attachGestures()
{
    if (gesturesAttached)
        return;

    gesturesAttached = true;

    for (auto* p : parameterState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            gestures.push_back (std::make_unique<Gesture> (*this, *ranged));
}

void MidiLearn::start()
{
    attachGestures();

    std::lock_guard<std::mutex> lock (pumpMutex);

    if (pump != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump->startTimer (10);
}

void MidiLearn::shutdown()
{
    std::unique_ptr<Pump> dying;

    {
        std::lock_guard<std::mutex> lock (pumpMutex);

        if (pump != nullptr)
        {
            std::lock_guard<std::mutex> pumpLock (pump->mutex);
            pump->engine = nullptr;
        }

        if (input != nullptr)
            input->stop();

        input.reset();
        gestures.clear();
        dying = std::move (pump);
    }

    generation.store (0);

    if (dying == nullptr)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        dying.reset();
    }
    else
    {
        auto* raw = dying.release();
        juce::MessageManager::callAsync ([raw] { delete raw; });
    }
}

void MidiLearn::noteStateRestored()
{
    stateRestored = true;
    ++stateRevision;
    generationCounter += 2;

    if (generationCounter == 0)
        generationCounter = 2;

    generation.store (generationCounter);
}

juce::String MidiLearn::getStatus() const
{
    const juce::ScopedLock lock (stateLock);
    return status;
}

bool MidiLearn::isPumpRunning() const
{
    std::lock_guard<std::mutex> lock (pumpMutex);
    return pump != nullptr && pump->isTimerRunning();
}

bool MidiLearn::hasGestureWatchers() const { return ! gestures.empty(); }
} // namespace ostrel::midi
