/*
 * Answers HTTP requests over loopback sockets from one background thread, with a script deciding
 * what each client gets. The constructor binds and listens before it starts the thread, so url can
 * be used at once. For each accepted connection serve reads the head, records it, runs the script
 * and closes the socket, waking waiters after the recording and again after the close. The mutex
 * guards the recorded requests and the two counters, and is not held while a script runs. The
 * polls also watch the stop pipe, through which the destructor ends the thread.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace corvane::test
{
namespace
{
constexpr std::size_t maxRequestHeadBytes = 65536;
constexpr int requestHeadTimeoutMs = 10000;

// Strips spaces and tabs at both ends and keeps those inside: for " a b " first is 1 and the last
// match is 3, so 3 characters from index 1 give "a b". Text of blanks alone gives an empty string.
std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");

    if (first == std::string::npos)
        return {};

    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

const char* reasonFor (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

sockaddr_in loopback (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}

// Binding to port 0 lets the kernel choose a port; getsockname is how the choice is learned, in
// network byte order.
int boundPort (int fd)
{
    sockaddr_in bound {};
    socklen_t length = sizeof (bound);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&bound), &length);
    return ntohs (bound.sin_port);
}
} // namespace

std::vector<std::string> RecordedRequest::valuesOf (const std::string& name) const
{
    std::vector<std::string> values;

    for (const auto& [key, value] : headers)
        if (::strcasecmp (key.c_str(), name.c_str()) == 0)
            values.push_back (value);

    return values;
}

// Watches the socket and the stop pipe together. A time-out returns true with timedOut set, so a
// caller that passes a limit must check both; a timeoutMs of -1 waits without limit. The stop pipe
// is tested before the socket, so a stop wins over pending data.
bool HttpConnection::waitFor (short events, int timeoutMs, bool& timedOut)
{
    timedOut = false;
    pollfd fds[2] = { { fd, events, 0 }, { stop, POLLIN, 0 } };

    for (;;)
    {
        const int ready = ::poll (fds, 2, timeoutMs);

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready < 0 || (fds[1].revents & POLLIN) != 0)
            return false;

        if (ready == 0)
        {
            timedOut = true;
            return true;
        }

        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;

        return true;
    }
}

bool HttpConnection::send (const std::string& bytes)
{
    std::size_t done = 0;

    while (done < bytes.size())
    {
        bool timedOut = false;

        if (! waitFor (POLLOUT, -1, timedOut))
            return false;

        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process. The kernel may take only part of the bytes, so done
        // moves on by n and the loop sends the rest.
        const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (n > 0)
        {
            done += (std::size_t) n;
            bytesSent += (std::size_t) n;
        }
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        {
            return false;
        }
    }

    return true;
}

void HttpConnection::trickle (const std::string& piece, int intervalMs, const std::function<void (int)>& afterEach)
{
    for (int sent = 1;; ++sent)
    {
        if (! send (piece))
            return;

        if (afterEach)
            afterEach (sent);

        // The pause between pieces is the stop pipe's poll, so a stop ends it at once.
        pollfd stopFd { stop, POLLIN, 0 };

        if (::poll (&stopFd, 1, intervalMs) != 0)
            return;
    }
}

void HttpConnection::holdUntilClosed()
{
    for (;;)
    {
        bool timedOut = false;

        if (! waitFor (POLLIN, -1, timedOut))
            return;

        // Incoming bytes are read and dropped: left unread, they would make poll return at once
        // each time and hide the close, which shows as recv returning 0.
        char buffer[4096];
        const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);

        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
    }
}

LocalHttpServer::LocalHttpServer (Script serverScript) : script (std::move (serverScript))
{
    if (::pipe2 (stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error ("no pipe");

    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = loopback (0);

    if (listenFd < 0 || ::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, 16) != 0)
        throw std::runtime_error ("no listening socket");

    port = boundPort (listenFd);
    thread = std::thread ([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Nothing reads this byte back, so the pipe stays readable and ends one poll after another:
    // first one inside a running script, then the one in serve. The descriptors are closed only
    // after join, when the thread can no longer use them.
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write (stopPipe[1], &wake, 1);
    thread.join();
    ::close (listenFd);
    ::close (stopPipe[0]);
    ::close (stopPipe[1]);
}

std::string LocalHttpServer::url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (port) + path;
}

std::vector<RecordedRequest> LocalHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return requests;
}

std::size_t LocalHttpServer::getRequestCount() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return requests.size();
}

// A connection's bytes are added once its script has returned, so one still being served is not in
// the sum. Call waitForConnectionsClosed first to get a settled number.
std::size_t LocalHttpServer::getBytesSent() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return bytesSent;
}

bool LocalHttpServer::waitForRequests (std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (mutex);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return requests.size() >= count; });
}

// Connections dropped for an incomplete head count here too, although they leave no entry in
// requests.
bool LocalHttpServer::waitForConnectionsClosed (std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (mutex);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return closedConnections >= count; });
}

bool LocalHttpServer::readRequest (int client, RecordedRequest& request)
{
    std::string head;
    HttpConnection reader (client, stopPipe[0]);
    // One deadline covers the whole head: after 4000 ms the next wait gets at most 6000 ms, so a
    // client that sends byte by byte cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (requestHeadTimeoutMs);

    while (head.find ("\r\n\r\n") == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        bool timedOut = false;

        if (left <= 0 || head.size() > maxRequestHeadBytes || ! reader.waitFor (POLLIN, (int) left, timedOut) || timedOut)
            return false;

        char buffer[4096];
        const auto n = ::recv (client, buffer, sizeof (buffer), MSG_DONTWAIT);

        if (n == 0)
            return false;

        if (n > 0)
            head.append (buffer, (std::size_t) n);
    }

    head.resize (head.find ("\r\n\r\n"));
    std::size_t lineStart = 0;
    bool first = true;

    // For "GET / HTTP/1.1\r\nHost: a" the first line ends at 14 and the next starts at 16. That
    // one has no line break after it, so it ends at the size, 23, and lineStart becomes 25, which
    // ends the loop.
    while (lineStart <= head.size())
    {
        auto lineEnd = head.find ("\r\n", lineStart);

        if (lineEnd == std::string::npos)
            lineEnd = head.size();

        const auto line = head.substr (lineStart, lineEnd - lineStart);

        if (first)
        {
            request.requestLine = line;
            first = false;
        }
        else if (const auto colon = line.find (':'); colon != std::string::npos)
        {
            // Only the first colon splits the line, so "Host: a:80" keeps "a:80" as its value.
            request.headers.emplace_back (line.substr (0, colon), trimmed (line.substr (colon + 1)));
        }

        lineStart = lineEnd + 2;
    }

    return true;
}

void LocalHttpServer::serve()
{
    for (;;)
    {
        pollfd fds[2] = { { listenFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        if ((fds[1].revents & POLLIN) != 0)
            return;

        const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

        if (client < 0)
            continue;

        RecordedRequest request;

        if (readRequest (client, request))
        {
            {
                // Recorded before the script starts, so a test can see the request while the
                // script still holds the connection open.
                const std::lock_guard<std::mutex> guard (mutex);
                requests.push_back (request);
            }

            changed.notify_all();

            HttpConnection connection (client, stopPipe[0]);

            if (script)
                script (connection, request);

            // This guard is released at the end of the if block, before the same mutex is locked
            // again below. Adding the bytes before the close is counted means a waiter woken by
            // that count finds them included.
            const std::lock_guard<std::mutex> guard (mutex);
            bytesSent += connection.getBytesSent();
        }

        ::close (client);

        {
            const std::lock_guard<std::mutex> guard (mutex);
            ++closedConnections;
        }

        changed.notify_all();
    }
}

// The length is counted in bytes, so a body of "{}" gives "Content-Length: 2". Each line in
// extraHeaders must bring its own "\r\n", because the next thing written is the blank line that
// ends the head.
std::string httpResponse (int status, const std::string& body, const std::string& extraHeaders)
{
    return "HTTP/1.1 " + std::to_string (status) + " " + reasonFor (status) + "\r\n"
           + "Content-Type: application/json\r\n"
           + "Content-Length: " + std::to_string (body.size()) + "\r\n"
           + "Connection: close\r\n"
           + extraHeaders
           + "\r\n"
           + body;
}

std::string closedPortUrl (const std::string& path)
{
    // A port the kernel just handed out and that is closed again: nothing listens there.
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = loopback (0);
    ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    const int port = boundPort (fd);
    ::close (fd);
    return "http://127.0.0.1:" + std::to_string (port) + path;
}

void clearProxyEnvironment()
{
    for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                              "ftp_proxy", "FTP_PROXY", "no_proxy", "NO_PROXY" })
        ::unsetenv (name);
}
} // namespace corvane::test
