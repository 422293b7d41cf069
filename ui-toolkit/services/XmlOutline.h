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

// A well-formedness check of a whole XML text (UTF-8) without recursion, so it is safe on
// any input: element nesting within a limit, matching closing tags, quoted attributes,
// closed comments and sections. It outlines the complete elements directly inside the
// document element, so a damaged text still gives those before the damage. The text
// must outlive the object.
class XmlOutline
{
public:
    struct Element
    {
        size_t begin, end, nameBegin, nameLength;
    };

    XmlOutline (const char* text, size_t size, int maxDepth);

    bool isWellFormed() const noexcept { return wellFormed; }
    // Tag names match regardless of case, as the framework's lookups do.
    bool rootIs (const char* tag) const;
    bool elementIs (const Element& e, const char* tag) const;

    std::vector<Element> children;
    bool hasDoctype = false;
    // What is wrong and where, when it is not well-formed.
    juce::String problem;

private:
    bool nameIs (size_t begin, size_t length, const char* tag) const;

    const char* const text;
    bool wellFormed = false;
    size_t rootBegin = 0, rootLength = 0;
};

// The deepest element nesting of a text the framework's parser would see, counting stops
// once it exceeds limit.
int xmlNestingDepth (const char* text, size_t size, int limit);
} // namespace moskin7::ui::detail
