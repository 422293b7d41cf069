#include "updates/UpdateEndpoint.h"

// Both come from the build's cache variables; these defaults only serve a build that
// compiles this file on its own.
#ifndef CORVANE_UPDATE_HOST
#define CORVANE_UPDATE_HOST "ostrel.audio"
#endif

#ifndef CORVANE_DOWNLOAD_PAGE
#define CORVANE_DOWNLOAD_PAGE "https://ostrel.audio/downloads"
#endif

namespace ostrel::updates
{
juce::String defaultEndpoint()
{
    return juce::String ("https://") + CORVANE_UPDATE_HOST + endpointPath;
}

juce::String makerDownloadPage()
{
    return CORVANE_DOWNLOAD_PAGE;
}
} // namespace ostrel::updates
