#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ".ospreset" text: plain byte strings, no framework, no files. Every function is
// pure and may run on any thread.
namespace ostrel::presets
{
// The outcome of every preset operation: code 0 and an empty message on success,
// otherwise a code and one sentence for the user.
struct Result
{
    int32_t code = 0;
    std::string message;

    bool ok() const noexcept { return code == 0; }
    static Result success() { return {}; }
    static Result failure (int32_t failureCode, std::string sentence) { return { failureCode, std::move (sentence) }; }
};

// Result codes shared by the format, the names, the store and the manager.
enum ResultCode : int32_t
{
    codeOk = 0,
    codeBadName = 1,
    codeNoFolder = 2,
    codeWriteFailed = 3,
    codeUnreadable = 4,
    codeMissing = 5,
    codeNotOurs = 6,
    codeTooLarge = 7,
    codeDamaged = 8,
    codeOtherProduct = 9,
    codeNewerVersion = 10,
    codeNameTaken = 11,
    codeWrongThread = 13,
    codeNoFileBrowser = 14
};

struct ParamValue
{
    std::string id;
    float value = 0.0f;

    bool operator== (const ParamValue& other) const;
};

struct Extra
{
    std::string key;
    std::string value;

    bool operator== (const Extra& other) const { return key == other.key && value == other.value; }
};

struct Preset
{
    std::string product;
    std::string name;
    std::vector<ParamValue> params;
    std::vector<Extra> extras;

    bool operator== (const Preset& other) const
    {
        return product == other.product && name == other.name && params == other.params && extras == other.extras;
    }
};

inline constexpr size_t maxPresetTextBytes = 0x100000;
inline constexpr size_t maxPresetParams = 4096;
inline constexpr size_t maxPresetExtras = 16;
inline constexpr size_t maxExtraValueBytes = 0x80000;
inline constexpr size_t maxParamIdBytes = 128;
inline constexpr size_t maxExtraKeyBytes = 64;
inline constexpr size_t maxProductBytes = 16;

Result writePresetText (const Preset& preset, std::string& text);
// Reads the first three lines from `position` (callers start at 0), leaving `position`
// after the name line on success.
Result readPresetHeader (std::string_view text, size_t& position, std::string& product, std::string& name);
// `preset` is emptied first and filled only on success.
Result readPresetText (std::string_view text, std::string_view expectedProduct, Preset& preset);

uint64_t checksum (std::string_view bytes) noexcept;
std::string floatBitsToHex (uint64_t bits, int digits);
bool parseHex (std::string_view digits, uint64_t& value) noexcept;
bool isValidExtraKey (std::string_view key) noexcept;
bool isValidProductCode (std::string_view product) noexcept;
bool isValidParamId (std::string_view id) noexcept;
bool unescapeExtraValue (std::string_view escaped, std::string& value);
} // namespace ostrel::presets
