#include "ui-toolkit/MessageWindow.h"

namespace moskin7::ui
{
namespace
{
// Room around the line inside its field, and the field's height over the font's.
constexpr int linePadding = 16;
constexpr int lineHeightExtra = 10;
// The window keeps its custom components at 80 % of its width, and the window itself at most
// 70 % of the screen's width.
constexpr float fieldShareOfWindow = 0.8f;
constexpr float windowShareOfScreen = 0.7f;

class LineField : public juce::TextEditor
{
public:
    LineField (const juce::String& line, juce::LookAndFeel& look)
    {
        setMultiLine (false);
        setReadOnly (true);
        setCaretVisible (false);
        setSelectAllWhenFocused (true);
        setEscapeAndReturnKeysConsumed (false);
        setScrollbarsShown (false);
        setFont (look.getAlertWindowMessageFont());
        setText (line, false);
        setTitle (line);
    }

    int textWidth() const { return getFont().getStringWidth (getText()) + linePadding; }
};

// Owns its line field, which the framework's window would leave to the caller.
class MessageWindow : public juce::AlertWindow
{
public:
    MessageWindow (const juce::String& title, const SentenceAndLine& text, juce::Component* associated, juce::LookAndFeel& look)
        : juce::AlertWindow (title, text.sentence, juce::MessageBoxIconType::NoIcon, associated)
    {
        if (&getLookAndFeel() != &look)
            setLookAndFeel (&look);

        if (text.line.isEmpty())
            return;

        field = std::make_unique<LineField> (text.line, look);
        const auto screenWidth = (float) getParentWidth();
        const auto widest = (int) (screenWidth * windowShareOfScreen * fieldShareOfWindow);
        field->setSize (juce::jmin (field->textWidth(), widest), (int) field->getFont().getHeight() + lineHeightExtra);
        // The window widens to hold the field; it places the field at a tenth of its width.
        addCustomComponent (field.get());
    }

    void visibilityChanged() override
    {
        juce::AlertWindow::visibilityChanged();

        // By now the window has its buttons and its final width: the field takes its share,
        // centred like the sentence above it, and a line that fits is centred in it.
        if (field != nullptr && isVisible())
        {
            field->setSize (proportionOfWidth (fieldShareOfWindow), field->getHeight());
            field->setJustification (field->textWidth() <= field->getWidth() ? juce::Justification::centred
                                                                             : juce::Justification::centredLeft);
        }
    }

private:
    std::unique_ptr<LineField> field;
};
} // namespace

SentenceAndLine splitAtLineBreak (const juce::String& message)
{
    // The sentences are ours and never break; a folder's own name may.
    const auto lineBreak = message.indexOfChar ('\n');

    if (lineBreak < 0)
        return { message, {} };

    return { message.substring (0, lineBreak), message.substring (lineBreak + 1) };
}

juce::AlertWindow* makeMessageWindow (const juce::String& title, const juce::String& message, juce::Component* associated,
                                      juce::LookAndFeel& look)
{
    return new MessageWindow (title, splitAtLineBreak (message), associated, look);
}
} // namespace moskin7::ui
