# Every JUCE define of the system lives here, so the library, the application, the
# tests and the benchmarks see one configuration.
add_library(corvane_juce_config INTERFACE)
target_compile_definitions(corvane_juce_config INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

# Debian's JUCE modules link the system's codec and compression libraries.
pkg_check_modules(CORVANE_SYSLIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib libcurl alsa jack freetype2 fontconfig)
add_library(corvane_system_libs INTERFACE)
target_link_libraries(corvane_system_libs INTERFACE PkgConfig::CORVANE_SYSLIBS)
