#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace moskin7::ui
{
// A message's sentence and the folder or address on the line after it (everything after its
// first line break); no line when the message has no break.
struct SentenceAndLine
{
    juce::String sentence, line;
};

SentenceAndLine splitAtLineBreak (const juce::String& message);

// A new alert window without an icon, in `look`, placed over `associated` (may be null). A
// message with a line after its sentence shows the sentence, and below it that line in a
// read-only, one-line field: never wrapped, selectable and copyable (it is selected when it
// takes the focus), Return and Escape still reach the window's buttons. The caller adds the
// buttons and enters the modal state. Message thread only.
juce::AlertWindow* makeMessageWindow (const juce::String& title, const juce::String& message, juce::Component* associated,
                                      juce::LookAndFeel& look);
} // namespace moskin7::ui
