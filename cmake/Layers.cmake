# The layer order of the system's code, lowest first. A file may include files of its own
# layer and of the layers below it, never above. The build runs cmake/CheckLayers.cmake over
# every source below CORVANE_SOURCE_DIRS and fails on a wrong-way include, on a file that no
# layer claims, and on a header a layer may not use.
#
# Each entry: "name|regular expression over the path relative to the repository root".
# The first entry whose expression matches a file gives its layer; entries of one name may
# repeat, and their position in this list is the layer's rank.
set(CORVANE_LAYERS
    # Non-UI services: the shared settings file with its lock, the spin lock, the
    # locale-free text helpers, and the preset file code (plain byte strings).
    "services|^ui-toolkit/(SharedSettingsFile|SettingsFileLock|SpinLock|LocaleText)\\.(h|cpp)$"
    "services|^ui-toolkit/(PropertiesFileIO|XmlOutline)\\.(h|cpp)$"
    "services|^presets/(PresetFormat|PresetNames|PresetPaths|PresetStore|FileOps|SafeFileWrite)\\.(h|cpp)$"
    # The parameter facts (no JUCE), the signal paths (no JUCE) and the in-process group
    # registry.
    "dsp|^processor/ParameterTable\\.h$"
    "dsp|^processor/dsp/"
    "registry|^processor/group/"
    # The per-instance MIDI learn engine (no UI).
    "learn-engine|^midi-learn/(MidiLearn|MidiLearnMappings|MidiLearnPump|ControllerMapping|MidiDeviceBackend)\\.(h|cpp)$"
    # The audio processor and the records it owns.
    "processor|^processor/[^/]+$"
    "processor|^presets/ShownPreset\\.h$"
    # The shared UI toolkit's widgets, looks and window services.
    "toolkit|^ui-toolkit/"
    # The "Learn controller" command that controls offer in their menus.
    "learn-command|^midi-learn/LearnControllerCommand\\.(h|cpp)$"
    # Family controls and the artwork store.
    "family|^family/"
    # Services with a face: the preset manager and combo box, the controller sheet, the
    # update check.
    "services-ui|^presets/"
    "services-ui|^midi-learn/"
    "services-ui|^updates/"
    # The console editor and its desks.
    "editor|^editor/"
    # The standalone application and the plug-in entry.
    "app|^app/"
    "app|^resources/")

# Headers a layer may not include (regular expressions over the include text).
set(CORVANE_LAYER_FORBIDDEN_HEADERS
    "dsp|^juce_"
    "services|^juce_(gui_basics|gui_extra|graphics|audio_processors|audio_utils)/"
    "registry|^juce_(gui_basics|gui_extra|audio_utils)/"
    "learn-engine|^juce_(gui_basics|gui_extra|graphics|audio_utils)/")

# The edges the design needs against the order, each with its reason.
#   "including file|included file|reason"
set(CORVANE_LAYER_EXCEPTIONS
    "processor/PluginProcessor.cpp|editor/PluginEditor.h|the processor creates its editor (createEditor)"
    "processor/PluginProcessor.cpp|family/art/StoreUsers.h|each processor counts as a user of the artwork store, so the store purges only when no processor and no editor remain"
    "processor/ProcessorPresets.cpp|presets/PresetManager.h|the processor makes its preset manager's configuration (makePresetManager), which the Bus desk asks for"
    "ui-toolkit/FeelSlider.cpp|midi-learn/LearnControllerCommand.h|the feel slider's right-click menu offers \"Learn controller\"")
