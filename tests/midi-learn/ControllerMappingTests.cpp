/*
 * Checks the rules for a single controller mapping and the conversion of mapping lists to and from
 * a "Controller" value tree. The tests build trees by hand, spoil one property at a time and look
 * at what readControllerTree() keeps, since the reader drops bad entries without reporting them. A
 * tree of the wrong type or version yields no mappings at all, while one bad child costs only
 * itself.
 */
#include "midi-learn/ControllerMapping.h"

#include <gtest/gtest.h>

#include <cmath>

using ostrel::midi::Mapping;

namespace
{
// The result is valid as it stands, so a test that overwrites one property knows that this
// property caused the rejection.
juce::ValueTree mappingChild (const juce::String& parameter)
{
    juce::ValueTree child ("Mapping");
    child.setProperty ("parameter", parameter, nullptr);
    child.setProperty ("cc", 7, nullptr);
    return child;
}

juce::ValueTree controllerOf (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree ("Controller");
    tree.setProperty ("version", 1, nullptr);

    for (auto c : children)
        tree.appendChild (c, nullptr);

    return tree;
}

// The tree as it comes back from a saved state: every property as text.
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    return juce::ValueTree::fromXml (*juce::parseXML (tree.toXmlString()));
}
} // namespace

// Each row goes through isValid() alone, with no tree and no engine, so only rules that need no
// knowledge of the actual parameters are covered.
TEST (ControllerMapping, ValidityFollowsControllerChannelRangeAndPairRules)
{
    struct Row
    {
        int cc, channel;
        float min, max;
        bool highResolution, toggle, valid;
    };

    const float nan = std::nanf ("");
    // Rows sit on the edges of the rules. Controllers 96 and 101 fail while their neighbours 95
    // and 102 pass, and everything tried from 120 up fails. Channel 0 is allowed beside 1 to 16.
    // Range ends must lie within 0 to 1 but may be reversed or equal. A high-resolution mapping
    // stops at controller 31, because its second half uses the number 32 higher, and it cannot
    // also be a toggle.
    const Row rows[] = {
        { 0, 0, 0, 1, false, false, true },
        { 119, 16, 0, 1, false, false, true },
        { 6, 0, 0, 1, false, false, false },
        { 38, 0, 0, 1, false, false, false },
        { 96, 0, 0, 1, false, false, false },
        { 101, 0, 0, 1, false, false, false },
        { 95, 0, 0, 1, false, false, true },
        { 102, 0, 0, 1, false, false, true },
        { 120, 0, 0, 1, false, false, false },
        { 127, 0, 0, 1, false, false, false },
        { -1, 0, 0, 1, false, false, false },
        { 7, 17, 0, 1, false, false, false },
        { 7, -1, 0, 1, false, false, false },
        { 7, 0, 1.5f, 1, false, false, false },
        { 7, 0, nan, 1, false, false, false },
        { 7, 0, 0, -0.1f, false, false, false },
        { 7, 0, 1, 0, false, false, true },
        { 7, 0, 0.3f, 0.3f, false, false, true },
        { 31, 0, 0, 1, true, false, true },
        { 32, 0, 0, 1, true, false, false },
        { 1, 0, 0, 1, true, true, false },
        { 1, 0, 0, 1, false, true, true },
    };

    for (const auto& r : rows)
    {
        Mapping m;
        m.parameter = "tone";
        m.cc = r.cc;
        m.channel = r.channel;
        m.min = r.min;
        m.max = r.max;
        m.highResolution = r.highResolution;
        m.toggle = r.toggle;
        EXPECT_EQ (m.isValid(), r.valid) << "cc " << r.cc << " channel " << r.channel << " min " << r.min
                                         << " max " << r.max << " hr " << r.highResolution << " toggle " << r.toggle;
    }

    // A good controller number is not enough: a mapping that names no parameter is invalid.
    Mapping unnamed;
    unnamed.cc = 7;
    EXPECT_FALSE (unnamed.isValid());
}

TEST (ControllerMapping, WrittenTreeReadsBackThroughXmlUnchanged)
{
    // The first mapping has a reversed range and a high-resolution pair, the second a toggle with
    // channel and range left alone, so both set and default values make the round trip.
    Mapping a;
    a.parameter = "trim";
    a.cc = 1;
    a.channel = 5;
    a.min = 0.8f;
    a.max = 0.2f;
    a.highResolution = true;

    Mapping b;
    b.parameter = "mute";
    b.cc = 64;
    b.toggle = true;

    const auto tree = ostrel::midi::writeControllerTree ({ a, b });
    EXPECT_EQ (static_cast<int> (tree.getProperty ("version")), 1);
    EXPECT_FALSE (tree.hasProperty ("device"));
    ASSERT_EQ (tree.getNumChildren(), 2);
    // Seven properties are one for each field of the mapping, so toggle is written out even though
    // it was never set here.
    EXPECT_EQ (tree.getChild (0).getNumProperties(), 7);

    const auto back = ostrel::midi::readControllerTree (throughXml (tree));
    ASSERT_EQ (back.size(), 2u);
    EXPECT_EQ (back[0], a);
    EXPECT_EQ (back[1], b);
}

TEST (ControllerMapping, ReaderDefaultsMissingPropertiesAndSkipsBadChildren)
{
    juce::ValueTree bare ("Mapping");
    bare.setProperty ("parameter", "tone", nullptr);
    bare.setProperty ("cc", 10, nullptr);

    // The two unusable children come before the good one in the list below, which shows that the
    // reader skips them and carries on.
    juce::ValueTree noCc ("Mapping");
    noCc.setProperty ("parameter", "mix", nullptr);

    juce::ValueTree stranger ("Binding");
    stranger.setProperty ("parameter", "comp", nullptr);
    stranger.setProperty ("cc", 11, nullptr);

    const auto list = ostrel::midi::readControllerTree (controllerOf ({ noCc, stranger, bare }));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].parameter, "tone");
    EXPECT_EQ (list[0].channel, 0);
    EXPECT_EQ (list[0].min, 0.0f);
    EXPECT_EQ (list[0].max, 1.0f);
    EXPECT_FALSE (list[0].highResolution);
    EXPECT_FALSE (list[0].toggle);
}

TEST (ControllerMapping, FirstValidMappingOfAParameterWins)
{
    // Channel 17 makes this entry invalid, so it must not claim the parameter. The next entry, CC
    // 20, is the first valid one and beats CC 21.
    auto invalid = mappingChild ("tone");
    invalid.setProperty ("channel", 17, nullptr);
    auto first = mappingChild ("tone");
    first.setProperty ("cc", 20, nullptr);
    auto second = mappingChild ("tone");
    second.setProperty ("cc", 21, nullptr);

    const auto list = ostrel::midi::readControllerTree (controllerOf ({ invalid, first, second }));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].cc, 20);
}

TEST (ControllerMapping, ReaderStopsAt512Mappings)
{
    juce::ValueTree tree ("Controller");
    tree.setProperty ("version", 1, nullptr);

    // Parameters run from p0 to p599, all distinct, so the duplicate rule removes none. The limit
    // keeps the first 512, which end at p511.
    for (int i = 0; i < 600; ++i)
        tree.appendChild (mappingChild ("p" + juce::String (i)), nullptr);

    const auto list = ostrel::midi::readControllerTree (tree);
    ASSERT_EQ (list.size(), 512u);
    EXPECT_EQ (list.back().parameter, "p511");
}

TEST (ControllerMapping, NumbersOutsideThe32BitRangeAreInvalidNotWrapped)
{
    // Each of these would wrap to a valid number (7, 1, 0) if narrowed to 32 bits.
    const char* const texts[] = { "4294967303", "-4294967289", "18446744073709551623", "99999999999999999999999" };

    for (auto* text : texts)
    {
        auto viaCc = mappingChild ("tone");
        viaCc.setProperty ("cc", text, nullptr);
        auto viaChannel = mappingChild ("mix");
        viaChannel.setProperty ("channel", "4294967297", nullptr);

        EXPECT_TRUE (ostrel::midi::readControllerTree (controllerOf ({ viaCc, viaChannel })).empty()) << text;

        // The version gets the same treatment: 4294967297 is 2^32 + 1 and must not pass for
        // version 1.
        auto tree = controllerOf ({ mappingChild ("comp") });
        tree.setProperty ("version", "4294967297", nullptr);
        EXPECT_FALSE (ostrel::midi::isControllerTree (tree));
        EXPECT_TRUE (ostrel::midi::readControllerTree (tree).empty());
    }

    auto wide = mappingChild ("tone");
    // The same excess is tried as a 64-bit integer and as a double, since a property set in code
    // need not be text. 0x100000007 is 2^32 + 7.
    wide.setProperty ("cc", juce::var (static_cast<juce::int64> (0x100000007LL)), nullptr);
    auto huge = mappingChild ("mix");
    huge.setProperty ("cc", 4294967303.0, nullptr);
    EXPECT_TRUE (ostrel::midi::readControllerTree (controllerOf ({ wide, huge })).empty());

    // In range, the framework's own text reading holds: blanks first, digits up to the end.
    auto padded = mappingChild ("tone");
    padded.setProperty ("cc", " 12abc", nullptr);
    auto list = ostrel::midi::readControllerTree (controllerOf ({ padded }));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].cc, 12);
}

TEST (ControllerMapping, NonFiniteOrHugeRangeEndsAreSkipped)
{
    // "1e300" is finite as a double but far too large for a float, and "1.5" is an ordinary number
    // that merely lies above 1. Either way the whole mapping is skipped; the value is not clamped.
    for (auto* text : { "nan", "inf", "1e300", "-1e300", "1.5" })
    {
        auto child = mappingChild ("tone");
        child.setProperty ("max", text, nullptr);
        EXPECT_TRUE (ostrel::midi::readControllerTree (controllerOf ({ child })).empty()) << text;
    }
}

TEST (ControllerMapping, ControllerTreeNeedsVersionOne)
{
    auto tree = controllerOf ({ mappingChild ("tone") });
    tree.setProperty ("device", "port-1", nullptr);
    EXPECT_EQ (ostrel::midi::readDeviceProperty (tree), "port-1");

    // With an unsupported version the device is withheld along with the mappings, even though the
    // property is still in the tree.
    tree.setProperty ("version", 2, nullptr);
    EXPECT_TRUE (ostrel::midi::readControllerTree (tree).empty());
    EXPECT_EQ (ostrel::midi::readDeviceProperty (tree), "");

    // A missing version is not taken as version 1, and the type name below must match exactly.
    tree.removeProperty ("version", nullptr);
    EXPECT_FALSE (ostrel::midi::isControllerTree (tree));

    juce::ValueTree wrongType ("Controllers");
    wrongType.setProperty ("version", 1, nullptr);
    EXPECT_FALSE (ostrel::midi::isControllerTree (wrongType));
}
