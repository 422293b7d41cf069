// Runs one benchmark case for the instruction count of the audio block: 48 kHz stereo,
// blocks of 512, one second to settle the ramps and envelopes (as the timing benchmark
// does), then the measured blocks. Under callgrind (bench/count-instructions.sh) the
// counters are zeroed after the settling, so with --toggle-collect on processBlock only
// the measured blocks count. Prints the number of measured frames. With a second
// argument, writes every output block (settling included) to that file as raw 32-bit
// floats, the left channel of a block before its right, for comparing two builds, and
// the meters published after each block to the same name with ".meters" added.
#include "ProcessorCases.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;
constexpr int measuredBlocks = 200; // about 2.1 s of audio

using corvane::bench::Role;

constexpr Role countedRoles[] { Role::channelDefault, Role::channelToneComp, Role::busAllOn, Role::busAllOff, Role::busDefault, Role::bypassOn };

bool roleNamed (const char* name, Role& role)
{
    for (auto r : countedRoles)
        if (std::strcmp (corvane::bench::roleName (r), name) == 0)
        {
            role = r;
            return true;
        }
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    Role role {};
    if (argc < 2 || argc > 3 || ! roleNamed (argv[1], role))
    {
        std::fprintf (stderr, "usage: %s CASE [OUTPUT-FILE]\ncases:", argv[0]);
        for (auto r : countedRoles)
            std::fprintf (stderr, " %s", corvane::bench::roleName (r));
        std::fprintf (stderr, "\n");
        return 2;
    }

    // The parameter tree starts a timer, which needs the framework initialised.
    juce::ScopedJuceInitialiser_GUI juce;
    auto registry = std::make_unique<corvane::group::GroupRegistry>();
    auto p = std::make_unique<CorvaneSummingAudioProcessor> (*registry);
    corvane::bench::configure (*p, role);
    corvane::bench::prepare (*p, channels, rate, blockSize);

    const corvane::bench::Material material (channels, rate);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    std::ofstream output, meters;
    if (argc == 3)
    {
        output.open (argv[2], std::ios::binary);
        meters.open (std::string (argv[2]) + ".meters", std::ios::binary);
    }

    auto render = [&] {
        material.next (block, blockSize, position);
        p->processBlock (block, midi);
        if (output.is_open())
        {
            for (int c = 0; c < channels; ++c)
                output.write (reinterpret_cast<const char*> (block.getReadPointer (c)), (std::streamsize) (blockSize * sizeof (float)));

            const auto& slot = p->ownSlot();
            const float published[] { slot.peakL.load(), slot.peakR.load(), slot.gainReductionDb.load(),
                                      p->busCorrelation.load(), p->busInputPeakL.load(), p->busInputPeakR.load() };
            meters.write (reinterpret_cast<const char*> (published), (std::streamsize) sizeof (published));
        }
    };

    for (int i = 0; i < (int) rate / blockSize; ++i)
        render();

    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < measuredBlocks; ++i)
        render();

    std::printf ("%d\n", measuredBlocks * blockSize);
    return 0;
}
