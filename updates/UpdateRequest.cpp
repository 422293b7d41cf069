#include "updates/UpdateRequest.h"

#include "updates/UpdateEndpoint.h"

namespace ostrel::updates
{
namespace
{
// The scheme of an absolute address ("https" of "https://..."), lower case; empty when the
// text does not begin with one.
juce::String schemeOf (const juce::String& address)
{
    const int colon = address.indexOfChar (':');

    if (colon <= 0 || ! juce::CharacterFunctions::isLetter (address[0]))
        return {};

    for (int i = 1; i < colon; ++i)
    {
        const auto c = address[i];

        if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.'))
            return {};
    }

    return address.substring (0, colon).toLowerCase();
}

bool hasControlOrSpace (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p == 0x7f)
            return true;

    return false;
}

bool isRedirectStatus (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Detaches on every way out, so a stream is never closed while a cancel can reach it.
class Attachment
{
public:
    Attachment (RequestControl& requestControl, juce::WebInputStream& stream)
        : control (requestControl), attached (requestControl.attach (stream)) {}

    ~Attachment() { release(); }

    bool isAttached() const noexcept { return attached; }

    void release()
    {
        if (attached)
            control.detach();

        attached = false;
    }

private:
    RequestControl& control;
    bool attached;
};
} // namespace

juce::URL makeUpdateUrl (const juce::String& endpoint, const juce::String& product, const juce::String& currentVersion)
{
    return juce::URL (endpoint)
        .withParameter ("product", product)
        .withParameter ("platform", platformToken)
        .withParameter ("version", currentVersion);
}

juce::String resolveRedirect (const juce::String& base, const juce::String& location)
{
    const auto target = location.trim();

    if (target.isEmpty())
        return {};

    if (schemeOf (target).isNotEmpty())
        return target;

    const int schemeEnd = base.indexOf ("://");

    if (schemeEnd <= 0)
        return {};

    if (target.startsWith ("//"))
        return base.substring (0, schemeEnd + 1) + target;

    int pathStart = base.indexOfAnyOf ("/?#", schemeEnd + 3);

    if (pathStart < 0)
        pathStart = base.length();

    const auto origin = base.substring (0, pathStart);

    if (target.startsWithChar ('/'))
        return origin + target;

    const auto path = base.substring (pathStart).upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (target.startsWithChar ('?'))
        return origin + (path.isEmpty() ? juce::String ("/") : path) + target;

    const auto folder = path.upToLastOccurrenceOf ("/", true, false);
    return origin + (folder.isEmpty() ? juce::String ("/") : folder) + target;
}

bool isAllowedRedirect (const juce::String& target, const juce::String& original)
{
    if (target.isEmpty() || hasControlOrSpace (target))
        return false;

    const auto scheme = schemeOf (target);

    // An address with a host: "scheme://host...".
    if (! target.substring (scheme.length()).startsWith ("://") || target.length() <= scheme.length() + 3
        || target[scheme.length() + 3] == '/')
        return false;

    return scheme == "https" || (scheme == "http" && schemeOf (original) == "http");
}

FetchedBody fetchUpdateBody (const juce::URL& url, RequestControl& control)
{
    FetchedBody result;
    const auto original = url.toString (true);
    auto address = original;

    for (int redirects = 0;; ++redirects)
    {
        juce::WebInputStream stream (redirects == 0 ? url : juce::URL (address), false);
        stream.withExtraHeaders ("Accept: application/json")
            .withConnectionTimeout (connectionTimeoutMs)
            // Redirects are followed here, not by the framework, so that each target is checked.
            .withNumRedirectsToFollow (0);

        Attachment attachment (control, stream);

        if (! attachment.isAttached())
            return result;

        ExitListener listener (control);

        if (control.exitRequested() || ! stream.connect (&listener))
            return result;

        // Status and headers are read detached, where no cancel can reach the stream; the body
        // read below attaches it again.
        attachment.release();
        const int status = stream.getStatusCode();

        if (isRedirectStatus (status))
        {
            if (redirects >= maxRedirects)
                return result;

            const auto next = resolveRedirect (address, stream.getResponseHeaders()["Location"]);

            if (! isAllowedRedirect (next, original))
                return result;

            address = next;
            continue;
        }

        if (status != 200)
            return result;

        Attachment reading (control, stream);

        if (! reading.isAttached())
            return result;

        while (! control.exitRequested() && result.bytes.getSize() < maxBodyBytes)
        {
            char buffer[bodyReadBytes];
            const auto wanted = juce::jmin ((size_t) bodyReadBytes, maxBodyBytes - result.bytes.getSize());
            const int received = stream.read (buffer, (int) wanted);

            if (received <= 0)
                break;

            result.bytes.append (buffer, (size_t) received);
        }

        reading.release();
        result.cutAtLimit = result.bytes.getSize() >= maxBodyBytes;

        // A body cut short by a transport error (a stall, a dropped connection, a cancel) is
        // not the answer, even when its first part would parse.
        result.ok = ! control.exitRequested() && ! stream.isError() && result.bytes.getSize() > 0;
        return result;
    }
}
} // namespace ostrel::updates
