#include "editor/PluginEditor.h"

namespace corvane
{
namespace
{
// Stands in for the Bus desk until it is built: the header with its role switch on the
// Bus deck, so a Bus instance can be switched back to a Channel.
class BusDeskStandIn : public desk::DeskView
{
public:
    BusDeskStandIn (CorvaneSummingAudioProcessor& p, int mode) : DeskView (p, true)
    {
        addAndMakeVisible (groupCaption);
        rebuildHeader (mode);
    }

    void tick (float) override { refreshHeaderButtons(); }

    void headerButtonClicked (int index) override
    {
        if (index == 3)
            processor.setMode (CorvaneSummingAudioProcessor::channelRole);
        refreshHeaderButtons();
    }

    void refreshHeaderButtons() override
    {
        if (header == nullptr)
            return;
        header->setLitButton (processor.usingB.load() ? 1 : 0);
        header->setLitButton (4);
    }

    void resized() override
    {
        scale = static_cast<float> (getWidth()) / 940.0f;
        if (header != nullptr)
            header->layout (0, 0, getWidth(), scale);
        groupCaption.layout (30.0f, 70.0f, scale, 700.0f);
    }
};
} // namespace

std::unique_ptr<desk::DeskView> makeBusDeskView (CorvaneSummingAudioProcessor& processor, int headerMode)
{
    return std::make_unique<BusDeskStandIn> (processor, headerMode);
}
} // namespace corvane
