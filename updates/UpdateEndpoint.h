#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::updates
{
// The build's platform token: the query's "platform" value, the "<token>Version" fallback
// member of an answer and the member of its "download" object.
constexpr const char* platformToken = "linux";

// The update endpoint's fixed path; its host is a setting of the build.
constexpr const char* endpointPath = "/api/updates";

// https://<host of the build>/api/updates
juce::String defaultEndpoint();

// The maker's download page, opened when an offered page cannot be used; a setting of the
// build.
juce::String makerDownloadPage();
} // namespace ostrel::updates
