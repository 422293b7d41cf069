/*
 * Builds the Bus desk and returns it, with ownership, as a plain DeskView.
 */
#include "editor/PluginEditor.h"
#include "editor/desk/BusDeskView.h"

namespace corvane
{
std::unique_ptr<desk::DeskView> makeBusDeskView (CorvaneSummingAudioProcessor& processor, int headerMode)
{
    return std::make_unique<desk::BusDeskView> (processor, headerMode);
}
} // namespace corvane
