/*
 * Checks the functions behind the update check one at a time: reading the server's reply, decoding
 * its bytes, comparing versions, spacing retries, and building and redirecting the request URL.
 * Nothing here opens a connection; replies, versions and redirect targets are plain values in the
 * source. Larger sets of inputs sit in tables, where a row struct, its printer, an empty fixture
 * and one parameterised test body belong together and the instantiation feeds the rows in. The
 * tests share no changeable state, so they can run in any order. Expected values name the linux
 * members and platform, so they describe a Linux build.
 */
#include "updates/Checker.h"
#include "updates/UpdateEndpoint.h"
#include "updates/UpdateRequest.h"
#include "updates/UpdateResponse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace ostrel::updates;

namespace
{
struct ParseCase
{
    const char* name;
    // A std::string, not a pointer like its neighbours, because the nesting rows are built by
    // concatenation at run time.
    std::string body;
    const char* latest;
    const char* page;
    const char* download;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. It makes a failure show the row's name instead of the struct's raw bytes.
void PrintTo (const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateResponseParse : public ::testing::TestWithParam<ParseCase>
{
};

// The version comes from latest, then linuxVersion, then version, and a member that is empty or of
// an unusable type passes the turn on: an array in latest with "1.4" in version gives "1.4". In
// the nesting rows the outer object is level one, so 31 brackets inside it reach 32 and are read.
// With 32 brackets the depth is 33 and the whole reply is refused, so even the "3" that stands
// before them is not reported.
const ParseCase parseCases[] = {
    { "AllMembers", R"({"latest":"1.4.0","page":"https://ostrel.audio/corvane","download":{"linux":"https://ostrel.audio/c.deb"}})",
      "1.4.0", "https://ostrel.audio/corvane", "https://ostrel.audio/c.deb" },
    { "EmptyLatestFallsBackToThePlatformVersion", R"({"latest":"","linuxVersion":"1.5"})", "1.5", "", "" },
    { "MissingLatestFallsBackToThePlatformVersion", R"({"linuxVersion":"1.5","version":"9"})", "1.5", "", "" },
    { "OtherPlatformsVersionIsNotUsed", R"({"winVersion":"2.0","version":"1.6"})", "1.6", "", "" },
    { "VersionIsTrimmed", R"({"version":"  1.3.20 "})", "1.3.20", "", "" },
    { "PageIsTrimmed", "{\"latest\":\"2\",\"page\":\" https://a.b/p\\t\"}", "2", "https://a.b/p", "" },
    { "PlainTextDownloadIsIgnored", R"({"latest":"2","download":"https://ostrel.audio/x"})", "2", "", "" },
    { "DownloadObjectGivesThePlatformMember", R"({"latest":"2","download":{"win":"w","linux":" l "}})", "2", "", "l" },
    { "DownloadObjectWithoutThePlatformMember", R"({"latest":"2","download":{"win":"w"}})", "2", "", "" },
    { "IntegerVersionIsItsText", R"({"latest":2})", "2", "", "" },
    { "FractionalVersionIsItsText", R"({"latest":1.4})", "1.4", "", "" },
    { "ArrayVersionIsEmpty", R"({"latest":[1]})", "", "", "" },
    { "ObjectVersionIsEmpty", R"({"latest":{}})", "", "", "" },
    { "ArrayLatestFallsThroughToVersion", R"({"latest":["9.9"],"version":"1.4"})", "1.4", "", "" },
    { "BooleanAndNullAreEmpty", R"({"latest":true,"linuxVersion":null,"page":false})", "", "", "" },
    { "ArrayPageAndDownloadAreEmpty", R"({"latest":"2","page":["https://a.b"],"download":{"linux":{}}})", "2", "", "" },
    { "TrailingTextAfterTheObjectIsNotRead", R"({"latest":"2"} and then anything)", "2", "", "" },
    { "CutOffObject", R"({"latest":)", "", "", "" },
    { "EmptyArray", "[]", "", "", "" },
    { "TopLevelString", R"("1.3.20")", "", "", "" },
    { "EmptyBody", "", "", "", "" },
    { "NotJson", "<html>", "", "", "" },
    { "NestingAt32LevelsIsRead", "{\"latest\":\"3\",\"x\":" + std::string (31, '[') + std::string (31, ']') + "}", "3", "", "" },
    { "NestingAt33LevelsFails", "{\"latest\":\"3\",\"x\":" + std::string (32, '[') + std::string (32, ']') + "}", "", "", "" },
    { "SeventeenKibOfBrackets", std::string (17 * 1024, '['), "", "", "" },
};

TEST_P (UpdateResponseParse, GivesTheOfferedVersionPageAndDownload)
{
    const auto& c = GetParam();
    // The byte count is passed along, so the length comes from the row and not from a terminator.
    const auto info = parseUpdateResponse (juce::String::fromUTF8 (c.body.data(), (int) c.body.size()), "Qd4t", "1.3.19");

    // Product and running version must come back as passed in for each row, even when the body is
    // empty or not JSON.
    EXPECT_EQ (info.product, "Qd4t");
    EXPECT_EQ (info.currentVersion, "1.3.19");
    EXPECT_EQ (info.latestVersion, juce::String (c.latest));
    EXPECT_EQ (info.page, juce::String (c.page));
    EXPECT_EQ (info.download, juce::String (c.download));
    // Parsing does not stamp a time; the field stays at zero.
    EXPECT_EQ (info.checkedAtMs, 0);
}

// Row names become part of the test names, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P (Cases, UpdateResponseParse, ::testing::ValuesIn (parseCases),
                          [] (const auto& p) { return std::string (p.param.name); });

struct BodyCase
{
    const char* name;
    std::string bytes;
    // True when reading stopped at the size limit, in which case a character left incomplete at
    // the very end is forgiven.
    bool cutAtLimit;
    bool accepted;
};

void PrintTo (const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResponseBody : public ::testing::TestWithParam<BodyCase>
{
};

// The bytes e2 82 start a three-byte character: at the end of a complete body they are an error,
// after a cut they are accepted. A wrong byte before the cut still fails. The refused rows include
// c0 af, a slash stretched to two bytes, ed a0 80, the surrogate U+D800, and f4 90 80 80, which is
// U+110000, one past the last code point. The last row's literal is split because a hex escape
// would otherwise swallow the following "a" as another digit.
const BodyCase bodyCases[] = {
    { "Ascii", R"({"latest":"2"})", false, true },
    { "TwoByteCharacter", "{\"page\":\"caf\xc3\xa9\"}", false, true },
    { "FourByteCharacter", "{\"page\":\"\xf0\x9f\x8e\x9b\"}", false, true },
    { "StrayContinuationByte", "{\"latest\":\"\x80\"}", false, false },
    { "OverlongSlash", "{\"latest\":\"\xc0\xaf\"}", false, false },
    { "Surrogate", "{\"latest\":\"\xed\xa0\x80\"}", false, false },
    { "AboveUnicode", "{\"latest\":\"\xf4\x90\x80\x80\"}", false, false },
    { "Latin1Byte", "{\"page\":\"caf\xe9\"}", false, false },
    { "CharacterCutAtTheEndOfACompleteBody", "{\"latest\":\"2\"}\xe2\x82", false, false },
    { "CharacterCutByTheReadLimit", "{\"latest\":\"2\"}\xe2\x82", true, true },
    { "InvalidByteBeforeTheReadLimit", "{\"latest\":\"2\"}\xff"
                                       "a",
      true, false },
};

TEST_P (ResponseBody, IsAcceptedOnlyAsValidUtf8)
{
    const auto& c = GetParam();
    juce::MemoryBlock bytes (c.bytes.data(), c.bytes.size());
    juce::String text;

    EXPECT_EQ (decodeResponseBody (bytes, c.cutAtLimit, text), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (Cases, ResponseBody, ::testing::ValuesIn (bodyCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (ResponseNesting, CountsOnlyBracketsOutsideStringsOfTheFirstValue)
{
    // The first value ends at the closing brace, so the hundred brackets after it do not count.
    EXPECT_EQ (jsonNestingDepth ("{}" + juce::String::repeatedString ("[", 100), 32), 1);
    EXPECT_EQ (jsonNestingDepth ("[[{}]]", 32), 3);
    // Single quotes delimit a string here too, so the brackets inside are text.
    EXPECT_EQ (jsonNestingDepth ("{'a':'[[[['}", 32), 1);
    // The escaped quote does not end the string; if it did, the four brackets would raise the
    // depth to 5.
    EXPECT_EQ (jsonNestingDepth ("{\"a\":\"\\\"[[[[\"}", 32), 1);
    EXPECT_EQ (jsonNestingDepth ("", 32), 0);
    // Stops counting once past the limit.
    EXPECT_EQ (jsonNestingDepth (juce::String::repeatedString ("[", 17 * 1024), 32), 33);
}

struct VersionCase
{
    const char* offered;
    const char* running;
    // True only for strictly newer; equal versions and an empty string on either side give false.
    bool newer;
};

void PrintTo (const VersionCase& c, std::ostream* os)
{
    *os << '"' << c.offered << "\" against \"" << c.running << '"';
}

class VersionComparison : public ::testing::TestWithParam<VersionCase>
{
};

const VersionCase versionCases[] = {
    { "1.10", "1.9", true },
    { "1.9", "1.10", false },
    { "1.3.19", "1.3.19.0", false },
    { "1.3.19.0", "1.3.19", false },
    { "1.3.19", "1.3.19", false },
    { "1.4", "1.3.19", true },
    { "1.3.19", "1.4", false },
    { "1.3.20", "1.3.19", true },
    { "1.3b", "1.3a", true },
    { "1.3a", "1.3b", false },
    { "", "1.3.19", false },
    { "1.3.19", "", false },
    { "", "", false },
    { " 1.4 ", "1.3.19", true },
    { "2. 0", "1.9", true },
    { "1.03", "1.3", false },
    { "1.3.1", "1.3", true },
    { "1.3.0.1", "1.3", true },
    { "99999999999999999999", "1", true },
    { "1.3.19-beta", "1.3.19", true },
};

TEST_P (VersionComparison, ComparesPartByPart)
{
    const auto& c = GetParam();
    EXPECT_EQ (isNewerVersion (c.offered, c.running), c.newer);
}

// Without a name generator the cases are numbered by position, so inserting a row renames those
// after it.
INSTANTIATE_TEST_SUITE_P (Cases, VersionComparison, ::testing::ValuesIn (versionCases));

TEST (RetryDelay, DoublesFromOneMinuteToSixHours)
{
    // The delay is 60000 doubled once per failure: eight failures give 15360000, and nine would
    // give 30720000 but are held at 21600000, six hours.
    const juce::int64 expected[] = { 60000, 120000, 240000, 480000, 960000, 1920000, 3840000, 7680000, 15360000,
                                     21600000, 21600000, 21600000 };

    for (int f = 0; f < (int) std::size (expected); ++f)
        EXPECT_EQ (retryDelayMs (f), expected[f]) << "after " << f << " failures";

    // Sixteen doublings of 60000 make 3932160000, the first result too large for a signed 32-bit
    // integer, so this catches a product computed too narrowly before the cap applies.
    EXPECT_EQ (retryDelayMs (16), 21600000);
}

TEST (StoredCheckTime, IsADecimal64BitIntegerSaturatedAtItsRange)
{
    EXPECT_EQ (parseDecimalInt64 ("1735214400123"), 1735214400123);
    // Leading space is skipped and reading stops at the first character that is not a digit.
    EXPECT_EQ (parseDecimalInt64 (" 42x"), 42);
    EXPECT_EQ (parseDecimalInt64 ("-7"), -7);
    EXPECT_EQ (parseDecimalInt64 (""), 0);
    EXPECT_EQ (parseDecimalInt64 ("soon"), 0);
    // Too many digits must give the largest value, not a wrapped one that could be negative.
    EXPECT_EQ (parseDecimalInt64 ("99999999999999999999999"), std::numeric_limits<juce::int64>::max());
}

TEST (UpdateUrl, SendsProductPlatformAndVersionInThisOrder)
{
    // Passing true includes the query, and comparing the whole string fixes the parameter order.
    EXPECT_EQ (makeUpdateUrl ("https://ostrel.audio/api/updates", "Qd4t", "1.3.19").toString (true),
               "https://ostrel.audio/api/updates?product=Qd4t&platform=linux&version=1.3.19");
    EXPECT_EQ (defaultEndpoint(), "https://ostrel.audio/api/updates");
    EXPECT_TRUE (makerDownloadPage().startsWith ("https://"));
}

struct RedirectCase
{
    const char* base;
    const char* location;
    const char* resolved;
};

void PrintTo (const RedirectCase& c, std::ostream* os)
{
    *os << c.location << " from " << c.base;
}

class RedirectResolution : public ::testing::TestWithParam<RedirectCase>
{
};

// A bare "next" replaces the last path segment and drops the old query, while "?y=2" keeps the
// path and replaces only the query. A leading slash keeps host and port, and two slashes keep just
// the scheme. A blank location gives an empty string, not the base again.
const RedirectCase redirectCases[] = {
    { "https://a.b/api/updates?x=1", "https://c.d/new", "https://c.d/new" },
    { "https://a.b/api/updates?x=1", "//c.d/new", "https://c.d/new" },
    { "https://a.b:8443/api/updates?x=1", "/other?y=2", "https://a.b:8443/other?y=2" },
    { "https://a.b/api/updates?x=1", "next", "https://a.b/api/next" },
    { "https://a.b/api/updates?x=1", "?y=2", "https://a.b/api/updates?y=2" },
    { "https://a.b", "next", "https://a.b/next" },
    { "https://a.b/api/updates", "  ", "" },
};

TEST_P (RedirectResolution, GivesTheAbsoluteTarget)
{
    const auto& c = GetParam();
    EXPECT_EQ (resolveRedirect (c.base, c.location), juce::String (c.resolved));
}

INSTANTIATE_TEST_SUITE_P (Cases, RedirectResolution, ::testing::ValuesIn (redirectCases));

// The first argument is the target, the second the request that led to it. An https request may
// not be sent on to http, but an http request may go to either.
TEST (RedirectTarget, LeadsOnlyToHttpsOrToHttpFromAnHttpRequest)
{
    EXPECT_TRUE (isAllowedRedirect ("https://c.d/x", "https://a.b/api/updates"));
    EXPECT_TRUE (isAllowedRedirect ("HTTPS://c.d/x", "https://a.b/api/updates"));
    EXPECT_FALSE (isAllowedRedirect ("http://c.d/x", "https://a.b/api/updates"));
    EXPECT_TRUE (isAllowedRedirect ("http://127.0.0.1:9/x", "http://127.0.0.1:8/api/updates"));
    EXPECT_TRUE (isAllowedRedirect ("https://c.d/x", "http://127.0.0.1:8/api/updates"));

    // Each of these is refused whatever the request's scheme, including https without a host and
    // an address with a space in it.
    for (const char* other : { "ftp://c.d/x", "file:///etc/passwd", "javascript:alert(1)", "gopher://c.d/", "https:///x",
                               "https://", "https://c.d/a b", "data:text/plain,1", "" })
    {
        EXPECT_FALSE (isAllowedRedirect (other, "http://127.0.0.1:8/api/updates")) << other;
        EXPECT_FALSE (isAllowedRedirect (other, "https://a.b/api/updates")) << other;
    }
}
} // namespace
