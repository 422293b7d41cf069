#include "updates/Checker.h"

#include "CheckerFixture.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>

using namespace corvane::test;

namespace
{
// The longest a check may take against a server that never finishes its answer: the
// 12000 ms watchdog and the time the cancelled request needs to return.
constexpr double stallBoundMs = 13500.0;

// Above libcurl's low-speed limit (100 bytes/s over the connection time-out), so only the
// watchdog can end it, and slow enough that the body limit is not reached first.
const std::string steadyPiece (16, 'x');
constexpr int steadyIntervalMs = 50;

const char* const statusLine = "HTTP/1.1 200 OK\r\n";
const char* const bodyHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n";

struct StallCase
{
    const char* name;
    LocalHttpServer::Script script;
};

void PrintTo (const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateStallSlowThreads : public CheckerFixture, public ::testing::WithParamInterface<StallCase>
{
};

const StallCase stallCases[] = {
    { "AcceptsAndNeverAnswers", [] (HttpConnection& c, const RecordedRequest&) { c.holdUntilClosed(); } },
    { "HeadersNeverEnd",
      [] (HttpConnection& c, const RecordedRequest&) {
          if (c.send (std::string (statusLine) + "Content-Type: application/json\r\n"))
              c.holdUntilClosed();
      } },
    { "HeadersTrickleForever",
      [] (HttpConnection& c, const RecordedRequest&) {
          if (c.send (statusLine))
              c.trickle ("X-Pad: " + steadyPiece + "\r\n", steadyIntervalMs);
      } },
    { "BodyStallsAfterItsFirstBytes",
      [] (HttpConnection& c, const RecordedRequest&) {
          if (c.send (std::string (bodyHead) + R"({"latest":"1.4.0")"))
              c.holdUntilClosed();
      } },
    { "BodyTricklesBelowTheLowSpeedLimit",
      [] (HttpConnection& c, const RecordedRequest&) {
          if (c.send (std::string (bodyHead) + R"({"latest":"1.4.0","pad":")"))
              c.trickle ("x", 100);
      } },
    { "BodyTricklesForever",
      [] (HttpConnection& c, const RecordedRequest&) {
          if (c.send (std::string (bodyHead) + R"({"latest":"1.4.0","pad":")"))
              c.trickle (steadyPiece, steadyIntervalMs);
      } },
};

TEST_P (UpdateStallSlowThreads, FailsWithinTheWatchdogBound)
{
    const auto& c = GetParam();
    LocalHttpServer server (c.script);
    seedEarlierAnswer();
    makeChecker (server.url ("/api/updates"));
    const auto bytesBefore = fileBytes();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (checker->startCheckIfDue());
    ASSERT_TRUE (waitForChecks (1));
    const auto elapsedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

    EXPECT_FALSE (checkResults()[0]);
    EXPECT_LT (elapsedMs, stallBoundMs);
    EXPECT_EQ (fileBytes(), bytesBefore);
    EXPECT_EQ (checker->getInfo().latestVersion, "1.3.18");

    // Which of the two limits ended the request is for the reader, not an assertion.
    RecordProperty ("elapsedMs", std::to_string ((int) elapsedMs));
    std::cout << "[ stall    ] " << c.name << " failed after " << (int) elapsedMs << " ms\n";
}

INSTANTIATE_TEST_SUITE_P (Cases, UpdateStallSlowThreads, ::testing::ValuesIn (stallCases),
                          [] (const auto& p) { return std::string (p.param.name); });
} // namespace
