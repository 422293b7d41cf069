#pragma once

#include <juce_core/juce_core.h>

namespace corvane::test
{
// The last lines of a child process's log, for a failure message.
inline juce::String logTail (const juce::File& log, int maxLines)
{
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    lines.removeRange (0, lines.size() - maxLines);
    return lines.isEmpty() ? juce::String ("(nothing in " + log.getFileName() + ")") : lines.joinIntoString ("\n");
}
} // namespace corvane::test
