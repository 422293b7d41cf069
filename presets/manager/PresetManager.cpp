/*
 * Moves presets between the processor's parameters and files, going through a store built afresh
 * for each operation. A save captures the parameters, checks the name, turns the preset into text
 * and writes it. A load reads and checks the file before the first parameter is sent. Save, load,
 * rename and delete finish by updating two records of the preset on show, the manager's own name
 * and the processor's ShownPreset. The callbacks run after that, so they see the new state. Late
 * answers from dialogs and the folder opener are guarded by the shared `alive` flag.
 */
#include "presets/manager/PresetManager.h"

#include "presets/FileOps.h"
#include "presets/PresetNames.h"
#include "presets/PresetPaths.h"
#include "presets/SafeFileWrite.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace ostrel::presets
{
namespace
{
// Floats tried on each side of a stored value, so valueToSend snaps at most eight neighbours.
constexpr int neighbourAttempts = 4;

std::string utf8 (const juce::String& s) { return s.toStdString(); }

Result nameTaken (const std::string& storedName)
{
    return Result::failure (codeNameTaken, "A preset called \"" + storedName + "\" already exists.");
}

// The file of `fileName` in `folder`: an existing one whose name differs only in letter
// case wins, so a case variant never becomes a second file.
bool targetIn (const std::string& folder, const std::string& fileName, std::string& path)
{
    path = PresetStore::findFileIgnoringCase (folder, fileName);
    // With no existing match the path is joined from folder and name; false means that join failed
    // too.
    return ! path.empty() || joinPath (folder, fileName, path);
}

// Compares device and inode rather than path text, so two spellings that reach one file count as
// the same. False when either path cannot be examined.
bool sameFile (const std::string& a, const std::string& b)
{
    struct stat sa
    {
    }, sb {};
    return fileOps().stat (a.c_str(), &sa) == 0 && fileOps().stat (b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

// A real folder: not a link, and not a mount point (its device is its parent's).
bool isPlainFolder (const std::string& path)
{
    struct stat own
    {
    }, parent {};

    // lstat looks at a link itself, so a link to a folder is turned down here, and so is a path
    // that does not exist yet.
    if (lstat (path.c_str(), &own) != 0 || ! S_ISDIR (own.st_mode))
        return false;

    return ::stat (folderOf (path).c_str(), &parent) == 0 && parent.st_dev == own.st_dev;
}
} // namespace

// Goes from 0..1 to the parameter's own units, snaps there and comes back. For a 0..1 range with
// step 1, 0.7 becomes 1.0.
float snapNormalised (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    const auto clamped = juce::jlimit (0.0f, 1.0f, normalised);
    return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (clamped)));
}

// The trip through the range's units can round to a nearby float, so sending the stored value as
// it is could leave the parameter slightly off it. A stored 0.7 on a range with step 1 has only
// neighbours that snap to 1, so 0.7 itself is returned and the parameter does the snapping.
float valueToSend (const juce::RangedAudioParameter& parameter, float stored)
{
    const auto target = juce::jlimit (0.0f, 1.0f, stored);
    const auto snapped = snapNormalised (parameter, target);

    if (snapped == target) // false for a NaN as well
        return target;

    auto up = target, down = target;

    for (int attempt = 0; attempt < neighbourAttempts; ++attempt)
    {
        // Stepping stops at 1 and at 0, so the candidates stay inside the normalised range.
        up = std::nexttowardf (up, 1.0L);
        down = std::nexttowardf (down, 0.0L);

        if (snapNormalised (parameter, up) == target)
            return up;

        if (snapNormalised (parameter, down) == target)
            return down;
    }

    return target;
}

PresetManager::PresetManager (Config configuration)
    : openFolder (openFolderInFileBrowser), config (std::move (configuration))
{
}

// The flag goes false before the windows are closed, because closing one with result 0 still runs
// its callback. The callbacks share ownership of the flag, so they can read it after the manager
// is gone. Dialogs already deleted have become null and are skipped.
PresetManager::~PresetManager()
{
    *alive = false;

    for (auto& dialog : openDialogs)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (dialog.getComponent()))
            window->exitModalState (0);
}

// The order of the roots matters to callers: a save writes to the first one that works. Override
// roots replace the standard folders rather than adding to them.
PresetStore PresetManager::makeStore() const
{
    std::vector<std::string> roots;

    if (! config.overrideRoots.isEmpty())
    {
        for (const auto& root : config.overrideRoots)
            roots.push_back (utf8 (root));
    }
    else
    {
        const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName();
        roots = presetFoldersFromAppData (utf8 (config.productFolderName), utf8 (appData));
    }

    return PresetStore (utf8 (config.productCode), std::move (roots));
}

// Save and load both use this list, so a parameter left out here is neither stored nor reset by a
// preset. The host bypass is left out, as are ids the preset format does not accept. Without a
// processor the list is empty.
std::vector<juce::RangedAudioParameter*> PresetManager::savableParameters() const
{
    std::vector<juce::RangedAudioParameter*> savable;

    if (config.processor == nullptr)
        return savable;

    const auto* bypass = config.processor->getBypassParameter();

    for (auto* parameter : config.processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || parameter == bypass || config.excludedParameterIds.contains (ranged->paramID)
            || ! isValidParamId (utf8 (ranged->paramID)))
            continue;

        savable.push_back (ranged);
    }

    return savable;
}

// Values are stored normalised, as getValue gives them. The name is taken as typed; saveUserPreset
// trims and checks it afterwards. The extras come last, when the preset already holds its
// parameters.
Preset PresetManager::capture (const juce::String& name) const
{
    Preset preset;
    preset.product = utf8 (config.productCode);
    preset.name = utf8 (name);

    for (auto* parameter : savableParameters())
        preset.params.push_back ({ utf8 (parameter->paramID), parameter->getValue() });

    if (config.collectExtras)
        config.collectExtras (preset);

    return preset;
}

// Every check comes before the first write, so a refused save leaves the files alone. With
// `overwrite` false a used name returns codeNameTaken, on which askSave asks the user and calls
// again with true.
Result PresetManager::saveUserPreset (const juce::String& name, bool overwrite)
{
    const auto store = makeStore();
    auto preset = capture (name);

    if (preset.product != store.getProduct())
        return Result::failure (codeOtherProduct, "This preset belongs to a different plugin.");

    std::string trimmed;

    if (auto named = validatePresetName (preset.name, trimmed); ! named.ok())
        return named;

    preset.name = trimmed;
    std::string text;

    if (auto written = writePresetText (preset, text); ! written.ok())
        return written;

    if (store.getRoots().empty())
        return Result::failure (codeNoFolder, "Could not find a place to keep presets.");

    PresetEntry existing;

    // The message quotes the name as stored, which may be spelled differently from the one typed.
    if (! overwrite && store.findByName (trimmed, existing))
        return nameTaken (existing.name);

    const auto fileName = presetFileName (trimmed) + std::string (presetExtension);
    bool saved = false;

    // Roots are tried in order and the first successful write ends the search. A root that cannot
    // be used is passed over, and the save fails only when none took the file.
    for (const auto& rootUtf8 : store.getRoots())
    {
        std::string root, target;

        if (! utf8ToPath (rootUtf8, root) || ! targetIn (root, fileName, target))
            continue;

        if (writeFileSafely (target, text))
        {
            saved = true;
            break;
        }
    }

    if (! saved)
        return Result::failure (codeWriteFailed, "Could not write the preset. Check the presets folder and free space.");

    // The settings just saved are the saved preset's: it is now the one on show, as if it
    // had been loaded, so the header and the stored state name it.
    shownUserPresetName = juce::String::fromUTF8 (trimmed.c_str());

    if (config.shownPreset != nullptr)
        config.shownPreset->setUserPreset (shownUserPresetName);

    if (config.afterSave)
        config.afterSave();

    if (onUserPresetShown)
        onUserPresetShown (shownUserPresetName);

    if (onPresetListChanged)
        onPresetListChanged();

    return Result::success();
}

// All refusals come before `beforeLoad`, so a preset that cannot be loaded changes no parameter
// and leaves the shown name as it was.
Result PresetManager::loadUserPreset (const PresetEntry& entry)
{
    Preset preset;

    if (auto loaded = makeStore().load (entry.path, preset); ! loaded.ok())
        return loaded;

    if (preset.product != utf8 (config.productCode))
        return Result::failure (codeOtherProduct, "This preset belongs to a different plugin.");

    if (! juce::MessageManager::existsAndIsCurrentThread())
        return Result::failure (codeWrongThread, "Presets must be loaded from the plugin window.");

    if (config.beforeLoad)
        config.beforeLoad();

    // Walks the plugin's parameters, not the file's, so ids in the file that match no savable
    // parameter are ignored.
    for (auto* parameter : savableParameters())
    {
        const auto id = parameter->paramID;

        // A skipped parameter keeps its current value; it is not set to its default either.
        if (config.skipOnLoad && config.skipOnLoad (id))
            continue;

        // A parameter the file does not mention goes to its default, so the result does not depend
        // on what was set before the load.
        auto stored = parameter->getDefaultValue();
        const auto wanted = utf8 (id);
        const auto found = std::find_if (preset.params.begin(), preset.params.end(),
                                         [&] (const ParamValue& p) { return p.id == wanted; });

        if (found != preset.params.end())
            stored = found->value;

        // No gesture: a preset is one jump, not a user drag.
        parameter->setValueNotifyingHost (valueToSend (*parameter, stored));
    }

    if (config.applyExtras)
        config.applyExtras (preset);

    if (config.afterLoad)
        config.afterLoad();

    // The name comes from the file's contents, not from the list entry.
    shownUserPresetName = juce::String::fromUTF8 (preset.name.c_str());

    if (config.shownPreset != nullptr)
        config.shownPreset->setUserPreset (shownUserPresetName);

    if (onUserPresetShown)
        onUserPresetShown (shownUserPresetName);

    return Result::success();
}

// Writes the preset under its new name first and removes the old file afterwards, so a failed
// write leaves the old preset in place.
Result PresetManager::renameUserPreset (const PresetEntry& entry, const juce::String& newName)
{
    const auto store = makeStore();
    Preset preset;

    if (auto loaded = store.load (entry.path, preset); ! loaded.ok())
        return loaded;

    std::string trimmed;

    if (auto named = validatePresetName (utf8 (newName), trimmed); ! named.ok())
        return named;

    std::string oldPath;

    if (! store.resolvePresetPath (entry.path, oldPath))
        return Result::failure (codeNotOurs, "That is not one of this plugin's presets.");

    const auto fileName = presetFileName (trimmed) + std::string (presetExtension);
    // Changing only letter case, such as "warm" to "WARM", skips the name check, which could
    // otherwise find the preset being renamed and refuse it.
    const bool sameFileName = foldAscii (fileName) == foldAscii (fileNameOf (oldPath));
    PresetEntry existing;

    if (! sameFileName && store.findByName (trimmed, existing))
        return nameTaken (existing.name);

    preset.name = trimmed;
    std::string text;

    if (auto written = writePresetText (preset, text); ! written.ok())
        return written;

    std::string newPath;

    // The new file stays in the old one's folder, whichever root that is.
    if (! joinPath (folderOf (oldPath), fileName, newPath))
        return Result::failure (codeBadName, "That name cannot be used as a file name.");

    if (! writeFileSafely (newPath, text))
        return Result::failure (codeWriteFailed, "Could not rename the preset.");

    // A letter-case change on this case-sensitive file system writes a second name for
    // the same preset: the old one goes whenever it is a different file.
    if (! sameFile (oldPath, newPath))
        fileOps().unlink (oldPath.c_str());

    const auto entryName = juce::String::fromUTF8 (entry.name.c_str());
    const auto renamed = juce::String::fromUTF8 (trimmed.c_str());

    // The entry still carries the old name, which is what both shown records are compared with.
    // Each is checked on its own because they may differ until refreshShownUserPreset runs.
    if (isShownUserPreset (entry, shownUserPresetName))
        shownUserPresetName = renamed;

    if (config.shownPreset != nullptr && config.shownPreset->getUserPreset() == entryName)
        config.shownPreset->setUserPreset (renamed);

    if (onPresetListChanged)
        onPresetListChanged();

    return Result::success();
}

// The path must resolve through the store before anything is unlinked. Deleting the preset on show
// clears its name but leaves the parameter values as they are.
Result PresetManager::deleteUserPreset (const PresetEntry& entry)
{
    std::string path;

    if (! makeStore().resolvePresetPath (entry.path, path))
        return Result::failure (codeNotOurs, "That is not one of this plugin's presets.");

    if (fileOps().unlink (path.c_str()) != 0)
        return Result::failure (codeWriteFailed, "Could not delete the preset.");

    if (isShownUserPreset (entry, shownUserPresetName))
        shownUserPresetName.clear();

    if (config.shownPreset != nullptr && config.shownPreset->getUserPreset() == juce::String::fromUTF8 (entry.name.c_str()))
        config.shownPreset->clearUserPreset();

    if (onPresetListChanged)
        onPresetListChanged();

    return Result::success();
}

Result PresetManager::revealPresetFolder (std::function<void (const Result&)> onLateFailure)
{
    const auto roots = makeStore().getRoots();

    if (roots.empty())
        return Result::failure (codeNoFolder, "Could not find a place to keep presets.");

    // Prefers the first root that is a plain folder. When none is, for instance because none
    // exists yet, the first root is used and created below.
    const auto plain = std::find_if (roots.begin(), roots.end(), isPlainFolder);
    const auto folder = juce::File (juce::String::fromUTF8 ((plain != roots.end() ? *plain : roots.front()).c_str()));
    const auto path = utf8 (folder.getFullPathName());

    if (! folder.isDirectory())
        folder.createDirectory();

    // Looks at the disk again instead of relying on the creation's result, so a folder that exists
    // by now is accepted.
    if (! folder.isDirectory())
        return Result::failure (codeWriteFailed, "Could not create the presets folder\n" + path);

    const auto noFileBrowser = Result::failure (codeNoFileBrowser, "No file browser could be opened. The presets are in\n" + path);

    if (! openFolder)
        return noFileBrowser;

    // Success here only means the request was handed over. A later failure reaches `tell` on the
    // message thread, where the flag is read first.
    openFolder (path, moskin7::ui::onMessageThread ([flag = alive, noFileBrowser, tell = std::move (onLateFailure)] (bool opened) {
                    if (! opened && *flag && tell)
                        tell (noFileBrowser);
                }));
    return Result::success();
}

void PresetManager::refreshShownUserPreset()
{
    shownUserPresetName = config.shownPreset != nullptr ? config.shownPreset->getUserPreset() : juce::String();
}

void PresetManager::clearShownUserPreset()
{
    shownUserPresetName.clear();

    if (config.shownPreset != nullptr)
        config.shownPreset->clearUserPreset();
}

// An empty shown name matches no entry. The comparison is exact, including letter case.
bool PresetManager::isShownUserPreset (const PresetEntry& entry, const juce::String& shownName)
{
    return shownName.isNotEmpty() && utf8 (shownName) == entry.name;
}
} // namespace ostrel::presets
