/*
 * Runs a Checker against a local HTTP server with a scripted answer and checks what was requested,
 * what reached the settings file, what getInfo reports and when the next check may start. A check
 * runs on its own thread; the fixture records its end through a callback, and the tests wait for
 * that record before they look at results. Time passes only when a test moves it: wallMs drives
 * the daily interval and steadyMs the delay after a failure. Remembered values must be seeded
 * before the configure call that is to read them. Tables of cases feed the parameterised suites
 * for failures, bodies, start conditions, remembered times and destruction during a check.
 */
#include "updates/Checker.h"
#include "updates/UpdateActions.h"
#include "updates/UpdateEndpoint.h"

#include "CheckerFixture.h"
#include "LocalHttpServer.h"
#include "Signal.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace corvane::test;
using ostrel::updates::Checker;

namespace
{
// Newer than testVersion and complete with a page and a linux download, so a check that accepts it
// has a value for each remembered key.
const std::string validAnswer =
    R"({"latest":"1.4.0","page":"https://ostrel.audio/corvane-1.4","download":{"linux":"https://ostrel.audio/corvane-1.4.deb"}})";

// Gives each request the same bytes. The response is captured by value because the script runs
// later, when the caller's temporary string is gone.
LocalHttpServer::Script answerWith (std::string response)
{
    return [response] (HttpConnection& connection, const RecordedRequest&) { connection.send (response); };
}

class CheckerServerThreads : public CheckerFixture
{
};

TEST_F (CheckerServerThreads, SuccessfulCheckSendsTheQueryStoresTheAnswerAndTellsItsListenersOnce)
{
    LocalHttpServer server (answerWith (httpResponse (200, validAnswer)));
    makeChecker (server.url ("/api/updates"));
    ChangeCounter changes;
    checker->addChangeListener (&changes);
    // The real clock lets the stored time be bounded by the readings taken before and after the
    // check, which a fixed test clock could not show.
    useRealWallClock = true;

    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (runCheck());
    const auto after = juce::Time::currentTimeMillis();

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].requestLine, "GET /api/updates?product=Qd4t&platform=linux&version=1.3.19 HTTP/1.1");
    EXPECT_EQ (requests[0].valuesOf ("Accept"), std::vector<std::string> { "application/json" });
    // Comparing with a one-element list also proves that the header was sent just once.
    EXPECT_EQ (requests[0].valuesOf ("Host"), std::vector<std::string> { "127.0.0.1:" + std::to_string (server.getPort()) });

    const auto stored = storedValues();
    EXPECT_EQ (stored["updates.Qd4t.latest"], "1.4.0");
    EXPECT_EQ (stored["updates.Qd4t.page"], "https://ostrel.audio/corvane-1.4");
    EXPECT_EQ (stored["updates.Qd4t.download"], "https://ostrel.audio/corvane-1.4.deb");
    const auto checkedAt = stored["updates.Qd4t.checkedAt"].getLargeIntValue();
    EXPECT_GE (checkedAt, before);
    EXPECT_LE (checkedAt, after);

    const auto info = checker->getInfo();
    EXPECT_EQ (info.product, "Qd4t");
    EXPECT_EQ (info.currentVersion, "1.3.19");
    EXPECT_EQ (info.latestVersion, "1.4.0");
    EXPECT_EQ (info.checkedAtMs, checkedAt);
    EXPECT_TRUE (checker->isNewerVersion());
    EXPECT_FALSE (checker->isDismissedVersion());

    ASSERT_TRUE (pumpUntil ([&] { return changes.count.load() >= 1; }, 10000));
    // Keeps the message loop running a little longer, so that a second notification would still be
    // delivered and counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (changes.count.load(), 1);
    // The counter is a local of this test while the checker lives until TearDown, so it has to be
    // unregistered here.
    checker->removeChangeListener (&changes);

    // Within the next 24 hours no check is due and nothing is asked.
    useRealWallClock = false;
    // A day is 86400000 ms: one millisecond less must refuse a check, and exactly that much must
    // allow it.
    wallMs = checkedAt + 86399999;
    EXPECT_FALSE (checker->startCheckIfDue());
    wallMs = checkedAt + 86400000;
    EXPECT_TRUE (checker->startCheckIfDue());
    ASSERT_TRUE (waitForChecks (2));
    EXPECT_EQ (server.getRequestCount(), 2u);
}

TEST_F (CheckerServerThreads, TwoRedirectsAreFollowed)
{
    LocalHttpServer server ([] (HttpConnection& connection, const RecordedRequest& request) {
        const auto path = pathWithoutQuery (request);

        // The first hop redirects to an absolute path, the second to a relative one. "twice?x=1"
        // resolves against /moved/once to /moved/twice?x=1, and the query of the first request is
        // not carried along.
        if (path == "/api/updates")
            connection.send (httpResponse (302, "", "Location: /moved/once\r\n"));
        else if (path == "/moved/once")
            connection.send (httpResponse (307, "", "Location: twice?x=1\r\n"));
        else
            connection.send (httpResponse (200, validAnswer));
    });

    makeChecker (server.url ("/api/updates"));
    ASSERT_TRUE (runCheck());

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requestPath (requests[1]), "/moved/once");
    EXPECT_EQ (requestPath (requests[2]), "/moved/twice?x=1");

    // The header has to be sent again on each hop, not just on the first request.
    for (const auto& r : requests)
        EXPECT_EQ (r.valuesOf ("Accept"), std::vector<std::string> { "application/json" });

    EXPECT_EQ (storedValues()["updates.Qd4t.latest"], "1.4.0");
}

TEST_F (CheckerServerThreads, AnsweredPageIsStoredAsReceivedButDownloadOpensOnlyASafeOne)
{
    // Holds a shell command substitution inside an otherwise ordinary https address.
    const std::string hostilePage = "https://ostrel.audio/$(touch /tmp/x)";
    LocalHttpServer server (answerWith (httpResponse (200, R"({"latest":"1.4.0","page":")" + hostilePage + R"("})")));
    makeChecker (server.url ("/api/updates"));
    ASSERT_TRUE (runCheck());

    EXPECT_EQ (storedValues()["updates.Qd4t.page"], juce::String (hostilePage));
    EXPECT_EQ (checker->getInfo().page, juce::String (hostilePage));

    juce::StringArray launched;
    // This launcher only records its arguments and reports success, so no program is started. The
    // trailing call runs the action at once, which lets launched be checked below.
    ostrel::updates::makeDownloadAction (checker->getInfo(), [&] (const juce::StringArray& a, moskin7::ui::ProgramEnded ended) {
        launched = a;
        ended (true);
        return true;
    })();

    // The answer names no download and its page is not acceptable for opening, so the action falls
    // back to the maker's own page.
    EXPECT_EQ (launched, openerCommand (ostrel::updates::makerDownloadPage()));
}

TEST_F (CheckerServerThreads, SuccessWhileTheSettingsLockIsHeldElsewhereStillUpdatesTheInfo)
{
    LocalHttpServer server (answerWith (httpResponse (200, validAnswer)));
    makeChecker (server.url ("/api/updates"));
    seedEarlierAnswer();
    // makeChecker has already configured the checker before the seeding, so a second configure is
    // needed to make it read the seeded answer.
    checker->configure (testProduct, testVersion, juce::String (server.url ("/api/updates")));
    const auto bytesBefore = fileBytes();

    // Another process holds the settings lock for the whole check: each write gives up.
    moskin7::ui::detail::SettingsFileLock otherProcess (settings->getLockFile());
    ASSERT_TRUE (otherProcess.enter (150));
    // Kept in a variable so that the lock is released before the outcome is judged.
    const bool succeeded = runCheck();
    otherProcess.exit();

    EXPECT_TRUE (succeeded);
    // The new version lives in memory only: a write that gives up must neither fail the check nor
    // hold back its answer.
    EXPECT_EQ (checker->getInfo().latestVersion, "1.4.0");
    EXPECT_EQ (fileBytes(), bytesBefore);
}

// ---- Failures: nothing written, the info kept, the retry scheduled -----------------------

struct FailureCase
{
    const char* name;
    std::function<void (HttpConnection&, const RecordedRequest&)> script; // null: a closed port
    // How many requests the server must have seen when the one failed check has ended. It is not
    // looked at for the closed port, which has no server.
    size_t requests;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo (const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckerFailureThreads : public CheckerFixture, public ::testing::WithParamInterface<FailureCase>
{
};

// Redirects the first `hops` requests and then gives finalAnswer. The position in the chain is
// read from the path, so the script keeps no state: /api/updates counts as 0 and /hop/2 as 2. With
// three hops, requests 0, 1 and 2 are redirected and a fourth would get the answer.
LocalHttpServer::Script redirectChain (int hops, const std::string& finalAnswer)
{
    return [hops, finalAnswer] (HttpConnection& connection, const RecordedRequest& request) {
        const auto path = pathWithoutQuery (request);
        const int hop = path == "/api/updates" ? 0 : std::atoi (path.substr (path.rfind ('/') + 1).c_str());

        if (hop < hops)
            connection.send (httpResponse (302, "", "Location: /hop/" + std::to_string (hop + 1) + "\r\n"));
        else
            connection.send (finalAnswer);
    };
}

// Several cases carry a valid answer on purpose: 404 and 500 must be judged by their status, and
// the short body by its broken Content-Length, although the JSON would parse. ThreeRedirects
// expects three requests, which means the third redirect is not followed to the answer behind it.
// The ftp and file targets must end the check after one request.
const FailureCase failureCases[] = {
    { "NoContent", answerWith ("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"), 1 },
    { "NotFound", answerWith (httpResponse (404, validAnswer)), 1 },
    { "ServerError", answerWith (httpResponse (500, validAnswer)), 1 },
    { "ClosedPort", nullptr, 0 },
    { "ThreeRedirects", redirectChain (3, httpResponse (200, validAnswer)), 3 },
    { "RedirectToFtp", answerWith (httpResponse (302, "", "Location: ftp://127.0.0.1/api/updates\r\n")), 1 },
    { "RedirectToFile", answerWith (httpResponse (301, "", "Location: file:///etc/passwd\r\n")), 1 },
    { "RedirectWithoutLocation", answerWith (httpResponse (302, "")), 1 },
    { "EmptyBody", answerWith (httpResponse (200, "")), 1 },
    { "BodyCutShortByTheServer",
      answerWith ("HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\n" + validAnswer), 1 },
    { "NotAnHttpAnswer", answerWith ("SSH-2.0-OpenSSH_9.2\r\n"), 1 },
};

TEST_P (CheckerFailureThreads, FailsSilentlyAndRetriesWithinTheFirstBackOff)
{
    const auto& c = GetParam();
    std::unique_ptr<LocalHttpServer> server;
    std::string endpoint = closedPortUrl ("/api/updates");

    if (c.script != nullptr)
    {
        server = std::make_unique<LocalHttpServer> (c.script);
        endpoint = server->url ("/api/updates");
    }

    // Seeded before makeChecker so that its configure reads the answer. That answer is two days
    // old, so a check is due.
    seedEarlierAnswer();
    makeChecker (endpoint);
    const auto infoBefore = checker->getInfo();
    const auto bytesBefore = fileBytes();
    // The steady clock stands still during the check, so this is also the time at which the
    // failure is noted.
    const juce::int64 failedAt = steadyMs.load();

    EXPECT_FALSE (runCheck());

    // Equal bytes mean that not even the time of the check was updated, so a failure does not use
    // up the day.
    EXPECT_EQ (fileBytes(), bytesBefore);
    const auto info = checker->getInfo();
    EXPECT_EQ (info.latestVersion, infoBefore.latestVersion);
    EXPECT_EQ (info.page, infoBefore.page);
    EXPECT_EQ (info.download, infoBefore.download);
    EXPECT_EQ (info.checkedAtMs, infoBefore.checkedAtMs);

    if (server != nullptr)
    {
        EXPECT_EQ (server->getRequestCount(), c.requests);
    }

    // The first failure waits 60000 ms plus up to a quarter of that.
    steadyMs = failedAt + 59999;
    EXPECT_FALSE (checker->startCheckIfDue());
    steadyMs = failedAt + 75000;
    EXPECT_TRUE (checker->startCheckIfDue());
    // Lets the retry end before the local server goes out of scope.
    EXPECT_TRUE (waitForChecks (2));
}

// The case names become part of the test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, CheckerFailureThreads, ::testing::ValuesIn (failureCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// ---- Bodies the check must survive ------------------------------------------------------

struct BodyCase
{
    const char* name;
    std::string body;
    // Whether the check must count as successful; it also decides if the test expects the new
    // answer or the seeded one.
    bool succeeds;
};

void PrintTo (const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckerBodyThreads : public CheckerFixture, public ::testing::WithParamInterface<BodyCase>
{
};

// The long bodies turn on where the object closes relative to the read limit. In the 10 MiB body
// it closes after 18 bytes, so cutting the rest does no harm; behind 20 KiB of padding it closes
// too late and the check fails. The non-ASCII case appends 8000 characters of three bytes each, so
// the cut can fall inside a character and must not spoil the object before it. The invalid UTF-8
// case is well-formed JSON apart from its two bad bytes.
const BodyCase bodyCases[] = {
    { "CutOffObject", R"({"latest":)", false },
    { "EmptyArray", "[]", false },
    { "TopLevelString", R"("1.3.20")", false },
    { "ArrayVersion", R"({"latest":[1]})", false },
    { "ObjectVersion", R"({"latest":{}})", false },
    { "InvalidUtf8", "{\"latest\":\"1.4\",\"page\":\"\xff\xfe\"}", false },
    { "SeventeenKibOfBrackets", std::string (17 * 1024, '['), false },
    { "NoVersion", R"({"page":"https://ostrel.audio/"})", false },
    { "ObjectClosingAfter20Kib", R"({"pad":")" + std::string (20 * 1024, 'x') + R"(","latest":"1.4.0"})", false },
    { "TenMibBodyWhoseObjectClosesEarly", R"({"latest":"1.4.0"})" + std::string (10 * 1024 * 1024, ' '), true },
    { "NonAsciiCutByTheReadLimit", R"({"latest":"1.4.0"})" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), 8000).toStdString(), true },
};

TEST_P (CheckerBodyThreads, NeverCrashesAndWritesOnlyAValidAnswer)
{
    const auto& c = GetParam();
    LocalHttpServer server (answerWith (httpResponse (200, c.body)));
    seedEarlierAnswer();
    makeChecker (server.url ("/api/updates"));
    const auto bytesBefore = fileBytes();

    EXPECT_EQ (runCheck(), c.succeeds);

    if (c.succeeds)
    {
        EXPECT_EQ (storedValues()["updates.Qd4t.latest"], "1.4.0");
        EXPECT_EQ (checker->getInfo().latestVersion, "1.4.0");
    }
    else
    {
        EXPECT_EQ (fileBytes(), bytesBefore);
        // Still the version from seedEarlierAnswer, so a rejected body leaves the remembered
        // answer in place.
        EXPECT_EQ (checker->getInfo().latestVersion, "1.3.18");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckerBodyThreads, ::testing::ValuesIn (bodyCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// A request control nobody cancels.
class QuietControl : public ostrel::updates::RequestControl
{
public:
    bool exitRequested() const noexcept override { return false; }
    bool attach (juce::WebInputStream&) override { return true; }
    void detach() override {}
};

TEST (UpdateRequestThreads, LongBodyIsReadOnlyUpToTheLimit)
{
    // This test has no fixture to clear the proxy variables for it, and a proxy could draw the
    // request away from the local server.
    clearProxyEnvironment();
    const std::string body = R"({"latest":"1.4.0"})" + std::string (10 * 1024 * 1024, ' ');
    LocalHttpServer server (answerWith (httpResponse (200, body)));
    QuietControl control;

    const auto fetched = ostrel::updates::fetchUpdateBody (juce::URL (juce::String (server.url ("/api/updates"))), control);

    EXPECT_TRUE (fetched.ok);
    EXPECT_TRUE (fetched.cutAtLimit);
    // Together with the next line this pins the size to exactly maxBodyBytes: the read fills the
    // limit and does not pass it.
    EXPECT_LE (fetched.bytes.getSize(), ostrel::updates::maxBodyBytes);
    EXPECT_GE (fetched.bytes.getSize(), ostrel::updates::maxBodyBytes);

    // The connection was dropped long before the server could send it all.
    ASSERT_TRUE (server.waitForConnectionsClosed (1, checkPatienceMs));
    // The count is read after the connection has closed, so it can no longer grow.
    EXPECT_LT (server.getBytesSent(), body.size());
}

// ---- When a check starts ----------------------------------------------------------------

class CheckerGateThreads;

// One condition that may keep a check from starting, with the expected decision.
struct GateCase
{
    const char* name;
    // Runs after makeChecker and before the start under test, so it works on a checker that is
    // already configured.
    std::function<void (CheckerGateThreads&)> arrange;
    bool starts;
    // Requests that arrange itself causes. The test adds them to the one request expected from a
    // check that starts.
    size_t requestsOfArrangement;
};

void PrintTo (const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

// The server answers at once, except on "/hold", which waits for `release`.
class CheckerGateThreads : public CheckerFixture, public ::testing::WithParamInterface<GateCase>
{
public:
    // The script uses release through this, on the server's side, so release must exist for as
    // long as the server does.
    CheckerGateThreads()
        : server ([this] (HttpConnection& connection, const RecordedRequest& request) {
              if (pathWithoutQuery (request) == "/hold")
                  release.waitFor (checkPatienceMs);

              connection.send (httpResponse (500, ""));
          })
    {
    }

    void switchCheckForUpdates (bool on) { ASSERT_TRUE (settings->setValue ("checkForUpdates", on)); }

    void reconfigure (const juce::String& product, const juce::String& version, const std::string& path)
    {
        checker->configure (product, version, juce::String (server.url (path)));
    }

    // Seeds a check that ended `ago` milliseconds before the test clock, then configures again,
    // because the checker already exists and would not otherwise pick up the new values.
    void rememberCheckMsAgo (juce::int64 ago)
    {
        juce::StringPairArray values;
        values.set ("updates.Qd4t.latest", "1.3.18");
        values.set ("updates.Qd4t.checkedAt", juce::String (wallMs.load() - ago));
        seed (values);
        reconfigure (testProduct, testVersion, "/api/updates");
    }

    // Leaves the checker inside its retry delay, since steadyMs does not move afterwards. Waiting
    // for the closed connection settles the request count before the start under test.
    void failOnce()
    {
        ASSERT_FALSE (runCheck());
        ASSERT_TRUE (server.waitForConnectionsClosed (1, checkPatienceMs));
    }

    // Returns with a check still running: its request has arrived, and the server withholds the
    // answer until release is raised.
    void holdACheck()
    {
        reconfigure (testProduct, testVersion, "/hold");
        ASSERT_TRUE (checker->startCheckIfDue());
        ASSERT_TRUE (server.waitForRequests (1, checkPatienceMs));
    }

    // Declared before server, so it is built first and destroyed last, as the server's script
    // waits on it.
    Signal release;
    LocalHttpServer server;
};

// The environment variable works by its presence: an empty value and "0" both stop a check. The
// two remembered times lie one millisecond apart, on either side of a full day. InFlight and
// BeforeTheRetryTime each bring one request of their own, which must remain the only one.
const GateCase gateCases[] = {
    { "NothingStandsInTheWay", [] (CheckerGateThreads&) {}, true, 0 },
    { "VariablePresentAndEmpty", [] (CheckerGateThreads&) { ::setenv ("OSTREL_NO_UPDATE_CHECK", "", 1); }, false, 0 },
    { "VariablePresentWithZero", [] (CheckerGateThreads&) { ::setenv ("OSTREL_NO_UPDATE_CHECK", "0", 1); }, false, 0 },
    { "CheckForUpdatesOff", [] (CheckerGateThreads& t) { t.switchCheckForUpdates (false); }, false, 0 },
    { "CheckForUpdatesOn", [] (CheckerGateThreads& t) { t.switchCheckForUpdates (true); }, true, 0 },
    { "InFlight", [] (CheckerGateThreads& t) { t.holdACheck(); }, false, 1 },
    { "NoProduct", [] (CheckerGateThreads& t) { t.reconfigure ("", testVersion, "/api/updates"); }, false, 0 },
    { "NoVersion", [] (CheckerGateThreads& t) { t.reconfigure (testProduct, "", "/api/updates"); }, false, 0 },
    { "CheckedUnderADayAgo", [] (CheckerGateThreads& t) { t.rememberCheckMsAgo (86399999); }, false, 0 },
    { "CheckedADayAgo", [] (CheckerGateThreads& t) { t.rememberCheckMsAgo (86400000); }, true, 0 },
    { "BeforeTheRetryTime", [] (CheckerGateThreads& t) { t.failOnce(); }, false, 1 },
};

TEST_P (CheckerGateThreads, StartsOnlyWhenNoGateStandsInTheWay)
{
    const auto& c = GetParam();
    makeChecker (server.url ("/api/updates"));

    c.arrange (*this);
    // A failed ASSERT inside a helper leaves only that helper, so the test has to ask for it here
    // before it goes on.
    ASSERT_FALSE (HasFatalFailure());
    // The decision is kept first, so that the variable can be removed before an expectation is
    // judged and does not reach later tests.
    const bool started = checker->startCheckIfDue();
    ::unsetenv ("OSTREL_NO_UPDATE_CHECK");
    EXPECT_EQ (started, c.starts);

    if (started)
    {
        // Without this wait the reset below could cancel the new check before its request reached
        // the server, and the count would come out one short.
        EXPECT_TRUE (waitForChecks (c.requestsOfArrangement + 1));
    }

    // Destruction cancels and joins whatever was started, so the count below is final.
    release.raise();
    checker.reset();
    // InFlight gives 1 + 0 and NothingStandsInTheWay 0 + 1, so a request from a check that should
    // not have started is seen in either kind of case.
    EXPECT_EQ (server.getRequestCount(), c.requestsOfArrangement + (c.starts ? 1u : 0u));
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckerGateThreads, ::testing::ValuesIn (gateCases),
                          [] (const auto& p) { return std::string (p.param.name); });

struct RememberedCase
{
    const char* name;
    // An empty string stands for the fixed time 1800000000000, which the test fills in.
    const char* checkedAt;    // null: no key
    juce::int64 wallOffsetMs; // the wall clock relative to the remembered time (or to 1.8e12 when 0 or absent)
    bool due;
};

void PrintTo (const RememberedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RememberedCheckThreads : public CheckerFixture, public ::testing::WithParamInterface<RememberedCase>
{
};

// A stored zero and a text that is no number count as never checked. A remembered time that lies
// an hour ahead of the clock does not make a check due.
const RememberedCase rememberedCases[] = {
    { "NeverChecked", nullptr, 0, true },
    { "CheckedAtZero", "0", 0, true },
    { "NotANumber", "yesterday", 0, true },
    { "JustUnderADayAgo", "", 86399999, false },
    { "ExactlyADayAgo", "", 86400000, true },
    { "JustNow", "", 0, false },
    { "ClockSetBackBeforeTheCheck", "", -3600000, false },
};

TEST_P (RememberedCheckThreads, DecidesWhetherACheckIsDue)
{
    const auto& c = GetParam();
    const juce::int64 checkedAt = 1800000000000LL;
    // No one listens here: this test looks only at the decision, and a check that does start needs
    // no server to end.
    const auto endpoint = closedPortUrl ("/api/updates");

    if (c.checkedAt != nullptr)
    {
        juce::StringPairArray values;
        values.set ("updates.Qd4t.latest", "1.3.18");
        // Looks at the first character, so an empty string selects the fixed time and other text
        // is stored as it stands.
        values.set ("updates.Qd4t.checkedAt", *c.checkedAt != 0 ? juce::String (c.checkedAt) : juce::String (checkedAt));
        seed (values);
    }

    // Set before makeChecker so that the checker meets the shifted clock from its first reading.
    wallMs = checkedAt + c.wallOffsetMs;
    makeChecker (endpoint);
    EXPECT_EQ (checker->startCheckIfDue(), c.due);
}

INSTANTIATE_TEST_SUITE_P (Cases, RememberedCheckThreads, ::testing::ValuesIn (rememberedCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (RememberedCheckThreads, ClockSetBackWaitsForTheRememberedTimePlusADay)
{
    const juce::int64 checkedAt = 1800000000000LL;
    juce::StringPairArray values;
    values.set ("updates.Qd4t.latest", "1.3.18");
    values.set ("updates.Qd4t.checkedAt", juce::String (checkedAt));
    seed (values);

    // The remembered time is now five days in the future, so by this clock the next check is six
    // days away. The later steps move the clock to the two sides of that point.
    wallMs = checkedAt - 5 * 86400000LL;
    makeChecker (closedPortUrl ("/api/updates"));
    EXPECT_FALSE (checker->startCheckIfDue());
    wallMs = checkedAt + 86399999;
    EXPECT_FALSE (checker->startCheckIfDue());
    wallMs = checkedAt + 86400000;
    EXPECT_TRUE (checker->startCheckIfDue());
}

TEST_F (CheckerServerThreads, NoSecondCheckStartsWhileOneIsInFlight)
{
    Signal release;
    LocalHttpServer server ([&] (HttpConnection& connection, const RecordedRequest&) {
        release.waitFor (checkPatienceMs);
        connection.send (httpResponse (200, validAnswer));
    });

    makeChecker (server.url ("/api/updates"));
    ASSERT_TRUE (checker->startCheckIfDue());
    // Once the request has arrived the check is surely under way, so the refusals below are due to
    // it and not to timing.
    ASSERT_TRUE (server.waitForRequests (1, checkPatienceMs));

    EXPECT_FALSE (checker->startCheckIfDue());
    EXPECT_FALSE (checker->startCheckIfDue());

    release.raise();
    ASSERT_TRUE (waitForChecks (1));
    EXPECT_TRUE (checkResults()[0]);
    EXPECT_FALSE (checker->startCheckIfDue()); // checked a moment ago
    EXPECT_EQ (server.getRequestCount(), 1u);
}

// ---- Back-off ---------------------------------------------------------------------------

TEST_F (CheckerServerThreads, BackOffDoublesUpToSixHoursAndASuccessResetsIt)
{
    const auto closed = closedPortUrl ("/api/updates");
    makeChecker (closed);

    for (int failuresBefore = 0; failuresBefore <= 10; ++failuresBefore)
    {
        SCOPED_TRACE (failuresBefore);
        const auto failedAt = steadyMs.load();
        // runCheck also reports a failure when no check starts. Each pass after the first
        // therefore proves that the time set at the end of the pass before was late enough for the
        // retry.
        ASSERT_FALSE (runCheck());

        const auto delay = ostrel::updates::retryDelayMs (failuresBefore);
        steadyMs = failedAt + delay - 1;
        EXPECT_FALSE (checker->startCheckIfDue());
        // The latest the retry can be: the delay plus a quarter of it.
        steadyMs = failedAt + delay + delay / 4;
    }

    // The delay starts at 60000 ms and doubles: eight doublings give 15360000, and a ninth would
    // give 30720000, above the cap of six hours.
    EXPECT_EQ (ostrel::updates::retryDelayMs (9), 21600000);

    LocalHttpServer server (answerWith (httpResponse (200, validAnswer)));
    checker->configure (testProduct, testVersion, juce::String (server.url ("/api/updates")));
    // Starts at the time set by the last pass, and its success clears the count of failures.
    ASSERT_TRUE (runCheck());

    // A day later the next failure starts again from the first delay.
    wallMs = wallMs.load() + 86400000;
    // Goes back to the closed port, so the next check fails and shows which delay it starts from.
    checker->configure (testProduct, testVersion, juce::String (closed));
    const auto failedAt = steadyMs.load();
    ASSERT_FALSE (runCheck());
    steadyMs = failedAt + 59999;
    EXPECT_FALSE (checker->startCheckIfDue());
    steadyMs = failedAt + 75000;
    EXPECT_TRUE (checker->startCheckIfDue());
}

// ---- Lifetime ---------------------------------------------------------------------------

struct DropCase
{
    const char* name;
    // Sends what it sends and raises the signal once the client is busy with the answer.
    std::function<void (HttpConnection&, Signal&)> serve;
};

void PrintTo (const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckerLifetimeThreads : public CheckerFixture, public ::testing::WithParamInterface<DropCase>
{
};

// Promises a million bytes and opens a string that is not closed here, so the client has reason to
// keep reading.
const char* const longBodyHead = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n{\"latest\":\"1.4.0\",\"pad\":\"";

// Each case catches the client at a different point: while the body is arriving, while it waits
// for more of the body, and before the first byte of an answer.
const DropCase dropCases[] = {
    { "BodyTrickles",
      [] (HttpConnection& connection, Signal& busy) {
          // Fast enough that libcurl's own low-speed limit never ends it.
          if (connection.send (longBodyHead))
              connection.trickle (std::string (64, 'x'), 10, [&] (int piecesSent) {
                  // By now 20 pieces of 64 bytes, 1280 in all, have been sent, so the client is in
                  // the middle of the body. The equality raises the signal once.
                  if (piecesSent == 20)
                      busy.raise();
              });
      } },
    { "BodyStalls",
      [] (HttpConnection& connection, Signal& busy) {
          if (connection.send (longBodyHead))
          {
              busy.raise();
              connection.holdUntilClosed();
          }
      } },
    { "NoAnswerYet",
      [] (HttpConnection& connection, Signal& busy) {
          busy.raise();
          connection.holdUntilClosed();
      } },
};

TEST_P (CheckerLifetimeThreads, DroppingTheLastOwnerCancelsAndJoinsPromptly)
{
    Signal busy;
    LocalHttpServer server ([&] (HttpConnection& connection, const RecordedRequest&) { GetParam().serve (connection, busy); });

    makeChecker (server.url ("/api/updates"));
    ASSERT_TRUE (checker->startCheckIfDue());
    ASSERT_TRUE (busy.waitFor (checkPatienceMs));

    const auto start = std::chrono::steady_clock::now();
    // The fixture holds the only reference, as the pointer returned by makeChecker was dropped, so
    // this runs the destructor on the test's own thread.
    checker.reset();
    const auto elapsedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

    EXPECT_LT (elapsedMs, 1500.0);
    // The check thread's last step ran before the destructor returned: it was joined.
    const auto ended = checkResults();
    ASSERT_EQ (ended.size(), 1u);
    // A cancelled check still reports its end, and reports it as failed.
    EXPECT_FALSE (ended[0]);
    RecordProperty ("destructorMs", std::to_string (elapsedMs));
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckerLifetimeThreads, ::testing::ValuesIn (dropCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SharedCheckerThreads, IsOneObjectWhileHeldAndANewOneAfterwards)
{
    // The process-wide checker reads the process-wide settings file: keep it out of the
    // user's home.
    corvane::test::TempHome home;
    auto first = ostrel::updates::sharedChecker();
    auto second = ostrel::updates::sharedChecker();
    EXPECT_EQ (first, second);

    std::shared_ptr<Checker> fromThread;
    std::thread other ([&] { fromThread = ostrel::updates::sharedChecker(); });
    other.join();
    EXPECT_EQ (fromThread, first);

    // Watches the object without keeping it alive, so the three resets below drop its last owners.
    std::weak_ptr<Checker> old = first;
    first.reset();
    second.reset();
    fromThread.reset();
    // Shows that sharedChecker itself keeps no owning reference. Comparing addresses would not do,
    // since a new object may be placed where the old one was.
    EXPECT_TRUE (old.expired());

    auto third = ostrel::updates::sharedChecker();
    EXPECT_NE (third, nullptr);
    EXPECT_FALSE (third->startCheckIfDue()); // not configured
}
} // namespace
