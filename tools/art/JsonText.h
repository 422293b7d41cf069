#pragma once

// The contracts are written from a small value tree and read back for the round-trip check.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace artgen
{
struct Json
{
    enum class Kind
    {
        null,
        number,
        string,
        array,
        object
    };

    Kind kind = Kind::null;
    std::string text; // a number's literal text, or a string's value
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    static Json num (double v);
    static Json num (int v);
    static Json literal (const char* numberText);
    static Json str (std::string s);
    static Json arr (std::vector<Json> v = {});
    static Json obj();

    Json& set (const std::string& key, Json value);
    Json& push (Json value);
    const Json* find (const std::string& key) const;
    double number() const;

    std::string write() const;
    static bool parse (const std::string& text, Json& out);
};

// An array of whole numbers, as the contracts write sizes and rectangles.
Json intArray (std::initializer_list<int> v);
} // namespace artgen
