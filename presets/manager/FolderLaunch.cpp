#include "presets/manager/PresetManager.h"

#include "ui-toolkit/DesktopOpener.h"

namespace ostrel::presets
{
bool openFolderInFileBrowser (const std::string& folder)
{
    return moskin7::ui::openOnDesktop (folder);
}
} // namespace ostrel::presets
