/*
 * Loads settings into a map and saves them by replacing the file in one step. A read follows
 * links, checks the opened file, fills one block and passes it to parseSettingsData, where the
 * first four bytes choose between the binary and XML readers; both store through addValue, and
 * damage changes the status but keeps the values gathered. For a write, propertiesXmlText makes
 * the text and writeSettingsText puts it in a temporary sibling that is renamed over the target.
 * The only changing state shared between calls is the counter behind the temporary names.
 */
#include "ui-toolkit/services/PropertiesFileIO.h"

#include "ui-toolkit/services/XmlOutline.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace moskin7::ui::detail
{
namespace
{
// makeInt puts the first letter in the low byte, which matches the little-endian read in
// parseSettingsData, so the file itself starts with the letters PROP.
constexpr int binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
constexpr int compressedBinaryMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');
constexpr int maxLinksFollowed = 40;
// A compressed binary file is inflated in pieces of this size into a block that starts at
// firstInflatedBytes.
constexpr size_t inflatePieceBytes = 8192;
constexpr size_t firstInflatedBytes = 64 * 1024;
// Values per temporary element when the file text is made: the framework appends a child
// by walking the list of its siblings, so one element holding every value is quadratic.
constexpr int valuesPerWrittenChunk = 64;
constexpr const char* xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
constexpr const char* rootTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";

juce::String errnoText (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

// The framework's XML identifier characters; bytes of multi-byte characters pass.

// The "name" and "val" attributes of a VALUE element that has no child and no entity,
// straight from its text (the framework's parser copies such attribute text as it is).
bool readPlainValueElement (const char* p, size_t n, juce::String& name, juce::String& value)
{
    // The text runs from '<' to '>', so a '/' in the last place but one marks an element without
    // children. False sends the caller to the full parser, which is also where an '&' has to be
    // expanded.
    if (n < 2 || p[n - 2] != '/' || std::memchr (p, '&', n) != nullptr)
        return false;

    bool haveName = false, haveValue = false;
    size_t i = 1;

    while (i < n && isXmlNameByte ((unsigned char) p[i]))
        ++i;

    for (;;)
    {
        while (i < n && isXmlSpaceByte ((unsigned char) p[i]))
            ++i;

        // A byte that cannot start a name, normally the '/' of the closing "/>", ends the
        // attributes. The result is true even when name or val was not found; that string then
        // stays empty.
        if (i >= n || ! isXmlNameByte ((unsigned char) p[i]))
            return true;

        const auto attBegin = i;
        while (i < n && isXmlNameByte ((unsigned char) p[i]))
            ++i;
        const auto attLength = i - attBegin;

        while (i < n && p[i] != '"' && p[i] != '\'')
            ++i;

        if (i >= n)
            return true;

        // Only the same kind of quote ends the value, so val="it's" keeps its apostrophe.
        const char quote = p[i++];
        const auto valueBegin = i;
        while (i < n && p[i] != quote)
            ++i;

        const auto text = [&] { return juce::String::fromUTF8 (p + valueBegin, (int) (i - valueBegin)); };

        // The length test keeps "names" from matching and memcmp inside the attribute. The first
        // of a repeated attribute wins.
        if (! haveName && attLength == 4 && std::memcmp (p + attBegin, "name", 4) == 0)
        {
            name = text();
            haveName = true;
        }
        else if (! haveValue && attLength == 3 && std::memcmp (p + attBegin, "val", 3) == 0)
        {
            value = text();
            haveValue = true;
        }

        ++i;
    }
}

// A value the framework would later parse as XML (the device setup, the writer's own
// test) must be shallow too, and must not declare entities that expand.
bool valueIsSafe (const juce::String& value)
{
    return ! value.containsChar ('<')
           || xmlNestingDepth (value.toRawUTF8(), value.getNumBytesAsUTF8(), maxSettingsXmlDepth) <= maxSettingsXmlDepth;
}

// A name joins order only when the map reports a new key, so order and values hold the same names.
// The entries a=1, b=2, a=3 leave the order a, b and the value 3 for a.
void addValue (SettingsRead& result, const juce::String& name, const juce::String& value)
{
    if (name.isEmpty())
        return;

    // Only this value is dropped. The callers go on reading, so a damaged result still holds the
    // values that come after it.
    if (! valueIsSafe (value))
    {
        result.status = SettingsRead::Kind::damaged;
        result.problem = "the value of \"" + name.substring (0, 64) + "\" is nested too deeply";
        return;
    }

    // A later duplicate replaces the earlier value in the earlier place, as the
    // framework's reader does.
    if (result.values.insert_or_assign (name, value).second)
        result.order.add (name);
}

void readXmlValues (const juce::String& text, SettingsRead& result)
{
    const char* bytes = text.toRawUTF8();
    const XmlOutline scanner (bytes, text.getNumBytesAsUTF8(), maxSettingsXmlDepth);
    const bool wellFormed = scanner.isWellFormed();

    // Without the expected root nothing is gathered. The two kinds of damage below only set the
    // status and fall through to the loop, which keeps the values of the children the scanner
    // recorded.
    if (! scanner.rootIs (rootTag))
    {
        result.status = SettingsRead::Kind::damaged;
        result.problem = wellFormed ? juce::String ("it is not a settings file") : "it is not well-formed XML: " + scanner.problem;
        return;
    }

    if (! wellFormed)
    {
        result.status = SettingsRead::Kind::damaged;
        result.problem = "it is not well-formed XML: " + scanner.problem;
    }
    else if (scanner.hasDoctype)
    {
        // The framework never writes one; its entities are not expanded here.
        result.status = SettingsRead::Kind::damaged;
        result.problem = "it has a document type declaration";
    }

    for (const auto& e : scanner.children)
    {
        if (! scanner.elementIs (e, valueTag))
            continue;

        juce::String name, value;

        if (! readPlainValueElement (bytes + e.begin, e.end - e.begin, name, value))
        {
            // Within the nesting limit, so the framework's parser may read it.
            auto element = juce::parseXML (juce::String::fromUTF8 (bytes + e.begin, (int) (e.end - e.begin)));

            // An element the parser refuses is skipped without changing the status, and its
            // siblings are still read.
            if (element == nullptr)
                continue;

            name = element->getStringAttribute ("name");

            // A value saved as nested XML comes back as one line of text without a header. The
            // child element takes precedence over a val attribute.
            if (auto* child = element->getFirstChildElement())
                value = child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            else
                value = element->getStringAttribute ("val");
        }

        addValue (result, name, value);
    }
}

bool readBinaryValues (juce::InputStream& input, SettingsRead& result)
{
    int numValues = input.readInt();

    if (numValues < 0)
        return false;

    while (--numValues >= 0)
    {
        // The count comes from the file and may be far too high, so it never sizes anything and
        // the loop stops when the data runs out: a count of 1000 before two pairs gives false,
        // with both pairs kept.
        if (input.isExhausted())
            return false;

        auto key = input.readString();
        auto value = input.readString();
        addValue (result, key, value);
    }

    return true;
}

void readBinary (const char* data, size_t size, bool compressed, SettingsRead& result)
{
    // The false means that the stream reads the caller's bytes without copying them, so data must
    // stay alive until this function returns.
    juce::MemoryInputStream in (data, size, false);
    bool complete = false;

    if (compressed)
    {
        // Inflated within the size limit first: a small file may inflate without bound.
        // The block grows by doubling: grown piece by piece, it may be copied again for
        // every piece (minutes for the limit's 64 MB with some allocators).
        juce::GZIPDecompressorInputStream gzip (in);
        juce::MemoryBlock inflated;
        size_t filled = 0;

        for (;;)
        {
            // Every read may fill a whole piece, so the block grows once fewer than 8192 bytes are
            // free: 65536 bytes double to 131072 when more than 57344 are filled. The cap leaves
            // room for a full piece even with filled exactly at the limit, so the read that
            // crosses the limit still fits.
            if (inflated.getSize() - filled < inflatePieceBytes)
                inflated.setSize (juce::jmin (juce::jmax (inflated.getSize() * 2, firstInflatedBytes),
                                              maxSettingsFileBytes + inflatePieceBytes + 1));

            const auto n = gzip.read (static_cast<char*> (inflated.getData()) + filled, (int) inflatePieceBytes);

            if (n <= 0)
                break;

            filled += (size_t) n;

            // Parsing starts only after inflation ends, so an oversized file leaves values empty.
            if (filled > maxSettingsFileBytes)
            {
                result.status = SettingsRead::Kind::damaged;
                result.problem = "it inflates to more than " + juce::String ((int) (maxSettingsFileBytes >> 20)) + " MB";
                return;
            }
        }

        // Cuts off the unused tail, which would otherwise be read as further strings.
        inflated.setSize (filled);
        juce::MemoryInputStream inflatedIn (inflated, false);
        complete = readBinaryValues (inflatedIn, result);
    }
    else
    {
        complete = readBinaryValues (in, result);
    }

    // A problem already noted by addValue is kept instead of being replaced by this one.
    if (! complete && result.status == SettingsRead::Kind::ok)
    {
        result.status = SettingsRead::Kind::damaged;
        result.problem = "its binary form is cut off";
    }
}
} // namespace

juce::File resolveLinks (const juce::File& file)
{
    auto path = file.getFullPathName();

    // Links that name each other in a circle end here after 40 steps. The path is then still a
    // link, which writeSettingsText refuses as not a regular file.
    for (int i = 0; i < maxLinksFollowed; ++i)
    {
        struct stat info
        {};
        // A path that does not exist ends the walk too, which is how a dangling link yields the
        // file it names.
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;

        // The extra bytes cover links that report a size of 0, as those under /proc do, and a
        // target that changes after lstat. readlink adds no terminator, so the text is built from
        // n.
        std::vector<char> target ((size_t) info.st_size + 256);
        const auto n = ::readlink (path.toRawUTF8(), target.data(), target.size() - 1);

        if (n <= 0)
            break;

        const auto text = juce::String::fromUTF8 (target.data(), (int) n);
        // A relative target counts from the folder of the link itself: /a/b/link holding "../c"
        // leads to /a/c.
        path = text.startsWithChar ('/') ? text : juce::File (path).getParentDirectory().getChildFile (text).getFullPathName();
    }

    return juce::File (path);
}

SettingsRead parseSettingsData (const void* data, size_t size)
{
    // The status starts at ok, and the readers can only turn it into damaged.
    SettingsRead result;
    result.status = SettingsRead::Kind::ok;
    const auto* bytes = static_cast<const char*> (data);

    // Fewer than four bytes cannot hold the magic number, so such data goes to the XML reader.
    if (size >= 4)
    {
        const auto magic = (int) juce::ByteOrder::littleEndianInt (data);

        if (magic == binaryMagic || magic == compressedBinaryMagic)
        {
            readBinary (bytes + 4, size - 4, magic == compressedBinaryMagic, result);
            return result;
        }
    }

    readXmlValues (juce::String::createStringFromData (data, (int) size), result);
    return result;
}

SettingsRead readSettingsFile (const juce::File& file)
{
    SettingsRead result;
    const auto target = resolveLinks (file);
    const bool throughLink = target != file;
    // Without O_NONBLOCK the open would wait for a writer when the path is a FIFO. O_NOCTTY keeps
    // a terminal device from becoming the controlling terminal of the process.
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
    {
        // A missing file, or a link to one, is no error: the status stays absent.
        if (errno != ENOENT)
        {
            result.status = SettingsRead::Kind::unreadable;
            result.problem = errnoText (errno);
        }

        return result;
    }

    struct stat info
    {};
    // Asking the descriptor instead of the path makes sure that the file checked is the file read,
    // even if the path is replaced meanwhile.
    if (::fstat (fd, &info) != 0)
    {
        result.status = SettingsRead::Kind::unreadable;
        result.problem = errnoText (errno);
    }
    else if (S_ISDIR (info.st_mode))
    {
        result.status = SettingsRead::Kind::unreadable;
        result.problem = "a folder is in its place";
    }
    else if (! S_ISREG (info.st_mode))
    {
        // Moved aside when it sits at the path itself; a special file a link names is the
        // user's own (a link to /dev/null) and is left alone.
        result.status = throughLink ? SettingsRead::Kind::unreadable : SettingsRead::Kind::damaged;
        result.problem = "it is not a regular file";
    }

    // Up to here absent means that no check has failed, since a file that really is missing has
    // already returned.
    if (result.status != SettingsRead::Kind::absent)
    {
        ::close (fd);
        return result;
    }

    // Read into one block sized from the file (growing if the file does): appending in
    // pieces would copy the block again for every piece.
    juce::MemoryBlock data (juce::jmin ((size_t) info.st_size, maxSettingsFileBytes) + 1);
    size_t filled = 0;
    bool tooLarge = false, readError = false;

    for (;;)
    {
        // The block is one byte longer than the size fstat gave, so a file that kept its size
        // never fills it: 1000 bytes go into 1001, and the next read returns 0. A full block means
        // that the file grew or passed the limit; at the limit plus one byte it proves the file
        // too large.
        if (filled == data.getSize())
        {
            if (filled > maxSettingsFileBytes)
            {
                tooLarge = true;
                break;
            }

            data.setSize (juce::jmin (filled * 2, maxSettingsFileBytes + 1));
        }

        const auto n = ::read (fd, static_cast<char*> (data.getData()) + filled, data.getSize() - filled);

        if (n > 0)
            filled += (size_t) n;
        else if (n == 0)
            break;
        else if (errno != EINTR)
        {
            readError = true;
            result.problem = errnoText (errno);
            break;
        }
    }

    // Drops the unused tail, and in a file that is too large the one byte beyond the limit.
    data.setSize (juce::jmin (filled, maxSettingsFileBytes));

    ::close (fd);

    if (readError)
    {
        result.status = SettingsRead::Kind::unreadable;
        return result;
    }

    result = parseSettingsData (data.getData(), data.getSize());

    // Has to come after the parse, whose result replaces the whole struct. The values found in the
    // first part stay.
    if (tooLarge)
    {
        result.status = SettingsRead::Kind::damaged;
        result.problem = "it is larger than " + juce::String ((int) (maxSettingsFileBytes >> 20)) + " MB";
    }

    return result;
}

bool isFrameworkBase64 (const juce::String& text, size_t maxBytes)
{
    const char* p = text.toRawUTF8();
    const size_t n = text.getNumBytesAsUTF8();
    constexpr size_t maxDigits = 10;
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    size_t i = 0;
    juce::uint64 size = 0;

    // Ten digits at most keep size below 10^10, far from overflow. An eleventh digit is left in
    // place and fails the test for '.' below.
    while (i < n && i < maxDigits && p[i] >= '0' && p[i] <= '9')
        size = size * 10 + (juce::uint64) (p[i++] - '0');

    if (i == 0 || i >= n || p[i] != '.' || size > maxBytes)
        return false;

    const size_t dataChars = n - i - 1;

    // Each character carries 6 bits and the last may be partly used, so the division rounds up: 3
    // bytes need 29 / 6 = 4 characters, 4 bytes need 37 / 6 = 6.
    if (dataChars != (size_t) ((size * 8 + 5) / 6))
        return false;

    // strchr also finds the terminator of the table, so a zero byte needs its own test.
    for (++i; i < n; ++i)
        if (p[i] == 0 || std::strchr (table, p[i]) == nullptr)
            return false;

    return true;
}

juce::String propertiesXmlText (const juce::StringPairArray& values)
{
    return propertiesXmlText (values.getAllKeys(), values.getAllValues());
}

// keys sets the number of entries and their order; texts runs parallel to it.
juce::String propertiesXmlText (const juce::StringArray& keys, const juce::StringArray& texts)
{
    // An element without children is written as a single self-closing tag, which the open and
    // close tags below could not produce.
    if (keys.isEmpty())
        return juce::XmlElement (rootTag).toString();
    const juce::String openTag = juce::String ("<") + rootTag + ">";
    // Has to equal the end of a chunk's text character for character, line breaks included,
    // because the cut in the loop goes by its length alone.
    const juce::String closeTag = juce::String ("\r\n</") + rootTag + ">\r\n";

    juce::MemoryOutputStream out;
    out << xmlHeader << openTag;

    for (int start = 0; start < keys.size(); start += valuesPerWrittenChunk)
    {
        // Each chunk is written as the framework writes the whole element; its children's
        // text (indented as in the whole file) is cut out of it.
        juce::XmlElement chunk (rootTag);

        for (int i = start; i < juce::jmin (keys.size(), start + valuesPerWrittenChunk); ++i)
        {
            auto* e = chunk.createNewChildElement (valueTag);
            e->setAttribute ("name", keys[i]);

            // A value that seems to hold XML is stored as such, as the framework does.
            std::unique_ptr<juce::XmlElement> child;
            if (texts[i].containsChar ('<') && valueIsSafe (texts[i]))
                child = juce::parseXML (texts[i]);

            // Text such as "a < b" does not parse and is stored in val, as is text nested too
            // deeply. The release hands the child over to e, which deletes it.
            if (child != nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", texts[i]);
        }

        const auto text = chunk.toString (juce::XmlElement::TextFormat().withoutHeader());
        // Takes 12 characters for the open tag off the front and 17 for the line breaks and close
        // tag off the end, so the chunks join without a seam.
        out << text.substring (openTag.length(), text.length() - closeTag.length());
    }

    out << closeTag;
    return out.toUTF8();
}

bool writeSettingsText (const juce::File& file, const juce::String& text, juce::String& reason)
{
    // Working on the link's target leaves the link in place; a rename onto the link would replace
    // it with a plain file.
    const auto target = resolveLinks (file);
    const auto path = target.getFullPathName();
    mode_t mode = 0644;

    struct stat info
    {};
    if (::lstat (path.toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
        {
            reason = "a folder is in its place";
            return false;
        }

        if (! S_ISREG (info.st_mode))
        {
            reason = "it is not a regular file";
            return false;
        }

        // A file the user made read-only is kept as it is (root could replace it).
        if ((info.st_mode & 0222) == 0)
        {
            reason = "the file is read-only";
            return false;
        }

        // A rename needs write permission on the folder only, so the permission of the file itself
        // has to be asked for.
        if (::access (path.toRawUTF8(), W_OK) != 0)
        {
            reason = errnoText (errno);
            return false;
        }

        mode = info.st_mode & 07777;
    }
    else if (errno != ENOENT)
    {
        reason = errnoText (errno);
        return false;
    }

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed())
        {
            reason = "its folder cannot be made: " + made.getErrorMessage();
            return false;
        }
    }

    static std::atomic<unsigned> counter { 0 };
    // The process id and the counter keep processes and threads from choosing the same name. The
    // file sits in the target's folder because rename cannot cross file systems.
    const auto temp = folder.getChildFile (target.getFileName() + "." + juce::String ((int) ::getpid()) + "."
                                           + juce::String (counter.fetch_add (1)) + ".tmp");
    const auto tempPath = temp.getFullPathName();
    // O_EXCL fails on an existing name instead of writing into it. Mode 0600 keeps the file
    // private until fchmod sets the final mode, which the umask does not reduce.
    const int fd = ::open (tempPath.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
    {
        reason = errnoText (errno);
        return false;
    }

    const char* bytes = text.toRawUTF8();
    size_t remaining = text.getNumBytesAsUTF8();
    int error = ::fchmod (fd, mode) == 0 ? 0 : errno;

    while (error == 0 && remaining > 0)
    {
        const auto n = ::write (fd, bytes, remaining);

        if (n > 0)
        {
            bytes += n;
            remaining -= (size_t) n;
        }
        else if (n < 0 && errno == EINTR)
        {
            continue;
        }
        else
        {
            // A write that accepts nothing is treated as a full disk, otherwise the loop could
            // spin forever.
            error = n < 0 ? errno : ENOSPC;
        }
    }

    // The data has to reach the disk before the rename; otherwise a crash could leave the target's
    // name on an empty or partial file.
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    // Some file systems report a failed write only on close. An earlier error is kept, as it is
    // nearer the cause.
    if (::close (fd) != 0 && error == 0)
        error = errno;

    // The rename swaps the files in one step, so a reader finds either the whole old text or the
    // whole new one.
    if (error == 0 && std::rename (tempPath.toRawUTF8(), path.toRawUTF8()) != 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (tempPath.toRawUTF8());
        // error was saved before the unlink, which may change errno.
        reason = errnoText (error);
        return false;
    }

    // Flushes the folder entry so that the rename itself survives a crash. The new file is already
    // in place, so a failure here does not change the result.
    const int dirFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }

    return true;
}

juce::File keepAsideName (const juce::File& file)
{
    const auto target = resolveLinks (file);
    return target.getSiblingFile (target.getFileName() + ".corrupt");
}

juce::File keepAside (const juce::File& file, juce::String& reason)
{
    const auto target = resolveLinks (file);
    const auto kept = keepAsideName (file);

    // After this rename nothing stands at the target path until the next write.
    if (std::rename (target.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) != 0)
    {
        reason = errnoText (errno);
        return {};
    }

    return kept;
}

void reportSettingsProblem (const juce::String& text)
{
    // The text goes in as an argument, so a '%' in it is printed as it is.
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    std::fflush (stderr);
}
} // namespace moskin7::ui::detail
