#include "ui-toolkit/services/PropertiesFileIO.h"

#include "ui-toolkit/services/XmlOutline.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace moskin7::ui::detail
{
namespace
{
constexpr int binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
constexpr int compressedBinaryMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');
constexpr int maxLinksFollowed = 40;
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

void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    char bytes[8];
    const auto n = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor (c);
    juce::CharPointer_UTF8 writer (bytes);
    writer.write (c);
    out.append (bytes, n);
}

// One quoted attribute text with its references replaced, in one pass: the framework's
// reader appends each reference to a string that grows by one character at a time, which
// is quadratic in a value full of them. False when a reference cannot be read alike.
bool decodeAttributeText (const char* p, size_t n, juce::String& value)
{
    std::string out;
    out.reserve (n);

    for (size_t i = 0; i < n;)
    {
        const auto* amp = static_cast<const char*> (std::memchr (p + i, '&', n - i));
        const auto plainEnd = amp == nullptr ? n : (size_t) (amp - p);
        out.append (p + i, plainEnd - i);
        i = plainEnd;

        if (i < n)
        {
            juce::juce_wchar c = 0;
            const auto length = xmlReferenceLength (p + i, n - i, c);

            if (length == 0)
                return false;

            appendUtf8 (out, c);
            i += length;
        }
    }

    value = juce::String::fromUTF8 (out.data(), (int) out.size());
    return true;
}

struct ValueTag
{
    juce::String name, value;
    bool hasName = false;
    // Where the start tag ends (after its '>').
    size_t end = 0;
};

// The "name" and "val" attributes of the start tag of a VALUE element the outline found
// complete (so its quotes are closed), decoded as the framework reads them (the first of
// a repeated attribute counts). False when a reference in them cannot be read alike.
bool readValueTag (const char* p, size_t n, ValueTag& tag)
{
    bool haveValue = false;
    size_t i = 1;

    while (i < n && isXmlSpaceByte ((unsigned char) p[i]))
        ++i;
    while (i < n && isXmlNameByte ((unsigned char) p[i]))
        ++i;

    for (;;)
    {
        while (i < n && isXmlSpaceByte ((unsigned char) p[i]))
            ++i;

        if (i >= n || ! isXmlNameByte ((unsigned char) p[i]))
        {
            tag.end = juce::jmin (n, i + (i < n && p[i] == '/' ? 2 : 1));
            return true;
        }

        const auto attBegin = i;
        while (i < n && isXmlNameByte ((unsigned char) p[i]))
            ++i;
        const auto attLength = i - attBegin;

        while (i < n && p[i] != '"' && p[i] != '\'')
            ++i;

        if (i >= n)
            return true;

        const char quote = p[i++];
        const auto valueBegin = i;
        while (i < n && p[i] != quote)
            ++i;

        const auto text = [&] (juce::String& into) { return decodeAttributeText (p + valueBegin, i - valueBegin, into); };

        if (! tag.hasName && attLength == 4 && std::memcmp (p + attBegin, "name", 4) == 0)
        {
            if (! text (tag.name))
                return false;
            tag.hasName = true;
        }
        else if (! haveValue && attLength == 3 && std::memcmp (p + attBegin, "val", 3) == 0)
        {
            if (! text (tag.value))
                return false;
            haveValue = true;
        }

        ++i;
    }
}

void markDamaged (SettingsRead& result, const juce::String& problem)
{
    result.status = SettingsRead::Kind::damaged;

    if (result.problem.isEmpty())
        result.problem = problem;
}

void addValue (SettingsRead& result, const juce::String& name, const juce::String& value)
{
    if (name.isEmpty())
    {
        markDamaged (result, "a value has no name");
        return;
    }

    if (! isSafeForFrameworkXml (value))
    {
        markDamaged (result, "the value of \"" + name.substring (0, 64) + "\" is nested too deeply or cannot be read as XML");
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

    if (! scanner.rootIs (rootTag))
    {
        result.status = SettingsRead::Kind::damaged;
        result.problem = wellFormed ? juce::String ("it is not a settings file") : "it is not well-formed XML: " + scanner.problem;
        return;
    }

    result.settingsForm = true;

    if (! wellFormed)
        markDamaged (result, "it is not well-formed XML: " + scanner.problem);
    else if (scanner.hasDoctype)
        // The framework never writes one; its entities are not expanded here.
        markDamaged (result, "it has a document type declaration");
    else if (scanner.unreadReferences > 0)
        markDamaged (result, "it holds a '&' that is not a reference the framework writes");

    // Every element is a value the framework wrote: any other one (a flipped bit in a
    // tag, a namespace) or one that cannot be read is damage, never silently dropped.
    for (const auto& e : scanner.children)
    {
        const auto tagName = [&] { return juce::String::fromUTF8 (bytes + e.nameBegin, (int) juce::jmin ((size_t) 64, e.nameLength)); };

        if (! scanner.elementIs (e, valueTag))
        {
            markDamaged (result, "it holds an element \"" + tagName() + "\" that is not a value");
            continue;
        }

        ValueTag tag;

        if (! e.referencesRead || ! readValueTag (bytes + e.begin, e.end - e.begin, tag))
        {
            markDamaged (result, "a value holds a '&' that is not a reference the framework writes");
            continue;
        }

        auto value = tag.value;

        if (tag.end < e.end - e.begin)
        {
            // A value stored as XML: only its content is given to the framework's parser,
            // within the nesting limit; the attributes were read above.
            const auto* content = bytes + e.begin + tag.end;
            const auto contentSize = e.end - e.begin - tag.end;
            std::unique_ptr<juce::XmlElement> element;

            if (e.cheapForFramework && ! xmlStallsFrameworkParser (content, contentSize))
                element = juce::parseXML ("<" + juce::String (valueTag) + ">" + juce::String::fromUTF8 (content, (int) contentSize));

            if (element == nullptr)
            {
                markDamaged (result, "the value of \"" + tag.name.substring (0, 64) + "\" cannot be read");
                continue;
            }

            if (auto* child = element->getFirstChildElement())
                value = child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        }

        addValue (result, tag.name, value);
    }
}

// The framework's binary form: a little-endian entry count, then each key and value as
// zero-terminated UTF-8. False when the data ends before the entries it announces.
bool readBinaryValues (const char* data, size_t size, SettingsRead& result)
{
    if (size < 4)
        return false;

    auto numValues = (int) juce::ByteOrder::littleEndianInt (data);

    if (numValues < 0)
        return false;

    size_t pos = 4;

    const auto nextString = [&] (juce::String& into) {
        const auto* zero = pos < size ? static_cast<const char*> (std::memchr (data + pos, 0, size - pos)) : nullptr;

        if (zero == nullptr)
            return false;

        into = juce::String::fromUTF8 (data + pos, (int) (zero - (data + pos)));
        pos = (size_t) (zero - data) + 1;
        return true;
    };

    while (--numValues >= 0)
    {
        juce::String key, value;

        if (! nextString (key) || ! nextString (value))
            return false;

        addValue (result, key, value);
    }

    return true;
}

// Inflates the framework's compressed form (a zlib stream) within the size limit: a
// small file may inflate without bound. False with the problem when the stream is
// damaged, cut off or too large; what was inflated before is kept in out.
bool inflateSettings (const char* data, size_t size, std::vector<char>& out, juce::String& problem)
{
    z_stream stream {};

    if (inflateInit (&stream) != Z_OK)
    {
        problem = "its compressed form cannot be inflated";
        return false;
    }

    stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (data));
    stream.avail_in = (uInt) size;
    constexpr size_t chunk = 64 * 1024;
    int status = Z_OK;

    while (status == Z_OK)
    {
        if (out.size() > maxSettingsFileBytes)
        {
            problem = "it inflates to more than " + juce::String ((int) (maxSettingsFileBytes >> 20)) + " MB";
            break;
        }

        const auto filled = out.size();
        out.resize (filled + chunk);
        stream.next_out = reinterpret_cast<Bytef*> (out.data() + filled);
        stream.avail_out = (uInt) chunk;
        status = inflate (&stream, Z_NO_FLUSH);
        out.resize (filled + chunk - stream.avail_out);

        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
        {
            problem = "its compressed data is cut off";
            status = Z_BUF_ERROR;
        }
        else if (status != Z_OK && status != Z_STREAM_END)
        {
            problem = "its compressed data is damaged";
        }
    }

    inflateEnd (&stream);
    return status == Z_STREAM_END;
}

void readBinary (const char* data, size_t size, bool compressed, SettingsRead& result)
{
    result.settingsForm = true;

    if (! compressed)
    {
        if (! readBinaryValues (data, size, result))
            markDamaged (result, "its binary form is cut off");

        return;
    }

    std::vector<char> inflated;
    juce::String problem;
    const bool complete = inflateSettings (data, size, inflated, problem);

    // What inflated before any damage still gives its complete entries.
    if (! readBinaryValues (inflated.data(), inflated.size(), result))
        markDamaged (result, complete ? juce::String ("its binary form is cut off") : problem);
    else if (! complete)
        markDamaged (result, problem);
}
} // namespace

bool isSafeForFrameworkXml (const juce::String& value)
{
    return ! value.containsChar ('<')
           || xmlNestingDepth (value.toRawUTF8(), value.getNumBytesAsUTF8(), maxSettingsXmlDepth) <= maxSettingsXmlDepth;
}

juce::File resolveLinks (const juce::File& file)
{
    auto path = file.getFullPathName();

    for (int i = 0; i < maxLinksFollowed; ++i)
    {
        struct stat info
        {};
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;

        std::vector<char> target ((size_t) info.st_size + 256);
        const auto n = ::readlink (path.toRawUTF8(), target.data(), target.size() - 1);

        if (n <= 0)
            break;

        const auto text = juce::String::fromUTF8 (target.data(), (int) n);
        path = text.startsWithChar ('/') ? text : juce::File (path).getParentDirectory().getChildFile (text).getFullPathName();
    }

    return juce::File (path);
}

SettingsRead parseSettingsData (const void* data, size_t size)
{
    SettingsRead result;
    result.status = SettingsRead::Kind::ok;
    const auto* bytes = static_cast<const char*> (data);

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
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
    {
        if (errno != ENOENT)
        {
            result.status = SettingsRead::Kind::unreadable;
            result.problem = errnoText (errno);
        }

        return result;
    }

    struct stat info
    {};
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

    data.setSize (juce::jmin (filled, maxSettingsFileBytes));

    ::close (fd);

    if (readError)
    {
        result.status = SettingsRead::Kind::unreadable;
        return result;
    }

    result = parseSettingsData (data.getData(), data.getSize());

    if (throughLink && ! result.settingsForm)
    {
        // Someone else's file (a text file, a system file): never moved, never written.
        result = {};
        result.status = SettingsRead::Kind::unreadable;
        result.problem = "it is a link to \"" + target.getFullPathName() + "\", which is not a settings file";
        return result;
    }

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

    while (i < n && i < maxDigits && p[i] >= '0' && p[i] <= '9')
        size = size * 10 + (juce::uint64) (p[i++] - '0');

    if (i == 0 || i >= n || p[i] != '.' || size > maxBytes)
        return false;

    const size_t dataChars = n - i - 1;

    if (dataChars != (size_t) ((size * 8 + 5) / 6))
        return false;

    for (++i; i < n; ++i)
        if (p[i] == 0 || std::strchr (table, p[i]) == nullptr)
            return false;

    return true;
}

juce::String propertiesXmlText (const juce::StringPairArray& values)
{
    return propertiesXmlText (values.getAllKeys(), values.getAllValues());
}

juce::String propertiesXmlText (const juce::StringArray& keys, const juce::StringArray& texts)
{
    if (keys.isEmpty())
        return juce::XmlElement (rootTag).toString();
    const juce::String openTag = juce::String ("<") + rootTag + ">";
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
            if (texts[i].containsChar ('<') && isSafeForFrameworkXml (texts[i]))
                child = juce::parseXML (texts[i]);

            if (child != nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", texts[i]);
        }

        const auto text = chunk.toString (juce::XmlElement::TextFormat().withoutHeader());
        out << text.substring (openTag.length(), text.length() - closeTag.length());
    }

    out << closeTag;
    return out.toUTF8();
}

namespace
{
// Whether the file a save replaces may be replaced, and the permissions its successor
// keeps. A damaged special file (a FIFO) may be replaced when it is kept aside.
bool mayReplace (const juce::File& target, bool specialAllowed, mode_t& mode, juce::String& reason)
{
    const auto path = target.getFullPathName();
    mode = 0644;

    struct stat info
    {};
    if (::lstat (path.toRawUTF8(), &info) != 0)
    {
        if (errno == ENOENT)
            return true;

        reason = errnoText (errno);
        return false;
    }

    if (S_ISDIR (info.st_mode))
    {
        reason = "a folder is in its place";
        return false;
    }

    if (! S_ISREG (info.st_mode))
    {
        if (specialAllowed)
            return true;

        reason = "it is not a regular file";
        return false;
    }

    // A file the user made read-only is kept as it is (root could replace it).
    if ((info.st_mode & 0222) == 0)
    {
        reason = "the file is read-only";
        return false;
    }

    if (::access (path.toRawUTF8(), W_OK) != 0)
    {
        reason = errnoText (errno);
        return false;
    }

    mode = info.st_mode & 07777;
    return true;
}

juce::File freshSibling (const juce::File& file)
{
    static std::atomic<unsigned> counter { 0 };
    return file.getSiblingFile (file.getFileName() + "." + juce::String ((int) ::getpid()) + "."
                                + juce::String (counter.fetch_add (1)) + ".tmp");
}

// Writes all of size bytes to fd; 0 or the error.
int writeAll (int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, bytes, size);

        if (n > 0)
        {
            bytes += n;
            size -= (size_t) n;
        }
        else if (n < 0 && errno == EINTR)
        {
            continue;
        }
        else
        {
            return n < 0 ? errno : ENOSPC;
        }
    }

    return 0;
}

// A fresh sibling of the target holding the text, flushed to the disk; 0 or the error
// (nothing is left behind then).
int writeFlushedSibling (const juce::File& target, const juce::String& text, mode_t mode, juce::File& temp)
{
    temp = freshSibling (target);
    const auto tempPath = temp.getFullPathName();
    const int fd = ::open (tempPath.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return errno;

    int error = ::fchmod (fd, mode) == 0 ? 0 : errno;

    if (error == 0)
        error = writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error != 0)
        ::unlink (tempPath.toRawUTF8());

    return error;
}

void syncFolder (const juce::File& folder)
{
    const int dirFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }
}

// A flushed copy of a regular file, for a file system without hard links; 0 or the error.
int copyFlushed (const juce::File& from, const juce::File& to)
{
    const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);

    if (in < 0)
        return errno;

    struct stat info
    {};
    if (::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (in);
        return EINVAL;
    }

    const int out = ::open (to.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                            info.st_mode & 07777);
    int error = out < 0 ? errno : 0;
    std::vector<char> buffer ((size_t) 1 << 16);

    while (error == 0)
    {
        const auto n = ::read (in, buffer.data(), buffer.size());

        if (n > 0)
            error = writeAll (out, buffer.data(), (size_t) n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }

    if (out >= 0)
    {
        if (error == 0 && ::fsync (out) != 0)
            error = errno;

        if (::close (out) != 0 && error == 0)
            error = errno;

        if (error != 0)
            ::unlink (to.getFullPathName().toRawUTF8());
    }

    ::close (in);
    return error;
}

bool makeFolderFor (const juce::File& target, juce::String& reason)
{
    const auto folder = target.getParentDirectory();

    if (folder.isDirectory())
        return true;

    const auto made = folder.createDirectory();
    if (made.failed())
    {
        reason = "its folder cannot be made: " + made.getErrorMessage();
        return false;
    }

    return true;
}
} // namespace

bool writeSettingsText (const juce::File& file, const juce::String& text, juce::String& reason)
{
    const auto target = resolveLinks (file);
    mode_t mode = 0644;

    if (! mayReplace (target, false, mode, reason) || ! makeFolderFor (target, reason))
        return false;

    juce::File temp;
    int error = writeFlushedSibling (target, text, mode, temp);

    if (error == 0 && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = errno;
        ::unlink (temp.getFullPathName().toRawUTF8());
    }

    if (error != 0)
    {
        reason = errnoText (error);
        return false;
    }

    syncFolder (target.getParentDirectory());
    return true;
}

bool replaceKeepingAside (const juce::File& file, const juce::String& text, juce::File& kept, juce::String& reason)
{
    const auto target = resolveLinks (file);
    const auto targetPath = target.getFullPathName();
    mode_t mode = 0644;

    if (! mayReplace (target, true, mode, reason))
        return false;

    juce::File temp;
    if (const int error = writeFlushedSibling (target, text, mode, temp); error != 0)
    {
        reason = errnoText (error);
        return false;
    }

    const auto dropTemp = [&] { ::unlink (temp.getFullPathName().toRawUTF8()); };
    const auto keptName = keepAsideName (file);
    const auto keptTemp = freshSibling (keptName);

    // The old file gets its second name first; the path is only ever renamed over.
    if (::link (targetPath.toRawUTF8(), keptTemp.getFullPathName().toRawUTF8()) != 0)
    {
        const int linkError = errno;

        if (copyFlushed (target, keptTemp) != 0)
        {
            reason = errnoText (linkError);
            dropTemp();
            return false;
        }
    }

    if (std::rename (keptTemp.getFullPathName().toRawUTF8(), keptName.getFullPathName().toRawUTF8()) != 0)
    {
        reason = "\"" + keptName.getFullPathName() + "\" cannot be replaced: " + errnoText (errno);
        ::unlink (keptTemp.getFullPathName().toRawUTF8());
        dropTemp();
        return false;
    }

    syncFolder (target.getParentDirectory());

    if (std::rename (temp.getFullPathName().toRawUTF8(), targetPath.toRawUTF8()) != 0)
    {
        reason = errnoText (errno);
        dropTemp();
        return false;
    }

    syncFolder (target.getParentDirectory());
    kept = keptName;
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

    if (std::rename (target.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) != 0)
    {
        reason = errnoText (errno);
        return {};
    }

    return kept;
}

void reportSettingsProblem (const juce::String& text)
{
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    std::fflush (stderr);
}
} // namespace moskin7::ui::detail
