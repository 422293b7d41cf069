#pragma once

#include "editor/desk/DeskView.h"
#include "family/KnobFixture.h"
#include "support/ProcessorFactory.h"
#include "ui-toolkit/ParameterProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace editor_test
{
// Every gesture and value change of a processor's parameters, as a host sees them.
class ParameterLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* q : processor.getParameters())
            q->addListener (this);
    }

    ~ParameterLog() override
    {
        for (auto* q : processor.getParameters())
            q->removeListener (this);
    }

    struct Event
    {
        enum Kind
        {
            begin,
            value,
            end
        } kind;
        int index;
        float normalised;
    };

    static int indexOf (juce::AudioProcessor& p, const juce::String& id)
    {
        for (auto* q : p.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (q); r != nullptr && r->paramID == id)
                return q->getParameterIndex();
        return -1;
    }

    int count (Event::Kind kind, const juce::String& id = {}) const
    {
        const int index = id.isEmpty() ? -1 : indexOf (processor, id);
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind && (index < 0 || e.index == index) ? 1 : 0;
        return n;
    }

    // Per parameter: begins and ends alternate (no second gesture while one is open),
    // every value change lies inside a gesture, and none is left open.
    bool wellFormed() const
    {
        std::map<int, bool> open;
        for (const auto& e : events)
        {
            auto& o = open[e.index];
            if ((e.kind == Event::begin && o) || (e.kind != Event::begin && ! o))
                return false;
            if (e.kind != Event::value)
                o = e.kind == Event::begin;
        }
        for (const auto& [index, o] : open)
            if (o)
                return false;
        return true;
    }

    bool isOpen (const juce::String& id) const
    {
        const int index = indexOf (processor, id);
        bool o = false;
        for (const auto& e : events)
            if (e.index == index && e.kind != Event::value)
                o = e.kind == Event::begin;
        return o;
    }

    std::vector<Event> events;
    std::function<void (const Event&)> onEvent;

private:
    void record (Event e)
    {
        events.push_back (e);
        if (onEvent)
            onEvent (e);
    }

    void parameterValueChanged (int index, float v) override { record ({ Event::value, index, v }); }
    void parameterGestureChanged (int index, bool starting) override { record ({ starting ? Event::begin : Event::end, index, 0.0f }); }

    juce::AudioProcessor& processor;
};

// A processor of its own registry, so tests never meet each other's instances.
struct ProcessorFixture
{
    std::unique_ptr<corvane::group::GroupRegistry> registry = corvane::test::makeRegistry();
    std::unique_ptr<CorvaneSummingAudioProcessor> processor = corvane::test::makeProcessor (*registry);

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }
    float valueOf (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }
    void set (const juce::String& id, float v)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }
};

const juce::String minus = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));

// The colour of the most opaque pixel: a glyph's own colour where it is solid.
inline juce::Colour strongestPixel (const juce::Image& image)
{
    juce::Colour best (0x00000000);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

// Writes a snapshot for a person to review; false when it could not be written.
inline bool writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("editor");
    if (! dir.createDirectory())
        return false;
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// The desk view base with nothing of a desk's own: no header buttons, no per-frame work.
struct PlainDeskView : corvane::desk::DeskView
{
    using DeskView::DeskView;
    void tick (float) override {}
    void headerButtonClicked (int) override {}
    void refreshHeaderButtons() override {}
};

using family_test::paintAtScale;
using toolkit_test::leftButton;
using toolkit_test::mouseEvent;
using toolkit_test::notch;
} // namespace editor_test
