/*
 * Checks which rendering engine is picked from two environment variables, a list of engine names
 * and the engine currently in use. A fake engine list stands in for the window's peer and counts
 * selections, and a scope object sets the variables before the choice is made and clears them
 * afterwards. The result gathers in a choice object that also remembers that the decision was
 * taken, so later calls with it change nothing. A table covers the combinations of variables and
 * platforms; separate tests cover unfamiliar engines, a bad index and the wait for a window.
 */
#include "ui-toolkit/RendererChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
using moskin7::ui::chooseRenderer;
using moskin7::ui::RendererChoice;

constexpr const char* forceVar = "MOSKIN7_FORCE_SOFTWARE_RENDERER";
constexpr const char* nativeVar = "MOSKIN7_ENABLE_NATIVE_RENDERER";

class FakeEngines : public moskin7::ui::RenderingEngines
{
public:
    FakeEngines (juce::StringArray names, int initial) : engines (std::move (names)), current (initial) {}

    juce::StringArray getAvailable() override { return engines; }
    int getCurrent() override { return current; }
    void setCurrent (int index) override
    {
        current = index;
        ++selections;
    }

    juce::StringArray engines;
    int current;
    // Counts the calls to setCurrent, which tells an engine that was chosen from one that was
    // merely left in place.
    int selections = 0;
};

class ScopedEnvironment
{
public:
    // An empty optional removes the variable, so a value inherited from the shell cannot leak into
    // a case.
    ScopedEnvironment (std::optional<std::string> force, std::optional<std::string> native)
    {
        set (forceVar, force);
        set (nativeVar, native);
    }

    ~ScopedEnvironment()
    {
        // Clears both variables whatever they held before the scope; earlier values are not put
        // back.
        unsetenv (forceVar);
        unsetenv (nativeVar);
    }

private:
    static void set (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }
};

struct RendererCase
{
    const char* name;
    std::optional<std::string> force, native;
    juce::StringArray engines;
    // Index of the engine that is active before the choice. With 1 in windowsLike the case starts
    // on Direct2D, so a software result needs a real switch.
    int platformDefault;
    const char* expectedEngine;
    // Requested tells that the variables ask for a native engine, applied that one is in use. They
    // differ where the list has none, as in linuxLike.
    bool nativeRequested, nativeApplied;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RendererCase. It makes failures show the case name instead of raw bytes.
void PrintTo (const RendererCase& c, std::ostream* os) { *os << c.name; }

// The software engine is at index 0 in all three lists, with the native one, if there is one, at
// index 1.
const juce::StringArray windowsLike { "Software Renderer", "Direct2D" };
const juce::StringArray macLike { "Software Renderer", "CoreGraphics Renderer" };
const juce::StringArray linuxLike { "Software Renderer" };

class RendererChoiceCases : public ::testing::TestWithParam<RendererCase>
{};

TEST_P (RendererChoiceCases, ChoosesFromTheEnvironment)
{
    const auto& c = GetParam();
    ScopedEnvironment env (c.force, c.native);
    FakeEngines engines (c.engines, c.platformDefault);
    RendererChoice choice;

    EXPECT_TRUE (chooseRenderer (choice, &engines));
    EXPECT_TRUE (choice.done);
    EXPECT_EQ (choice.currentEngine, juce::String (c.expectedEngine));
    EXPECT_EQ (choice.engineIndex, c.engines.indexOf (c.expectedEngine));
    EXPECT_EQ (choice.availableEngines, c.engines.joinIntoString (", "));
    EXPECT_EQ (choice.nativeRequested, c.nativeRequested);
    EXPECT_EQ (choice.nativeApplied, c.nativeApplied);
}

// The values are read as numbers: "2abc" counts as 2 and "-1" as non-zero, so both switch native
// on, while "yes" has no digits and "0" is zero, so both leave it off. If both variables are on,
// software wins. The names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    Table, RendererChoiceCases,
    ::testing::Values (
        RendererCase { "NeitherSetPicksSoftwareOverNativeDefault", std::nullopt, std::nullopt, windowsLike, 1, "Software Renderer", false, false },
        RendererCase { "BothSetSoftwareWins", "1", "1", windowsLike, 1, "Software Renderer", false, false },
        RendererCase { "NativeOnWindows", std::nullopt, "1", windowsLike, 0, "Direct2D", true, true },
        RendererCase { "NativeOnMac", std::nullopt, "1", macLike, 0, "CoreGraphics Renderer", true, true },
        RendererCase { "NativeOnLinuxResolvesToSoftware", std::nullopt, "1", linuxLike, 0, "Software Renderer", true, false },
        RendererCase { "YesIsNotANumber", std::nullopt, "yes", windowsLike, 1, "Software Renderer", false, false },
        RendererCase { "LeadingDigitsCount", std::nullopt, "2abc", windowsLike, 0, "Direct2D", true, true },
        RendererCase { "SignedNumbersCount", std::nullopt, "-1", windowsLike, 0, "Direct2D", true, true },
        RendererCase { "ZeroIsOff", "0", "0", windowsLike, 1, "Software Renderer", false, false },
        RendererCase { "InvalidUtf8CountsAsUnset", std::nullopt, "1\xff", windowsLike, 1, "Software Renderer", false, false },
        RendererCase { "EmptyCountsAsUnset", "", "1", windowsLike, 0, "Direct2D", true, true }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST (RendererChoice, NativeWithoutNativeEnginesKeepsThePeersDefault)
{
    ScopedEnvironment env (std::nullopt, "1");
    FakeEngines engines ({ "Other Renderer", "Software Renderer" }, 0);
    RendererChoice choice;

    EXPECT_TRUE (chooseRenderer (choice, &engines));
    // Software is in the list, yet it is not selected as a substitute: the engine at index 0 stays
    // as it was.
    EXPECT_EQ (engines.selections, 0);
    EXPECT_FALSE (choice.nativeApplied);
    EXPECT_EQ (choice.currentEngine, "Other Renderer");
}

TEST (RendererChoice, OutOfRangeCurrentIndexIsUnknown)
{
    ScopedEnvironment env (std::nullopt, "1");
    FakeEngines engines ({ "Other Renderer" }, 5);
    RendererChoice choice;

    chooseRenderer (choice, &engines);
    EXPECT_EQ (choice.currentEngine, "unknown");
    // The index is reported as received, even though no name belongs to it.
    EXPECT_EQ (choice.engineIndex, 5);
}

TEST (RendererChoice, WaitsForAPeerThenChoosesOnce)
{
    ScopedEnvironment env (std::nullopt, std::nullopt);
    RendererChoice choice;

    juce::Component noWindow;
    // Without a window there is nothing to choose from. The call returns false and leaves the
    // choice untouched, so it can be repeated later.
    EXPECT_FALSE (chooseRenderer (choice, noWindow));
    EXPECT_FALSE (choice.done);
    EXPECT_TRUE (choice.availableEngines.isEmpty());
    EXPECT_TRUE (choice.currentEngine.isEmpty());
    EXPECT_EQ (choice.engineIndex, -1);

    FakeEngines engines (windowsLike, 1);
    EXPECT_TRUE (chooseRenderer (choice, &engines));
    EXPECT_EQ (engines.selections, 1);

    const auto before = choice.currentEngine;
    // Moves the engine and the variable to the native side, so a second decision would be noticed.
    // The destructor of env removes the variable again.
    engines.current = 1;
    setenv (nativeVar, "1", 1);
    EXPECT_FALSE (chooseRenderer (choice, &engines));
    EXPECT_FALSE (chooseRenderer (choice, noWindow));
    EXPECT_EQ (engines.selections, 1);
    EXPECT_EQ (choice.currentEngine, before);
    EXPECT_TRUE (choice.done);
}
} // namespace
