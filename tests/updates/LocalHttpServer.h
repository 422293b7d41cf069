#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::test
{
// One request as the server read it.
struct RecordedRequest
{
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers;

    // Every value of the header `name` (case-insensitive), in order.
    std::vector<std::string> valuesOf (const std::string& name) const;
};

// The server's end of one accepted connection, handed to the script. Every call returns
// early once the client has gone or the server is being stopped.
class HttpConnection
{
public:
    // False when not everything could be sent.
    bool send (const std::string& bytes);
    // Sends `piece` again and again, one every `intervalMs`, until the client goes;
    // `afterEach` hears the count of pieces sent so far.
    void trickle (const std::string& piece, int intervalMs, const std::function<void (int)>& afterEach = {});
    // Sends nothing and waits until the client closes the connection.
    void holdUntilClosed();

    std::size_t getBytesSent() const noexcept { return bytesSent; }

private:
    friend class LocalHttpServer;
    HttpConnection (int socket, int stopFd) noexcept : fd (socket), stop (stopFd) {}

    // Waits for `events` on the socket; false when the server stops or the client is gone.
    bool waitFor (short events, int timeoutMs, bool& timedOut);

    int fd;
    int stop;
    std::size_t bytesSent = 0;
};

// A real HTTP server on 127.0.0.1 at an ephemeral port, in a thread of its own. It serves
// one connection at a time: reads the request head, records it, runs the test's script for
// it and closes the connection.
class LocalHttpServer
{
public:
    using Script = std::function<void (HttpConnection&, const RecordedRequest&)>;

    explicit LocalHttpServer (Script script);
    ~LocalHttpServer();

    int getPort() const noexcept { return port; }
    // "http://127.0.0.1:<port>" + path
    std::string url (const std::string& path) const;

    std::vector<RecordedRequest> getRequests() const;
    std::size_t getRequestCount() const;
    // True once `count` requests were recorded, false after `timeoutMs`.
    bool waitForRequests (std::size_t count, int timeoutMs) const;
    // Bytes the scripts sent over all connections so far.
    std::size_t getBytesSent() const;
    // True once `count` scripts have finished and their connections were closed.
    bool waitForConnectionsClosed (std::size_t count, int timeoutMs) const;

private:
    void serve();
    bool readRequest (int client, RecordedRequest& request);

    Script script;
    int listenFd = -1;
    int stopPipe[2] = { -1, -1 };
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> requests;
    std::size_t bytesSent = 0;
    std::size_t closedConnections = 0;

    std::thread thread;
};

// A complete answer with Content-Length and "Connection: close".
std::string httpResponse (int status, const std::string& body, const std::string& extraHeaders = {});

// An http address on 127.0.0.1 where nothing listens.
std::string closedPortUrl (const std::string& path);

// Removes every proxy variable libcurl reads, so requests go straight to 127.0.0.1.
void clearProxyEnvironment();
} // namespace corvane::test
