/*
 * Calls the preset manager directly, without its dialogs, to save, load, rename, delete and reveal
 * presets, and compares result codes, messages, files, parameter values and what the host was
 * sent. Most tests use the fixture's manager on one temporary folder; those that need other roots
 * or callbacks take a fresh config from the processor, change it and build their own manager. Disk
 * errors are produced by swapping single file operations for a scope. Two tests need no manager:
 * one checks how a value is chosen for sending, the other reads a ShownPreset while a second
 * thread changes it.
 */
#include "presets/manager/PresetManagerFixture.h"

#include "presets/FileOps.h"
#include "presets/PresetNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace ostrel::presets;
using corvane::test::ManagerFixture;
using corvane::test::productCode;
using corvane::test::readBytes;

// The order counts: it is compared with savableParameters() as a list, and the save test expects
// "mix" at index 1 of the stored values.
const char* const busIds[] = { "allsat", "mix", "eq_low", "eq_lowmid", "eq_highmid", "eq_air", "push", "flood",
                               "space", "width", "busout", "eq_on", "push_on", "space_on", "width_on" };
const char* const channelIds[] = { "tone", "mute", "trim", "comp", "bypass" };

using PresetManagerTest = ManagerFixture;

TEST_F (PresetManagerTest, BusConfigurationSavesTheFifteenBusParameters)
{
    const auto config = processor->makePresetManager();
    EXPECT_EQ (config.productCode, "Qd4t");
    EXPECT_EQ (config.productFolderName, "Corvane Summing");
    EXPECT_EQ (config.excludedParameterIds, juce::StringArray ({ "tone", "mute", "trim", "comp", "bypass" }));
    // The address is compared, because the manager has to work on the processor's own record and
    // not on a copy.
    EXPECT_EQ (config.shownPreset, &processor->shownPreset);
    // An unset std::function converts to false, so the whole expression is false only if none of
    // the four callbacks is set.
    EXPECT_FALSE (config.beforeLoad || config.skipOnLoad || config.collectExtras || config.applyExtras);
    EXPECT_TRUE (config.overrideRoots.isEmpty());

    juce::StringArray ids;

    for (auto* p : manager->savableParameters())
        ids.add (p->paramID);

    // What remains after the five exclusions must match in number and in order.
    EXPECT_EQ (ids, juce::StringArray (busIds, 15));
}

TEST_F (PresetManagerTest, SaveWritesTheTrimmedNameAndTheCurrentValues)
{
    set ("mix", 0.25f);
    // "tone" is an excluded parameter. It is changed so that its absence from the fifteen stored
    // values means something.
    set ("tone", 0.75f);
    // Gives the record an index and a name, so the checks below can tell that saving replaces
    // "Record" and leaves 3 alone.
    processor->shownPreset.set (3, "Record");
    int listChanges = 0;
    manager->onPresetListChanged = [&] { ++listChanges; };

    // The second argument says whether an existing preset may be replaced; with false a clash is
    // refused. The outer spaces are dropped from the file name and from the stored name.
    const auto saved = manager->saveUserPreset ("  Warm Glue  ", false);
    ASSERT_EQ (saved.code, 0) << saved.message;

    Preset stored;
    ASSERT_EQ (readPresetText (readBytes (presetPath ("Warm Glue")), productCode, stored).code, 0);
    EXPECT_EQ (stored.name, "Warm Glue");
    ASSERT_EQ (stored.params.size(), 15u);
    EXPECT_EQ (stored.params[1].id, "mix");
    // An exact comparison: the value has to survive being written as text and read back.
    EXPECT_EQ (stored.params[1].value, value ("mix"));
    EXPECT_TRUE (stored.extras.empty());

    // The saved preset is now the one on show, as after a load of it; the factory index stays.
    EXPECT_EQ (manager->shownUserPresetName, "Warm Glue");
    EXPECT_EQ (processor->getShownPreset().userPresetName, "Warm Glue");
    EXPECT_EQ (processor->getShownPreset().factoryIndex, 3);
    EXPECT_EQ (listChanges, 1);
}

TEST_F (PresetManagerTest, SaveOverAnExistingNameAsksFirst)
{
    // "Bass?" and "Bass*" are different names that share one file, because both ? and * become _
    // in the file name. The clash is therefore found although the names differ.
    writePreset ("Bass?", "Bass_", {});
    const auto before = readBytes (presetPath ("Bass_"));

    const auto refused = manager->saveUserPreset ("Bass*", false);
    EXPECT_EQ (refused.code, 11);
    // The message quotes the name stored in the file, "Bass?", and not the one that was asked for.
    EXPECT_EQ (refused.message, "A preset called \"Bass?\" already exists.");
    EXPECT_EQ (readBytes (presetPath ("Bass_")), before);
    EXPECT_TRUE (manager->shownUserPresetName.isEmpty());

    ASSERT_EQ (manager->saveUserPreset ("Bass*", true).code, 0);
    Preset stored;
    ASSERT_EQ (readPresetText (readBytes (presetPath ("Bass_")), productCode, stored).code, 0);
    // After the replace the same file "Bass_" carries the new name.
    EXPECT_EQ (stored.name, "Bass*");
}

TEST_F (PresetManagerTest, OverwritingACaseVariantLeavesOneFile)
{
    writePreset ("warm glue", "warm glue", {});
    EXPECT_EQ (manager->saveUserPreset ("Warm Glue", false).code, 11);
    ASSERT_EQ (manager->saveUserPreset ("Warm Glue", true).code, 0);
    // Saving over a case variant writes into the file that is there, so the file name keeps its
    // lower case and only the name inside changes. A rename, in contrast, changes the file name
    // too.
    EXPECT_EQ (root.names(), juce::StringArray { "warm glue.ospreset" });
    ASSERT_EQ (manager->makeStore().list().size(), 1u);
    // The list takes its names from the files' content: the file is still called "warm glue".
    EXPECT_EQ (manager->makeStore().list()[0].name, "Warm Glue");
}

TEST_F (PresetManagerTest, SaveRefusals)
{
    // Three spaces trim to nothing, so this is the case of the missing name.
    EXPECT_EQ (manager->saveUserPreset ("   ", false).message, "A preset needs a name.");
    // The tab stands between letters, so trimming does not remove it and the name is refused with
    // code 1.
    EXPECT_EQ (manager->saveUserPreset ("a\tb", false).code, 1);

    // No preset folder at all: an unusable folder name and no override.
    auto config = processor->makePresetManager();
    // A slash makes the product folder name unusable, and with no override roots there is no other
    // place to try, which gives code 2.
    config.productFolderName = "bad/name";
    PresetManager homeless (std::move (config));
    const auto noRoot = homeless.saveUserPreset ("Fine", false);
    EXPECT_EQ (noRoot.code, 2);
    EXPECT_EQ (noRoot.message, "Could not find a place to keep presets.");

    // A root that cannot hold files.
    auto blocked = processor->makePresetManager();
    // An ordinary file as the root: a place is named, but no preset can be written inside it, so
    // the result is the write failure 3 and not 2.
    const auto file = root.file ("plain-file");
    corvane::test::writeBytes (file, "x");
    blocked.overrideRoots = { juce::String (file) };
    PresetManager stuck (std::move (blocked));
    const auto failed = stuck.saveUserPreset ("Fine", false);
    EXPECT_EQ (failed.code, 3);
    EXPECT_EQ (failed.message, "Could not write the preset. Check the presets folder and free space.");
    // The shown name moves only after a successful write.
    EXPECT_TRUE (stuck.shownUserPresetName.isEmpty());
}

TEST_F (PresetManagerTest, SaveFallsThroughToTheNextRoot)
{
    corvane::test::TempFolder second;
    auto config = processor->makePresetManager();
    const auto file = root.file ("plain-file");
    corvane::test::writeBytes (file, "x");
    // Roots are tried in this order. The first is a plain file and cannot take the preset, so it
    // lands in the second and the save still succeeds.
    config.overrideRoots = { juce::String (file), juce::String (second.path()) };
    PresetManager two (std::move (config));
    ASSERT_EQ (two.saveUserPreset ("Fine", false).code, 0);
    EXPECT_TRUE (juce::File (second.file ("Fine.ospreset")).existsAsFile());
}

TEST_F (PresetManagerTest, LoadSendsEverySavableValueOnceWithoutGestures)
{
    // The excluded parameters get values that differ from those in the file, and "push" is moved
    // to 0.9, so a wrongly applied value or a missed reset would show.
    set ("tone", 0.4f);
    set ("mute", 1.0f);
    set ("bypass", 1.0f);
    set ("push", 0.9f);
    set ("width", 0.8f);
    const auto channelBefore = std::vector<float> { value ("tone"), value ("mute"), value ("trim"), value ("comp"), value ("bypass") };

    // "push" is missing from the file; the Channel values in it are ignored; "mix" is
    // out of range.
    const auto path = writePreset ("Loaded", "Loaded",
                                   { { "allsat", 0.25f }, { "mix", 1.5f }, { "width", -0.2f }, { "tone", 0.0f }, { "mute", 0.0f }, { "bypass", 0.0f }, { "trim", 1.0f }, { "unknown", 0.5f } });
    // Taken after the set() calls above, so the difference at the end belongs to the load alone.
    const auto counter = processor->changeCounter.load();
    std::vector<juce::String> shown;
    manager->onUserPresetShown = [&] (const juce::String& name) { shown.push_back (name); };
    // Drops the sends caused by set(), leaving the load's own to be counted.
    host.sent.clear();

    const auto loaded = manager->loadUserPreset ({ "Loaded", path });
    ASSERT_EQ (loaded.code, 0) << loaded.message;

    EXPECT_EQ (value ("allsat"), 0.25f);
    // 1.5 is clamped to 1.0, and -0.2 below to 0.0; an out-of-range value does not make the load
    // fail.
    EXPECT_EQ (value ("mix"), 1.0f);
    EXPECT_EQ (value ("width"), 0.0f);
    // A savable parameter the file lacks goes to its default and does not keep the 0.9 from
    // before.
    EXPECT_EQ (value ("push"), parameter ("push").getDefaultValue());
    EXPECT_EQ ((std::vector<float> { value ("tone"), value ("mute"), value ("trim"), value ("comp"), value ("bypass") }), channelBefore);

    // One send for each savable parameter, including "push", which the file does not have;
    // excluded and unknown ids add none.
    EXPECT_EQ (host.sent.size(), 15u);
    const auto sentTo = [&] (const char* id) {
        for (const auto& [index, sent] : host.sent)
            if (index == parameter (id).getParameterIndex())
                return sent;

        // Lies outside the normalised range 0 to 1, so a parameter that was not sent cannot match
        // an expected value.
        return -1.0f;
    };
    EXPECT_EQ (sentTo ("mix"), 1.0f);
    EXPECT_EQ (sentTo ("width"), 0.0f);
    EXPECT_EQ (host.gestures, 0);
    // Fifteen sends raise the counter by one: the whole load counts as a single change.
    EXPECT_EQ (processor->changeCounter.load(), counter + 1);
    EXPECT_EQ (manager->shownUserPresetName, "Loaded");
    EXPECT_EQ (processor->getShownPreset().userPresetName, "Loaded");
    EXPECT_EQ (shown, std::vector<juce::String> { "Loaded" });
}

TEST_F (PresetManagerTest, LoadCallbacksRunInOrderAndSkipLeavesParametersAlone)
{
    // Declared before the manager because the callbacks hold a reference to it.
    std::vector<std::string> order;
    auto config = processor->makePresetManager();
    config.overrideRoots = { juce::String (root.path()) };
    // Writes down the value at the moment of the call: finding the default and not the file's 0.25
    // shows that nothing had been applied yet.
    config.beforeLoad = [&] { order.push_back ("before:" + std::to_string (value ("allsat"))); };
    config.afterLoad = [&] { order.push_back ("after"); };
    config.skipOnLoad = [] (const juce::String& id) { return id == "mix"; };
    // Both parameters are still in the preset handed over, hence "extras:2": skipping "mix" holds
    // back its value but does not remove it from the preset.
    config.applyExtras = [&] (const Preset& p) { order.push_back ("extras:" + std::to_string (p.params.size())); };
    config.collectExtras = [] (Preset& p) { p.extras.push_back ({ "k", "v" }); };
    PresetManager custom (std::move (config));

    set ("mix", 0.3f);
    const auto mixBefore = value ("mix");
    const auto path = writePreset ("C", "C", { { "allsat", 0.25f }, { "mix", 1.0f } });
    ASSERT_EQ (custom.loadUserPreset ({ "C", path }).code, 0);
    EXPECT_EQ (order, (std::vector<std::string> { "before:" + std::to_string (parameter ("allsat").getDefaultValue()), "extras:2", "after" }));
    EXPECT_EQ (value ("mix"), mixBefore);
    // capture() asks collectExtras for the additional entries, so the pair "k", "v" is there
    // without a file being written.
    EXPECT_EQ (custom.capture ("X").extras.size(), 1u);
}

TEST_F (PresetManagerTest, LoadRefusalsChangeNothing)
{
    const auto good = writePreset ("Good", "Good", { { "allsat", 0.5f } });
    // Cut to 60 bytes, the file exists but cannot be parsed, which gives 8 where a missing file
    // gives 6.
    corvane::test::writeBytes (presetPath ("Damaged"), readBytes (good).substr (0, 60));
    set ("allsat", 0.9f);
    processor->shownPreset.set (2, "");
    // Cleared after the set() above, whose send would otherwise be counted as the load's.
    host.sent.clear();

    struct Case
    {
        PresetEntry entry;
        int code;
    };

    // A path outside the preset folder gets the same code as a file that does not exist.
    const Case cases[] = {
        { { "Damaged", presetPath ("Damaged") }, 8 },
        { { "Gone", presetPath ("Gone") }, 6 },
        { { "Outside", "/etc/passwd.ospreset" }, 6 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (manager->loadUserPreset (c.entry).code, c.code) << c.entry.path;

    // The refusals come before the first send, so values, factory index and shown name all keep
    // their state.
    EXPECT_TRUE (host.sent.empty());
    EXPECT_EQ (value ("allsat"), 0.9f);
    EXPECT_EQ (processor->getShownPreset().factoryIndex, 2);
    EXPECT_TRUE (manager->shownUserPresetName.isEmpty());
}

TEST_F (PresetManagerTest, LoadOffTheMessageThreadIsRefusedBeforeAnythingIsSent)
{
    // The file is a good one, so the refusal can come only from the thread the call is made on.
    const auto path = writePreset ("Good", "Good", { { "allsat", 0.5f } });
    host.sent.clear();
    Result result;
    std::thread worker ([&] { result = manager->loadUserPreset ({ "Good", path }); });
    // The join must come before the result is read, since the worker writes it.
    worker.join();
    EXPECT_EQ (result.code, 13);
    EXPECT_EQ (result.message, "Presets must be loaded from the plugin window.");
    EXPECT_TRUE (host.sent.empty());
    EXPECT_TRUE (manager->shownUserPresetName.isEmpty());
}

TEST_F (PresetManagerTest, SteppedValuesAreSentAsTheStoredValueOrANeighbourThatKeepsIt)
{
    // A switch stores 0.3: nothing near it survives snapping, so 0.3 itself is sent.
    const auto path = writePreset ("S", "S", { { "eq_on", 0.3f }, { "allsat", 0.123456f } });
    host.sent.clear();
    ASSERT_EQ (manager->loadUserPreset ({ "S", path }).code, 0);
    const auto index = parameter ("eq_on").getParameterIndex();
    // Looks the send up by parameter index; host.sent holds pairs of index and value. The ASSERT
    // below guards the use of the iterator.
    const auto sent = std::find_if (host.sent.begin(), host.sent.end(), [&] (auto& s) { return s.first == index; });
    ASSERT_NE (sent, host.sent.end());
    EXPECT_EQ (sent->second, 0.3f);
}

// A range whose snapping moves the stored value but maps chosen neighbours onto it.
struct OddRange
{
    // The target itself snaps to 0. up and down snap to the target when their flag is set, and
    // other values snap to 0.
    float target, up, down;
    bool upKeeps, downKeeps;

    std::unique_ptr<juce::AudioParameterFloat> make() const
    {
        // Copied into locals so that the snapping function holds the values themselves. Capturing
        // the members would capture this, and the parameter would then depend on this object still
        // existing.
        const auto t = target, u = up, d = down;
        const bool uk = upKeeps, dk = downKeeps;
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "odd", 1 }, "Odd",
            juce::NormalisableRange<float> (
                0.0f, 1.0f, [] (float, float, float v) { return v; }, [] (float, float, float v) { return v; },
                [=] (float, float, float v) {
                    // Tested first, so the target fails to keep itself, which is what starts the
                    // search among its neighbours.
                    if (v == t)
                        return 0.0f;
                    if ((v == u && uk) || (v == d && dk))
                        return t;
                    return 0.0f;
                }),
            0.0f);
    }
};

TEST (PresetLoadValue, NeighbourSearchTriesUpwardFirstForFourSteps)
{
    const float t = 0.5f;
    // nexttowardf gives the adjacent float, so one step is the smallest change a float can make at
    // 0.5.
    auto upOne = std::nexttowardf (t, 1.0L), downOne = std::nexttowardf (t, 0.0L);
    auto upFour = t, downFour = t;

    for (int i = 0; i < 4; ++i)
        upFour = std::nexttowardf (upFour, 1.0L), downFour = std::nexttowardf (downFour, 0.0L);

    const auto upFive = std::nexttowardf (upFour, 1.0L);

    struct Case
    {
        const char* label;
        OddRange range;
        float expected;
    };

    // With both neighbours usable the upper one is taken, and the lower one only when the upper
    // does not keep the value. A neighbour four floats away is still found; at five the search has
    // ended and the target itself is sent.
    const Case cases[] = {
        { "both keep: upward wins", { t, upOne, downOne, true, true }, upOne },
        { "only downward", { t, upOne, downOne, false, true }, downOne },
        { "four steps away", { t, upFour, downFour, true, false }, upFour },
        { "five steps is too far", { t, upFive, upFive, true, true }, t },
        { "none", { t, upOne, downOne, false, false }, t },
    };

    for (const auto& c : cases)
    {
        const auto p = c.range.make();
        // t is compared exactly, since neighbouring candidates differ by a single float step that
        // a tolerant comparison would hide.
        EXPECT_EQ (valueToSend (*p, t), c.expected) << c.label;
    }

    // Clamping comes first, and a value the range holds is sent as it is.
    juce::AudioParameterFloat plain (juce::ParameterID { "p", 1 }, "P", juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f), 0.0f);
    // The range is 0 to 10 in steps of 1, and the arguments are normalised: 1.5 becomes 1.0, -1
    // becomes 0, and 0.3 stands for 3, which is on a step and passes unchanged.
    EXPECT_EQ (valueToSend (plain, 1.5f), 1.0f);
    EXPECT_EQ (valueToSend (plain, -1.0f), 0.0f);
    EXPECT_EQ (valueToSend (plain, 0.3f), 0.3f);
    // 0.34 stands for 3.4, snaps to 3 and comes back as 0.3. The conversion may round, hence the
    // tolerant comparison.
    EXPECT_FLOAT_EQ (snapNormalised (plain, 0.34f), 0.3f);
}

TEST_F (PresetManagerTest, RenameMovesThePresetAndFollowsTheShownName)
{
    writePreset ("Old", "Old", { { "allsat", 0.5f } });
    // The name is kept in two places, the manager and the processor's record. Both start as "Old",
    // so both have to follow the rename.
    manager->shownUserPresetName = "Old";
    processor->shownPreset.set (-1, "Old");

    ASSERT_EQ (manager->renameUserPreset (entry ("Old", "Old"), " New ").code, 0);
    EXPECT_EQ (root.names(), juce::StringArray { "New.ospreset" });
    Preset stored;
    ASSERT_EQ (readPresetText (readBytes (presetPath ("New")), productCode, stored).code, 0);
    EXPECT_EQ (stored.name, "New");
    // The preset still has its one value: a rename carries the stored values over and does not
    // fill in the other fourteen from the current settings.
    EXPECT_EQ (stored.params.size(), 1u);
    EXPECT_EQ (manager->shownUserPresetName, "New");
    EXPECT_EQ (processor->getShownPreset().userPresetName, "New");
}

TEST_F (PresetManagerTest, CaseOnlyRenameLeavesExactlyOneFile)
{
    writePreset ("warm glue", "warm glue", {});
    // Another preset is on show, so this rename must leave the record alone.
    processor->shownPreset.set (-1, "Other");
    ASSERT_EQ (manager->renameUserPreset (entry ("warm glue", "warm glue"), "Warm Glue").code, 0);
    // The file name takes the new case, and the old spelling does not stay behind as a second
    // file.
    EXPECT_EQ (root.names(), juce::StringArray { "Warm Glue.ospreset" });
    EXPECT_EQ (manager->makeStore().list()[0].name, "Warm Glue");
    EXPECT_EQ (processor->getShownPreset().userPresetName, "Other");

    // The same name again rewrites the file in place.
    ASSERT_EQ (manager->renameUserPreset (entry ("Warm Glue", "Warm Glue"), "Warm Glue").code, 0);
    EXPECT_EQ (root.names(), juce::StringArray { "Warm Glue.ospreset" });
}

TEST_F (PresetManagerTest, RenameRefusals)
{
    writePreset ("A", "A", {});
    writePreset ("B?", "B_", {});
    const auto before = root.names();

    // "B*" turns into the file name "B_", which belongs to "B?", so the name is taken.
    const auto taken = manager->renameUserPreset (entry ("A", "A"), "B*");
    EXPECT_EQ (taken.code, 11);
    EXPECT_EQ (taken.message, "A preset called \"B?\" already exists.");
    // "b_" differs from the existing stem "B_" only in case, and that is a clash as well.
    EXPECT_EQ (manager->renameUserPreset (entry ("A", "A"), "b_").code, 11);
    EXPECT_EQ (manager->renameUserPreset (entry ("A", "A"), "").code, 1);
    EXPECT_EQ (manager->renameUserPreset (entry ("Gone", "Gone"), "C").code, 6);
    EXPECT_EQ (root.names(), before);

    // The new file cannot be written: the old one stays.
    auto ops = FileOps::system();
    // Fails only for paths with ".tmp-" in them, so writing the new file breaks while other files
    // open as usual. errno is set because a failing open is expected to give its reason there.
    ops.open = [] (const char* path, int flags, mode_t mode) {
        if (std::string (path).find (".tmp-") != std::string::npos)
        {
            errno = EIO;
            return -1;
        }

        return ::open (path, flags, mode);
    };
    const ScopedFileOps scoped (ops);
    const auto failed = manager->renameUserPreset (entry ("A", "A"), "C");
    EXPECT_EQ (failed.code, 3);
    EXPECT_EQ (failed.message, "Could not rename the preset.");
    // The old file is still there: it must not be removed before the new one has been written.
    EXPECT_EQ (root.names(), before);
}

TEST_F (PresetManagerTest, DeleteClearsTheShownPresetOnlyWhenItIsThatOne)
{
    writePreset ("A", "A", {});
    writePreset ("B", "B", {});
    manager->shownUserPresetName = "A";
    processor->shownPreset.set (4, "A");
    int listChanges = 0;
    manager->onPresetListChanged = [&] { ++listChanges; };

    // "B" goes first, while "A" is on show, so the shown name has to survive this deletion.
    ASSERT_EQ (manager->deleteUserPreset (entry ("B", "B")).code, 0);
    EXPECT_EQ (manager->shownUserPresetName, "A");
    EXPECT_EQ (processor->getShownPreset().userPresetName, "A");

    ASSERT_EQ (manager->deleteUserPreset (entry ("A", "A")).code, 0);
    EXPECT_TRUE (manager->shownUserPresetName.isEmpty());
    EXPECT_TRUE (processor->getShownPreset().userPresetName.isEmpty());
    // Clearing the user preset's name leaves the factory index of the record as it was.
    EXPECT_EQ (processor->getShownPreset().factoryIndex, 4);
    EXPECT_EQ (root.names(), juce::StringArray());
    // One notification for each of the two successful deletions.
    EXPECT_EQ (listChanges, 2);

    // The file went a moment ago, so the same entry is now refused as not belonging to the folder.
    const auto gone = manager->deleteUserPreset (entry ("A", "A"));
    EXPECT_EQ (gone.code, 6);
    EXPECT_EQ (gone.message, "That is not one of this plugin's presets.");

    writePreset ("C", "C", {});
    auto ops = FileOps::system();
    // The file exists but unlink reports it as busy, so the result is the delete failure 3 and not
    // the 6 of a missing preset.
    ops.unlink = [] (const char*) { errno = EBUSY; return -1; };
    const ScopedFileOps scoped (ops);
    const auto stuck = manager->deleteUserPreset (entry ("C", "C"));
    EXPECT_EQ (stuck.code, 3);
    EXPECT_EQ (stuck.message, "Could not delete the preset.");
}

TEST_F (PresetManagerTest, RevealCreatesTheFolderAndOpensIt)
{
    // This folder does not exist yet; revealing must create it before the opener is called with
    // its path.
    const auto folder = root.file ("not yet");
    auto config = processor->makePresetManager();
    config.overrideRoots = { juce::String (folder) };
    PresetManager fresh (std::move (config));
    std::vector<std::string> opened;
    fresh.openFolder = [&] (const std::string& f, moskin7::ui::OpenOutcome outcome) {
        opened.push_back (f);
        outcome (true);
    };
    EXPECT_TRUE (fresh.revealPresetFolder().ok());
    EXPECT_TRUE (juce::File (folder).isDirectory());
    EXPECT_EQ (opened, std::vector<std::string> { folder });

    auto none = processor->makePresetManager();
    // ".." cannot serve as a product folder name, and there are no override roots, so no folder is
    // found and the opener must not be called.
    none.productFolderName = "..";
    PresetManager homeless (std::move (none));
    bool called = false;
    homeless.openFolder = [&] (const std::string&, moskin7::ui::OpenOutcome) { called = true; };
    const auto refused = homeless.revealPresetFolder();
    EXPECT_FALSE (called);
    EXPECT_EQ (refused.code, codeNoFolder);
    EXPECT_EQ (refused.message, "Could not find a place to keep presets.");
}

TEST_F (PresetManagerTest, RevealPrefersARealFolderOverALink)
{
    corvane::test::TempFolder real;
    const auto link = root.file ("link");
    // The link leads to the same folder as the second root, so only the path handed to the opener
    // tells which root was chosen.
    ASSERT_EQ (symlink (real.path().c_str(), link.c_str()), 0);
    auto config = processor->makePresetManager();
    // The link is listed first, so taking simply the first root would open the wrong path.
    config.overrideRoots = { juce::String (link), juce::String (real.path()) };
    PresetManager two (std::move (config));
    std::vector<std::string> opened;
    two.openFolder = [&] (const std::string& f, moskin7::ui::OpenOutcome outcome) {
        opened.push_back (f);
        outcome (true);
    };
    two.revealPresetFolder();
    EXPECT_EQ (opened, std::vector<std::string> { real.path() });
}

TEST_F (PresetManagerTest, ShownNameFollowsTheRecord)
{
    processor->shownPreset.set (1, "Record");
    // The manager keeps its own copy of the shown name; it follows a direct change of the record
    // when it is refreshed.
    manager->refreshShownUserPreset();
    EXPECT_EQ (manager->shownUserPresetName, "Record");
    EXPECT_TRUE (PresetManager::isShownUserPreset ({ "Record", "" }, manager->shownUserPresetName));
    // Names are compared with their case, and the empty name below matches nothing, not even an
    // empty shown name.
    EXPECT_FALSE (PresetManager::isShownUserPreset ({ "record", "" }, manager->shownUserPresetName));
    EXPECT_FALSE (PresetManager::isShownUserPreset ({ "", "" }, ""));

    manager->clearShownUserPreset();
    EXPECT_TRUE (manager->shownUserPresetName.isEmpty());
    EXPECT_TRUE (processor->getShownPreset().userPresetName.isEmpty());
    // Clearing empties the name in both places and keeps the factory index.
    EXPECT_EQ (processor->getShownPreset().factoryIndex, 1);

    auto config = processor->makePresetManager();
    config.shownPreset = nullptr;
    PresetManager detached (std::move (config));
    // A stale name is set first: without a record to read from, refreshing must empty it and not
    // keep it.
    detached.shownUserPresetName = "x";
    detached.refreshShownUserPreset();
    EXPECT_TRUE (detached.shownUserPresetName.isEmpty());
}

TEST (ShownPresetThreads, UserNameChangesNeverTearTheRecord)
{
    ShownPreset record;
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        // Each turn goes through three states: an index with its matching name, then "User", then
        // no name. The index runs from 0 to 8 and changes on every turn, so a mixed read would
        // show.
        for (int i = 0; i < 20000; ++i)
        {
            record.set (i % 9, "Name " + juce::String (i % 9));
            record.setUserPreset ("User");
            record.clearUserPreset();
        }

        // Set after the last write, which ends the reading loop below.
        stop = true;
    });

    int torn = 0;

    while (! stop)
    {
        // One copy is taken and then examined; asking the record twice could mix two states of its
        // own accord.
        const auto v = record.get();

        // Index and name must come from the same set() call: "Name 3" with index 4 is torn, while
        // an empty name or "User" is allowed with whatever index stands.
        if (v.userPresetName.isNotEmpty() && v.userPresetName != "User" && v.userPresetName != "Name " + juce::String (v.factoryIndex))
            ++torn;
    }

    // The writer uses record and stop by reference, so it has to finish before they go out of
    // scope.
    writer.join();
    EXPECT_EQ (torn, 0);
}
} // namespace
