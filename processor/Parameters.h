#pragma once

#include "processor/BoolParam.h"
#include "processor/dsp/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace corvane
{
class ProcessorParameters;

// One parameter of the tree as the system's own code reaches it, bound once when the
// processor is built. Reads are relaxed atomic loads, safe on any thread (the audio
// thread included); writes notify the host and belong to the message thread.
class ParameterHandle
{
public:
    const params::Facts& facts;

    juce::RangedAudioParameter& parameter() const noexcept { return *bound; }

    // A value in parameter units, limited to the range and snapped to its step.
    void setValueNotifyingHost (float value) const;

    ParameterHandle (const ParameterHandle&) = delete;
    ParameterHandle& operator= (const ParameterHandle&) = delete;

protected:
    ParameterHandle (ProcessorParameters& owner, const params::Facts& facts) noexcept;

    juce::RangedAudioParameter* bound = nullptr;
    std::atomic<float>* value = nullptr;
    ostrel::BoolParam* toggle = nullptr;

    friend class ProcessorParameters;
};

// A float control.
class LevelHandle : public ParameterHandle
{
public:
    LevelHandle (ProcessorParameters& owner, const params::Facts& s) noexcept : ParameterHandle (owner, s) {}

    float get() const noexcept { return value->load (std::memory_order_relaxed); }
};

// An on/off switch.
class SwitchHandle : public ParameterHandle
{
public:
    SwitchHandle (ProcessorParameters& owner, const params::Facts& s) noexcept : ParameterHandle (owner, s) {}

    bool isOn() const noexcept { return toggle->isOn(); }
    ostrel::BoolParam& switchParameter() const noexcept { return *toggle; }
};

// The processor's parameters, each a typed member named as in the table. Built on a
// parameter tree made from createLayout(); an id the tree lacks, or a switch that is not
// an on/off parameter, throws std::logic_error at construction, so no code ever reads a
// silent default instead of the control.
class ProcessorParameters
{
    // First: the handles below register themselves here as they are built.
    std::array<ParameterHandle*, params::count> handles {};
    std::size_t registered = 0;

public:
    explicit ProcessorParameters (juce::AudioProcessorValueTreeState& tree);

    // The table's parameters in host order, each owned by the layout until a tree takes it.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const std::array<ParameterHandle*, params::count>& all() const noexcept { return handles; }

    LevelHandle tone { *this, params::tone };
    SwitchHandle mute { *this, params::mute };
    LevelHandle trim { *this, params::trim };
    LevelHandle comp { *this, params::comp };
    LevelHandle allsat { *this, params::allsat };
    LevelHandle mix { *this, params::mix };
    LevelHandle eqLow { *this, params::eqLow };
    LevelHandle eqLowMid { *this, params::eqLowMid };
    LevelHandle eqHighMid { *this, params::eqHighMid };
    LevelHandle eqAir { *this, params::eqAir };
    LevelHandle push { *this, params::push };
    SwitchHandle flood { *this, params::flood };
    LevelHandle space { *this, params::space };
    LevelHandle width { *this, params::width };
    LevelHandle busout { *this, params::busout };
    SwitchHandle eqOn { *this, params::eqOn };
    SwitchHandle pushOn { *this, params::pushOn };
    SwitchHandle spaceOn { *this, params::spaceOn };
    SwitchHandle widthOn { *this, params::widthOn };
    SwitchHandle bypass { *this, params::bypass };

    const LevelHandle* const eqBands[params::numEqBands] { &eqLow, &eqLowMid, &eqHighMid, &eqAir };
    const SwitchHandle* const sections[params::numSections] { &eqOn, &pushOn, &spaceOn, &widthOn };

private:
    friend class ParameterHandle;
    void add (ParameterHandle& handle) noexcept;

    JUCE_DECLARE_NON_COPYABLE (ProcessorParameters)
};
} // namespace corvane
