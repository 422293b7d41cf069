#pragma once

#include <juce_core/juce_core.h>

namespace corvane::test
{
// Well-formed XML nested `depth` elements deep: deep enough to overflow a recursive parser.
inline juce::String deepXml (int depth)
{
    juce::String text;
    text.preallocateBytes ((size_t) depth * 7);
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    return text;
}
} // namespace corvane::test
