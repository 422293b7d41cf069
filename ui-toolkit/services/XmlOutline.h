#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace moskin7::ui::detail
{
// The framework's XML identifier characters; bytes of multi-byte characters pass.
inline bool isXmlNameByte (unsigned char c) noexcept
{
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
           || c == '-' || c == ':' || c == '.';
}

inline bool isXmlSpaceByte (unsigned char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The length of the reference at text[0] == '&' that the framework's parser reads to the
// same ';' as any other reader (one of its five names in any case, or a decimal or hex
// character number of a Unicode character), with the character it stands for; 0 for
// anything else (a '&' with no ';', an unknown name), which the framework either fails on
// or reads past the end of a quoted value.
size_t xmlReferenceLength (const char* text, size_t size, juce::juce_wchar& character) noexcept;

// A well-formedness check of a whole XML text (UTF-8) without recursion, so it is safe on
// any input: element nesting within a limit, matching closing tags, quoted attributes,
// closed comments, character data sections and processing instructions (whatever their
// bodies hold), references the framework reads alike. It outlines the complete elements
// directly inside the document element, so a damaged text still gives those before the
// damage. It is the one judge of every XML text the settings files hold: the files
// themselves and each value the framework's parser will later read. The text must outlive
// the object.
class XmlOutline
{
public:
    struct Element
    {
        size_t begin, end, nameBegin, nameLength;
        // False when a reference inside it is not one the framework reads alike.
        bool referencesRead;
        // False when an element inside it has an attribute the framework's parser would
        // take quadratic time over (thousands of references in a long value).
        bool cheapForFramework;
    };

    XmlOutline (const char* text, size_t size, int maxDepth);

    bool isWellFormed() const noexcept { return wellFormed; }
    // Tag names match regardless of case, as the framework's lookups do.
    bool rootIs (const char* tag) const;
    bool elementIs (const Element& e, const char* tag) const;

    std::vector<Element> children;
    bool hasDoctype = false;
    // References that are not read alike, anywhere in the text.
    int unreadReferences = 0;
    // Attributes, anywhere in the text, that the framework's parser would read too slowly.
    int costlyAttributes = 0;
    // The deepest element nesting seen (past the limit when that stopped the check).
    int deepest = 0;
    // What is wrong and where, when it is not well-formed.
    juce::String problem;

private:
    bool nameIs (size_t begin, size_t length, const char* tag) const;

    const char* const text;
    bool wellFormed = false;
    size_t rootBegin = 0, rootLength = 0;
};

// True when the framework's parser would loop for ever on the text: it skips a processing
// instruction, finds text after it and steps back before the instruction again. Any "?>"
// followed by text counts, wherever it stands.
bool xmlStallsFrameworkParser (const char* text, size_t size) noexcept;

// How deep the framework's recursive parser could nest into a text, as XmlOutline judges
// it: the nesting of a well-formed document; for any other text the number of '<' in it
// (each level it enters needs one), since that parser reads on past faults in ways no
// check should guess. Past limit when the text declares entities, would stall it or holds
// an attribute it would read too slowly. Counting stops once it
// exceeds limit.
int xmlNestingDepth (const char* text, size_t size, int limit);
} // namespace moskin7::ui::detail
