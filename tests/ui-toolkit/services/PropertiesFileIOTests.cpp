/*
 * Checks how settings files are read, written, replaced and kept aside, using real files in a
 * temporary folder and byte strings handed straight to the parser. The framework's own properties
 * file and XML writer serve as the reference: good files must read the same in both, and written
 * text must match byte for byte. Damaged input must report a status and a problem while still
 * giving the values that could be read. Links, FIFOs, folders and read-only files test what a save
 * may touch, and the last test watches a replacement from a second thread.
 */
#include "ui-toolkit/services/PropertiesFileIO.h"
#include "ui-toolkit/services/DeepXml.h"
#include "ui-toolkit/services/SharedSettingsFile.h"
#include "ui-toolkit/services/XmlOutline.h"

#include "support/TempHome.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace moskin7::ui::detail;

namespace
{
using Kind = SettingsRead::Kind;

using corvane::test::deepXml;

// The body is pasted in as it is, so callers can pass broken markup as well as good elements. The
// CRLF line ends and the blank line after the declaration follow the framework's own output.
juce::String document (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n" + body + "</PROPERTIES>\r\n";
}

// Nothing is escaped here: a caller passes "&amp;" for an ampersand, or a bare "&" when the
// element is meant to be unreadable.
juce::String valueElement (const juce::String& name, const juce::String& value)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\r\n";
}

// The map is sorted by key, which makes two readings comparable whatever order they were stored
// in; tests that care about the order must fetch it separately.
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
    // A negative delay turns off the timed save and doNotSave blocks the others, so taking the
    // reference reading cannot rewrite the file under test.
    options.millisecondsBeforeSaving = -1;
    options.doNotSave = true;
    juce::PropertiesFile file (f, options);
    // Taken from the pair array, because the sorted map returned below no longer knows the file's
    // order.
    if (order != nullptr)
        *order = file.getAllProperties().getAllKeys();
    return asMap (file.getAllProperties());
}

// Each value strains one part of the format: characters that need escaping, mixed line ends and
// tabs, multi-byte text, an empty value, outer spaces, and a name long enough to wrap. The two
// values that are XML themselves are stored by the framework as child elements, not in the val
// attribute.
juce::StringPairArray sampleValues()
{
    juce::StringPairArray values;
    values.set ("plain", "12");
    values.set ("marks", "a<b>&\"quoted\" 'single'");
    values.set ("lines", "one\ntwo\r\nthree\tfour");
    // The literal is split before "e" because that letter is a hex digit and would otherwise be
    // taken into the \x9f escape.
    values.set ("unicode", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                   "e \xe2\x82\xac \xf0\x9f\x8e\x9b"));
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"out &amp; more\" audioDeviceRate=\"48000.0\"/>");
    values.set ("nested", "<A><B x=\"1\">text &amp; more</B><C/></A>");
    values.set ("empty", "");
    values.set ("spaces", "  leading and trailing  ");
    // This has the form of the framework's base64: the byte count, a dot, then six bits per
    // character. Four bytes are 32 bits and need six characters.
    values.set ("filterState", "4.AAAAAA");
    values.set ("a rather long key name that makes the framework wrap its attributes", "and a value long enough to wrap as well");
    return values;
}

class PropertiesFileIOTest : public ::testing::Test
{
protected:
    // createTempFile picks an unused name without making anything, so SetUp has to create the
    // folder. It must be declared before file, whose initialiser uses it.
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
        // A PropertiesFile loads what already stands at its path, so the file of the previous
        // format has to go first.
        file.deleteFile();
        {
            // The inner scope ends the writer's life before the file is read back.
            juce::PropertiesFile::Options options;
            options.storageFormat = format;
            juce::PropertiesFile written (file, options);
            written.getAllProperties().addArray (values);
            written.setNeedsToBeSaved (true);
            ASSERT_TRUE (written.save());
        }

        const auto read = readSettingsFile (file);
        EXPECT_EQ (read.status, Kind::ok) << (int) format << " " << read.problem;
        // The reference is the framework's reading and not the values put in, since a value that
        // is XML is stored as an element and turned back into text on reading.
        EXPECT_EQ (read.values, frameworkReading (file)) << "format " << (int) format;
        // Guards against a false pass in which both readers lose the same values.
        EXPECT_EQ (read.values.size(), (size_t) values.size());
    }

    // Texts the framework did not write but reads: single quotes, comments, processing
    // instructions, a duplicate key (the later value wins), other elements and text
    // between the values, lower-case tags.
    const juce::String handWritten = "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<properties>\n"
                                     "  <VALUE name='single' val='it is \"so\"'/>\n"
                                     "  loose text <?pi here?>\n"
                                     "  <value name=\"dup\" val=\"first\"/>\n"
                                     "  <VALUE   name = \"dup\"   val = \"second\"  />\n"
                                     "  <VALUE name=\"child\"><X a=\"&lt;\">t</X></VALUE>\n"
                                     "  <VALUE name=\"text\">just text &amp; more</VALUE>\n"
                                     "  <VALUE name=\"cdata\"><![CDATA[<not parsed>]]></VALUE>\n"
                                     "</properties>\n<!-- after -->\n";
    ASSERT_TRUE (file.replaceWithText (handWritten));
    const auto read = readSettingsFile (file);
    EXPECT_EQ (read.status, Kind::ok) << read.problem;
    juce::StringArray order;
    EXPECT_EQ (read.values, frameworkReading (file, &order));
    // The order is compared on its own, as the maps above would be equal for any order of the
    // elements.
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

        // Every seventh key holds an XML element and the others a number, so both ways of storing
        // a value occur throughout the long file: key0 and key7 are elements, key1 is "3".
        for (int i = 0; i < extra; ++i)
            values.set ("key" + juce::String (i), i % 7 == 0 ? "<V n=\"" + juce::String (i) + "\"/>" : juce::String (i * 3));

        file.deleteFile();
        {
            // The default options store XML, which is the form propertiesXmlText has to reproduce.
            juce::PropertiesFile::Options options;
            juce::PropertiesFile written (file, options);
            written.getAllProperties().addArray (values);
            written.setNeedsToBeSaved (true);
            ASSERT_TRUE (written.save());
        }

        EXPECT_EQ (propertiesXmlText (values), file.loadFileAsString()) << values.size() << " values";
    }

    // With no values the root is a single self-closing element, a form the loop above does not
    // reach.
    EXPECT_EQ (propertiesXmlText ({}), juce::XmlElement ("PROPERTIES").toString());
}

TEST_F (PropertiesFileIOTest, DamagedFilesGiveWhatCouldBeReadBeforeTheDamage)
{
    // These two elements stand before the damage in most rows, so their survival shows that
    // reading kept what it already had.
    const auto good = valueElement ("windowX", "12") + valueElement ("userNote", "keep me");
    // Once unescaped, this value is "<a>" 5000 times: harmless as an attribute, but deeply nested
    // if it is parsed as XML.
    juce::String deeplyEscaped;
    for (int i = 0; i < 5000; ++i)
        deeplyEscaped << "&lt;a&gt;";

    const auto withCut = document (good + valueElement ("cut", "abcdef"));
    // The offset 5 is the length of "name=", so the text ends right after the equals sign, where
    // an opening quote would have to follow.
    const auto cut = withCut.substring (0, withCut.indexOf ("name=\"cut\"") + 5);

    struct Case
    {
        const char* what;
        // A std::string built with an explicit length can carry the zero bytes of the binary rows.
        std::string text;
        std::vector<const char*> kept;
        const char* problem;
    };

    const auto s = [] (const juce::String& text) { return text.toStdString(); };
    // Two kinds of damage appear here. Where the document itself breaks, reading stops and the
    // values before that point remain; where one element is unusable but well-formed around it,
    // that element is dropped and "later" is still read. In the last row 8 bytes of header
    // announce two values: "a" is complete after 12 bytes, while "b" has no closing zero within
    // the 15, so "a" alone is kept.
    const std::vector<Case> cases {
        { "nested 50 000 deep", s (document (good + "  <VALUE name=\"deep\">" + deepXml (50000) + "</VALUE>\r\n")), { "windowX", "userNote" }, "nested deeper" },
        { "missing only its closing tag", s (document (good).upToLastOccurrenceOf ("</PROPERTIES>", false, false)), { "windowX", "userNote" }, "ends before" },
        { "cut inside a value", s (cut), { "windowX", "userNote" }, "attribute value is not quoted" },
        { "a closing tag that does not match", s (document (good + "  <VALUE name=\"x\"><A></B></VALUE>\r\n")), { "windowX", "userNote" }, "does not match" },
        { "more after the document", s (document (good) + "<PROPERTIES/>"), { "windowX", "userNote" }, "more after" },
        { "a value holding deep escaped XML", s (document (good + valueElement ("bomb", deeplyEscaped))), { "windowX", "userNote" }, "nested too deeply" },
        { "a document type", s ("<!DOCTYPE PROPERTIES [<!ENTITY e \"<a><a></a></a>\">]>" + document (good + valueElement ("entity", "&e;"))), { "windowX", "userNote" }, "document type" },
        { "another document", s ("<OTHER>" + good + "</OTHER>"), {}, "not a settings file" },
        { "not XML at all", "\x01garbage <PROPERTIES", {}, "not well-formed" },
        { "empty", "", {}, "no document element" },
        { "a cut binary form", std::string ("PROP\x05\0\0\0", 8), {}, "cut off" },
        // Nesting hidden from a count that skips only the openers of sections and
        // instructions: the "</" inside them closes nothing.
        { "a value nesting through character data sections", s (document (good + valueElement ("audioSetup", juce::String::repeatedString ("&lt;a&gt;&lt;![CDATA[&lt;/]]&gt;", 50000)) + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "nested too deeply" },
        { "a value nesting through processing instructions", s (document (good + valueElement ("audioSetup", juce::String::repeatedString ("&lt;a&gt;&lt;?p &lt;/?&gt;", 50000)) + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "nested too deeply" },
        { "an element nesting through sections", s (document (good + "  <VALUE name=\"deep\">" + juce::String::repeatedString ("<a><![CDATA[</]]>", 50000) + "</VALUE>\r\n")), { "windowX", "userNote" }, "nested deeper" },
        // Elements the reader cannot use make the file damaged; the rest is used.
        { "a '&' with no ';'", s (document (good + valueElement ("bad", "a & b") + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "'&'" },
        { "an unknown reference", s (document (good + valueElement ("bad", "a &nbsp; b") + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "'&'" },
        { "a tag with a flipped bit", s (document (good + "  <WALUE name=\"filterState\" val=\"4.AAAAAA\"/>\r\n" + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "\"WALUE\" that is not a value" },
        { "a namespaced tag", s (document (good + "  <x:VALUE name=\"ns\" val=\"1\"/>\r\n" + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "not a value" },
        { "a value without a name", s (document (good + "  <VALUE nbme=\"x\" val=\"1\"/>\r\n" + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "no name" },
        // The framework's parser loops for ever on text after a processing instruction.
        { "a value the framework's parser would stall on", s (document (good + "  <VALUE name=\"stall\"><A/><?p?>text</VALUE>\r\n" + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "cannot be read" },
        { "a value holding XML the framework's parser would stall on", s (document (good + valueElement ("audioSetup", "&lt;A&gt;&lt;?p?&gt;text&lt;/A&gt;") + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "as XML" },
        // The framework's parser is quadratic in the references of one attribute.
        { "a value holding XML with an attribute of many references", s (document (good + "  <VALUE name=\"slow\"><D x=\"" + juce::String::repeatedString ("&amp;", 100000) + "\"/></VALUE>\r\n" + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "cannot be read" },
        { "a value holding escaped XML with an attribute of many references", s (document (good + valueElement ("audioSetup", "&lt;D x=&quot;" + juce::String::repeatedString ("&amp;amp;", 100000) + "&quot;/&gt;") + valueElement ("later", "1"))), { "windowX", "userNote", "later" }, "as XML" },
        { "a binary form whose last value is cut", std::string ("PROP\x02\0\0\0a\0"
                                                                "1\0b\0"
                                                                "2",
                                                                15),
          { "a" },
          "cut off" },
    };

    for (const auto& c : cases)
    {
        // The parser takes a pointer and a size, so these rows need no file on disk.
        const auto read = parseSettingsData (c.text.data(), c.text.size());
        EXPECT_EQ (read.status, Kind::damaged) << c.what;
        EXPECT_TRUE (read.problem.contains (c.problem)) << c.what << ": " << read.problem;

        std::vector<juce::String> keys;
        for (auto& [k, v] : read.values)
            keys.push_back (k);
        // Converting to juce::String before sorting gives the same order as the keys of the map;
        // sorting the char pointers would order them by address.
        std::vector<juce::String> expected (c.kept.begin(), c.kept.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (keys, expected) << c.what;

        // Some rows keep nothing, and at() would throw on a missing key.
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
    // Opening a FIFO for reading normally waits for a writer, and this test has none, so a plain
    // open would hang here.
    EXPECT_EQ (readSettingsFile (file).status, Kind::damaged);

    // Through a link it is the user's own special file and is left alone.
    const auto link = folder.getChildFile ("Link.settings");
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (readSettingsFile (link).status, Kind::unreadable);
    EXPECT_EQ (resolveLinks (link), file);

    // Removing the FIFO leaves the link dangling, which the second check below relies on.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (readSettingsFile (file).status, Kind::absent);
    EXPECT_EQ (readSettingsFile (link).status, Kind::absent) << "a dangling link is a file not made yet";

    ASSERT_TRUE (file.createDirectory());
    // Unlike the FIFO at the same path, a folder counts as unreadable, not as damaged settings.
    EXPECT_EQ (readSettingsFile (file).status, Kind::unreadable);
    ASSERT_TRUE (file.deleteRecursively());

    // Past the size limit only the first part is read, and the file is damaged.
    const auto head = document (valueElement ("first", "1"));
    ASSERT_TRUE (file.replaceWithText (head));
    // truncate also lengthens a file: the added part reads as zero bytes, which makes a file ten
    // bytes past the limit without writing them all.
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

    // With a limit of 128, the result 129 stands for "more than allowed"; 200 nested elements give
    // it, and so does a document type or a construct the framework's parser cannot handle. In text
    // that is not well-formed each '<' counts: "<a>&bad</a>" has two and gives 2, though its real
    // depth is 1. The attribute rows show that 100 references pass while 100000 do not.
    const std::vector<Case> cases {
        { "plain text", 0 },
        { "<a/>", 1 },
        { "<a><b/><c><d></d></c></a>", 3 },
        { "<a x='/>'><b y=\"<c>\">", 3 },
        { "< a>< b>", 2 },
        { "<!-- <a><b> --><a/>", 1 },
        { deepXml (200), 129 },
        { "<!DOCTYPE a [<!ENTITY e 'x'>]><a/>", 129 },
        // The bodies of sections and instructions hold no tags, whatever they look like.
        { "<a><![CDATA[</a><b>]]><?p </a>?><b/></a>", 2 },
        { juce::String::repeatedString ("<a><![CDATA[</]]>", 200), 129 },
        { juce::String::repeatedString ("<a><?p </?>", 200), 129 },
        // A text that is not well-formed may take the framework's parser anywhere: every
        // '<' in it counts.
        { juce::String::repeatedString ("<a x=\"<\">", 100), 129 },
        { "<a>&bad</a>", 2 },
        { "<a><?p?>text</a>", 129 },
        { "<a x=\"" + juce::String::repeatedString ("&amp;", 100000) + "\"/>", 129 },
        { "<a x=\"" + juce::String::repeatedString ("&amp;", 100) + "\"/>", 1 },
        { "<a><?p?> <b/></a>", 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (xmlNestingDepth (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), 128), c.depth) << c.text.substring (0, 40);
}

TEST (FrameworkBase64, OnlyTheFormTheWrapperWritesIsAccepted)
{
    // Copying the first byte of each int gives 1000 bytes, which on a little-endian machine run
    // through 0 to 255 repeatedly.
    juce::MemoryBlock block;
    for (int i = 0; i < 1000; ++i)
        block.append (&i, 1);
    const auto encoded = block.toBase64Encoding();

    struct Case
    {
        juce::String text;
        bool accepted;
    };

    // The count before the dot must match the number of characters after it: 1000 bytes need (1000
    // * 8 + 5) / 6 = 1334, so one fewer or one more is refused. 4294967296 would become 0 if cut
    // to 32 bits. The last row has the right length for its count, yet 17000000 exceeds the limit
    // of 16777216 bytes.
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

    // The message shows 40 characters, as the longest row would otherwise print more than 22
    // million.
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
    // The link text is relative and counts from the folder that holds the link, so the save has to
    // resolve it there and not against the working directory.
    ASSERT_EQ (::symlink ("dotfiles/Real.settings", file.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (writeSettingsText (file, "through", reason)) << reason;
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "through");
    struct stat info
    {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits; a replacement file made
    // with default permissions would fail here.
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    // A read-only file is the user's decision, even for a user who could replace it.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_FALSE (writeSettingsText (file, "replaced", reason));
    EXPECT_EQ (reason, "the file is read-only");
    EXPECT_EQ (target.loadFileAsString(), "through");

    // A folder in the file's place.
    const auto folderInPlace = folder.getChildFile ("Folder.settings");
    // create() also makes missing parent folders, so this one call puts a non-empty folder where
    // the settings file would go.
    ASSERT_TRUE (folderInPlace.getChildFile ("keep").create());
    EXPECT_FALSE (writeSettingsText (folderInPlace, "x", reason));
    EXPECT_TRUE (reason.contains ("folder")) << reason;
    EXPECT_TRUE (folderInPlace.getChildFile ("keep").existsAsFile());

    // Refused and successful saves alike must clean up after themselves, beside the link as well
    // as beside its target.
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
    // The kept name comes from the link's target, "Real.settings", and not from the link
    // "Test.settings".
    EXPECT_EQ (kept, folder.getChildFile ("Real.settings.corrupt")) << reason;
    EXPECT_EQ (kept.loadFileAsString(), "damaged");
    EXPECT_TRUE (file.isSymbolicLink()) << "the link is the user's and stays";
}

// The shared UI settings file under the same damage: it starts with what could be read,
// never blocks, and keeps the damaged file aside at its next write.
TEST_F (PropertiesFileIOTest, SharedSettingsFileSurvivesHostileFiles)
{
    // The stored 0 differs from the default, which is true as the FIFO part below shows, so a
    // false answer proves that the value came from the file.
    const auto deep = document (valueElement ("showTooltips", "0") + "  <VALUE name=\"deep\">" + deepXml (50000) + "</VALUE>\r\n");
    ASSERT_TRUE (file.replaceWithText (deep));
    {
        // Each scope ends one settings object before the next reads the path, so the second sees
        // what was written and not what the first held in memory.
        SharedSettingsFile settings (file);
        EXPECT_FALSE (settings.getBool ("showTooltips"));
        EXPECT_EQ (file.loadFileAsString(), deep) << "reading never moves the file";
        // The first write is the moment at which the damaged file moves aside and the values read
        // from it go into a new one.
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
    // The copy kept by the first part is removed, so whatever stands there afterwards was put
    // there by this part.
    ASSERT_TRUE (folder.getChildFile ("Test.settings.corrupt").deleteFile());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    {
        SharedSettingsFile settings (file);
        // Nothing can be read from a FIFO, so the default answers.
        EXPECT_TRUE (settings.getBool ("showTooltips"));
        ASSERT_TRUE (settings.setValue ("showTooltips", false));
        EXPECT_TRUE (file.existsAsFile());
        struct stat info
        {};
        // lstat looks at the entry itself and does not open it, so it cannot block on the FIFO.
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
        // The 30000 keys from the file and showTooltips make 30001; a smaller number would mean
        // that the save lost some.
        EXPECT_EQ (fresh.getUserSettings()->getAllProperties().size(), 30001);
    }

    // A link is written through.
    const auto target = folder.getChildFile ("Real.settings");
    // The file is moved away so that the link can take over its path.
    ASSERT_TRUE (file.moveFileTo (target));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    {
        SharedSettingsFile settings (file);
        ASSERT_TRUE (settings.setValue ("tooltipsOffHintShown", 2));
    }
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (target.loadFileAsString().contains ("tooltipsOffHintShown"));
}

// A compressed binary file whose stream is damaged is damaged, never a good empty file.
TEST_F (PropertiesFileIOTest, DamagedCompressedFilesAreDamaged)
{
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        juce::PropertiesFile written (file, options);
        written.setValue ("userNote", "keep me");
        written.setValue ("windowX", "12");
        ASSERT_TRUE (written.save());
    }

    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));
    // The undamaged bytes must pass first, otherwise the failures below would prove nothing about
    // the damage.
    ASSERT_EQ (parseSettingsData (good.getData(), good.getSize()).status, Kind::ok);

    const std::string whole (static_cast<const char*> (good.getData()), good.getSize());
    auto flipped = whole;
    // Bytes 0 to 3 are the mark "CPRP", so index 4 is the first byte of the compressed stream.
    // Inverting all its bits spoils the stream while the file is still recognised as the
    // compressed form.
    flipped[4] = (char) (flipped[4] ^ 0xff);

    juce::MemoryOutputStream gzipped;
    {
        // The compressor finishes its stream when it is destroyed, so the scope has to close
        // before the buffer is used.
        juce::GZIPCompressorOutputStream gzip (gzipped, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip.write (whole.data() + 4, whole.size() - 4);
    }

    // A stream that inflates far past the size limit from a small file.
    juce::MemoryOutputStream bomb;
    bomb << "CPRP";
    {
        juce::GZIPCompressorOutputStream zip (bomb, 9);
        // One value is announced, its name "huge" ends with the zero byte, and the rest is its
        // text.
        zip.writeInt (1);
        zip << "huge";
        zip.writeByte (0);
        // The megabyte block holds the letter z, so no zero byte ends the value early, and such
        // repetition compresses to very little.
        const std::vector<char> zeros ((size_t) 1 << 20, 'z');
        // The condition includes equality, so the text written exceeds the limit even if the limit
        // is a whole number of blocks.
        for (size_t written = 0; written <= maxSettingsFileBytes; written += zeros.size())
            zip.write (zeros.data(), zeros.size());
    }

    struct Case
    {
        const char* what;
        std::string data;
        const char* problem;
    };

    // The last four bytes of a zlib stream are its checksum. Without them all the data may already
    // have come out, yet the file must still count as cut off.
    const std::vector<Case> cases {
        { "its first data byte flipped", flipped, "compressed data is damaged" },
        { "its stream cut to 10 bytes", whole.substr (0, 10), "cut off" },
        { "a gzip stream", "CPRP" + std::string (static_cast<const char*> (gzipped.getData()), gzipped.getDataSize()), "compressed data is damaged" },
        { "its stream cut before its end", whole.substr (0, whole.size() - 4), "cut off" },
        { "an inflate bomb", std::string (static_cast<const char*> (bomb.getData()), bomb.getDataSize()), "inflates to more than" },
    };

    for (const auto& c : cases)
    {
        const auto read = parseSettingsData (c.data.data(), c.data.size());
        EXPECT_EQ (read.status, Kind::damaged) << c.what;
        EXPECT_TRUE (read.problem.contains (c.problem)) << c.what << ": " << read.problem;
    }
}

// Reading is linear in the file's size: the framework's own reader is quadratic in the
// references of one value (minutes for this one).
TEST_F (PropertiesFileIOTest, AValueOfManyReferencesIsReadWhole)
{
    // At five bytes per "&amp;" the value takes 8000000 bytes in the file and becomes 1600000
    // characters.
    constexpr int references = 1600000;
    const auto text = document (valueElement ("many", juce::String::repeatedString ("&amp;", references)) + valueElement ("after", "1"));
    const auto read = parseSettingsData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // This has to be an ASSERT, since at() would throw if the values were missing.
    ASSERT_EQ (read.status, Kind::ok) << read.problem;
    EXPECT_EQ (read.values.at ("many"), juce::String::repeatedString ("&", references));
    // The value behind the long one shows that reading went on to the end of the document.
    EXPECT_EQ (read.values.at ("after"), "1");
}

// A link to someone else's file (a text file, a system file) is never read as damaged
// settings: it must be neither moved nor written.
TEST_F (PropertiesFileIOTest, ALinkToAFileThatIsNoSettingsFileIsUnreadable)
{
    const auto notes = folder.getChildFile ("notes.txt");

    // Three kinds of foreign content are tried: plain text, an empty file, and a well-formed
    // document with another root element.
    for (const auto& content : { juce::String ("my own notes\n"), juce::String(), juce::String ("<html><body/></html>") })
    {
        ASSERT_TRUE (notes.replaceWithText (content));
        // This removes the link left by the round before, not the notes it points to; symlink
        // fails if the name is taken.
        file.deleteFile();
        ASSERT_EQ (::symlink (notes.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        const auto read = readSettingsFile (file);
        EXPECT_EQ (read.status, Kind::unreadable) << content;
        EXPECT_TRUE (read.problem.contains ("not a settings file")) << read.problem;
        EXPECT_TRUE (read.values.empty());
    }

    // A damaged settings file behind the link is still damaged settings.
    ASSERT_TRUE (notes.replaceWithText (document (valueElement ("a", "1")).dropLastCharacters (4)));
    EXPECT_EQ (readSettingsFile (file).status, Kind::damaged);
}

TEST_F (PropertiesFileIOTest, ReplacingADamagedFileKeepsItBesideItsLinkTarget)
{
    const auto target = folder.getChildFile ("dotfiles").getChildFile ("Real.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("damaged"));
    // An older kept copy already has the name, so the check below on "damaged" shows that the
    // newer one replaces it.
    ASSERT_TRUE (target.getSiblingFile ("Real.settings.corrupt").replaceWithText ("older damage"));
    ASSERT_EQ (::symlink ("dotfiles/Real.settings", file.getFullPathName().toRawUTF8()), 0);

    juce::File kept;
    juce::String reason;
    ASSERT_TRUE (replaceKeepingAside (file, "rewritten", kept, reason)) << reason;
    EXPECT_EQ (kept, target.getSiblingFile ("Real.settings.corrupt"));
    EXPECT_EQ (kept.loadFileAsString(), "damaged");
    EXPECT_EQ (target.loadFileAsString(), "rewritten");
    EXPECT_TRUE (file.isSymbolicLink()) << "the link is the user's and stays";

    // A kept name that cannot be replaced leaves everything as it was.
    ASSERT_TRUE (target.replaceWithText ("damaged again"));
    ASSERT_TRUE (kept.deleteFile());
    // A folder with something in it cannot be overwritten by a rename, which forces the step of
    // keeping the old file to fail.
    ASSERT_TRUE (kept.getChildFile ("inside").create());
    EXPECT_FALSE (replaceKeepingAside (file, "lost", kept, reason));
    EXPECT_TRUE (reason.contains ("cannot be replaced")) << reason;
    // After the failure the damaged text must still be in place: the new text may go in once the
    // old one is kept, not before.
    EXPECT_EQ (target.loadFileAsString(), "damaged again");
    EXPECT_TRUE (target.getSiblingFile ("Real.settings.corrupt").getChildFile ("inside").existsAsFile());
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
}

// At every moment of the swap a settings file stands at the path (a kill at any point
// leaves the old file or the new one), watched from a second thread.
TEST_F (PropertiesFileIOTest, ADamagedFileIsReplacedWithoutAMomentWithoutAFile)
{
    // Twelve megabytes on each side make the replacement last long enough for the watcher to look
    // many times while it runs.
    const auto damaged = juce::String::repeatedString ("x", 12 * 1024 * 1024);
    const auto rewritten = juce::String::repeatedString ("y", 12 * 1024 * 1024);

    for (int round = 0; round < 3; ++round)
    {
        // The file is put in place before the watcher starts, so a gap it reports belongs to the
        // replacement and not to this setup.
        ASSERT_TRUE (file.replaceWithText (damaged));
        std::atomic<bool> done { false }, missing { false };
        std::thread watcher ([&] {
            struct stat info
            {};
            // The loop asks without pausing and records a miss instead of failing at once, which
            // leaves the verdict to the main thread.
            while (! done.load())
                if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
                    missing = true;
        });

        juce::File kept;
        juce::String reason;
        const bool replaced = replaceKeepingAside (file, rewritten, kept, reason);
        // The watcher is stopped and joined before the next ASSERT, which returns from the test on
        // failure; destroying a thread that is still joinable ends the program.
        done = true;
        watcher.join();

        ASSERT_TRUE (replaced) << reason;
        EXPECT_FALSE (missing.load()) << "round " << round;
        // Both texts are ASCII, so the length in characters equals the size in bytes, 12582912
        // each.
        EXPECT_EQ (kept.getSize(), (juce::int64) damaged.length());
        EXPECT_EQ (file.getSize(), (juce::int64) rewritten.length());
    }
}
