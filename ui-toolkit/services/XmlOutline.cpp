#include "ui-toolkit/services/XmlOutline.h"

#include <cstring>
#include <string_view>
#include <strings.h>

namespace moskin7::ui::detail
{
namespace
{
// A well-formedness check of the whole text without recursion: element nesting within a
// limit, matching closing tags, quoted attributes, closed comments and sections. It
// records the complete elements directly inside the document element, so a damaged file
// still gives those before the damage.
class XmlScanner
{
public:
    XmlScanner (const char* textToScan, size_t textSize, int depthLimit)
        : text (textToScan), size (textSize), maxDepth (depthLimit)
    {
    }

    bool scan()
    {
        if (! skipMisc (true))
            return false;

        if (pos >= size || text[pos] != '<')
            return fail ("it has no document element");

        bool empty = false;
        Name name;

        if (! readStartTag (name, empty))
            return false;

        root = name;
        std::vector<Name> open;
        size_t childBegin = 0;

        if (! empty)
            open.push_back (name);

        while (! open.empty())
        {
            const auto* lt = static_cast<const char*> (std::memchr (text + pos, '<', size - pos));

            if (lt == nullptr)
            {
                pos = size;
                return fail ("it ends before the element \"" + nameText (open.back()) + "\" is closed");
            }

            pos = (size_t) (lt - text);

            if (startsWith ("</"))
            {
                pos += 2;
                const auto closeBegin = pos;
                skipName();

                const auto& expected = open.back();
                if (pos - closeBegin != expected.length
                    || std::memcmp (text + closeBegin, text + expected.begin, expected.length) != 0)
                    return fail ("a closing tag does not match \"" + nameText (expected) + "\"");

                skipSpace();
                if (pos >= size || text[pos] != '>')
                    return fail ("a closing tag is malformed");

                ++pos;
                const auto closed = open.back();
                open.pop_back();

                if (open.size() == 1)
                    children.push_back ({ childBegin, pos, closed.begin, closed.length });
            }
            else if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return fail ("a comment is not closed");
            }
            else if (startsWith ("<![CDATA["))
            {
                pos += 9;
                if (! skipPast ("]]>"))
                    return fail ("a character data section is not closed");
            }
            else if (startsWith ("<?"))
            {
                pos += 2;
                if (! skipPast ("?>"))
                    return fail ("a processing instruction is not closed");
            }
            else
            {
                const auto begin = pos;

                if (! readStartTag (name, empty))
                    return false;

                if (open.size() == 1)
                    childBegin = begin;

                if (empty)
                {
                    if (open.size() == 1)
                        children.push_back ({ begin, pos, name.begin, name.length });
                }
                else
                {
                    if ((int) open.size() >= maxDepth)
                        return fail ("its elements are nested deeper than " + juce::String (maxDepth) + " levels");

                    open.push_back (name);
                }
            }
        }

        if (! skipMisc (false))
            return false;

        if (pos < size)
            return fail ("there is more after its document element");

        return true;
    }

    struct Name
    {
        size_t begin = 0, length = 0;
    };

    std::vector<XmlOutline::Element> children;
    bool hasDoctype = false;
    juce::String problem;
    Name root;

private:
    juce::String nameText (const Name& n) const { return juce::String::fromUTF8 (text + n.begin, (int) juce::jmin ((size_t) 64, n.length)); }

    bool fail (const juce::String& why)
    {
        problem = why + " (byte " + juce::String ((juce::int64) pos) + ")";
        return false;
    }

    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return size - pos >= n && std::memcmp (text + pos, s, n) == 0;
    }

    bool skipPast (const char* s)
    {
        const auto n = std::strlen (s);

        for (auto p = pos; p + n <= size;)
        {
            const auto* hit = static_cast<const char*> (std::memchr (text + p, s[0], size - p));

            if (hit == nullptr)
                break;

            p = (size_t) (hit - text);

            if (p + n <= size && std::memcmp (hit, s, n) == 0)
            {
                pos = p + n;
                return true;
            }

            ++p;
        }

        pos = size;
        return false;
    }

    void skipSpace()
    {
        while (pos < size && isXmlSpaceByte ((unsigned char) text[pos]))
            ++pos;
    }

    void skipName()
    {
        while (pos < size && isXmlNameByte ((unsigned char) text[pos]))
            ++pos;
    }

    // White space, comments and processing instructions around the document element, and
    // before it a document type declaration (bracket-counted as the framework's parser does).
    bool skipMisc (bool beforeRoot)
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return fail ("a comment is not closed");
            }
            else if (startsWith ("<?"))
            {
                pos += 2;
                if (! skipPast ("?>"))
                    return fail ("a processing instruction is not closed");
            }
            else if (beforeRoot && startsWith ("<!DOCTYPE"))
            {
                hasDoctype = true;
                pos += 9;

                for (int n = 1; n > 0; ++pos)
                {
                    if (pos >= size)
                        return fail ("a document type declaration is not closed");

                    if (text[pos] == '<')
                        ++n;
                    else if (text[pos] == '>')
                        --n;
                }
            }
            else
            {
                return true;
            }
        }
    }

    // From the '<' of a start tag to after its "/>" (empty) or '>'.
    bool readStartTag (Name& name, bool& empty)
    {
        ++pos;
        name.begin = pos;
        skipName();
        name.length = pos - name.begin;

        if (name.length == 0)
            return fail ("an element has no name");

        for (;;)
        {
            const auto beforeSpace = pos;
            skipSpace();

            if (pos >= size)
                return fail ("it ends inside a tag");

            if (text[pos] == '/')
            {
                if (pos + 1 < size && text[pos + 1] == '>')
                {
                    pos += 2;
                    empty = true;
                    return true;
                }

                return fail ("a tag is malformed");
            }

            if (text[pos] == '>')
            {
                ++pos;
                empty = false;
                return true;
            }

            if (pos == beforeSpace || ! isXmlNameByte ((unsigned char) text[pos]))
                return fail ("a tag is malformed");

            skipName();
            skipSpace();

            if (pos >= size || text[pos] != '=')
                return fail ("an attribute has no value");

            ++pos;
            skipSpace();

            if (pos >= size || (text[pos] != '"' && text[pos] != '\''))
                return fail ("an attribute value is not quoted");

            const char quote = text[pos++];
            const auto* end = static_cast<const char*> (std::memchr (text + pos, quote, size - pos));

            if (end == nullptr)
                return fail ("an attribute value is not closed");

            pos = (size_t) (end - text) + 1;
        }
    }

    const char* const text;
    const size_t size;
    const int maxDepth;
    size_t pos = 0;
};
} // namespace

XmlOutline::XmlOutline (const char* textToScan, size_t size, int maxDepth) : text (textToScan)
{
    XmlScanner scanner (textToScan, size, maxDepth);
    wellFormed = scanner.scan();
    children = std::move (scanner.children);
    hasDoctype = scanner.hasDoctype;
    problem = scanner.problem;
    rootBegin = scanner.root.begin;
    rootLength = scanner.root.length;
}

bool XmlOutline::nameIs (size_t begin, size_t length, const char* tag) const
{
    return length == std::strlen (tag) && ::strncasecmp (text + begin, tag, length) == 0;
}

bool XmlOutline::rootIs (const char* tag) const
{
    return nameIs (rootBegin, rootLength, tag);
}

bool XmlOutline::elementIs (const Element& e, const char* tag) const
{
    return nameIs (e.nameBegin, e.nameLength, tag);
}

int xmlNestingDepth (const char* text, size_t size, int limit)
{
    // Counts what the framework's parser would nest into: start tags (a gap after '<' is
    // allowed there), less closing tags; quoted attribute text is skipped. Anything that
    // declares entities counts as too deep.
    int depth = 0, deepest = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] != '<')
            continue;

        size_t j = i + 1;

        if (j < size && text[j] == '/')
        {
            depth = juce::jmax (0, depth - 1);
            continue;
        }

        if (j < size && (text[j] == '!' || text[j] == '?'))
        {
            if (size - j >= 3 && text[j + 1] == '-' && text[j + 2] == '-')
            {
                const std::string_view rest (text + j + 3, size - j - 3);
                const auto close = rest.find ("-->");
                i = close == std::string_view::npos ? size : j + 3 + close + 2;
            }
            else if (text[j] == '!' && ! (size - j >= 8 && std::memcmp (text + j, "![CDATA[", 8) == 0))
            {
                return limit + 1;
            }

            continue;
        }

        while (j < size && isXmlSpaceByte ((unsigned char) text[j]))
            ++j;

        if (j >= size || ! isXmlNameByte ((unsigned char) text[j]))
            continue;

        bool empty = false;

        for (; j < size; ++j)
        {
            const char c = text[j];

            if (c == '"' || c == '\'')
            {
                const auto* end = static_cast<const char*> (std::memchr (text + j + 1, c, size - j - 1));
                j = end == nullptr ? size : (size_t) (end - text);
            }
            else if (c == '>')
            {
                empty = text[j - 1] == '/';
                break;
            }
        }

        deepest = juce::jmax (deepest, depth + 1);

        if (! empty)
            ++depth;

        if (deepest > limit)
            return deepest;

        i = j;
    }

    return deepest;
}
} // namespace moskin7::ui::detail
