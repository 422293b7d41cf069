// The application the other tests here start is the one of this build: in a sanitizer
// build it carries the same runtimes as this test, so start-up, shutdown and real audio
// of the shipped program are checked, not only the library.

#include "support/ChildProcessRunner.h"

#include <gtest/gtest.h>

using corvane::test::ChildProcessRunner;

namespace
{
// The shared libraries the dynamic loader would map for the application, listed by the
// loader itself without running the program.
juce::StringArray librariesOfTheApplication()
{
    const juce::TemporaryFile temporary (".txt");
    const auto listing = temporary.getFile();
    juce::StringPairArray env;
    env.set ("LD_TRACE_LOADED_OBJECTS", "1");

    ChildProcessRunner loader;

    if (! loader.start ({ CORVANE_APP_PATH }, env, listing) || loader.waitForExit (20000) != 0)
        return {};

    juce::StringArray names;

    for (auto& line : juce::StringArray::fromLines (listing.loadFileAsString()))
        if (line.trim().isNotEmpty())
            names.add (line.trim().upToFirstOccurrenceOf (" ", false, false));

    return names;
}

bool linksRuntime (const juce::StringArray& libraries, const char* runtime)
{
    for (auto& name : libraries)
        if (name.startsWith (runtime))
            return true;

    return false;
}
} // namespace

TEST (StandaloneBuild, ApplicationCarriesTheSanitizersOfThisBuild)
{
    const auto libraries = librariesOfTheApplication();
    ASSERT_TRUE (linksRuntime (libraries, "libc.so")) << libraries.joinIntoString ("\n");

#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE (linksRuntime (libraries, "libasan.so")) << libraries.joinIntoString ("\n");
    EXPECT_TRUE (linksRuntime (libraries, "libubsan.so")) << libraries.joinIntoString ("\n");
#elif defined(__SANITIZE_THREAD__)
    EXPECT_TRUE (linksRuntime (libraries, "libtsan.so")) << libraries.joinIntoString ("\n");
#else
    for (auto* runtime : { "libasan.so", "libubsan.so", "libtsan.so" })
        EXPECT_FALSE (linksRuntime (libraries, runtime)) << libraries.joinIntoString ("\n");
#endif
}
