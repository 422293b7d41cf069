/*
 * Judges an XML text in one forward pass, so that a recursive parser is given only what it can
 * cope with. XmlScanner walks the bytes with its own stack of open elements, counts troublesome
 * references and attributes, and notes the root's direct children as byte offsets. XmlOutline runs
 * that scan in its constructor and keeps the results, even those of a scan that failed part way.
 * xmlNestingDepth joins the outline with the stall check into one number to compare with a limit.
 * xmlReferenceLength decides for text and attribute values alike which references count as
 * readable.
 */
#include "ui-toolkit/services/XmlOutline.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace moskin7::ui::detail
{
namespace
{
// The bytes the framework's parser may copy for one attribute value: it appends each
// reference and each run between them to a string that grows to the exact size each
// time, so an attribute of length n with k references costs about (2k + 1) * n. Past
// this an attribute it would read is taken as unreadable (a device set-up never comes
// near it; 8 MB of references would take minutes).
constexpr juce::uint64 maxFrameworkAttributeCost = (juce::uint64) 1 << 27;

// A well-formedness check of the whole text without recursion: element nesting within a
// limit, matching closing tags, quoted attributes, closed comments and sections. It
// records the complete elements directly inside the document element, so a damaged file
// still gives those before the damage.
class XmlScanner
{
public:
    // The text is not copied and need not end in a zero, since reads are checked against size.
    XmlScanner (const char* textToScan, size_t textSize, int depthLimit)
        : text (textToScan), size (textSize), maxDepth (depthLimit)
    {
    }

    // Stops at the first fault with its reason in problem; the children recorded up to there
    // remain. The counters are not reset, so a scanner serves for one scan.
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

        costlyAttributes += tagIsCostly ? 1 : 0;
        root = name;
        deepest = 1;
        // This stack takes the place of recursion, so deep input uses heap up to maxDepth entries
        // and no call stack.
        std::vector<Name> open;
        size_t childBegin = 0;

        // An empty root such as "<a/>" is never pushed, so the loop is skipped and only the tail
        // is checked.
        if (! empty)
            open.push_back (name);

        while (! open.empty())
        {
            // Jumps straight to the next '<'. What lies between is character data, where only
            // references are checked and a lone '>' passes.
            const auto* lt = static_cast<const char*> (std::memchr (text + pos, '<', size - pos));
            const auto textEnd = lt == nullptr ? size : (size_t) (lt - text);
            checkReferences (pos, textEnd);

            if (lt == nullptr)
            {
                pos = size;
                return fail ("it ends before the element \"" + nameText (open.back()) + "\" is closed");
            }

            pos = textEnd;

            if (startsWith ("</"))
            {
                pos += 2;
                const auto closeBegin = pos;
                skipName();

                // Names are compared byte for byte, so "<a></A>" fails here although nameIs
                // ignores case.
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

                // One element left open means that the root is the parent of the one just closed.
                // The two comparisons ask whether a counter moved since the child began: 2 before
                // and 2 now means that nothing inside this child raised it.
                if (open.size() == 1)
                    children.push_back ({ childBegin, pos, closed.begin, closed.length, unreadReferences == unreadBeforeChild, costlyInChildren == costlyBeforeChild });
            }
            else if (startsWith ("<!--"))
            {
                // Stepping over the opener first keeps its dashes from serving as the close:
                // "<!-->" is still an open comment.
                pos += 4;
                if (! skipPast ("-->"))
                    return fail ("a comment is not closed");
            }
            else if (startsWith ("<![CDATA["))
            {
                // An '&' in here is plain text, so references are not checked.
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
                // Any other "<!" ends up here too, a late "<!DOCTYPE" included, and fails because
                // '!' cannot start a name.
                const auto begin = pos;

                // Noted before the tag is read, so that bad references in the child's own
                // attributes count against it.
                if (open.size() == 1)
                {
                    childBegin = begin;
                    unreadBeforeChild = unreadReferences;
                    costlyBeforeChild = costlyInChildren;
                }

                if (! readStartTag (name, empty))
                    return false;

                if (tagIsCostly)
                {
                    ++costlyAttributes;

                    // The children's own tags are read by the settings reader, not the framework.
                    if (open.size() >= 2)
                        ++costlyInChildren;
                }

                // Set before the limit check, so a text refused for depth reports a value past the
                // limit. Empty elements count as a level too: "<a><b/></a>" gives 2.
                deepest = juce::jmax (deepest, (int) open.size() + 1);

                if (empty)
                {
                    // An empty child has no elements inside it, hence the fixed true for
                    // cheapForFramework.
                    if (open.size() == 1)
                        children.push_back ({ begin, pos, name.begin, name.length, unreadReferences == unreadBeforeChild, true });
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
    int unreadReferences = 0;
    int costlyAttributes = 0;
    int deepest = 0;
    juce::String problem;
    Name root;

private:
    // Cut to 64 bytes, so that a huge name in a damaged file cannot swell the message.
    juce::String nameText (const Name& n) const { return juce::String::fromUTF8 (text + n.begin, (int) juce::jmin ((size_t) 64, n.length)); }

    // Always false, so that callers can return it directly. The byte reported is pos at the time
    // of the call, so pos must be set first.
    bool fail (const juce::String& why)
    {
        problem = why + " (byte " + juce::String ((juce::int64) pos) + ")";
        return false;
    }

    // The subtraction is unsigned and relies on pos never passing size; each step that moves pos
    // has to keep that.
    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return size - pos >= n && std::memcmp (text + pos, s, n) == 0;
    }

    // Leaves pos just after the first match, or at the end of the text when there is none.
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

            // One byte only, as matches may overlap a false start: in "--->" the first dash fails
            // and the second begins the "-->".
            ++p;
        }

        pos = size;
        return false;
    }

    // Counts the references in text[begin, end) that are not read alike; the number of
    // those that are.
    juce::uint64 checkReferences (size_t begin, size_t end)
    {
        juce::uint64 read = 0;

        for (auto p = begin; p < end;)
        {
            const auto* amp = static_cast<const char*> (std::memchr (text + p, '&', end - p));

            if (amp == nullptr)
                return read;

            p = (size_t) (amp - text);
            juce::juce_wchar c = 0;
            // The length stops at the end of the run or value, so a ';' beyond it cannot complete
            // a reference.
            const auto length = xmlReferenceLength (amp, end - p, c);

            if (length == 0)
            {
                // Only the '&' is passed, so "&&amp;" counts one unread reference and one read.
                ++unreadReferences;
                ++p;
            }
            else
            {
                p += length;
                ++read;
            }
        }

        return read;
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
        // Returns true at the first thing it does not know and leaves pos there; the caller
        // decides whether that may follow.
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

                // Starts at 1 for the '<' already passed. In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the
                // count goes 1, 2, 1, 0, and the loop's last step puts pos after the final '>'.
                // Brackets inside quotes count as well.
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

    // From the '<' of a start tag to after its "/>" (empty) or '>'. The framework's parser
    // allows a gap after the '<'.
    bool readStartTag (Name& name, bool& empty)
    {
        tagIsCostly = false;
        ++pos;
        skipSpace();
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

            // An attribute must be set off by white space, so a tag like "<a b='1'c='2'>" fails at
            // the c.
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
            // Runs to the same kind of quote that opened the value, so '<', '>' and the other
            // quote may stand inside it.
            const auto* end = static_cast<const char*> (std::memchr (text + pos, quote, size - pos));

            if (end == nullptr)
                return fail ("an attribute value is not closed");

            const auto length = (juce::uint64) (end - text) - pos;
            // With 1,000,000 bytes, 100 references cost 201,000,000 and pass the limit of
            // 134,217,728, while 60 cost 121,000,000 and do not.
            tagIsCostly = tagIsCostly || (2 * checkReferences (pos, (size_t) (end - text)) + 1) * length > maxFrameworkAttributeCost;
            pos = (size_t) (end - text) + 1;
        }
    }

    const char* const text;
    const size_t size;
    const int maxDepth;
    size_t pos = 0;
    // Counter values from the start of the current child of the root, compared again when it
    // closes.
    int unreadBeforeChild = 0;
    int costlyInChildren = 0, costlyBeforeChild = 0;
    // The last start tag holds an attribute the framework would read too slowly.
    bool tagIsCostly = false;
};
} // namespace

// Results are taken over whether or not the scan succeeded. If no root was read its length stays
// 0, and rootIs matches no real tag name.
XmlOutline::XmlOutline (const char* textToScan, size_t size, int maxDepth) : text (textToScan)
{
    XmlScanner scanner (textToScan, size, maxDepth);
    wellFormed = scanner.scan();
    children = std::move (scanner.children);
    hasDoctype = scanner.hasDoctype;
    unreadReferences = scanner.unreadReferences;
    costlyAttributes = scanner.costlyAttributes;
    deepest = scanner.deepest;
    problem = scanner.problem;
    rootBegin = scanner.root.begin;
    rootLength = scanner.root.length;
}

// The equal length is needed because the name does not end in a zero: "VALUE" matches "value", but
// "VALUES" does not.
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
    // Without a '<' there is no element to enter, so plain values skip the scan.
    if (std::memchr (text, '<', size) == nullptr)
        return 0;

    const XmlOutline outline (text, size, limit);

    // One past the limit is the refusal: callers need only compare the result with the limit they
    // gave.
    if (outline.hasDoctype || outline.costlyAttributes > 0 || xmlStallsFrameworkParser (text, size))
        return limit + 1;

    // Real nesting is trusted only when the text is well-formed and its references are all
    // readable; otherwise the count below stands in as an upper bound.
    if (outline.isWellFormed() && outline.unreadReferences == 0)
        return outline.deepest;

    // With a limit of 3, "<a><b>" gives 2, while a broken text with fifty '<' stops counting at 4,
    // which is already too many.
    int openers = 0;
    for (const char* p = text; openers <= limit;)
    {
        const auto* lt = static_cast<const char*> (std::memchr (p, '<', size - (size_t) (p - text)));
        if (lt == nullptr)
            break;
        ++openers;
        p = lt + 1;
    }

    return juce::jmax (outline.deepest, openers);
}

bool xmlStallsFrameworkParser (const char* text, size_t size) noexcept
{
    for (const char* p = text; p < text + size;)
    {
        const auto* mark = static_cast<const char*> (std::memchr (p, '?', (size_t) (text + size - p)));

        if (mark == nullptr || mark + 1 >= text + size)
            return false;

        p = mark + 1;

        if (*p != '>')
            continue;

        ++p;
        while (p < text + size && isXmlSpaceByte ((unsigned char) *p))
            ++p;

        // "<?x?> <a/>" goes on, as a tag follows the white space; "<?x?> b" stalls. A "?>" with
        // only white space after it does not count.
        if (p < text + size && *p != '<')
            return true;
    }

    return false;
}

size_t xmlReferenceLength (const char* text, size_t size, juce::juce_wchar& character) noexcept
{
    // The framework matches its five names without regard to case.
    static constexpr std::pair<const char*, char> names[] = { { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' } };
    // Its longest character numbers: more digits make it skip a byte.
    constexpr size_t maxHexDigits = 8, maxDecimalDigits = 12;

    // Makes text[1] and text[2] readable below. On a return of 0 the character is left as it was.
    if (size < 3 || text[0] != '&')
        return 0;

    for (const auto& [name, c] : names)
    {
        const auto n = std::strlen (name);

        // The names include their ';', so "&ampx;" does not match. "&AMP;" gives 5, the '&'
        // included.
        if (size - 1 >= n && ::strncasecmp (text + 1, name, n) == 0)
        {
            character = (juce::juce_wchar) c;
            return n + 1;
        }
    }

    if (text[1] != '#')
        return 0;

    const bool hex = text[2] == 'x' || text[2] == 'X';
    // In "&#x41;" the digits start at 3, give 65 and end at the ';' at index 5, so the length is
    // 6.
    const size_t first = hex ? 3 : 2, maxDigits = hex ? maxHexDigits : maxDecimalDigits;
    juce::uint64 code = 0;
    size_t i = first;

    // The digit limits also keep code far below 64 bits. A ninth hex digit ends the loop on a
    // digit instead of a ';', and the reference is refused below.
    for (; i < size && i - first < maxDigits; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]);

        if (digit < 0 || (! hex && digit > 9))
            break;

        code = code * (hex ? 16 : 10) + (juce::uint64) digit;
    }

    // Refuses a number with no digits or no ';', zero, values past the last Unicode code point,
    // and the surrogate range d800 to dfff, which holds no characters.
    if (i == first || i >= size || text[i] != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;

    character = (juce::juce_wchar) code;
    return i + 1;
}
} // namespace moskin7::ui::detail
