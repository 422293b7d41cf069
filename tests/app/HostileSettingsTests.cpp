/*
 * Drives the real application through a table of cases, where a case pairs a function that lays
 * out files in a fresh temporary home with one that judges what is left after the quit. runCase
 * ties the two together: it prepares the home, notes the wrapper file's text, starts the
 * application as a child process, waits until it is up, sends the quit signal and demands exit
 * code 0. The judging comes last because it reads what the application saved on its way out and
 * the finished log. The same table runs twice, once headless and once with a window under Xvfb,
 * and both runs share one 50 MB file made on first use.
 */
#include "processor/PluginProcessor.h"
#include "ui-toolkit/services/DeepXml.h"
#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"
#include "support/XvfbSession.h"
#include "ui-toolkit/services/PropertiesFileIO.h"

#include <gtest/gtest.h>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "LogTail.h"
#include "X11Windows.h"

#include <X11/Xlib.h>

#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// The real application started on settings files a crash, a full disk, a sync tool or a
// bad copy could leave behind: it must start, answer the quit signal, keep the user's
// other settings and keep a damaged file aside.
using namespace corvane::test;

namespace
{
// The headless test starts no X server for this name; it is handed to the application as its
// display.
constexpr const char* headlessDisplay = ":1999";
// The case titles spell this number out by hand, so a change here has to be made there too.
constexpr int deepNesting = 50000;
// A started application has been up this long before it is asked to quit.
constexpr int upBeforeQuitMs = 1500;
// The default of HostileCase::quitWithin. runCase also subtracts it from a case's own limit to
// find how much longer than usual the case may take to show its window.
constexpr int quitWithinMs = 15000;
// The 50 MB file: reading and saving it may take a while in a sanitized build.
constexpr int largeQuitWithinMs = 90000;
constexpr int windowWithinMs = 20000;
// The keys run from key0 to key699999, and a check looks up the last one by its literal name, so
// the two must change together. A line with a six-digit number is 80 bytes, so the file comes to a
// little over 50 MB.
constexpr int manyKeysLarge = 700000;
// The application's peak memory at start, with room for a sanitized build, and far below
// what an unlimited read of a file that inflates to gigabytes would take.
constexpr int boundedMemoryMb = 1024;

// The settings file that lies apart from the wrapper's, in a folder of its own. write() creates
// that folder; a case that puts something else than text here has to create it first.
juce::File sharedFileIn (const TempHome& home)
{
    return home.getConfig().getChildFile ("Ostrel Audio").getChildFile ("OstrelUI.settings");
}

// The suffix follows the whole name, so "x.settings" becomes "x.settings.corrupt" in the same
// folder. For a link this is a name beside the link, not beside its target.
juce::File keptAside (const juce::File& f)
{
    return f.getSiblingFile (f.getFileName() + ".corrupt");
}

using corvane::test::deepXml;

// Neither argument is escaped, so callers pass the text as it must stand in the file: "a &amp; b"
// for a value read as "a & b", or a bare '&' to break the markup on purpose.
juce::String value (const juce::String& name, const juce::String& v)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + v + "\"/>\r\n";
}

// The header, the blank line and the CRLF endings are part of what is tested: the good-file case
// compares the start of the application's saved file with this text byte for byte.
juce::String document (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n" + body + "</PROPERTIES>\r\n";
}

// The role a saved state restores in a fresh processor; -1 when it restores nothing.
int restoredMode (const juce::String& base64)
{
    // JUCE's text form is a byte count, a dot and then the data. Text that does not decode, or
    // decodes to no bytes, is turned away here before a processor is built.
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (base64) || data.getSize() == 0)
        return -1;

    // Declared before the processor that is given it, so it is destroyed after it.
    corvane::group::GroupRegistry registry;
    CorvaneSummingAudioProcessor p (registry);
    // A fresh processor has a mode of its own, so the mode alone cannot tell a restored state from
    // a refused one. The revision going up by exactly one is taken as the sign that the state was
    // accepted.
    const auto before = p.stateRevision.load();
    p.setStateInformation (data.getData(), (int) data.getSize());
    return p.stateRevision.load() == before + 1 ? p.getMode() : -1;
}

// What the user set that must survive every case.
const juce::String userNote ("kept across starts");

// With an empty state the "filterState" entry is left out altogether, as on a first start, and the
// checks then expect role 0. The state goes in unescaped, which lets a case pass a malformed one.
juce::String userSettings (const juce::String& state)
{
    return value ("userNote", userNote) + (state.isEmpty() ? juce::String() : value ("filterState", state));
}

// The 50 MB file of many keys, made once per run and deleted when the run ends.
class LargeManyKeysFile
{
public:
    static const juce::File& get()
    {
        // Built at the first call, from the prepare step that needs it, and reused by the second
        // test. Being static, it is destroyed at normal program exit, which is what deletes the
        // file.
        static LargeManyKeysFile instance;
        return instance.file;
    }

    ~LargeManyKeysFile() { file.deleteFile(); }

private:
    LargeManyKeysFile()
    {
        // The stream is a local, so it is flushed and closed when the constructor ends and the
        // file is whole before get() first returns it.
        juce::FileOutputStream out (file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
            << userSettings ({});
        // The name and the text both carry the number, so the check can tell that the last key
        // still has its own value and not a neighbour's.
        for (int i = 0; i < manyKeysLarge; ++i)
            out << "  <VALUE name=\"key" << i << "\" val=\"a value of the many-keys file, number " << i << "\"/>\r\n";
        out << "</PROPERTIES>\r\n";
    }

    const juce::File file = juce::File::createTempFile ("corvane-many-keys.settings");
};

// A failed ASSERT here leaves this helper but not the lambda that called it. runCase therefore
// counts the fatal failures after the prepare step instead of relying on an early return.
void write (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    // The null line ending tells JUCE to leave the text's own line endings alone, so the file
    // holds exactly the given text, lone line feeds included.
    ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
}

// Works on the UTF-8 bytes, because a search from an index in a juce::String has to walk there
// from the start, which adds up to quadratic time over 60 000 hits. The search resumes one byte
// after a hit, so overlapping hits count: "aa" is found twice in "aaa".
int countOf (const juce::String& text, const char* what)
{
    const std::string_view all (text.toRawUTF8(), text.getNumBytesAsUTF8());
    int n = 0;
    for (auto i = all.find (what); i != std::string_view::npos; i = all.find (what, i + 1))
        ++n;
    return n;
}

// What a check gets to see once the application has ended. The home is held by reference, so a Run
// must not be kept beyond the case that made it.
struct Run
{
    const TempHome& home;
    juce::String log;
    // The wrapper file's text before the start, empty when a link, a FIFO, a folder or nothing
    // stood in its place.
    juce::String original;
};

// The cases fill this by position and leave off the tail where the defaults fit. Several
// neighbouring fields are ints, so a new field in the middle or a changed order could shift values
// without a compile error.
struct HostileCase
{
    juce::String what;
    std::function<void (const TempHome&)> prepare;
    std::function<void (const Run&)> check;
    int quitSignal = SIGTERM;
    // A longer limit also lengthens the wait for the window, since a file that is slow to save is
    // slow to read as well.
    int quitWithin = quitWithinMs;
    // The wrapper is saved into a file-size limit (a full disk) with SIGXFSZ ignored.
    int fileSizeLimitKb = 0;
    // Set where the failure comes from a folder's permission bits. These do not bind root, whose
    // save would succeed, so runCase passes over the case.
    bool needsNonRoot = false;
    // When set, the application's peak resident memory over its whole run stays below this.
    int peakMemoryBelowMb = 0;
};

// A zlib stream of zeros that inflates to `gigabytes` GB, a few MB long, with no end: one
// fully flushed block repeated (a full flush starts the next block afresh, so every block
// after the first is the same bytes), after the framework's compressed-binary magic.
juce::MemoryBlock compressedBinaryInflatingTo (int gigabytes)
{
    // One MiB of zeros a block, so 1024 blocks make a gigabyte once inflated.
    constexpr size_t blockBytes = (size_t) 1 << 20;
    const std::vector<unsigned char> zeros (blockBytes, 0);
    std::vector<unsigned char> out (blockBytes);
    z_stream z {};
    deflateInit (&z, Z_BEST_COMPRESSION);

    // Compresses one more block of zeros on the same stream and returns just the bytes it added.
    // The output buffer is as large as the input, which is ample for zeros, so one call finishes
    // the flush.
    const auto deflated = [&] {
        z.next_in = const_cast<unsigned char*> (zeros.data());
        z.avail_in = (uInt) zeros.size();
        z.next_out = out.data();
        z.avail_out = (uInt) out.size();
        deflate (&z, Z_FULL_FLUSH);
        return juce::MemoryBlock (out.data(), out.size() - z.avail_out);
    };

    juce::MemoryBlock file ("CPRP", 4);
    // Kept apart from the repeated block because it carries the zlib header, which may stand once
    // at the start of the stream.
    const auto first = deflated();
    file.append (first.getData(), first.getSize());
    const auto repeated = deflated();
    deflateEnd (&z);

    // Starts at 1 because the first block is already in: for 4 GB there are 4096 blocks, of which
    // this loop and the earlier append place 4095 and 1.
    for (int i = 1; i < gigabytes * 1024; ++i)
        file.append (repeated.getData(), repeated.getSize());

    return file;
}

// The saved file as the framework would read it (the reader's own tests compare the two).
juce::String savedValue (const TempHome& home, const juce::String& key)
{
    // Demands a file that reads as ok, not just one whose values could be recovered: what the
    // application saves must be whole. Otherwise the problem comes back in angle brackets, so a
    // failing comparison prints it. A missing key gives an empty string.
    const auto read = moskin7::ui::detail::readSettingsFile (settingsFileIn (home.getHome()));
    const auto found = read.values.find (key);
    return read.status != moskin7::ui::detail::SettingsRead::Kind::ok ? juce::String ("<" + read.problem + ">")
           : found == read.values.end()                               ? juce::String()
                                                                      : found->second;
}

// What every case must show of the wrapper file after the quit.
void expectUserSettingsKept (const Run& run, int mode)
{
    const auto& home = run.home;
    EXPECT_TRUE (settingsFileIn (home.getHome()).existsAsFile());
    EXPECT_EQ (savedValue (home, "userNote"), userNote);
    // The mode tells a kept state from a replaced one: 1 where the case wrote the bus state in a
    // usable form, 0 where it wrote none or one that cannot be restored. A state that restores
    // nothing gives -1 and fails both.
    EXPECT_EQ (restoredMode (savedValue (home, "filterState")), mode) << "the processor state is saved";
}

juce::String linkText (const juce::File& link)
{
    // readlink adds no terminating zero, so the text is built from the returned length. A path
    // that is no link gives a negative length and the "<no link>" text.
    char text[4096];
    const auto n = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text));
    return n > 0 ? juce::String::fromUTF8 (text, (int) n) : juce::String ("<no link>");
}

// Fits the wrapper file alone, since run.original holds that file's text and not the shared one's.
void expectKeptAside (const Run& run, const juce::File& f)
{
    EXPECT_EQ (keptAside (f).loadFileAsString(), run.original) << "the damaged file is kept aside unchanged";
    EXPECT_TRUE (run.log.contains (keptAside (f).getFullPathName())) << "a note names the kept file";
}

// The lambdas capture by value because the locals here are gone by the time runCase calls them.
// Each test builds the table anew.
std::vector<HostileCase> hostileCases()
{
    // Mode 1 is used so that a state that survived differs from the 0 the checks expect when the
    // state was lost or was not there.
    const auto bus = stateOfMode (1);
    const auto wrapper = [] (const TempHome& h) { return settingsFileIn (h.getHome()); };

    std::vector<HostileCase> cases;

    // The damage comes after the user's values, so the case asks for two things at once: the
    // values before it are saved again, and the whole original is put aside.
    cases.push_back ({ "wrapper file nested 50 000 deep",
                       [=] (const TempHome& h) { write (wrapper (h), document (userSettings (bus) + "  <VALUE name=\"deep\">" + deepXml (deepNesting) + "</VALUE>\r\n")); },
                       [=] (const Run& r) { expectUserSettingsKept (r, 1); expectKeptAside (r, wrapper (r.home)); } });

    cases.push_back ({ "shared file nested 50 000 deep",
                       [=] (const TempHome& h) {
                           // The wrapper file is good here, so the damage in the shared file must
                           // not cost the user the bus role.
                           write (wrapper (h), document (userSettings (bus)));
                           write (sharedFileIn (h), document (value ("showTooltips", "0") + "  <VALUE name=\"deep\">" + deepXml (deepNesting) + "</VALUE>\r\n"));
                       },
                       [=] (const Run& r) {
                           expectUserSettingsKept (r, 1);
                           // Kept in place until the next write of the shared file, which moves it aside.
                           const auto shared = sharedFileIn (r.home);
                           EXPECT_TRUE (shared.loadFileAsString().contains ("<a><a><a>") || keptAside (shared).loadFileAsString().contains ("<a><a><a>"));
                       } });

    // The number before the dot is the claimed byte count: a negative one, 4294967297, which is
    // 2^32 + 1 and would shrink to 1 in 32 bits, and 2147483648, one more than a signed 32-bit
    // integer holds. The note beside it must survive while the state falls back to role 0.
    for (const char* badState : { "-1.AAAA", "4294967297.AAAAAAAA", "2147483648.AAAA" })
        cases.push_back ({ "\"filterState\" of size " + juce::String (badState).upToFirstOccurrenceOf (".", false, false),
                           [=] (const TempHome& h) { write (wrapper (h), document (userSettings (badState))); },
                           [=] (const Run& r) { expectUserSettingsKept (r, 0); expectKeptAside (r, wrapper (r.home)); } });

    // Both values are complete in what remains, yet the file still counts as damaged and has to be
    // put aside.
    cases.push_back ({ "wrapper file missing only its closing tag",
                       [=] (const TempHome& h) { write (wrapper (h), document (userSettings (bus)).upToLastOccurrenceOf ("</PROPERTIES>", false, false)); },
                       [=] (const Run& r) { expectUserSettingsKept (r, 1); expectKeptAside (r, wrapper (r.home)); } });

    // The text ends right after the last "<VALUE ", so the two earlier entries are whole. The
    // cut-off "later" entry may be lost, and the check does not ask for it.
    cases.push_back ({ "wrapper file cut inside a value",
                       [=] (const TempHome& h) { write (wrapper (h), document (userSettings (bus) + value ("later", "lost")).upToLastOccurrenceOf ("name=\"lat", false, false)); },
                       [=] (const Run& r) { expectUserSettingsKept (r, 1); expectKeptAside (r, wrapper (r.home)); } });

    cases.push_back ({ "wrapper file with 60 000 keys",
                       [=] (const TempHome& h) {
                           juce::MemoryOutputStream body;
                           body << userSettings (bus);
                           for (int i = 0; i < 60000; ++i)
                               body << value ("key" + juce::String (i), juce::String (i));
                           write (wrapper (h), document (body.toUTF8()));
                       },
                       [=] (const Run& r) {
                           expectUserSettingsKept (r, 1);
                           const auto saved = wrapper (r.home).loadFileAsString();
                           // The user's own entries do not begin with "key", so they are not
                           // counted. A lost key and a doubled key both change the number.
                           EXPECT_EQ (countOf (saved, "<VALUE name=\"key"), 60000);
                           EXPECT_FALSE (keptAside (wrapper (r.home)).exists()) << "a good file is not damaged";
                       } });

    cases.push_back ({ "wrapper file with 700 000 keys (50 MB)",
                       [=] (const TempHome& h) { ASSERT_TRUE (LargeManyKeysFile::get().copyFileTo (wrapper (h))); },
                       [=] (const Run& r) {
                           // One read of the 50 MB file for every check.
                           const auto read = moskin7::ui::detail::readSettingsFile (wrapper (r.home));
                           // Fatal, so the look-ups below are not tried on a file that could not
                           // be read.
                           ASSERT_EQ (read.status, moskin7::ui::detail::SettingsRead::Kind::ok) << read.problem;
                           // The prefix leaves out userNote, the state and whatever the wrapper
                           // adds itself, which would otherwise spoil the count.
                           const auto keys = std::count_if (read.values.begin(), read.values.end(), [] (const auto& v) { return v.first.startsWith ("key"); });
                           EXPECT_EQ (keys, manyKeysLarge) << "every key is kept";
                           EXPECT_EQ (read.values.at ("userNote"), userNote);
                           EXPECT_EQ (read.values.at ("key699999"), "a value of the many-keys file, number 699999");
                           EXPECT_EQ (restoredMode (read.values.at ("filterState")), 0);
                           EXPECT_FALSE (keptAside (wrapper (r.home)).exists());
                       },
                       SIGTERM, largeQuitWithinMs });

    cases.push_back ({ "shared file with 30 000 keys",
                       [=] (const TempHome& h) {
                           write (wrapper (h), document (userSettings (bus)));
                           juce::MemoryOutputStream body;
                           for (int i = 0; i < 30000; ++i)
                               body << value ("key" + juce::String (i), juce::String (i));
                           write (sharedFileIn (h), document (body.toUTF8()));
                       },
                       [=] (const Run& r) {
                           expectUserSettingsKept (r, 1);
                           // The count must hold whether the application rewrote the shared file
                           // or left it untouched.
                           EXPECT_EQ (countOf (sharedFileIn (r.home).loadFileAsString(), "<VALUE name=\"key"), 30000);
                       } });

    // Opening a FIFO for reading blocks until a writer appears, and here none does, so a plain
    // open would hang the application at its start. There are no user values in it, so the check
    // asks for a fresh state alone.
    cases.push_back ({ "FIFO in place of the wrapper file",
                       [=] (const TempHome& h) { ASSERT_EQ (::mkfifo (wrapper (h).getFullPathName().toRawUTF8(), 0644), 0); },
                       [=] (const Run& r) {
                           EXPECT_EQ (restoredMode (savedValue (r.home, "filterState")), 0);
                           struct stat info
                           {};
                           // Examined with lstat because opening the FIFO to look at it would
                           // block the test as well.
                           ASSERT_EQ (::lstat (keptAside (wrapper (r.home)).getFullPathName().toRawUTF8(), &info), 0);
                           EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the FIFO is kept aside";
                       } });

    cases.push_back ({ "FIFO in place of the shared file",
                       [=] (const TempHome& h) {
                           write (wrapper (h), document (userSettings (bus)));
                           // mkfifo creates no folders, unlike write(), so the shared file's
                           // folder is made first.
                           ASSERT_TRUE (sharedFileIn (h).getParentDirectory().createDirectory());
                           ASSERT_EQ (::mkfifo (sharedFileIn (h).getFullPathName().toRawUTF8(), 0644), 0);
                       },
                       [=] (const Run& r) { expectUserSettingsKept (r, 1); } });

    // A damaged file that cannot be kept aside (a folder of the user's holds that name)
    // is the only copy of what it holds: it is left exactly as it was, never saved over.
    cases.push_back ({ "a damaged wrapper file whose kept-aside name is a folder",
                       [=] (const TempHome& h) {
                           write (wrapper (h), document (userSettings (bus)).upToLastOccurrenceOf ("</PROPERTIES>", false, false));
                           // write() creates the parent of the file it writes, and that is what
                           // puts a folder under the kept-aside name. The file in it shows
                           // afterwards that the folder was neither emptied nor replaced.
                           write (keptAside (wrapper (h)).getChildFile ("older"), "kept by the user");
                       },
                       [=] (const Run& r) {
                           EXPECT_EQ (wrapper (r.home).loadFileAsString(), r.original) << "the damaged file is left byte for byte";
                           EXPECT_EQ (keptAside (wrapper (r.home)).getChildFile ("older").loadFileAsString(), "kept by the user");
                       } });

    // Each link's text is relative to its own folder, and the two folders differ.
    cases.push_back ({ "the wrapper file is a chain of two links",
                       [=] (const TempHome& h) {
                           write (h.getHome().getChildFile ("dotfiles/Corvane Summing.settings"), document (userSettings ({})));
                           const auto second = h.getHome().getChildFile ("links/deeper/second");
                           ASSERT_TRUE (second.getParentDirectory().createDirectory());
                           // Taken from links/deeper, the two steps up lead to the home and then
                           // into dotfiles. Taken from the settings folder, where the first link
                           // lies, the same text would lead out of the home.
                           ASSERT_EQ (::symlink ("../../dotfiles/Corvane Summing.settings", second.getFullPathName().toRawUTF8()), 0);
                           ASSERT_EQ (::symlink ("../links/deeper/second", wrapper (h).getFullPathName().toRawUTF8()), 0);
                       },
                       [=] (const Run& r) {
                           // Both links must still carry their own text. A save that put a new
                           // file over either name would have turned that link into a plain file.
                           EXPECT_EQ (linkText (wrapper (r.home)), "../links/deeper/second");
                           EXPECT_EQ (linkText (r.home.getHome().getChildFile ("links/deeper/second")), "../../dotfiles/Corvane Summing.settings");
                           expectUserSettingsKept (r, 0);
                           EXPECT_TRUE (r.home.getHome().getChildFile ("dotfiles/Corvane Summing.settings").loadFileAsString().contains ("filterState"))
                               << "the save reaches the target";
                       } });

    // Inflated without a limit, the file would take 4 GB before anything reads it.
    const auto inflating = std::make_shared<const juce::MemoryBlock> (compressedBinaryInflatingTo (4));
    // The compressed bytes sit behind a shared pointer, so copying the lambdas does not copy a few
    // MB with them. The trailing values are no file-size limit, no need for a non-root user, and
    // the memory bound.
    cases.push_back ({ "a compressed wrapper file that inflates to 4 GB",
                       [=] (const TempHome& h) {
                           ASSERT_TRUE (wrapper (h).getParentDirectory().createDirectory());
                           ASSERT_TRUE (wrapper (h).replaceWithData (inflating->getData(), inflating->getSize()));
                       },
                       [=] (const Run& r) {
                           EXPECT_EQ (restoredMode (savedValue (r.home, "filterState")), 0);
                           juce::MemoryBlock kept;
                           EXPECT_TRUE (keptAside (wrapper (r.home)).loadFileAsData (kept));
                           // Compared as bytes, since the content is binary and would not survive
                           // being read as text.
                           EXPECT_TRUE (kept == *inflating) << "it is kept aside unchanged";
                       },
                       SIGTERM, quitWithinMs, 0, false, boundedMemoryMb });

    // A good file keeps every value and its order (new keys follow), as the framework's
    // properties file keeps them.
    const auto goodBody = value ("zeta", "last in the alphabet") + value ("alpha", "a &amp; b") + value ("userNote", userNote)
                          + "  <VALUE name=\"audioSetup\">\r\n    <DEVICESETUP deviceType=\"ALSA\"/>\r\n  </VALUE>\r\n" + value ("filterState", bus);
    // "zeta" stands before "alpha" so that a save that sorts its keys is caught, and the "&amp;"
    // has to come out escaped again.
    cases.push_back ({ "a good wrapper file",
                       [=] (const TempHome& h) { write (wrapper (h), document (goodBody)); },
                       [=] (const Run& r) {
                           expectUserSettingsKept (r, 1);
                           const auto saved = wrapper (r.home).loadFileAsString();
                           // The first three entries are compared byte for byte. The nested audio
                           // set-up and the state are checked by their position in the file, and
                           // the state also by restoring it.
                           EXPECT_TRUE (saved.startsWith (document (value ("zeta", "last in the alphabet") + value ("alpha", "a &amp; b") + value ("userNote", userNote)).upToLastOccurrenceOf ("</PROPERTIES>", false, false)))
                               << saved;
                           EXPECT_LT (saved.indexOf ("name=\"audioSetup\""), saved.indexOf ("name=\"filterState\""));
                           EXPECT_GT (saved.indexOf ("name=\"shouldMuteInput\""), saved.indexOf ("name=\"filterState\"")) << "the wrapper's new key is saved after them";
                           EXPECT_FALSE (keptAside (wrapper (r.home)).exists());
                           // A good file must not set off any note about settings files in the
                           // log.
                           EXPECT_FALSE (r.log.contains ("settings file")) << r.log;
                       } });

    // By default SIGHUP ends a process on the spot. The case demands the same orderly quit as for
    // SIGTERM: exit code 0 and a saved state.
    cases.push_back ({ "SIGHUP (the terminal closed)",
                       [=] (const TempHome& h) { write (wrapper (h), document (userSettings ({}))); },
                       [=] (const Run& r) { expectUserSettingsKept (r, 0); },
                       SIGHUP });

    // Creating "keep" creates the folder above it under the wrapper file's name. The save cannot
    // succeed then, but the application must still quit with code 0 and log the failure.
    cases.push_back ({ "a folder in place of the wrapper file",
                       [=] (const TempHome& h) { ASSERT_TRUE (wrapper (h).getChildFile ("keep").create()); },
                       [=] (const Run& r) {
                           EXPECT_TRUE (wrapper (r.home).getChildFile ("keep").existsAsFile());
                           EXPECT_TRUE (r.log.contains ("\"" + wrapper (r.home).getFullPathName() + "\" could not be saved (")) << r.log;
                       } });

    // Over a full disk the old file stays as it was and the failure is reported. The
    // user's note is long so the new file cannot fit where the log still does.
    const auto longNote = juce::String::repeatedString ("n", 8000);
    // The last value is the file-size limit in KB: 6 KB is 6144 bytes, and the note alone is 8000,
    // so the new file fails part of the way. The test writes the original itself, outside that
    // limit.
    cases.push_back ({ "a save that does not fit (full disk)",
                       [=] (const TempHome& h) { write (wrapper (h), document (value ("long", longNote) + userSettings ({}))); },
                       [=] (const Run& r) {
                           EXPECT_EQ (wrapper (r.home).loadFileAsString(), r.original);
                           EXPECT_TRUE (r.log.contains ("\"" + wrapper (r.home).getFullPathName() + "\" could not be saved (File too large)")) << r.log;
                       },
                       SIGTERM, quitWithinMs, 6 });

    // Renaming a new file over a read-only one succeeds when the folder is writable, so the system
    // alone would not protect it. The expected message is the application's own and holds for root
    // too, hence no needsNonRoot.
    cases.push_back ({ "a read-only wrapper file",
                       [=] (const TempHome& h) {
                           write (wrapper (h), document (userSettings ({})));
                           ASSERT_EQ (::chmod (wrapper (h).getFullPathName().toRawUTF8(), 0444), 0);
                       },
                       [=] (const Run& r) {
                           EXPECT_EQ (wrapper (r.home).loadFileAsString(), r.original);
                           struct stat info
                           {};
                           ASSERT_EQ (::stat (wrapper (r.home).getFullPathName().toRawUTF8(), &info), 0);
                           // The mask drops the file-type bits that st_mode also carries and
                           // leaves the permissions.
                           EXPECT_EQ (info.st_mode & 07777, 0444u);
                           EXPECT_TRUE (r.log.contains ("could not be saved (the file is read-only)")) << r.log;
                       } });

    cases.push_back ({ "a read-only settings folder",
                       [=] (const TempHome& h) {
                           write (wrapper (h), document (userSettings ({})));
                           // Done after the files are written, since nothing can be created in the
                           // folder from here on. The check gives the permission back first,
                           // because files in such a folder cannot be deleted either.
                           ASSERT_EQ (::chmod (h.getConfig().getFullPathName().toRawUTF8(), 0555), 0);
                       },
                       [=] (const Run& r) {
                           ::chmod (r.home.getConfig().getFullPathName().toRawUTF8(), 0755);
                           EXPECT_EQ (wrapper (r.home).loadFileAsString(), r.original);
                           EXPECT_TRUE (r.log.contains ("could not be saved (Permission denied)")) << r.log;
                       },
                       SIGTERM, quitWithinMs, 0, true });

    cases.push_back ({ "the wrapper file is a link into a dotfiles folder",
                       [=] (const TempHome& h) {
                           const auto target = h.getHome().getChildFile ("dotfiles").getChildFile ("Corvane Summing.settings");
                           write (target, document (userSettings ({})));
                           ASSERT_EQ (::symlink ("../dotfiles/Corvane Summing.settings", wrapper (h).getFullPathName().toRawUTF8()), 0);
                       },
                       [=] (const Run& r) {
                           // A save that swaps a new file in under this name would replace the
                           // link and leave the dotfiles copy stale. The link must remain and the
                           // target must have changed.
                           EXPECT_TRUE (wrapper (r.home).isSymbolicLink());
                           expectUserSettingsKept (r, 0);
                           EXPECT_TRUE (r.home.getHome().getChildFile ("dotfiles/Corvane Summing.settings").loadFileAsString().contains ("filterState"));
                       } });

    // Nesting hidden in character data sections or processing instructions, where a
    // count that skips only their openers takes the "</" inside them for closing tags.
    const auto hiddenNesting = [] (const char* unit) { return juce::String::repeatedString (unit, deepNesting); };
    // Unescaped, the first unit reads <a><![CDATA[</]]>. It opens one element, and its "</" closes
    // nothing, so a simple count goes up and down by one and stays at 0 while the real depth
    // reaches 50 000.
    const std::pair<const char*, const char*> hiders[] = { { "&lt;a&gt;&lt;![CDATA[&lt;/]]&gt;", "character data sections" },
                                                           { "&lt;a&gt;&lt;?p &lt;/?&gt;", "processing instructions" } };
    for (const auto& hider : hiders)
    {
        const char* unit = hider.first;
        // The settings document itself is well formed here. The nesting shows once the value's
        // text is unescaped, and the file still has to be treated as damaged.
        cases.push_back ({ "\"audioSetup\" nested 50 000 deep through " + juce::String (hider.second),
                           [=] (const TempHome& h) { write (wrapper (h), document (userSettings (bus) + value ("audioSetup", hiddenNesting (unit)))); },
                           [=] (const Run& r) { expectUserSettingsKept (r, 1); expectKeptAside (r, wrapper (r.home)); } });
    }

    const auto sharedHidden = document (value ("showTooltips", "0") + value ("controller.CorvaneSumming.default", hiddenNesting ("&lt;a&gt;&lt;![CDATA[&lt;/]]&gt;")));
    // A first start: no state, so the controller learning loads the default mappings.
    cases.push_back ({ "shared default controller mappings nested 50 000 deep through sections",
                       [=] (const TempHome& h) {
                           write (wrapper (h), document (userSettings ({})));
                           write (sharedFileIn (h), sharedHidden);
                       },
                       [=] (const Run& r) {
                           expectUserSettingsKept (r, 0);
                           const auto shared = sharedFileIn (r.home);
                           // Compared whole, in place or put aside: the shared file must not have
                           // been rewritten without the mappings and its old text dropped.
                           EXPECT_TRUE (shared.loadFileAsString() == sharedHidden || keptAside (shared).loadFileAsString() == sharedHidden);
                       } });

    // 8 MB of references in one value: read in one pass, the quit answered.
    constexpr int manyReferences = 1600000;
    // 1 600 000 references of five bytes make the 8 MB, and each is read as a single '&'. The file
    // is good, so the value must come back complete and nothing be put aside.
    cases.push_back ({ "a value of 8 MB of references",
                       [=] (const TempHome& h) { write (wrapper (h), document (userSettings (bus) + value ("many", juce::String::repeatedString ("&amp;", manyReferences)))); },
                       [=] (const Run& r) {
                           expectUserSettingsKept (r, 1);
                           EXPECT_EQ (savedValue (r.home, "many"), juce::String::repeatedString ("&", manyReferences));
                           EXPECT_FALSE (keptAside (wrapper (r.home)).exists());
                       },
                       SIGTERM, largeQuitWithinMs });

    // The same references inside a value stored as XML, which the framework's parser
    // would read (at start, at each save, for the device set-up) in quadratic time.
    cases.push_back ({ "\"audioSetup\" holding an attribute of 8 MB of references",
                       [=] (const TempHome& h) {
                           // This is well-formed XML, yet the check expects it to be handled like
                           // damage: the file is put aside and the values before it are used.
                           write (wrapper (h), document (userSettings (bus) + "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\""
                                                         + juce::String::repeatedString ("&amp;", manyReferences) + "\"/></VALUE>\r\n"));
                       },
                       [=] (const Run& r) { expectUserSettingsKept (r, 1); expectKeptAside (r, wrapper (r.home)); } });

    // A compressed file whose stream is damaged is no good empty file.
    cases.push_back ({ "a compressed wrapper file with its first data byte flipped",
                       [=] (const TempHome& h) {
                           {
                               // Written through the framework's own class, so the file has its
                               // real compressed form. The inner scope ends that object before the
                               // bytes on disk are changed.
                               juce::PropertiesFile::Options options;
                               options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
                               juce::PropertiesFile binary (wrapper (h), options);
                               binary.setValue ("userNote", userNote);
                               binary.setValue ("filterState", bus);
                               ASSERT_TRUE (binary.save());
                           }
                           juce::MemoryBlock data;
                           ASSERT_TRUE (wrapper (h).loadFileAsData (data));
                           // Index 4 is the first byte after the four characters "CPRP", and the
                           // XOR turns over all eight of its bits. The file is still recognised as
                           // compressed, but its stream is broken from the start.
                           static_cast<char*> (data.getData())[4] ^= (char) 0xff;
                           ASSERT_TRUE (wrapper (h).replaceWithData (data.getData(), data.getSize()));
                       },
                       [=] (const Run& r) {
                           juce::MemoryBlock kept;
                           ASSERT_TRUE (keptAside (wrapper (r.home)).loadFileAsData (kept));
                           EXPECT_TRUE (kept.toString().startsWith ("CPRP")) << "the damaged file is kept aside";
                           EXPECT_TRUE (r.log.contains (keptAside (wrapper (r.home)).getFullPathName())) << r.log;
                           EXPECT_TRUE (r.log.contains ("compressed data is damaged")) << r.log;
                           // The bus state lay inside the damaged stream, so role 0 is expected
                           // although the file was made with role 1.
                           EXPECT_EQ (restoredMode (savedValue (r.home, "filterState")), 0);
                       } });

    // Elements the reader cannot use: the file is damaged, the rest of it used.
    cases.push_back ({ "the processor state in a <WALUE> (one flipped bit)",
                       [=] (const TempHome& h) { write (wrapper (h), document (value ("userNote", userNote) + "  <WALUE name=\"filterState\" val=\"" + bus + "\"/>\r\n")); },
                       [=] (const Run& r) {
                           // The element is passed over and not read as a misspelt value, so the
                           // bus state in it is not restored and role 0 is saved instead.
                           expectUserSettingsKept (r, 0);
                           expectKeptAside (r, wrapper (r.home));
                           EXPECT_TRUE (r.log.contains ("\"WALUE\" that is not a value")) << r.log;
                       } });

    cases.push_back ({ "a value with a '&' and no ';'",
                       [=] (const TempHome& h) { write (wrapper (h), document (userSettings (bus) + value ("broken", "salt & pepper"))); },
                       [=] (const Run& r) { expectUserSettingsKept (r, 1); expectKeptAside (r, wrapper (r.home)); } });

    // A link to someone else's file is neither moved nor written.
    const juce::String notes ("my own notes, not settings\n");
    cases.push_back ({ "the wrapper file is a link to a text file",
                       [=] (const TempHome& h) {
                           write (h.getHome().getChildFile ("notes.txt"), notes);
                           ASSERT_EQ (::symlink ("../notes.txt", wrapper (h).getFullPathName().toRawUTF8()), 0);
                       },
                       [=] (const Run& r) {
                           const auto target = r.home.getHome().getChildFile ("notes.txt");
                           EXPECT_TRUE (wrapper (r.home).isSymbolicLink());
                           EXPECT_EQ (target.loadFileAsString(), notes);
                           // A file put aside by way of the link would appear beside the target,
                           // so the name is looked for there.
                           EXPECT_FALSE (keptAside (target).exists());
                           EXPECT_TRUE (r.log.contains ("which is not a settings file")) << r.log;
                       } });

    return cases;
}

juce::StringArray appCommand (const HostileCase& c)
{
    if (c.fileSizeLimitKb == 0)
        return { CORVANE_APP_PATH };

    // An ignored signal stays ignored across exec, so a write beyond the limit returns an error
    // instead of killing the application. exec also keeps the process the same, so the quit signal
    // reaches the application and not a shell around it. The path is the first argument after the
    // script, which bash calls $0.
    return { "bash", "-c", "trap '' XFSZ; ulimit -f " + juce::String (c.fileSizeLimitKb) + "; exec \"$0\"", CORVANE_APP_PATH };
}

// The fatal failures the running test has had so far: a row stops at its own, never at
// an earlier row's, so one failing row does not hide the rows after it.
int fatalFailuresSoFar()
{
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        n += result->GetTestPartResult (i).fatally_failed() ? 1 : 0;
    return n;
}

// Runs one case; display is null for a headless run.
void runCase (const HostileCase& c, const juce::String& displayName, Display* display)
{
    // Adds the case's title to any failure reported below, which would otherwise name just the
    // shared test.
    SCOPED_TRACE (c.what.toStdString());

    // Returns from this row alone, so the remaining cases of the test still run.
    if (c.needsNonRoot && ::geteuid() == 0)
    {
        std::cout << "  (skipped for root, who may write anywhere: " << c.what << ")\n";
        return;
    }

    TempHome home;
    const int fatalBefore = fatalFailuresSoFar();
    c.prepare (home);

    // If an earlier row failed once, both counts are 1 and this row goes on. If an ASSERT in this
    // row's prepare step then fails, the new count is 2 and the application is not started on a
    // half-made home.
    if (fatalFailuresSoFar() != fatalBefore)
        return;

    const auto wrapperFile = settingsFileIn (home.getHome());
    struct stat info
    {};
    // lstat does not follow links, so a link counts as not regular, and a FIFO is not opened,
    // which would block. The text has to be taken before the start, as the application may rewrite
    // the file.
    const bool regular = ::lstat (wrapperFile.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    const auto original = regular ? wrapperFile.loadFileAsString() : juce::String();
    const auto logFile = home.getHome().getChildFile ("app.log");

    ChildProcessRunner app;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (app.start (appCommand (c), appEnvironment (home, displayName), logFile, SIGKILL));

    if (display != nullptr)
    {
        Window window = 0;

        // The wait is 20 000 ms for most cases and 20 000 + 90 000 - 15 000 = 95 000 ms for those
        // with the large quit limit. It ends early when the application does.
        while (app.isRunning() && juce::Time::getMillisecondCounterHiRes() - started < windowWithinMs + c.quitWithin - quitWithinMs)
        {
            window = shownWindowNamed (display, "Corvane Summing", 540);
            if (window != 0)
                break;
            juce::Thread::sleep (25);
        }

        ASSERT_NE (window, 0u) << "no window\n"
                               << logTail (logFile, 20);
    }
    else
    {
        // With no window to wait for, staying up stands in for having started: 30 looks, 50 ms
        // apart, and an exit at any of them fails the case.
        for (int waited = 0; waited < upBeforeQuitMs; waited += 50)
        {
            ASSERT_TRUE (app.isRunning()) << "it ended at start\n"
                                          << logTail (logFile, 20);
            juce::Thread::sleep (50);
        }
    }

    app.sendSignal (c.quitSignal);
    const int code = app.waitForExit (c.quitWithin);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::cout << "  " << c.what << ": started and quit in " << juce::String (seconds, 1) << " s\n";
    // Fatal, so the check does not judge files that an unfinished or failed quit left behind.
    ASSERT_EQ (code, 0) << "the quit signal is answered and the state saved\n"
                        << logTail (logFile, 20);

    if (c.peakMemoryBelowMb > 0)
    {
        const auto peakMb = app.getPeakResidentKb() / 1024;
        std::cout << "  " << c.what << ": peak memory " << peakMb << " MB\n";
        // An unknown peak reported as 0 would pass the upper bound, so it has to be ruled out
        // separately.
        EXPECT_GT (peakMb, 0) << "the peak memory is known";
        EXPECT_LT (peakMb, c.peakMemoryBelowMb) << "its memory stays bounded";
    }

    // The log is read after the exit, so it holds the notes written while saving at the quit.
    c.check ({ home, logFile.loadFileAsString(), original });
}
} // namespace

TEST (HostileSettingsFiles, EachCaseStartsHeadlessKeepsTheUsersSettingsAndTheDamagedFile)
{
    for (const auto& c : hostileCases())
        runCase (c, headlessDisplay, nullptr);
}

TEST (HostileSettingsFiles, EachCaseOpensItsWindowUnderXvfb)
{
    XvfbSession xvfb;
    ASSERT_TRUE (xvfb.isReady()) << "Xvfb could not be started";
    Display* display = openTestDisplay (xvfb.getDisplayName());
    ASSERT_NE (display, nullptr);

    // One server and one connection serve the whole table. An ASSERT that fails in runCase leaves
    // that call alone, so the loop goes on and the display is closed below.
    for (const auto& c : hostileCases())
        runCase (c, xvfb.getDisplayName(), display);

    XCloseDisplay (display);
}
