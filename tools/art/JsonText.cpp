/*
 * Builds, prints and parses a small JSON value tree. Numbers are held as text, so a parsed number
 * prints again exactly as it was spelled. Object members sit in a vector in the order they were
 * added, which makes the written text repeatable. write walks the tree recursively through
 * writeValue, and parse runs a recursive Reader over the text with one shared position. The tree
 * owns its children by value, so copying a node copies everything below it.
 */
#include "JsonText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace artgen
{
Json Json::num (double v)
{
    char buffer[40];
    std::snprintf (buffer, sizeof (buffer), "%.9g", v);
    return literal (buffer);
}

Json Json::num (int v) { return literal (std::to_string (v).c_str()); }

// Keeps the caller's exact spelling and doesn't check it, so the text must already be a valid JSON
// number.
Json Json::literal (const char* numberText)
{
    Json j;
    j.kind = Kind::number;
    j.text = numberText;
    return j;
}

Json Json::str (std::string s)
{
    Json j;
    j.kind = Kind::string;
    j.text = std::move (s);
    return j;
}

Json Json::arr (std::vector<Json> v)
{
    Json j;
    j.kind = Kind::array;
    j.items = std::move (v);
    return j;
}

Json Json::obj()
{
    Json j;
    j.kind = Kind::object;
    return j;
}

// Appends without looking for an equal key; with duplicates, write prints both and find returns
// the first. The returned reference lets a caller fill a nested value in place, but it holds only
// until the next set on this same object, which may move the members.
Json& Json::set (const std::string& key, Json value)
{
    members.emplace_back (key, std::move (value));
    return members.back().second;
}

// The returned reference is subject to the same limit as the one from set: another push may move
// the items.
Json& Json::push (Json value)
{
    items.push_back (std::move (value));
    return items.back();
}

// The pointer aims into this object's members and is null for a missing key, or for a value that
// isn't an object and so has no members.
const Json* Json::find (const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

// Other kinds give 0.0, so a caller that must tell a real zero apart has to check kind.
double Json::number() const { return kind == Kind::number ? std::strtod (text.c_str(), nullptr) : 0.0; }

namespace
{
// Puts a backslash before quotes and backslashes, which readString strips again: a"b is written as
// "a\"b".
void writeString (const std::string& s, std::string& out)
{
    out += '"';
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

void writeValue (const Json& j, std::string& out, int depth)
{
    // Members are indented one level deeper than the brace that closes them: at depth 0 by two
    // spaces with the brace at the margin, at depth 1 by four and two.
    const std::string indent (static_cast<size_t> (depth + 1) * 2, ' ');
    const std::string closing (static_cast<size_t> (depth) * 2, ' ');

    switch (j.kind)
    {
        case Json::Kind::null: out += "null"; break;
        case Json::Kind::number: out += j.text; break;
        case Json::Kind::string: writeString (j.text, out); break;
        case Json::Kind::array:
        {
            // Arrays of numbers stay on one line; nested arrays of pairs too.
            out += '[';
            for (size_t i = 0; i < j.items.size(); ++i)
            {
                if (i > 0)
                    out += ", ";
                writeValue (j.items[i], out, depth + 1);
            }
            out += ']';
            break;
        }
        case Json::Kind::object:
        {
            out += "{\n";
            for (size_t i = 0; i < j.members.size(); ++i)
            {
                out += indent;
                writeString (j.members[i].first, out);
                out += ": ";
                writeValue (j.members[i].second, out, depth + 1);
                out += i + 1 < j.members.size() ? ",\n" : "\n";
            }
            out += closing + "}";
            break;
        }
    }
}

// Recursive descent over text it only refers to, so the string must outlive the reader. p is the
// next unread character; on failure it stays wherever reading stopped.
struct Reader
{
    const std::string& s;
    size_t p = 0;

    void skip()
    {
        // The cast matters because isspace is undefined for negative values, which plain char can
        // give for bytes above 127.
        while (p < s.size() && std::isspace (static_cast<unsigned char> (s[p])))
            ++p;
    }

    bool readString (std::string& out)
    {
        if (p >= s.size() || s[p] != '"')
            return false;
        for (++p; p < s.size(); ++p)
        {
            if (s[p] == '"')
            {
                ++p;
                return true;
            }
            // Steps onto the escaped character so that the line below adds it and an escaped quote
            // doesn't end the string. A backslash as the last character of the text fails.
            if (s[p] == '\\' && ++p >= s.size())
                return false;
            out += s[p];
        }
        return false;
    }

    // Fills a fresh Json: strings, items and members are appended, and null sets nothing but
    // relies on the default kind. After a failure out may be partly filled.
    bool read (Json& out, int depth)
    {
        // Bounds the recursion; the root is depth 0, so a value inside 32 nested arrays is still
        // read and one inside 33 is refused.
        if (depth > 32)
            return false;
        skip();
        if (p >= s.size())
            return false;

        const char c = s[p];
        if (c == '"')
        {
            out.kind = Json::Kind::string;
            return readString (out.text);
        }
        if (c == '[' || c == '{')
        {
            const bool isObject = c == '{';
            out.kind = isObject ? Json::Kind::object : Json::Kind::array;
            ++p;
            skip();
            // Empty containers are handled here because the loop below insists on a value first.
            // For the same reason a trailing comma, as in [1,], fails.
            if (p < s.size() && s[p] == (isObject ? '}' : ']'))
                return ++p, true;
            for (;;)
            {
                Json value;
                if (isObject)
                {
                    std::string key;
                    skip();
                    if (! readString (key))
                        return false;
                    skip();
                    if (p >= s.size() || s[p++] != ':')
                        return false;
                    if (! read (value, depth + 1))
                        return false;
                    out.members.emplace_back (std::move (key), std::move (value));
                }
                else
                {
                    if (! read (value, depth + 1))
                        return false;
                    out.items.push_back (std::move (value));
                }
                skip();
                if (p >= s.size())
                    return false;
                if (s[p] == ',')
                {
                    ++p;
                    continue;
                }
                // The closing bracket must match the opening one, so [1} fails.
                return s[p++] == (isObject ? '}' : ']');
            }
        }
        if (c == 'n' && s.compare (p, 4, "null") == 0)
            return p += 4, true;

        const size_t start = p;
        // Collects number characters without checking their order. Words such as true contain none
        // at the start, leave p unmoved and fail.
        while (p < s.size() && (std::isdigit (static_cast<unsigned char> (s[p])) || s[p] == '-' || s[p] == '+' || s[p] == '.' || s[p] == 'e' || s[p] == 'E'))
            ++p;
        if (p == start)
            return false;
        out.kind = Json::Kind::number;
        out.text = s.substr (start, p - start);
        return true;
    }
};
} // namespace

std::string Json::write() const
{
    std::string out;
    writeValue (*this, out, 0);
    out += '\n';
    return out;
}

bool Json::parse (const std::string& text, Json& out)
{
    Reader r { text };
    if (! r.read (out, 0))
        return false;
    // Trailing white space is accepted, while any other text after the root value, as in {} x,
    // makes the parse fail.
    r.skip();
    return r.p == text.size();
}

Json intArray (std::initializer_list<int> v)
{
    Json a = Json::arr();
    for (int x : v)
        a.push (Json::num (x));
    return a;
}
} // namespace artgen
