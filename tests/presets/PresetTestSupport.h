/*
 * Gives the preset tests a sample preset, its text form, raw byte access to files and a throwaway
 * folder. The name overload of presetText alters the warmGlue preset and hands it to the other
 * overload, which runs the real writer. Tests put files into a TempFolder, then compare bytes and
 * the sorted listing to see what an operation left behind.
 */
#pragma once

#include "presets/PresetFormat.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::test
{
inline const std::string productCode = "Qd4t";

// A preset of the Bus role with two parameters and no extras.
inline ostrel::presets::Preset warmGlue()
{
    ostrel::presets::Preset p;
    p.product = productCode;
    p.name = "Warm Glue";
    p.params = { { "allsat", 0.25f }, { "mix", 1.0f } };
    return p;
}

inline std::string presetText (const ostrel::presets::Preset& preset)
{
    std::string text;
    const auto result = ostrel::presets::writePresetText (preset, text);
    // A failed write is recorded but the text is still returned, since a fatal assertion cannot be
    // used in a function that returns a value.
    EXPECT_EQ (result.code, 0) << result.message;
    return text;
}

inline std::string presetText (const std::string& name, const std::string& product = productCode)
{
    auto p = warmGlue();
    p.name = name;
    p.product = product;
    return presetText (p);
}

inline void writeBytes (const std::string& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder, deleted with its contents afterwards.
struct TempFolder
{
    // createTempFile only picks an unused path, so the folder has to be made here.
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    std::string path() const { return folder.getFullPathName().toStdString(); }
    std::string file (const std::string& name) const { return path() + "/" + name; }

    // The names in the folder, sorted.
    juce::StringArray names() const
    {
        juce::StringArray out;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            out.add (f.getFileName());

        // The first search leaves hidden files out; this one adds the dot names, so a hidden
        // leftover cannot escape a test.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            out.addIfNotAlreadyThere (f.getFileName());

        out.sort (false);
        return out;
    }

    juce::File folder = juce::File::createTempFile ("presets");
};
} // namespace corvane::test
