/*
 * Covers the default mappings that a new plug-in instance picks up from the shared settings file.
 * A test stores a controller tree as text under the engine's key, then lets a tick or beginLearn()
 * trigger the load and compares the installed mappings. The load happens at most once per
 * instance, and restored state or mappings of its own keep the defaults out, so the order of
 * storing and ticking decides the result.
 */
#include "MidiLearnFixture.h"

#include "ui-toolkit/services/SharedSettingsFile.h"

using corvane::test::MidiLearnTest;
using ostrel::midi::Mapping;

class DefaultMappingsTest : public MidiLearnTest
{
protected:
    // ASSERT_TRUE returns from this helper only, so after a failed write the calling test is
    // marked as failed but keeps running.
    void storeDefault (const juce::String& text)
    {
        ASSERT_TRUE (moskin7::ui::detail::getSharedSettingsFile()->setValue (engine.defaultSettingsKey(), text));
    }

    void storeDefault (const std::vector<Mapping>& list, const juce::String& device = {})
    {
        auto tree = ostrel::midi::writeControllerTree (list);

        // The device is added by hand because writeControllerTree() does not write one.
        if (device.isNotEmpty())
            tree.setProperty ("device", device, nullptr);

        storeDefault (tree.toXmlString());
    }

    std::vector<Mapping> typical() const { return { mapping ("tone", 7), mapping ("mix", 8, 2) }; }
};

TEST_F (DefaultMappingsTest, KeyNamesTheContext)
{
    EXPECT_EQ (engine.defaultSettingsKey(), "controller.CorvaneSumming.default");
}

TEST_F (DefaultMappingsTest, NewInstanceTakesTheDefaultsWithoutADevice)
{
    EXPECT_FALSE (engine.hasDefaultMappings());
    // The named device is present and could be opened, so zero opens shows that the defaults'
    // device was ignored and not just missing.
    devices->plug ("Keys", "keys");
    storeDefault (typical(), "keys");
    EXPECT_TRUE (engine.hasDefaultMappings());

    tick();
    EXPECT_EQ (engine.getMappings(), typical());
    EXPECT_FALSE (controllerChild().hasProperty ("device"));
    EXPECT_EQ (devices->opens, 0);

    cc (1, 7, 127);
    tick();
    EXPECT_EQ (param ("tone").getValue(), 1.0f);
}

TEST_F (DefaultMappingsTest, DefaultsWrittenByAnotherProcessAreSeen)
{
    // The file is changed behind the in-memory object; the load reloads it first.
    storeDefault (juce::String());
    auto settings = moskin7::ui::detail::getSharedSettingsFile();
    juce::XmlElement file ("PROPERTIES");
    auto* value = file.createNewChildElement ("VALUE");
    value->setAttribute ("name", engine.defaultSettingsKey());
    value->addChildElement (ostrel::midi::writeControllerTree (typical()).createXml().release());
    ASSERT_TRUE (settings->getFile().replaceWithText (file.toString()));

    tick();
    EXPECT_EQ (engine.getMappings(), typical());
}

TEST_F (DefaultMappingsTest, RestoredInstanceNeverTakesTheDefaults)
{
    storeDefault (typical());

    // A state without mappings still counts as restored: the user's empty setup must not be filled
    // from the defaults.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved); // no "Controller" child
    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    tick();
    EXPECT_TRUE (engine.getMappings().empty());
    EXPECT_FALSE (controllerChild().isValid());
}

TEST_F (DefaultMappingsTest, OwnMappingsWinOverTheDefaults)
{
    storeDefault (typical());
    // This runs before the first tick, so the instance already has a mapping when the defaults are
    // considered.
    ASSERT_TRUE (engine.setMapping (mapping ("comp", 9)));
    tick();
    EXPECT_EQ (engine.getMappings(), std::vector<Mapping> { mapping ("comp", 9) });
}

TEST_F (DefaultMappingsTest, DefaultsAreConsideredOnlyOnce)
{
    // The first tick finds nothing stored and uses up the single chance. Neither a later tick nor
    // beginLearn(), which can also trigger the load, may try again.
    tick();
    storeDefault (typical());
    tick();
    EXPECT_TRUE (engine.getMappings().empty());

    engine.beginLearn ("tone");
    EXPECT_TRUE (engine.getMappings().empty());
}

TEST_F (DefaultMappingsTest, LearningLoadsTheDefaultsFirst)
{
    storeDefault (typical());
    // No tick comes first: beginLearn() does the load itself.
    engine.beginLearn ("comp");
    EXPECT_EQ (engine.getMappings(), typical());
}

TEST_F (DefaultMappingsTest, UnusableDefaultTextInstallsNothing)
{
    // Valid as a mapping, but the engine refuses a toggle on a continuous parameter.
    Mapping toggleOnContinuous = toggleMapping ("tone", 64);

    juce::ValueTree wrongVersion ("Controller");
    wrongVersion.setProperty ("version", 3, nullptr);
    wrongVersion.appendChild (ostrel::midi::writeControllerTree ({ mapping ("tone", 7) }).getChild (0), nullptr);

    // The texts fail at different stages: empty, not XML, cut off, wrong root name, wrong version,
    // and lastly a sound tree whose three mappings are each unusable.
    const juce::String texts[] = {
        "",
        "not xml at all",
        "<Controller version=\"1\"><Mapping parameter=\"tone\" cc=\"7\"",
        "<Other version=\"1\"><Mapping parameter=\"tone\" cc=\"7\"/></Other>",
        wrongVersion.toXmlString(),
        ostrel::midi::writeControllerTree ({ mapping ("nosuch", 7), toggleOnContinuous, mapping ("mix", 120) })
            .toXmlString(),
    };

    for (const auto& text : texts)
    {
        // Every text needs a new processor, because an instance considers the defaults only once.
        auto fresh = corvane::test::makeProcessor (*registry);
        storeDefault (text);
        fresh->midiLearn.getPumpTimer()->timerCallback();
        // No "Controller" child may appear either, or a later save would carry an empty one.
        EXPECT_FALSE (fresh->parameters.state.getChildWithName ("Controller").isValid()) << text;
        EXPECT_TRUE (fresh->midiLearn.getMappings().empty()) << text;
    }
}

TEST_F (DefaultMappingsTest, OnlyTheUsableDefaultsAreInstalled)
{
    // The unknown parameter is dropped, and of the two entries for "tone" the first, CC 7, is
    // kept.
    storeDefault ({ mapping ("nosuch", 7), mapping ("tone", 7), mapping ("tone", 8) });
    tick();
    EXPECT_EQ (engine.getMappings(), std::vector<Mapping> { mapping ("tone", 7) });
    EXPECT_EQ (controllerChild().getNumChildren(), 1);
}
