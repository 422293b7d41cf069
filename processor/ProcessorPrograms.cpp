#include "processor/FactoryPrograms.h"
#include "processor/PluginProcessor.h"

namespace corvane
{
namespace
{
const FactoryProgram programs[numFactoryPrograms] = {
    { "Default", "All Saturation 100, everything else neutral. The console at nominal.",
      100, 100, 0, 0, 0, 0, 0, 0, 0, 0 },
    { "Mix Bus Glue", "Push 45 for about 1-2 dB of program-dependent glue, a touch of Space.",
      100, 100, 0, 0, 0, 0, 45, 0, 15, 0 },
    { "Drum Bus Weight", "All Saturation 140, low shelf +2, Push 70 leaning on the 3 dB cap.",
      140, 100, 2, 0, 0, 0, 70, 0, 25, 0 },
    { "Analog Touch Master", "Gentle: All Saturation 80, Push 20, Space 20, Width 15, +1 dB air.",
      80, 100, 0, 0, 0, 1, 20, 15, 20, 0 },
    { "Push Forward Rock", "Push 100 (pinned near the cap), All Saturation 130, +1.5 dB at 3 kHz.",
      130, 100, 1, 0, 1.5f, 0, 100, 0, 10, 0 },
    { "Warm Low End", "Space 40 (even-order lows), low shelf +2.5, All Saturation 120.",
      120, 100, 2.5f, 0, 0, 0, 30, 0, 40, 0 },
    { "Open Air", "Air shelf +3, Space 35 (odd-order presence), Width 25, light Push.",
      90, 100, 0, 0, 0, 3, 15, 25, 35, 0 },
    { "Subtle Sum", "Barely there: All Saturation 60, Push 10, Space 10.",
      60, 100, 0, 0, 0, 0, 10, 0, 10, 0 },
    { "Clean Console Off", "Everything at zero: bit-transparent reference for null tests.",
      0, 100, 0, 0, 0, 0, 0, 0, 0, 0 },
};
} // namespace

const FactoryProgram* factoryProgram (int index) noexcept
{
    return (unsigned) index < (unsigned) numFactoryPrograms ? &programs[index] : nullptr;
}
} // namespace corvane

int CorvaneSummingAudioProcessor::getNumPrograms() { return corvane::numFactoryPrograms; }

void CorvaneSummingAudioProcessor::setCurrentProgram (int index)
{
    const juce::ScopedLock lock (stateLock);
    const auto* program = corvane::factoryProgram (index);

    if (program == nullptr)
        return;

    currentProgram.store (index);
    shownPreset.set (index, {});
    programRevision.fetch_add (1);

    // Plain value changes, no gestures: a program is one step, not a user drag.
    auto send = [this] (const char* id, float value)
    {
        if (auto* p = parameters.getParameter (id))
        {
            const auto& range = p->getNormalisableRange();
            p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
        }
    };

    send ("allsat", program->allsat);
    send ("mix", program->mix);
    send ("eq_low", program->eqLow);
    send ("eq_lowmid", program->eqLowMid);
    send ("eq_highmid", program->eqHighMid);
    send ("eq_air", program->eqAir);
    send ("push", program->push);
    send ("width", program->width);
    send ("space", program->space);
    send ("busout", program->busout);

    for (const auto* id : { "eq_on", "push_on", "space_on", "width_on" })
        send (id, 1.0f);

    send ("flood", 0.0f);
    changeCounter.fetch_add (1);
}

const juce::String CorvaneSummingAudioProcessor::getProgramName (int index)
{
    const auto* program = corvane::factoryProgram (index);
    return program != nullptr ? juce::String (program->name) : juce::String();
}
