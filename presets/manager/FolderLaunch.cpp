/*
 * Hands the folder to the desktop opener and moves the callback along.
 */
#include "presets/manager/PresetManager.h"

namespace ostrel::presets
{
void openFolderInFileBrowser (const std::string& folder, moskin7::ui::OpenOutcome outcome)
{
    moskin7::ui::openOnDesktop (folder, std::move (outcome));
}
} // namespace ostrel::presets
