#pragma once

#include "EditorTestSupport.h"

#include "editor/PluginEditor.h"
#include "family/art/Store.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace editor_test
{
// A console editor on a fresh processor in a private home, with the update check off and
// the artwork store emptied before and after, so no test sees another's bakes.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
        ostrel::family::art::Store::TestAccess::destroy();
        editor = std::make_unique<CorvaneSummingAudioProcessorEditor> (*fixture.processor);
    }

    void TearDown() override
    {
        editor.reset();
        ostrel::family::art::Store::TestAccess::destroy();
    }

    corvane::test::TempHome home;
    ProcessorFixture fixture;
    std::unique_ptr<CorvaneSummingAudioProcessorEditor> editor;
};
} // namespace editor_test
