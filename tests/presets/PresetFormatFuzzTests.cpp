/*
 * Feeds the preset reader damaged texts and checks that it either refuses them with nothing left
 * in the output or accepts them into a preset that survives being written and read again. The
 * first test takes valid seed texts, applies one to three random changes to each and hands the
 * result to check. The second builds valid texts just below, at and just above the size limit and
 * sends them the same way. Both count the accepted texts, so a reader that refused everything
 * would fail too.
 */
#include "presets/PresetFormat.h"

#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace ostrel::presets;
using corvane::test::productCode;

// The full seed holds values that are easy to lose: a denormal float, an empty extra, and an extra
// with a line feed, a backslash and control bytes that need escaping.
std::vector<std::string> seeds()
{
    auto full = corvane::test::warmGlue();
    full.params.push_back ({ "eq_low", -0.5f });
    full.params.push_back ({ "z", 1.0e-40f });
    full.extras = { { "a.b", "line\nbreak\\ and \x01 tab\t" }, { "k-2", "" } };

    auto empty = corvane::test::warmGlue();
    empty.params.clear();

    return { corvane::test::presetText (corvane::test::warmGlue()), corvane::test::presetText (full),
             corvane::test::presetText (empty) };
}

// Each line keeps its LF, and a last line without one is kept as it is, so joined gives back the
// same text when nothing was changed. An empty text gives no lines.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;

    for (size_t at; (at = text.find ('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back (text.substr (start, at - start + 1));

    if (start < text.size())
        lines.push_back (text.substr (start));

    return lines;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string out;

    for (const auto& l : lines)
        out += l;

    return out;
}

// One random change of the kinds a damaged or hand-edited file shows.
std::string mutate (std::string text, std::mt19937& random)
{
    // Gives an index from 0 to n - 1, or 0 for n = 0, which is no valid index into an empty
    // container; callers guard against that themselves.
    const auto pick = [&] (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (random); };
    // Counts at and just past the limits of 4096 parameters and 16 extras, and spellings with a
    // sign, a space, leading zeros, seven digits or nothing at all.
    static const char* const counts[] = { "0", "1", "2", "3", "007", "4096", "4097", "16", "17", "+1", "-1", "1 ", "9999999", "" };

    const auto kind = pick (8);

    // The line edits need a line to work on.
    if (text.empty() && (kind == 2 || kind == 3 || kind == 7))
        return text;

    switch (kind)
    {
        case 0:
            // Flips one bit of one byte.
            if (! text.empty())
                text[pick (text.size())] ^= (char) (1u << pick (8));
            break;
        case 1:
            // Cuts the text anywhere, from nothing left to the full length, which changes nothing.
            text.resize (pick (text.size() + 1));
            break;
        case 2:
        {
            auto lines = linesOf (text);
            const auto at = pick (lines.size());
            // The inserted line is an element of the same vector; the standard requires insert to
            // cope with that.
            lines.insert (lines.begin() + (long) at, lines[at]);
            text = joined (lines);
            break;
        }
        case 3:
        {
            auto lines = linesOf (text);
            lines.erase (lines.begin() + (long) pick (lines.size()));
            text = joined (lines);
            break;
        }
        case 4:
        {
            std::string crlf;

            for (char c : text)
                crlf += c == '\n' ? std::string ("\r\n") : std::string (1, c);

            text = crlf;
            break;
        }
        case 5:
        {
            auto lines = linesOf (text);

            // Both tags are 7 bytes long, so one substr keeps either. The end line keeps its old
            // checksum, so the text stays valid when the count drawn is the one already there,
            // such as 2 for params 2.
            for (auto& line : lines)
                if (line.rfind ("params ", 0) == 0 || line.rfind ("extras ", 0) == 0)
                    if (pick (2) == 0)
                        line = line.substr (0, 7) + counts[pick (std::size (counts))] + "\n";

            text = joined (lines);
            break;
        }
        case 6:
            text.insert (pick (text.size() + 1), std::string (1, (char) pick (256)));
            break;
        default:
        {
            auto lines = linesOf (text);
            // The two draws may run in either order, but a swap gives the same result both ways.
            // Drawing one line twice leaves the text as it was.
            std::swap (lines[pick (lines.size())], lines[pick (lines.size())]);
            text = joined (lines);
            break;
        }
    }

    return text;
}

// Never a crash; an empty preset on every refusal; every accepted text reads back to
// the same record once re-written.
void check (const std::string& text, int& accepted)
{
    Preset preset;
    // A name left in the output shows whether a refusal really clears it.
    preset.name = "stale";
    const auto result = readPresetText (text, productCode, preset);

    // The header reader gets the same damaged text. Its result does not matter here, just that its
    // position stays inside the text.
    size_t position = 0;
    std::string product, name;
    readPresetHeader (text, position, product, name);
    ASSERT_LE (position, text.size());

    if (! result.ok())
    {
        ASSERT_EQ (preset, Preset()) << result.message;
        ASSERT_FALSE (result.message.empty());
        return;
    }

    ++accepted;
    std::string rewritten;
    // The end line is 21 bytes: the tag and a space, 16 digits and the LF. The writer wants 32
    // bytes free after the text before it, so a refusal for size is right just for texts above
    // 1048576 - 32 + 21 = 1048565 bytes.
    const auto written = writePresetText (preset, rewritten);

    // The writer keeps 32 bytes of room below the limit that the reader allows.
    if (written.code == codeTooLarge && text.size() + 32 > maxPresetTextBytes + 21)
        return;

    ASSERT_EQ (written.code, 0) << written.message;
    Preset again;
    ASSERT_EQ (readPresetText (rewritten, productCode, again).code, 0);
    ASSERT_EQ (again, preset);
}

TEST (PresetFormatFuzz, FixedSeedMutationsNeverCrashAndRoundTrip)
{
    // A fixed seed repeats the same cases on each run with the same standard library, so a
    // reported case number can be found again.
    std::mt19937 random (0x05937e5e);
    int accepted = 0;
    const auto bases = seeds();

    for (int i = 0; i < 30000; ++i)
    {
        auto text = bases[(size_t) i % bases.size()];
        const int rounds = 1 + (int) (random() % 3);

        for (int r = 0; r < rounds; ++r)
            text = mutate (text, random);

        check (text, accepted);

        // An ASSERT inside check returns from check alone, so the loop has to look for the failure
        // itself and stop with the text that caused it.
        if (::testing::Test::HasFatalFailure())
            FAIL() << "case " << i << ": " << ::testing::PrintToString (text);
    }

    // Some mutations keep a valid text (a changed count with the body to match, a
    // duplicate that was a swap back); they are round-tripped above.
    EXPECT_GT (accepted, 100);
    RecordProperty ("accepted", accepted);
}

TEST (PresetFormatFuzz, SizesAroundOneMebibyte)
{
    int accepted = 0;

    for (const auto size : { maxPresetTextBytes - 1, maxPresetTextBytes, maxPresetTextBytes + 1 })
    {
        // A valid text padded by an extra to the exact size.
        const std::string head = "OSTREL-PRESET 1\nproduct Qd4t\nname Big\nparams 0\nextras 2\n";
        // What the two values must hold together: the size less the head, the 10 bytes around the
        // values and the 21 of the end line. At 1048576 that is 1048576 - 56 - 10 - 21 = 1048489,
        // too much for one value of at most 524288, so the second takes the other 524201.
        const auto fill = size - head.size() - std::string ("x a \nx b \n").size() - 21;
        const auto body = head + "x a " + std::string (maxExtraValueBytes, 'v') + "\nx b "
                          + std::string (fill - maxExtraValueBytes, 'w') + "\n";
        const auto text = body + "end " + floatBitsToHex (checksum (body), 16) + "\n";
        ASSERT_EQ (text.size(), size);
        check (text, accepted);

        Preset preset;
        EXPECT_EQ (readPresetText (text, productCode, preset).code, size > maxPresetTextBytes ? 7 : 0);
    }

    // The two sizes within the limit count as accepted although the writer has no room to write
    // them back; check counts before it tries.
    EXPECT_EQ (accepted, 2);
}
} // namespace
