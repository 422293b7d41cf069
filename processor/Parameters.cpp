/*
 * Ties typed handles to the parameters of a value tree and checks the tie once, so that later
 * reads need no lookup by id. createLayout makes the parameters from the table, a tree takes them,
 * and the ProcessorParameters constructor then binds the handles to that tree. The handles
 * register themselves while the members are being built, which is before the constructor body runs
 * its checks.
 */
#include "processor/Parameters.h"

#include <stdexcept>

namespace corvane
{
ParameterHandle::ParameterHandle (ProcessorParameters& owner, const params::Facts& s) noexcept
    : facts (s)
{
    owner.add (*this);
}

void ParameterHandle::setValueNotifyingHost (float newValue) const
{
    // The host takes values from 0 to 1: with a range of -12 to 12 in steps of 0.1, 3.04 snaps to
    // 3.0 and is sent as 0.625.
    const auto& range = bound->getNormalisableRange();
    bound->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (newValue)));
}

void ProcessorParameters::add (ParameterHandle& handle) noexcept
{
    if (registered < handles.size())
        handles[registered] = &handle;

    // Counts even a handle that found no room, so that a surplus one makes the constructor's
    // length check fail instead of being lost.
    ++registered;
}

ProcessorParameters::ProcessorParameters (juce::AudioProcessorValueTreeState& tree)
{
    auto fail = [] (const char* id, const char* what) {
        throw std::logic_error (std::string ("parameter \"") + id + "\" " + what);
    };

    if (registered != params::count)
        throw std::logic_error ("the parameter holder and the parameter table differ in length");

    for (std::size_t i = 0; i < params::count; ++i)
    {
        auto& handle = *handles[i];
        const auto* id = handle.facts.id;

        // Compared by address, so handles declared in another order than the table are refused
        // even when their ids exist.
        if (&handle.facts != params::hostOrder[i])
            fail (id, "is out of the table's order");

        handle.bound = tree.getParameter (id);
        if (handle.bound == nullptr)
            fail (id, "is missing from the parameter tree");

        if (handle.facts.kind == params::Kind::toggle)
        {
            handle.toggle = dynamic_cast<ostrel::BoolParam*> (handle.bound);
            if (handle.toggle == nullptr)
                fail (id, "is not an on/off parameter");
        }
        else
        {
            handle.value = tree.getRawParameterValue (id);
        }
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout ProcessorParameters::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* facts : params::hostOrder)
    {
        const juce::ParameterID id { facts->id, 1 };

        if (facts->kind == params::Kind::toggle)
            layout.add (std::make_unique<ostrel::BoolParam> (id, facts->name, facts->defaultOn()));
        else
            layout.add (std::make_unique<juce::AudioParameterFloat> (id, facts->name,
                                                                     juce::NormalisableRange<float> (facts->low, facts->high, facts->step),
                                                                     facts->defaultValue,
                                                                     juce::AudioParameterFloatAttributes().withLabel (facts->unit)));
    }

    return layout;
}
} // namespace corvane
