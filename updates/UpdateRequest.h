#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::updates
{
// The update request's limits.
constexpr int connectionTimeoutMs = 5000;
constexpr int maxRedirects = 2;
constexpr size_t maxBodyBytes = 16384;
constexpr int bodyReadBytes = 1024;

// What the owner of a request gives it so that another thread can cancel it.
//
// Thread contract: the request's thread calls all three; the owner's cancel (any thread)
// takes the same lock as attach and detach, so it reaches a stream only between the two
// and never one that is being closed.
class RequestControl
{
public:
    virtual ~RequestControl() = default;

    virtual bool exitRequested() const noexcept = 0;
    // Makes the stream reachable by cancel. False, and nothing attached, once an exit was
    // requested.
    virtual bool attach (juce::WebInputStream& stream) = 0;
    // Makes it unreachable again; afterwards no other thread touches the stream.
    virtual void detach() = 0;
};

// Abandons a request that sends a body once its owner asks to exit.
class ExitListener : public juce::WebInputStream::Listener
{
public:
    explicit ExitListener (const RequestControl& requestControl) noexcept : control (requestControl) {}

    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! control.exitRequested(); }

private:
    const RequestControl& control;
};

struct FetchedBody
{
    bool ok = false;         // status 200, a body, no transport error, no exit request
    juce::MemoryBlock bytes; // at most maxBodyBytes
    bool cutAtLimit = false; // the reading stopped at maxBodyBytes, not at the body's end
};

// The endpoint with the query fields "product", "platform" and "version", in this order.
juce::URL makeUpdateUrl (const juce::String& endpoint, const juce::String& product, const juce::String& currentVersion);

// One GET of `url` with "Accept: application/json", the connection time-out, at most
// maxRedirects redirects (each checked with isAllowedRedirect against `url`) and a body
// read of at most maxBodyBytes. Blocks the calling thread; may throw what allocation
// throws.
FetchedBody fetchUpdateBody (const juce::URL& url, RequestControl& control);

// The absolute address a Location header leads to from `base`; empty when it cannot be
// resolved.
juce::String resolveRedirect (const juce::String& base, const juce::String& location);

// A redirect may lead only to https, or to http when the request itself began on http.
bool isAllowedRedirect (const juce::String& target, const juce::String& original);
} // namespace ostrel::updates
