#include "ui-toolkit/services/SharedSettingsFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

// The shared settings file where the user's own arrangement of files meets a write: a
// damaged file the write cannot keep aside, and a file reached through links.
using moskin7::ui::detail::SharedSettingsFile;

namespace
{
juce::String document (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n" + body + "</PROPERTIES>\r\n";
}

juce::String valueElement (const juce::String& name, const juce::String& value)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\r\n";
}

juce::String linkText (const juce::File& link)
{
    char text[4096];
    const auto n = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text));
    return n > 0 ? juce::String::fromUTF8 (text, (int) n) : juce::String ("<no link>");
}

class SharedSettingsFileOnDisk : public ::testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("shared-settings-disk");
    juce::File file = folder.getChildFile ("config").getChildFile ("OstrelUI.settings");

    void SetUp() override { ASSERT_TRUE (file.getParentDirectory().createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

// The damaged file is the only copy of what could not be read: with its kept-aside name
// taken by a folder of the user's, no write may replace it, now or later.
TEST_F (SharedSettingsFileOnDisk, ADamagedFileThatCannotBeKeptAsideIsNeverSavedOver)
{
    const auto damaged = document (valueElement ("showTooltips", "0") + valueElement ("userNote", "keep me"))
                             .upToLastOccurrenceOf ("</PROPERTIES>", false, false);
    ASSERT_TRUE (file.replaceWithText (damaged, false, false, nullptr));
    const auto older = file.getSiblingFile (file.getFileName() + ".corrupt").getChildFile ("older");
    ASSERT_TRUE (older.getParentDirectory().createDirectory());
    ASSERT_TRUE (older.replaceWithText ("kept by the user"));

    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));

    for (int run = 0; run < 2; ++run)
    {
        SharedSettingsFile settings (file);
        EXPECT_FALSE (settings.getBool ("showTooltips")) << "what could be read is used";
        settings.setValue ("checkForUpdates", false);
        settings.countTooltipsOffHint (3);
        settings.reload();

        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        EXPECT_TRUE (now == original) << "run " << run << ": the damaged file is left byte for byte\n"
                                      << file.loadFileAsString();
        EXPECT_EQ (older.loadFileAsString(), "kept by the user");
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
    }
}

// Each link's text is relative to its own folder, and the two folders differ: the file
// is read from and saved to the last link's target, and both links stay as they were.
TEST_F (SharedSettingsFileOnDisk, AChainOfTwoLinksIsReadAndSavedThrough)
{
    const auto target = folder.getChildFile ("dotfiles").getChildFile ("OstrelUI.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText (document (valueElement ("showTooltips", "0"))));
    const auto second = folder.getChildFile ("links").getChildFile ("deeper").getChildFile ("second");
    ASSERT_TRUE (second.getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink ("../../dotfiles/OstrelUI.settings", second.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../links/deeper/second", file.getFullPathName().toRawUTF8()), 0);

    {
        SharedSettingsFile settings (file);
        EXPECT_FALSE (settings.getBool ("showTooltips")) << "read through both links";
        ASSERT_TRUE (settings.setValue ("checkForUpdates", false));
    }

    EXPECT_EQ (linkText (file), "../links/deeper/second");
    EXPECT_EQ (linkText (second), "../../dotfiles/OstrelUI.settings");
    const auto saved = target.loadFileAsString();
    EXPECT_TRUE (saved.contains ("name=\"checkForUpdates\"") && saved.contains ("name=\"showTooltips\"")) << saved;

    SharedSettingsFile fresh (file);
    EXPECT_FALSE (fresh.getBool ("showTooltips"));
    EXPECT_FALSE (fresh.getBool ("checkForUpdates"));
}
