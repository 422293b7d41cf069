/*
 * Random damage is applied to one saved processor state, and the result is restored 10000 times
 * into a second processor that must keep its parameters finite and in range. The source processor
 * is given a rich state and saved once; each round passes a fresh copy of those bytes through
 * mutate one to four times. The target is not reset between rounds, so each restore starts from
 * whatever the earlier ones left behind. A changed state revision counts as an accepted restore,
 * and the final count shows that enough inputs got past the first checks.
 */
#include "StateTestSupport.h"

#include <cmath>
#include <random>

using namespace corvane::test;

namespace
{
// Pieces that steer mutations towards the parser's and the restore's edges.
const char* const tokens[] = {
    "nan",
    "inf",
    "-inf",
    "1e300",
    "-2147483648",
    "99999999999999999999",
    "-",
    "0x",
    "&amp;",
    "&#0;",
    "&#xD800;",
    "&bogus;",
    "<",
    ">",
    "\"",
    "'",
    "/>",
    "</PARAMETERS>",
    "<AB_OTHER usingB=\"1\">",
    "<PARAMETERS>",
    "<Controller/>",
    "<!DOCTYPE x>",
    "<!--",
    "]]>",
    "\xc3",
    "\xe2\x82",
    "\xff",
    "\xf0\x9f\x8e\xb9",
    "bus",
    "channel",
    "PARAM",
};

// Applies one random change in place. The data pointer is taken once, before the switch, and may
// dangle after a resize, so a case must not use it once the block's size has changed.
void mutate (juce::MemoryBlock& bytes, std::mt19937& rng)
{
    // An earlier mutation can leave the block empty, and a remainder by zero is undefined, so an
    // empty range yields 0.
    auto pick = [&rng] (size_t n) { return n == 0 ? size_t (0) : (size_t) (rng() % n); };
    auto* data = static_cast<uint8_t*> (bytes.getData());

    switch (rng() % 8)
    {
        case 0:
            if (bytes.getSize() > 0)
                data[pick (bytes.getSize())] ^= (uint8_t) (1u << (rng() % 8));
            break;
        case 1:
            if (bytes.getSize() > 0)
                data[pick (bytes.getSize())] = (uint8_t) rng();
            break;
        case 2: bytes.setSize (pick (bytes.getSize() + 1)); break;
        case 3:
        {
            const auto at = pick (bytes.getSize());
            const auto length = std::min (bytes.getSize() - at, pick (64) + 1);
            bytes.removeSection (at, length);
            break;
        }
        case 4:
        {
            const auto* token = tokens[pick (std::size (tokens))];
            bytes.insert (token, std::strlen (token), pick (bytes.getSize() + 1));
            break;
        }
        case 5:
        {
            const auto at = pick (bytes.getSize());
            const auto length = std::min (bytes.getSize() - at, pick (128) + 1);
            // The chunk is a copy because insert may move the block's storage while it still needs
            // the source bytes.
            juce::MemoryBlock chunk (data + at, length);
            bytes.insert (chunk.getData(), chunk.getSize(), pick (bytes.getSize() + 1));
            break;
        }
        case 6:
            if (bytes.getSize() >= 8)
            {
                // The value goes into bytes 4 to 7, the stored length, low byte first: 0x80000000
                // becomes 00 00 00 80, which a signed 32-bit reader sees as negative.
                const uint32_t lengths[] = { 0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu, (uint32_t) rng() };
                const auto value = lengths[pick (std::size (lengths))];
                for (int i = 0; i < 4; ++i)
                    data[4 + i] = (uint8_t) (value >> (8 * i));
            }
            break;
        default:
        {
            // Replace an attribute value with a token, keeping the document well formed
            // more often than a blind byte change would.
            const juce::String text (static_cast<const char*> (bytes.getData()), bytes.getSize());
            const auto quote = text.indexOf ((int) pick ((size_t) std::max (1, text.length())), "=\"");

            if (quote >= 0 && quote + 2 <= (int) bytes.getSize())
            {
                const auto* token = tokens[pick (std::size (tokens))];
                bytes.insert (token, std::strlen (token), (size_t) quote + 2);
            }
            break;
        }
    }
}
} // namespace

TEST (StateFuzzTest, MutatedStatesNeverBreakTheProcessor)
{
    ProcessorGroup group;
    auto& source = group.add();
    auto& target = group.add();

    source.setMode (CorvaneSummingAudioProcessor::busRole);
    source.setBusIndex (3);
    char label[corvane::group::labelBytes];
    source.setLabel ("Room \xc3\xa9", label);
    setValue (source, "push", 30.0f);
    source.switchAB (true);
    setValue (source, "push", 70.0f);
    source.shownPreset.set (5, "Fuzz");
    {
        // The tree is changed under the processor's stateLock, and the inner block releases it
        // before the state is saved.
        const juce::ScopedLock lock (source.stateLock);
        juce::ValueTree controller ("Controller");
        controller.setProperty ("version", 1, nullptr);
        source.parameters.state.appendChild (controller, nullptr);
    }

    const auto seedState = saveState (source);
    // A fixed seed gives the same sequence of random numbers on each run.
    std::mt19937 rng (0xC0FFEE);
    int restored = 0;

    for (int iteration = 0; iteration < 10000; ++iteration)
    {
        auto bytes = seedState;
        const auto mutations = 1 + rng() % 4;

        for (unsigned m = 0; m < mutations; ++m)
            mutate (bytes, rng);

        const auto before = target.stateRevision.load();
        target.setStateInformation (bytes.getData(), (int) bytes.getSize());
        restored += target.stateRevision.load() != before ? 1 : 0;

        // Flipping the side on every 16th round, 625 times in all, makes restores meet a target on
        // either side.
        if (iteration % 16 == 0)
            target.switchAB (! target.usingB.load());

        for (auto* p : target.getParameters())
        {
            const auto value = p->getValue();
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << "iteration " << iteration;
        }

        for (const auto* id : { "tone", "trim", "allsat", "push", "space", "busout" })
            ASSERT_TRUE (std::isfinite (valueOf (target, id))) << id << " iteration " << iteration;

        ASSERT_GE (target.getBusNumber(), 1);
        ASSERT_LE (target.getBusNumber(), 8);
        ASSERT_GE (target.ownSlot().lane.load(), 0);
        ASSERT_LE (target.ownSlot().lane.load(), 31);
    }

    // The mutations must leave enough states readable to reach the restore's steps.
    EXPECT_GT (restored, 800) << restored;

    // A state saved after all that still restores.
    const auto after = saveState (target);
    // The source takes over the target's last state and must save the same bytes again, so a state
    // that grew out of damaged input is still stable.
    restoreState (source, after);
    EXPECT_EQ (saveState (source), after);
}
