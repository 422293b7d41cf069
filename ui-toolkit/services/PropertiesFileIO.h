#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace moskin7::ui::detail
{
// The framework's properties-file format (XML, or its binary forms) read and written
// without the framework's reader and writer: those parse XML recursively (a deeply nested
// file overflows the stack), block on a FIFO, insert keys in quadratic time and report a
// short write as success. Settings are kept as the framework would read them; a damaged
// file gives what could be read before the damage. Callable from any thread.

// Larger files are damaged: only their first part is read.
inline constexpr size_t maxSettingsFileBytes = (size_t) 64 * 1024 * 1024;
// Deeper XML is damaged; the framework's parser is only ever given shallower text.
inline constexpr int maxSettingsXmlDepth = 128;

struct SettingsRead
{
    enum class Kind
    {
        absent,
        ok,
        // Not a settings file as written (bad XML, too large, a FIFO...): what could be
        // read is in values; the file may be moved aside.
        damaged,
        // An I/O error, a folder, or a special file reached through a link: nothing was
        // read and the file must be left alone.
        unreadable
    };

    Kind status = Kind::absent;
    std::map<juce::String, juce::String> values;
    // The keys in the order the file first names them, so a save can keep that order.
    juce::StringArray order;
    // What is wrong, for a note to the user ("it is not well-formed XML"...).
    juce::String problem;
    // True when the data has a settings file's form (a PROPERTIES document or a binary
    // form), however damaged.
    bool settingsForm = false;
};

// The file a path names once its symbolic links are followed (the path itself when it is
// no link). A dangling link gives the file it would create.
juce::File resolveLinks (const juce::File& file);

// Reads the file (through its links) without blocking, within the size limit. A link
// whose target does not have a settings file's form is someone else's file: unreadable.
SettingsRead readSettingsFile (const juce::File& file);
// The same checks on bytes already read.
SettingsRead parseSettingsData (const void* data, size_t size);

// True when the framework's recursive XML parser may be given the text (a value it may
// read as XML: the device set-up, the default controller mappings): it holds no '<', or
// XmlOutline finds it within the nesting limit.
bool isSafeForFrameworkXml (const juce::String& text);

// True when text is the framework's MemoryBlock::toBase64Encoding form "<size>.<data>":
// decimal digits, a size within maxBytes, and exactly the characters that size encodes.
bool isFrameworkBase64 (const juce::String& text, size_t maxBytes);

// The text the framework's properties file writes for these values (XML form).
juce::String propertiesXmlText (const juce::StringPairArray& values);
juce::String propertiesXmlText (const juce::StringArray& keys, const juce::StringArray& texts);

// Writes the text in full to a fresh sibling of the file's link target, flushes it and
// moves it over the target, keeping the target's permissions. A read-only file, a folder
// or special file at the path, or any I/O error leaves the old file as it was and gives
// false with the reason.
bool writeSettingsText (const juce::File& file, const juce::String& text, juce::String& reason);

// Replaces a damaged file (its link target) with the text and keeps the old one under the
// name keepAsideName gives, replacing an older one, so that a file stands at the path at
// every moment: the text is written and flushed to a fresh sibling, the old file is
// linked (or, where links fail, copied) to the kept name, and only then is the new one
// moved over it. When the old file cannot be kept (a folder holds the kept name, a
// read-only file or folder...) nothing is changed: false with the reason.
bool replaceKeepingAside (const juce::File& file, const juce::String& text, juce::File& kept, juce::String& reason);

// Moves the file (its link target) to the name beside it that keepAsideName gives,
// replacing an older one. The kept file, or a null file with the reason.
juce::File keepAside (const juce::File& file, juce::String& reason);
juce::File keepAsideName (const juce::File& file);

// One line on standard error.
void reportSettingsProblem (const juce::String& text);
} // namespace moskin7::ui::detail
