#include "presets/manager/PresetManager.h"

#include "presets/PresetNames.h"
#include "ui-toolkit/MessageWindow.h"

// The manager's dialogs: asynchronous alert windows. Each callback holds a copy of the
// manager's `alive` flag and runs its action only while it is true, so a dialog answered
// (or dismissed) after the manager is gone does nothing.
namespace ostrel::presets
{
namespace
{
const juce::String nameField ("name");

juce::Button* findButton (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

// The confirming button (clicked, or through its Return key) closes the dialog only for a
// name the naming rules take. A refused one leaves the dialog up with the reason above the
// prompt and the typed text kept, selected and focused, so the user mends it in place.
void keepOpenOnRefusedName (juce::AlertWindow& window, const juce::String& buttonText, const juce::String& prompt)
{
    auto* button = findButton (window, buttonText);

    if (button == nullptr)
        return;

    button->onClick = [safeWindow = juce::Component::SafePointer<juce::AlertWindow> (&window), prompt] {
        if (safeWindow == nullptr)
            return;

        if (auto* editor = safeWindow->getTextEditor (nameField))
        {
            std::string trimmed;
            const auto checked = validatePresetName (editor->getText().toStdString(), trimmed);

            if (! checked.ok())
            {
                safeWindow->setMessage (juce::String::fromUTF8 (checked.message.c_str()) + "\n" + prompt);
                editor->grabKeyboardFocus();
                editor->selectAll();
                return;
            }
        }

        safeWindow->exitModalState (1);
    };
}
} // namespace

juce::AlertWindow* PresetManager::makeDialog (const juce::String& title, const juce::String& message)
{
    auto& look = parentComponent != nullptr ? parentComponent->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* window = moskin7::ui::makeMessageWindow (title, message, parentComponent, look);

    openDialogs.erase (std::remove_if (openDialogs.begin(), openDialogs.end(),
                                       [] (const auto& dialog) { return dialog == nullptr; }),
                       openDialogs.end());
    openDialogs.emplace_back (window);
    return window;
}

void PresetManager::showNameDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                                    const juce::String& buttonText, std::function<void (const juce::String&)> action)
{
    auto* window = makeDialog (title, prompt);
    window->addTextEditor (nameField, initialText, {}, false);

    if (auto* editor = window->getTextEditor (nameField))
    {
        editor->setInputRestrictions (maxNameCharacters);
        // The field comes first in the focus order (the window's buttons ask for order 1
        // and sit below it), so wherever the window's focus starts, also when the window
        // system's focus arrives after the modal state began, the typing goes to the name.
        editor->setExplicitFocusOrder (1);
    }

    window->addButton (buttonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    keepOpenOnRefusedName (*window, buttonText, prompt);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([flag = alive, safeWindow, act = std::move (action)] (int result) {
                                 if (! *flag || result != 1 || safeWindow == nullptr)
                                     return;

                                 const auto* editor = safeWindow->getTextEditor (nameField);
                                 act (editor != nullptr ? editor->getText() : juce::String());
                             }),
                             true);

    // The name is selected, so typing replaces it and Return saves what was typed.
    if (auto* editor = window->getTextEditor (nameField))
    {
        editor->grabKeyboardFocus();
        editor->selectAll();
    }
}

void PresetManager::showConfirmDialog (const juce::String& title, const juce::String& message,
                                       const juce::String& buttonText, std::function<void()> action)
{
    auto* window = makeDialog (title, message);
    window->addButton (buttonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->enterModalState (true, juce::ModalCallbackFunction::create ([flag = alive, act = std::move (action)] (int result) {
                                 if (*flag && result == 1)
                                     act();
                             }),
                             true);
}

void PresetManager::showMessage (const juce::String& title, const std::string& messageUtf8)
{
    auto* window = makeDialog (title, juce::String::fromUTF8 (messageUtf8.c_str()));
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->enterModalState (true, nullptr, true);
}

void PresetManager::askSave()
{
    showNameDialog ("Save preset", "Name this preset:", shownUserPresetName, "Save", [this] (const juce::String& name) {
        const auto saved = saveUserPreset (name, false);

        if (saved.code == codeNameTaken)
        {
            showConfirmDialog ("Replace preset?",
                               juce::String::fromUTF8 (saved.message.c_str()) + " Replace it with the current settings?",
                               "Replace", [this, name] {
                                   const auto replaced = saveUserPreset (name, true);

                                   if (! replaced.ok())
                                       showMessage ("Could not save preset", replaced.message);
                               });
        }
        else if (! saved.ok())
        {
            showMessage ("Could not save preset", saved.message);
        }
    });
}

void PresetManager::askRename (const PresetEntry& entry)
{
    showNameDialog ("Rename preset", "New name:", juce::String::fromUTF8 (entry.name.c_str()), "Rename",
                    [this, entry] (const juce::String& name) {
                        const auto renamed = renameUserPreset (entry, name);

                        if (! renamed.ok())
                            showMessage ("Could not rename preset", renamed.message);
                    });
}

void PresetManager::askDelete (const PresetEntry& entry)
{
    showConfirmDialog ("Delete preset?", "Delete \"" + juce::String::fromUTF8 (entry.name.c_str()) + "\"? This cannot be undone.",
                       "Delete", [this, entry] {
                           const auto deleted = deleteUserPreset (entry);

                           if (! deleted.ok())
                               showMessage ("Could not delete preset", deleted.message);
                       });
}
} // namespace ostrel::presets
