#pragma once

#include "processor/PluginProcessor.h"

#include <memory>
#include <vector>

namespace corvane::test
{
// A registry of the test's own, so processors of one test never meet those of another.
inline std::unique_ptr<corvane::group::GroupRegistry> makeRegistry()
{
    return std::make_unique<corvane::group::GroupRegistry>();
}

inline std::unique_ptr<CorvaneSummingAudioProcessor> makeProcessor (corvane::group::GroupRegistry& registry)
{
    return std::make_unique<CorvaneSummingAudioProcessor> (registry);
}

// Several processors on one private registry.
struct ProcessorGroup
{
    std::unique_ptr<corvane::group::GroupRegistry> registry = makeRegistry();
    std::vector<std::unique_ptr<CorvaneSummingAudioProcessor>> processors;

    CorvaneSummingAudioProcessor& add()
    {
        processors.push_back (makeProcessor (*registry));
        return *processors.back();
    }

    ~ProcessorGroup() { processors.clear(); }
};
} // namespace corvane::test
