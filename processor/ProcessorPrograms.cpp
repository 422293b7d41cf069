/*
 * Holds a fixed table of factory programs and applies one of them to the processor's parameters.
 * The selection, name lookup and bounds check share factoryProgram(), so a bad index yields a null
 * pointer instead of a read outside the table. Applying a program happens under stateLock, which
 * the state save and restore also take.
 */
#include "processor/FactoryPrograms.h"
#include "processor/PluginProcessor.h"

namespace corvane
{
namespace
{
// The numbers follow the order in which setCurrentProgram() applies them: allsat, mix, four EQ
// gains from low to air, push, width, space, busout. The second row therefore means push 45 and
// space 15.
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
    // The unsigned casts fold both bounds into one comparison: -1 becomes a huge value and fails
    // like an index past the end.
    return (unsigned) index < (unsigned) numFactoryPrograms ? &programs[index] : nullptr;
}
} // namespace corvane

int CorvaneSummingAudioProcessor::getNumPrograms() { return corvane::numFactoryPrograms; }

void CorvaneSummingAudioProcessor::setCurrentProgram (int index)
{
    // Held to the end, so a state capture cannot see half of a program applied.
    const juce::ScopedLock lock (stateLock);
    const auto* program = corvane::factoryProgram (index);

    // An unknown index leaves parameters, shown preset and counters as they were.
    if (program == nullptr)
        return;

    currentProgram.store (index);
    shownPreset.set (index, {});
    programRevision.fetch_add (1);

    // Plain value changes, no gestures: a program is one step, not a user drag.
    params.allsat.setValueNotifyingHost (program->allsat);
    params.mix.setValueNotifyingHost (program->mix);
    params.eqLow.setValueNotifyingHost (program->eqLow);
    params.eqLowMid.setValueNotifyingHost (program->eqLowMid);
    params.eqHighMid.setValueNotifyingHost (program->eqHighMid);
    params.eqAir.setValueNotifyingHost (program->eqAir);
    params.push.setValueNotifyingHost (program->push);
    params.width.setValueNotifyingHost (program->width);
    params.space.setValueNotifyingHost (program->space);
    params.busout.setValueNotifyingHost (program->busout);

    // The table has no section switches or flood value, so both are set here; otherwise the result
    // would depend on what was selected before.
    for (const auto* section : params.sections)
        section->setValueNotifyingHost (1.0f);

    params.flood.setValueNotifyingHost (0.0f);
    changeCounter.fetch_add (1);
}

const juce::String CorvaneSummingAudioProcessor::getProgramName (int index)
{
    const auto* program = corvane::factoryProgram (index);
    return program != nullptr ? juce::String (program->name) : juce::String();
}
