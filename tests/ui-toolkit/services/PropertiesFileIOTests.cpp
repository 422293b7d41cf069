#include "ui-toolkit/services/PropertiesFileIO.h"
#include "ui-toolkit/services/DeepXml.h"
#include "ui-toolkit/services/SharedSettingsFile.h"
#include "ui-toolkit/services/XmlOutline.h"

#include "support/TempHome.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace moskin7::ui::detail;

namespace
{
using Kind = SettingsRead::Kind;

using corvane::test::deepXml;

juce::String document (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n" + body + "</PROPERTIES>\r\n";
}

juce::String valueElement (const juce::String& name, const juce::String& value)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\r\n";
}

std::map<juce::String, juce::String> asMap (const juce::StringPairArray& values)
{
    std::map<juce::String, juce::String> m;
    for (int i = 0; i < values.size(); ++i)
        m[values.getAllKeys()[i]] = values.getAllValues()[i];
    return m;
}

// What the framework's own properties file reads from a file, and in which order.
std::map<juce::String, juce::String> frameworkReading (const juce::File& f, juce::StringArray* order = nullptr)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    options.doNotSave = true;
    juce::PropertiesFile file (f, options);
    if (order != nullptr)
        *order = file.getAllProperties().getAllKeys();
    return asMap (file.getAllProperties());
}

juce::StringPairArray sampleValues()
{
    juce::StringPairArray values;
    values.set ("plain", "12");
    values.set ("marks", "a<b>&\"quoted\" 'single'");
    values.set ("lines", "one\ntwo\r\nthree\tfour");
    values.set ("unicode", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                   "e \xe2\x82\xac \xf0\x9f\x8e\x9b"));
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"out &amp; more\" audioDeviceRate=\"48000.0\"/>");
    values.set ("nested", "<A><B x=\"1\">text &amp; more</B><C/></A>");
    values.set ("empty", "");
    values.set ("spaces", "  leading and trailing  ");
    values.set ("filterState", "4.AAAAAA");
    values.set ("a rather long key name that makes the framework wrap its attributes", "and a value long enough to wrap as well");
    return values;
}

class PropertiesFileIOTest : public ::testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("props-io");
    juce::File file = folder.getChildFile ("Test.settings");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (PropertiesFileIOTest, GoodFilesAreReadAsTheFrameworkReadsThem)
{
    const auto values = sampleValues();

    for (auto format : { juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary, juce::PropertiesFile::storeAsCompressedBinary })
    {
        file.deleteFile();
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = format;
            juce::PropertiesFile written (file, options);
            written.getAllProperties().addArray (values);
            written.setNeedsToBeSaved (true);
            ASSERT_TRUE (written.save());
        }

        const auto read = readSettingsFile (file);
        EXPECT_EQ (read.status, Kind::ok) << (int) format << " " << read.problem;
        EXPECT_EQ (read.values, frameworkReading (file)) << "format " << (int) format;
        EXPECT_EQ (read.values.size(), (size_t) values.size());
    }

    // Texts the framework did not write but reads: single quotes, comments, processing
    // instructions, a duplicate key (the later value wins), other elements and text
    // between the values, lower-case tags.
    const juce::String handWritten = "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<properties>\n"
                                     "  <VALUE name='single' val='it is \"so\"'/>\n"
                                     "  <?pi here?><OTHER name=\"ignored\" val=\"x\"/> loose text\n"
                                     "  <value name=\"dup\" val=\"first\"/>\n"
                                     "  <VALUE   name = \"dup\"   val = \"second\"  />\n"
                                     "  <VALUE name=\"child\"><X a=\"&lt;\">t</X></VALUE>\n"
                                     "  <VALUE name=\"text\">just text &amp; more</VALUE>\n"
                                     "  <VALUE val=\"no name\"/>\n"
                                     "  <VALUE name=\"cdata\"><![CDATA[<not parsed>]]></VALUE>\n"
                                     "</properties>\n<!-- after -->\n";
    ASSERT_TRUE (file.replaceWithText (handWritten));
    const auto read = readSettingsFile (file);
    EXPECT_EQ (read.status, Kind::ok) << read.problem;
    juce::StringArray order;
    EXPECT_EQ (read.values, frameworkReading (file, &order));
    EXPECT_EQ (read.order, order);
    EXPECT_EQ (read.values.at ("dup"), "second");
}

TEST_F (PropertiesFileIOTest, WrittenTextIsTheFrameworksText)
{
    // One value, the samples, and more values than one written chunk holds.
    for (int extra : { -1, 0, 200 })
    {
        juce::StringPairArray values;
        if (extra < 0)
            values.set ("only", "1");
        else
            values = sampleValues();

        for (int i = 0; i < extra; ++i)
            values.set ("key" + juce::String (i), i % 7 == 0 ? "<V n=\"" + juce::String (i) + "\"/>" : juce::String (i * 3));

        file.deleteFile();
        {
            juce::PropertiesFile::Options options;
            juce::PropertiesFile written (file, options);
            written.getAllProperties().addArray (values);
            written.setNeedsToBeSaved (true);
            ASSERT_TRUE (written.save());
        }

        EXPECT_EQ (propertiesXmlText (values), file.loadFileAsString()) << values.size() << " values";
    }

    EXPECT_EQ (propertiesXmlText ({}), juce::XmlElement ("PROPERTIES").toString());
}

TEST_F (PropertiesFileIOTest, DamagedFilesGiveWhatCouldBeReadBeforeTheDamage)
{
    const auto good = valueElement ("windowX", "12") + valueElement ("userNote", "keep me");
    juce::String deeplyEscaped;
    for (int i = 0; i < 5000; ++i)
        deeplyEscaped << "&lt;a&gt;";

    const auto withCut = document (good + valueElement ("cut", "abcdef"));
    const auto cut = withCut.substring (0, withCut.indexOf ("name=\"cut\"") + 5);

    struct Case
    {
        const char* what;
        std::string text;
        std::vector<const char*> kept;
        const char* problem;
    };

    const auto s = [] (const juce::String& text) { return text.toStdString(); };
    const std::vector<Case> cases {
        { "nested 50 000 deep", s (document (good + "  <VALUE name=\"deep\">" + deepXml (50000) + "</VALUE>\r\n")), { "windowX", "userNote" }, "nested deeper" },
        { "missing only its closing tag", s (document (good).upToLastOccurrenceOf ("</PROPERTIES>", false, false)), { "windowX", "userNote" }, "ends before" },
        { "cut inside a value", s (cut), { "windowX", "userNote" }, "attribute value is not quoted" },
        { "a closing tag that does not match", s (document (good + "  <VALUE name=\"x\"><A></B></VALUE>\r\n")), { "windowX", "userNote" }, "does not match" },
        { "more after the document", s (document (good) + "<PROPERTIES/>"), { "windowX", "userNote" }, "more after" },
        { "a value holding deep escaped XML", s (document (good + valueElement ("bomb", deeplyEscaped))), { "windowX", "userNote" }, "nested too deeply" },
        { "a document type", s ("<!DOCTYPE PROPERTIES [<!ENTITY e \"<a><a></a></a>\">]>" + document (good + valueElement ("entity", "&e;"))), { "windowX", "userNote", "entity" }, "document type" },
        { "another document", s ("<OTHER>" + good + "</OTHER>"), {}, "not a settings file" },
        { "not XML at all", "\x01garbage <PROPERTIES", {}, "not well-formed" },
        { "empty", "", {}, "no document element" },
        { "a cut binary form", std::string ("PROP\x05\0\0\0", 8), {}, "cut off" },
    };

    for (const auto& c : cases)
    {
        const auto read = parseSettingsData (c.text.data(), c.text.size());
        EXPECT_EQ (read.status, Kind::damaged) << c.what;
        EXPECT_TRUE (read.problem.contains (c.problem)) << c.what << ": " << read.problem;

        std::vector<juce::String> keys;
        for (auto& [k, v] : read.values)
            keys.push_back (k);
        std::vector<juce::String> expected (c.kept.begin(), c.kept.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (keys, expected) << c.what;

        if (read.values.count ("userNote") != 0)
        {
            EXPECT_EQ (read.values.at ("userNote"), "keep me") << c.what;
        }
    }
}

TEST_F (PropertiesFileIOTest, SpecialFilesAndLargeFilesAreNotReadAsSettings)
{
    // A FIFO at the path is damaged (kept aside); nothing may block on it.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (readSettingsFile (file).status, Kind::damaged);

    // Through a link it is the user's own special file and is left alone.
    const auto link = folder.getChildFile ("Link.settings");
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (readSettingsFile (link).status, Kind::unreadable);
    EXPECT_EQ (resolveLinks (link), file);

    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (readSettingsFile (file).status, Kind::absent);
    EXPECT_EQ (readSettingsFile (link).status, Kind::absent) << "a dangling link is a file not made yet";

    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (readSettingsFile (file).status, Kind::unreadable);
    ASSERT_TRUE (file.deleteRecursively());

    // Past the size limit only the first part is read, and the file is damaged.
    const auto head = document (valueElement ("first", "1"));
    ASSERT_TRUE (file.replaceWithText (head));
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) maxSettingsFileBytes + 10), 0);
    const auto large = readSettingsFile (file);
    EXPECT_EQ (large.status, Kind::damaged);
    EXPECT_TRUE (large.problem.contains ("larger than")) << large.problem;
}

TEST (XmlNestingDepth, CountsWhatTheFrameworksParserNestsInto)
{
    struct Case
    {
        juce::String text;
        int depth;
    };

    const std::vector<Case> cases {
        { "plain text", 0 },
        { "<a/>", 1 },
        { "<a><b/><c><d></d></c></a>", 3 },
        { "<a x='/>'><b y=\"<c>\">", 2 },
        { "< a>< b>", 2 },
        { "<!-- <a><b> --><a/>", 1 },
        { deepXml (200), 129 },
        { "<!DOCTYPE a [<!ENTITY e 'x'>]><a/>", 129 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (xmlNestingDepth (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), 128), c.depth) << c.text.substring (0, 40);
}

TEST (FrameworkBase64, OnlyTheFormTheWrapperWritesIsAccepted)
{
    juce::MemoryBlock block;
    for (int i = 0; i < 1000; ++i)
        block.append (&i, 1);
    const auto encoded = block.toBase64Encoding();

    struct Case
    {
        juce::String text;
        bool accepted;
    };

    const std::vector<Case> cases {
        { encoded, true },
        { juce::MemoryBlock().toBase64Encoding(), true },
        { juce::MemoryBlock ("x", 1).toBase64Encoding(), true },
        { "-1.AAAA", false },
        { "4294967296.AAAA", false },
        { "99999999999999999999.AAAA", false },
        { "2147483648." + encoded.fromFirstOccurrenceOf (".", false, false), false },
        { "1000." + encoded.fromFirstOccurrenceOf (".", false, false).dropLastCharacters (1), false },
        { "1000." + encoded.fromFirstOccurrenceOf (".", false, false) + "A", false },
        { "1000" + encoded.fromFirstOccurrenceOf (".", false, false), false },
        { " 1000." + encoded.fromFirstOccurrenceOf (".", false, false), false },
        { "3.AA=A", false },
        { "no state", false },
        { "17000000." + juce::String::repeatedString ("A", (17000000 * 8 + 5) / 6), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isFrameworkBase64 (c.text, (size_t) 16 * 1024 * 1024), c.accepted) << c.text.substring (0, 40);
}

TEST_F (PropertiesFileIOTest, SavesWriteThroughLinksAndLeaveWhatTheyCannotReplace)
{
    juce::String reason;

    // A missing folder is made.
    const auto nested = folder.getChildFile ("made").getChildFile ("New.settings");
    ASSERT_TRUE (writeSettingsText (nested, "one", reason)) << reason;
    EXPECT_EQ (nested.loadFileAsString(), "one");

    // A link (a dotfiles folder) stays a link; its target takes the text and keeps its
    // permissions.
    const auto target = folder.getChildFile ("dotfiles").getChildFile ("Real.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("dotfiles/Real.settings", file.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (writeSettingsText (file, "through", reason)) << reason;
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "through");
    struct stat info
    {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    // A read-only file is the user's decision, even for a user who could replace it.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_FALSE (writeSettingsText (file, "replaced", reason));
    EXPECT_EQ (reason, "the file is read-only");
    EXPECT_EQ (target.loadFileAsString(), "through");

    // A folder in the file's place.
    const auto folderInPlace = folder.getChildFile ("Folder.settings");
    ASSERT_TRUE (folderInPlace.getChildFile ("keep").create());
    EXPECT_FALSE (writeSettingsText (folderInPlace, "x", reason));
    EXPECT_TRUE (reason.contains ("folder")) << reason;
    EXPECT_TRUE (folderInPlace.getChildFile ("keep").existsAsFile());

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
}

TEST_F (PropertiesFileIOTest, KeptAsideBesideTheLinkTarget)
{
    const auto target = folder.getChildFile ("Real.settings");
    ASSERT_TRUE (target.replaceWithText ("damaged"));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    juce::String reason;
    const auto kept = keepAside (file, reason);
    EXPECT_EQ (kept, folder.getChildFile ("Real.settings.corrupt")) << reason;
    EXPECT_EQ (kept.loadFileAsString(), "damaged");
    EXPECT_TRUE (file.isSymbolicLink()) << "the link is the user's and stays";
}

// The shared UI settings file under the same damage: it starts with what could be read,
// never blocks, and keeps the damaged file aside at its next write.
TEST_F (PropertiesFileIOTest, SharedSettingsFileSurvivesHostileFiles)
{
    const auto deep = document (valueElement ("showTooltips", "0") + "  <VALUE name=\"deep\">" + deepXml (50000) + "</VALUE>\r\n");
    ASSERT_TRUE (file.replaceWithText (deep));
    {
        SharedSettingsFile settings (file);
        EXPECT_FALSE (settings.getBool ("showTooltips"));
        EXPECT_EQ (file.loadFileAsString(), deep) << "reading never moves the file";
        ASSERT_TRUE (settings.setValue ("checkForUpdates", true));
        EXPECT_EQ (settings.getCorruptFile().loadFileAsString(), deep);
    }
    {
        SharedSettingsFile fresh (file);
        EXPECT_FALSE (fresh.getBool ("showTooltips")) << "what could be read is written back";
        EXPECT_TRUE (fresh.getBool ("checkForUpdates"));
    }

    // A FIFO in its place.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Test.settings.corrupt").deleteFile());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    {
        SharedSettingsFile settings (file);
        EXPECT_TRUE (settings.getBool ("showTooltips"));
        ASSERT_TRUE (settings.setValue ("showTooltips", false));
        EXPECT_TRUE (file.existsAsFile());
        struct stat info
        {};
        ASSERT_EQ (::lstat (settings.getCorruptFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the FIFO is kept aside";
    }

    // Many keys are read and kept.
    juce::MemoryOutputStream many;
    for (int i = 0; i < 30000; ++i)
        many << valueElement ("key" + juce::String (i), juce::String (i));
    ASSERT_TRUE (file.replaceWithText (document (many.toUTF8())));
    {
        SharedSettingsFile settings (file);
        EXPECT_EQ (settings.getInt ("key29999", -1), 29999);
        ASSERT_TRUE (settings.setValue ("showTooltips", false));
    }
    {
        SharedSettingsFile fresh (file);
        EXPECT_EQ (fresh.getUserSettings()->getAllProperties().size(), 30001);
    }

    // A link is written through.
    const auto target = folder.getChildFile ("Real.settings");
    ASSERT_TRUE (file.moveFileTo (target));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    {
        SharedSettingsFile settings (file);
        ASSERT_TRUE (settings.setValue ("tooltipsOffHintShown", 2));
    }
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (target.loadFileAsString().contains ("tooltipsOffHintShown"));
}
