/*
 * Saving and restoring a processor's state is tested from the envelope's bytes up to the effects
 * on parameters, registry slot, A/B sides, presets and MIDI mappings. Most tests prepare one
 * processor, save it, edit the saved tree or bytes, restore them into another and compare the two.
 * The fixture puts both processors in one group, so lanes, orders and bus membership go through a
 * shared registry. Rejected input is checked by comparing fingerprints, accepted input by
 * comparing single values and often the saved bytes as well. The StateFormatTest cases need no
 * processor and test the text conversions directly.
 */
#include "processor/StateFormat.h"
#include "StateTestSupport.h"
#include "group/GroupTestSupport.h"

#include <climits>
#include <cmath>
#include <cstring>

using namespace corvane::test;

namespace
{
// The number goes into both the device name and the mapping, so 7 gives "Desk 7" with cc 7, and
// trees built from different numbers are never equivalent.
juce::ValueTree controllerTree (int number)
{
    juce::ValueTree controller ("Controller");
    controller.setProperty ("version", 1, nullptr);
    controller.setProperty ("device", "Desk " + juce::String (number), nullptr);
    juce::ValueTree mapping ("Mapping");
    mapping.setProperty ("cc", number, nullptr);
    mapping.setProperty ("param", "tone", nullptr);
    controller.appendChild (mapping, nullptr);
    return controller;
}

// Replaces the Controller children of the live state while holding stateLock. An invalid tree only
// removes them. The tree passed in becomes a child of the state, so it must not already have a
// parent.
void setController (CorvaneSummingAudioProcessor& p, const juce::ValueTree& controller)
{
    const juce::ScopedLock lock (p.stateLock);
    auto& state = p.parameters.state;

    // Counting down keeps the remaining indexes right, since removing a child shifts only those
    // after it.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType ("Controller"))
            state.removeChild (i, nullptr);

    if (controller.isValid())
        state.appendChild (controller, nullptr);
}

// The member order matters: group has to exist before the two references are initialised from it.
// Both processors live in that group and share its registry, so a test can compare their slots
// directly.
class StateTest : public ::testing::Test
{
protected:
    ProcessorGroup group;
    CorvaneSummingAudioProcessor& first = group.add();
    CorvaneSummingAudioProcessor& second = group.add();

    // `first` as a Bus with every saved value away from its default.
    void makeDistinctive()
    {
        first.setMode (CorvaneSummingAudioProcessor::busRole);
        first.setBusIndex (4);
        first.setLabel (u8"Drums \u00e9\u20ac \"<&>\"\n", scratch);
        group.registry->setSlotLane (first.getSlotIndex(), 17);
        group.registry->setSlotOrder (first.getSlotIndex(), 42);
        // The two sides get different tones: 40 is set before the switch to B and 60 after it, so
        // the live value is 60 and the parked one is 40. A restore that mixes up the sides
        // therefore shows in a single parameter.
        setValue (first, "tone", 40.0f);
        first.switchAB (true);
        setValue (first, "tone", 60.0f);
        setValue (first, "trim", -3.5f);
        setValue (first, "allsat", 150.0f);
        setValue (first, "eq_air", 1.25f);
        setValue (first, "flood", 1.0f);
        setValue (first, "width_on", 0.0f);
        setValue (first, "bypass", 1.0f);
        setController (first, controllerTree (7));
        first.shownPreset.set (4, "My Glue");
    }

    char scratch[corvane::group::labelBytes] {};
};
} // namespace

TEST_F (StateTest, EnvelopeIsMagicLengthSingleLineXmlAndZero)
{
    const auto block = saveState (first);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length is put together by shifts, so the check holds on any host byte order. It counts
    // the XML alone, without the 8 header bytes and the final zero: a block of 1009 bytes must
    // store 1000.
    const uint32_t stored = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (stored, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = envelopeText (block);
    // Decoding would stop at a zero byte, so equal sizes also show that the text has none before
    // its end.
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), block.getSize() - 9);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // The seed and the lane order belong to the instance, so they are read from it, while the rest
    // of the expected opening is spelled out. This pins the order of the attributes as well as
    // their values.
    const auto seed = juce::String::toHexString ((juce::uint64) first.getSpaceSeed());
    const auto order = juce::String ((juce::int64) first.ownSlot().order.load());
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvaneSummingState mode=\"channel\" group=\"1\" label=\"\" varSlot=\"0\" spaceSeed=\""
                                  + seed + "\" laneOrder=\"" + order + "\"><PARAMETERS><PARAM id=\"allsat\" value=\"100.0\"/>"))
        << text;
    EXPECT_TRUE (text.endsWith ("</PARAMETERS></CorvaneSummingState>")) << text;

    // A block that already holds 4096 bytes must end up equal to the fresh one, in size as well as
    // content, so saving may neither append to it nor leave a tail.
    juce::MemoryBlock used (4096, true);
    first.getStateInformation (used);
    EXPECT_EQ (used, block) << "the block's old content is replaced";
}

TEST_F (StateTest, FreshChannelSavesDefaultsAndNoOptionalParts)
{
    const auto tree = stateTree (saveState (first));
    ASSERT_TRUE (tree.hasType ("CorvaneSummingState"));
    EXPECT_EQ (tree["mode"].toString(), "channel");
    EXPECT_EQ (tree["group"].toString(), "1");
    // Reading a missing property as text also gives an empty string, so only hasProperty can tell
    // an empty label that was saved from one that was left out.
    EXPECT_TRUE (tree.hasProperty ("label"));
    EXPECT_EQ (tree["label"].toString(), "");
    EXPECT_FALSE (tree.hasProperty ("qmexShownPreset"));
    EXPECT_FALSE (tree.hasProperty ("qmexShownUserPreset"));
    // A single child means that neither a parked side nor a Controller is written while there is
    // nothing to keep.
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_TRUE (tree.getChild (0).hasType ("PARAMETERS"));
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 20);
    EXPECT_FALSE (tree.getChildWithName ("AB_OTHER").isValid());
}

TEST (StateFormatTest, SeedDigitsAndLeadingNumbers)
{
    using namespace corvane::state;
    EXPECT_EQ (toHexDigits (0x9E3779B97F4A7C15ull), "9e3779b97f4a7c15");
    EXPECT_EQ (toHexDigits (0x3C6EF372FE94F82Aull), "3c6ef372fe94f82a");
    EXPECT_EQ (toHexDigits (0), "0");
    // Characters that are not hex digits are skipped and do not end the number. In "0x1F" the
    // leading 0 adds nothing and the x is passed over, which leaves 1F.
    EXPECT_EQ (hexDigitsValue ("zz1f"), 0x1Fu);
    EXPECT_EQ (hexDigitsValue ("0x1F"), 0x1Fu);
    EXPECT_EQ (hexDigitsValue ("ab-cd"), 0xABCDu);
    // Eighteen digits do not fit into 64 bits. The first two, 1 and 2, are pushed out at the top
    // and the last sixteen remain.
    EXPECT_EQ (hexDigitsValue ("123456789abcdef0ff"), 0x3456789ABCDEF0FFull);

    // Leading blanks and a minus are accepted, and reading stops at the first character that is
    // not a digit, so "3.9" gives 3. A plus sign is not accepted, which makes "+5" read as 0.
    // Values beyond 64 bits stick to the nearest limit instead of wrapping.
    const struct
    {
        const char* text;
        int64_t value;
    } numbers[] = {
        { "12", 12 },
        { "  -7x", -7 },
        { "3.9", 3 },
        { "abc", 0 },
        { "", 0 },
        { "+5", 0 },
        { "-2147483648", -2147483648ll },
        { "99999999999999999999999", INT64_MAX },
        { "-99999999999999999999999", INT64_MIN },
    };

    for (const auto& n : numbers)
        EXPECT_EQ (leadingInteger (juce::String (n.text)), n.value) << n.text;

    EXPECT_EQ (leadingInt (juce::String ("-2147483649")), INT_MIN);
    // 4294967297 is 2 to the power of 32, plus 1. A plain cast to 32 bits would turn it into 1, so
    // this row tells clamping from truncation.
    EXPECT_EQ (leadingInt (juce::String ("4294967297")), INT_MAX);
    EXPECT_TRUE (textToBool (juce::String ("1")));
    EXPECT_TRUE (textToBool (juce::String (" True ")));
    EXPECT_TRUE (textToBool (juce::String ("yes")));
    EXPECT_FALSE (textToBool (juce::String ("0")));
    EXPECT_FALSE (textToBool (juce::String ("on")));
}

TEST (StateFormatTest, StrictUtf8)
{
    using corvane::state::isValidUtf8;
    EXPECT_TRUE (isValidUtf8 ("plain"));
    // One valid sequence each of two, three and four bytes.
    EXPECT_TRUE (isValidUtf8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9"));
    EXPECT_FALSE (isValidUtf8 ("\xc3\x28"));         // broken continuation
    EXPECT_FALSE (isValidUtf8 ("\xc0\xaf"));         // overlong '/'
    EXPECT_FALSE (isValidUtf8 ("\xed\xa0\x80"));     // surrogate
    EXPECT_FALSE (isValidUtf8 ("\xf4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE (isValidUtf8 ("\xe2\x82"));         // cut short
    EXPECT_FALSE (isValidUtf8 ("\xff"));
}

TEST_F (StateTest, RoundTripIntoSecondProcessorKeepsEverything)
{
    makeDistinctive();
    const auto saved = saveState (first);
    const auto countersBefore = second.stateRevision.load();
    const auto generationBefore = second.midiLearn.getGenerationWord();

    restoreState (second, saved);

    EXPECT_EQ (second.getMode(), CorvaneSummingAudioProcessor::busRole);
    EXPECT_EQ (second.ownSlot().mode.load(), 1);
    EXPECT_EQ (second.getBusNumber(), 4);
    EXPECT_EQ (second.getLabel(), first.getLabel());
    EXPECT_EQ (second.ownSlot().lane.load(), 17);
    EXPECT_EQ (second.ownSlot().order.load(), 42);
    EXPECT_EQ (second.getSpaceSeed(), first.getSpaceSeed());
    EXPECT_EQ (second.getShownPreset().factoryIndex, 4);
    EXPECT_EQ (second.getShownPreset().userPresetName, "My Glue");
    EXPECT_TRUE (second.usingB.load());
    ASSERT_TRUE (second.abOther.isValid());
    // The two processors hold separate trees, so the comparison goes by content and not by
    // identity.
    EXPECT_TRUE (second.abOther.isEquivalentTo (first.abOther));

    // Parameters are matched by ID and compared as exact normalised values, so a restore may not
    // lose even the last bit. Each of them must be a RangedAudioParameter, or the cast yields
    // null.
    for (auto* p : first.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_EQ (second.parameters.getParameter (ranged->getParameterID())->getValue(), ranged->getValue()) << ranged->getParameterID();
    }

    EXPECT_TRUE (second.parameters.state.getChildWithName ("Controller").isEquivalentTo (controllerTree (7)));
    // One restore has to count as exactly one new state, however many values it changes.
    EXPECT_EQ (second.stateRevision.load(), countersBefore + 1);
    EXPECT_NE (second.midiLearn.getGenerationWord(), generationBefore);

    // The label exists twice, as the processor's own string and as the bytes in its slot, and the
    // restore has to update both.
    char label[corvane::group::labelBytes];
    second.ownSlot().readLabel (label, 8);
    EXPECT_EQ (juce::String::fromUTF8 (label), first.getLabel());

    // The second processor now saves exactly what the first one did.
    EXPECT_EQ (saveState (second), saved);

    // Going back to side A must bring up the parked tone of 40. The Controller belongs to neither
    // side, so it has to survive the switch.
    second.switchAB (false);
    EXPECT_FLOAT_EQ (valueOf (second, "tone"), 40.0f);
    EXPECT_TRUE (second.parameters.state.getChildWithName ("Controller").isEquivalentTo (controllerTree (7)));
}

// Each input here must be refused before anything is applied. A refusal halfway through would
// already show in the fingerprint, which covers the saved state, the counters and the slot.
TEST_F (StateTest, UnreadableInputChangesNothing)
{
    makeDistinctive();
    const auto good = saveState (first);
    const auto text = envelopeText (good);
    const auto rootEnd = text.indexOf ("<PARAMETERS");

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases;
    // Each call changes its own copy, so good stays intact for the cases that follow.
    auto withByte = [&] (size_t at, uint8_t value) { auto b = good; static_cast<uint8_t*> (b.getData())[at] = value; return b; };

    cases.push_back ({ "empty", juce::MemoryBlock() });
    cases.push_back ({ "header only", juce::MemoryBlock (good.getData(), 8) });
    cases.push_back ({ "plain XML", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) });
    // Index 2 holds the 2 of "VC2!", so the magic becomes "VC1!".
    cases.push_back ({ "other magic", withByte (2, '1') });
    cases.push_back ({ "zero length", envelope (text, 0) });
    // The value is positive as a 64-bit argument, so envelope does not replace it with the real
    // length, but it is stored as -2147483648.
    cases.push_back ({ "negative length", envelope (text, 0x80000000ll) });
    cases.push_back ({ "short length", envelope (text, text.getNumBytesAsUTF8() / 2) });
    // The stored length still names the full text while half of the block is gone, so the XML
    // breaks off. OversizedLengthReadsTheBytesThatAreThere covers the other outcome, where the
    // length is too large but the XML is complete.
    cases.push_back ({ "truncated bytes", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    cases.push_back ({ "zero inside", withByte (8 + (size_t) rootEnd, 0) });
    // Without the ">" the root's opening tag never closes before the next one begins.
    cases.push_back ({ "damaged XML", envelope (text.replace ("\"><PARAMETERS>", "\"<PARAMETERS>")) });
    // Both tags are renamed alike, so the XML stays well formed and only the root's name can cause
    // the refusal.
    cases.push_back ({ "other root", envelope (text.replace ("CorvaneSummingState", "CorvaneSummingStat")) });
    cases.push_back ({ "lower-case root", envelope (text.replace ("CorvaneSummingState", "corvanesummingstate")) });

    // The 7 is the length of the text label=" and leads to the label's first byte. Writing C3 over
    // the D of "Drums" starts a two-byte sequence, but the r after it is no continuation byte.
    const auto labelAt = text.indexOf ("label=\"") + 7;
    cases.push_back ({ "broken UTF-8", withByte (8 + (size_t) labelAt, 0xC3) });
    cases.push_back ({ "overlong UTF-8", envelope (text.replace ("label=\"", "label=\"\xc0\xaf")) });
    cases.push_back ({ "surrogate", envelope (text.replace ("label=\"", "label=\"\xed\xa0\x80")) });

    // In order, these name the zero character, a surrogate, a code point above U+10FFFF and a
    // number too large for 32 bits, followed by a reference with no digits and one with no
    // semicolon.
    for (const char* reference : { "&#0;", "&#xD800;", "&#x110000;", "&#99999999999;", "&#;", "&#12" })
        cases.push_back ({ reference, envelope (text.replace ("label=\"", "label=\"" + juce::String (reference))) });

    // The entity refers to itself twice, so expanding it would double without end. The root asks
    // for the bus role, which second does not have, so accepting the text would change the
    // fingerprint.
    const juce::String bomb = "<?xml version=\"1.0\"?><!DOCTYPE CorvaneSummingState [<!ENTITY a \"&a;&a;\">]>"
                              "<CorvaneSummingState mode=\"bus\" label=\"&a;\"/>";
    cases.push_back ({ "entity declarations", envelope (bomb) });

    // 5000 nested elements would cost a recursive reader as many stack frames. The XML is well
    // formed and has the right root, so only its depth can lead to the refusal.
    juce::String deep = "<CorvaneSummingState mode=\"bus\">";
    for (int i = 0; i < 5000; ++i)
        deep << "<x>";
    for (int i = 0; i < 5000; ++i)
        deep << "</x>";
    cases.push_back ({ "deep nesting", envelope (deep + "</CorvaneSummingState>") });

    for (const auto& c : cases)
    {
        // The reference is taken anew for each case, so one input that gets through does not make
        // the later ones fail too.
        const auto before = fingerprint (second);
        second.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        EXPECT_EQ (fingerprint (second), before) << c.what;
    }

    const auto before = fingerprint (second);
    // A null pointer with a positive size and valid bytes with a negative size must both be turned
    // away before any byte is read.
    second.setStateInformation (nullptr, 100);
    second.setStateInformation (good.getData(), -5);
    EXPECT_EQ (fingerprint (second), before);
}

TEST_F (StateTest, LabelsWithControlCharactersComeBackAsSaved)
{
    char out[corvane::group::labelBytes];
    // The text &#65; is meant literally and must not come back as an A, so the ampersand has to be
    // escaped on saving. The result is compared with what first reports and not with this literal,
    // so the test does not depend on how setLabel treats the text.
    first.setLabel ("tab\tline\nbell\x01 &#65; \xc3\xa9", out);
    const auto saved = saveState (first);
    restoreState (second, saved);
    EXPECT_EQ (second.getLabel(), first.getLabel());
    EXPECT_EQ (saveState (second), saved);
}

TEST_F (StateTest, OversizedLengthReadsTheBytesThatAreThere)
{
    makeDistinctive();
    const auto text = envelopeText (saveState (first));
    // The length claims 2147483647 bytes, far more than the block has, yet the XML is whole. The
    // restore must limit itself to the bytes present and still accept the state.
    restoreState (second, envelope (text, 0x7fffffff));
    EXPECT_EQ (second.getLabel(), first.getLabel());
    EXPECT_EQ (second.getMode(), CorvaneSummingAudioProcessor::busRole);
}

TEST_F (StateTest, NonFiniteValuesFallBackToDefaults)
{
    setValue (first, "comp", 30.0f);
    // The snapshot provides the AB_OTHER part that the edit below reaches into.
    first.snapshotState();
    const auto state = editedState (first, [] (juce::ValueTree& root) {
        auto live = root.getChildWithName ("PARAMETERS");
        param (live, "tone").setProperty ("value", "nan", nullptr);
        param (live, "trim").setProperty ("value", "inf", nullptr);
        param (live, "push").setProperty ("value", "-inf", nullptr);
        // This number is finite as a double but exceeds the range of a float. It has to lead to
        // the default of 100, not to the upper end of the range.
        param (live, "allsat").setProperty ("value", "1e300", nullptr);
        param (live, "mix").setProperty ("value", "55", nullptr);
        param (live, "flood").setProperty ("value", "NaN", nullptr);

        auto other = root.getChildWithName ("AB_OTHER").getChild (0);
        param (other, "comp").setProperty ("value", "nan", nullptr);
    });

    // These two are moved off their defaults first. Otherwise a restore that skipped the bad
    // values would look the same as one that reset them.
    setValue (second, "tone", 80.0f);
    setValue (second, "trim", 5.0f);
    restoreState (second, state);

    EXPECT_FLOAT_EQ (valueOf (second, "tone"), 25.0f);
    EXPECT_FLOAT_EQ (valueOf (second, "trim"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (second, "push"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (second, "allsat"), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (second, "mix"), 55.0f);
    EXPECT_FLOAT_EQ (valueOf (second, "flood"), 0.0f);
    // The live comp was left alone in the edit, so its 30 must arrive. Only the parked side has
    // the bad value, which shows as the default 0 after the switch below.
    EXPECT_FLOAT_EQ (valueOf (second, "comp"), 30.0f);

    second.switchAB (true);
    EXPECT_FLOAT_EQ (valueOf (second, "comp"), 0.0f);

    for (auto* p : second.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));
}

TEST_F (StateTest, OtherSideCountsOnlyAsAParameterTree)
{
    makeDistinctive();

    const struct
    {
        const char* what;
        std::function<void (juce::ValueTree&)> edit;
    } cases[] = {
        { "foreign first child", [] (juce::ValueTree& root) {
             auto other = root.getChildWithName ("AB_OTHER");
             other.addChild (juce::ValueTree ("Foreign"), 0, nullptr);
         } },
        { "no child", [] (juce::ValueTree& root) { root.getChildWithName ("AB_OTHER").removeAllChildren (nullptr); } },
        { "no AB_OTHER", [] (juce::ValueTree& root) { root.removeChild (root.getChildWithName ("AB_OTHER"), nullptr); } },
    };

    for (const auto& c : cases)
    {
        // Every round starts with a parked side and with B selected, so the two false results
        // below come from the restore and not from the starting state.
        second.snapshotState();
        second.switchAB (true);
        const auto revision = second.stateRevision.load();
        restoreState (second, editedState (first, c.edit));

        EXPECT_FALSE (second.abOther.isValid()) << c.what;
        // The state was saved on side B, but without a usable parked side that choice must be
        // dropped as well.
        EXPECT_FALSE (second.usingB.load()) << c.what;
        // The rest of the state is still restored.
        EXPECT_EQ (second.getLabel(), first.getLabel()) << c.what;
        EXPECT_EQ (second.stateRevision.load(), revision + 1) << c.what;
    }
}

TEST_F (StateTest, RestoredValuesAreReadAndClampedAsDocumented)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> edit;
        std::function<void (CorvaneSummingAudioProcessor&)> check;
    };

    // Builds an edit that replaces one root property. The pointers are captured by value, which is
    // enough because the rows pass string literals.
    auto set = [] (const char* name, const char* value) { return [=] (juce::ValueTree& root) { root.setProperty (name, value, nullptr); }; };
    const auto seed = second.getSpaceSeed();

    // The rows share one processor and each starts from the state the previous one left. The first
    // row turns it into a bus, so the second really tests the fall back to channel. The empty seed
    // has to come before zz1f, as it expects the seed that second had at the start.
    const Case cases[] = {
        { "bus", set ("mode", "bus"), [] (auto& p) { EXPECT_EQ (p.getMode(), 1); } },
        { "Bus is case-sensitive", set ("mode", "Bus"), [] (auto& p) { EXPECT_EQ (p.getMode(), 0); } },
        { "group 0", set ("group", "0"), [] (auto& p) { EXPECT_EQ (p.getBusNumber(), 1); } },
        { "group 12", set ("group", "12"), [] (auto& p) { EXPECT_EQ (p.getBusNumber(), 8); } },
        { "group 3x", set ("group", "3x"), [] (auto& p) { EXPECT_EQ (p.getBusNumber(), 3); } },
        { "group at int minimum", set ("group", "-2147483648"), [] (auto& p) { EXPECT_EQ (p.getBusNumber(), 1); } },
        { "group huge", set ("group", "99999999999999"), [] (auto& p) { EXPECT_EQ (p.getBusNumber(), 8); } },
        { "lane 40", set ("varSlot", "40"), [] (auto& p) { EXPECT_EQ (p.ownSlot().lane.load(), 31); } },
        { "empty seed", set ("spaceSeed", ""), [seed] (auto& p) { EXPECT_EQ (p.getSpaceSeed(), seed); } },
        { "seed zz1f", set ("spaceSeed", "zz1f"), [] (auto& p) { EXPECT_EQ (p.getSpaceSeed(), 0x1Fu); } },
        { "preset -5", set ("qmexShownPreset", "-5"), [] (auto& p) { EXPECT_EQ (p.getShownPreset().factoryIndex, -1); } },
        { "preset 12", set ("qmexShownPreset", "12"), [] (auto& p) { EXPECT_EQ (p.getShownPreset().factoryIndex, 12); } },
        { "user preset", set ("qmexShownUserPreset", "Wide"), [] (auto& p) { EXPECT_EQ (p.getShownPreset().userPresetName, "Wide"); } },
        { "long label", set ("label", "0123456789012345678901234567890123456789012345678901234567890123456789"),
          [] (auto& p) {
              // The processor keeps all 70 characters, while the copy in the slot is cut to 63
              // bytes and a terminating zero.
              EXPECT_EQ (p.getLabel().length(), 70);
              char label[corvane::group::labelBytes];
              p.ownSlot().readLabel (label, 8);
              EXPECT_EQ (std::strlen (label), 63u);
          } },
    };

    for (const auto& c : cases)
    {
        second.setCurrentProgram (2);
        restoreState (second, editedState (second, c.edit));
        // The checks run inside lambdas, so the trace is what tells which row a failure belongs
        // to.
        SCOPED_TRACE (c.what);
        c.check (second);
    }
}

TEST_F (StateTest, MissingPropertiesFallBackAndKeepLaneSeedOrderAndParameters)
{
    second.setMode (CorvaneSummingAudioProcessor::busRole);
    second.setBusIndex (6);
    second.setCurrentProgram (3);
    setValue (second, "tone", 70.0f);
    // With a snapshot in place, the later check that abOther is invalid shows that the restore
    // removed it.
    second.snapshotState();
    auto& registry = *group.registry;
    const auto index = second.getSlotIndex();
    const auto lane = second.ownSlot().lane.load();
    const auto order = second.ownSlot().order.load();
    const auto seed = second.getSpaceSeed();
    const auto generation = second.midiLearn.getGenerationWord();
    const auto changes = second.changeCounter.load();

    // A bare root is a valid state. The role, bus, label and shown preset go back to their
    // defaults, while the lane, order, seed and live parameters have no value to replace them and
    // stay.
    restoreState (second, envelope (juce::ValueTree ("CorvaneSummingState")));

    EXPECT_EQ (second.getMode(), CorvaneSummingAudioProcessor::channelRole);
    EXPECT_EQ (second.getBusNumber(), 1);
    EXPECT_EQ (second.getLabel(), "");
    EXPECT_EQ (second.ownSlot().lane.load(), lane);
    EXPECT_EQ (second.ownSlot().order.load(), order);
    EXPECT_EQ (second.getSpaceSeed(), seed);
    EXPECT_FLOAT_EQ (valueOf (second, "tone"), 70.0f);
    // With no Controller in the state the MIDI generation must not move, unlike in the round trip,
    // where one arrives and the generation changes.
    EXPECT_EQ (second.midiLearn.getGenerationWord(), generation);
    EXPECT_FALSE (second.abOther.isValid());
    EXPECT_EQ (second.getShownPreset().factoryIndex, -1);
    EXPECT_EQ (second.getShownPreset().userPresetName, "");
    EXPECT_GT (second.changeCounter.load(), changes);

    {
        // A std::mutex cannot be locked twice by one thread, so this scope has to end before the
        // second lock further down.
        std::lock_guard<std::mutex> lock (registry.getMutex());
        EXPECT_EQ (registry.controlAt (index).laneAuto, 1) << "a lane that was not saved stays automatic";
    }

    // A lane named in the state counts as chosen, so the automatic mark must be cleared.
    restoreState (second, editedState (second, [] (juce::ValueTree& root) { root.setProperty ("varSlot", "3", nullptr); }));
    std::lock_guard<std::mutex> lock (registry.getMutex());
    EXPECT_EQ (registry.controlAt (index).laneAuto, 0);
}

TEST_F (StateTest, RestoredOrderRaisesTheRegistrysCounter)
{
    restoreState (second, editedState (second, [] (juce::ValueTree& root) { root.setProperty ("laneOrder", "500", nullptr); }));
    EXPECT_EQ (second.ownSlot().order.load(), 500);

    // An order of 0 counts as not given and leaves the 500 in place.
    restoreState (second, editedState (second, [] (juce::ValueTree& root) { root.setProperty ("laneOrder", "0", nullptr); }));
    EXPECT_EQ (second.ownSlot().order.load(), 500);

    // A newcomer gets 501, so a restored order also lifts the registry's counter and cannot be
    // handed out a second time.
    auto& third = group.add();
    EXPECT_EQ (third.ownSlot().order.load(), 501);
}

TEST_F (StateTest, RestoringAChannelStateTurnsABusIntoAChannelAndMovesCounters)
{
    const auto channelState = saveState (first);
    second.setMode (CorvaneSummingAudioProcessor::busRole);
    const auto states = second.stateRevision.load();
    const auto changes = second.changeCounter.load();

    restoreState (second, channelState);

    EXPECT_EQ (second.getMode(), CorvaneSummingAudioProcessor::channelRole);
    EXPECT_EQ (second.stateRevision.load(), states + 1);
    EXPECT_GT (second.changeCounter.load(), changes);
    // The registry must drop the membership too, or the bus would still be counted after its only
    // member became a channel.
    EXPECT_EQ (group.registry->busRecord (0).busMembers.load(), 0);
}

TEST_F (StateTest, UngroupedInstanceRestoresIntoItsPrivateSlot)
{
    FullRegistry full;

    {
        auto loner = makeProcessor (full.registry);
        // Without a free slot the processor reports -1. The test stops here otherwise, since it
        // would only repeat the grouped case.
        ASSERT_EQ (loner->getSlotIndex(), -1);
        makeDistinctive();
        restoreState (*loner, saveState (first));

        EXPECT_EQ (loner->getMode(), CorvaneSummingAudioProcessor::busRole);
        EXPECT_EQ (loner->ownSlot().mode.load(), 1);
        EXPECT_EQ (loner->getBusNumber(), 4);
        EXPECT_EQ (loner->ownSlot().lane.load(), 17);
        EXPECT_EQ (loner->ownSlot().order.load(), 42);
        // Comparing the whole saved state covers the rest, including the seed, the parameters of
        // both sides and the Controller.
        EXPECT_EQ (saveState (*loner), saveState (first));
    }
}
