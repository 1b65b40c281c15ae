// The module's crash reports: the known keyboard assertion dropped, the
// options and scope tags, the error handlers feeding the client, and the
// host's client on the wire (the scrub, no DSN, the rate-limit pause, the
// development proxy's loopback route).
#include "app/shell/crash/crash_reports.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/environment/environment.h"
#include "app/core/platform/host_device_id.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/boot/error_handlers.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/dictation/fakes/dev_proxy_process.h"
#include "base/json.h"
#include "uiruntime/plugins/crash_reporting/fake_crash_reporting.h"
#include "uiruntime/plugins/crash_reporting/qt_crash_reporting.h"
#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using std::chrono::milliseconds;
using uiruntime::CrashEvent;

// Holds both phrases the filter looks for. The table below also uses each half alone, and neither
// half is enough to drop an event.
constexpr const char* kKeyboardAssertion =
    "A KeyDownEvent is dispatched, but the state shows that the physical key is already pressed.";
// The user part of each DSN built here. The tests look for it again in the X-Sentry-Auth header,
// where it belongs, and in the log, where it must not appear.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kAddress = "jane.doe@example.org";
// Free text must survive the scrub while the address at its end does not, so the tests compare the
// sentence with a placeholder and search for the bare address separately. Built from a constexpr
// pointer, so static initialization order does not matter.
const std::string kSentence = std::string("The patient reports chest pain since Tuesday; send the letter to ") + kAddress;

// Only the name is set. It is given in capitals, and the tests expect it in small letters in the
// reports: "STAGING" comes out as "staging".
AppEnvironment environmentNamedAs(const char* name) {
  EnvironmentSettings settings;
  settings.environmentName = name;
  return AppEnvironment(settings);
}

CrashEvent eventWith(const QString& message, const QString& exception) {
  CrashEvent event;
  event.message = message;
  event.exception_text = exception;
  event.level = "error";
  return event;
}

// The exception text is read only when the message is empty. A message of "layout failed"
// therefore lets the event through even though its exception text is the full assertion.
TEST(KnownKeyboardAssertion, DroppedOnlyWhenTheMessageElseTheExceptionHoldsBothPhrases) {
  struct Case {
    const char* name;
    QString message;
    QString exception;
    bool sent;
  };
  const Case cases[] = {
      {"both phrases in the message", kKeyboardAssertion, "", false},
      {"both phrases in the exception, no message", "", kKeyboardAssertion, false},
      {"only the first phrase", "KeyDownEvent is dispatched twice", "", true},
      {"only the second phrase", "", "the physical key is already pressed", true},
      {"the message decides over the exception", "layout failed", kKeyboardAssertion, true},
      {"neither", "", "boom", true},
  };
  for (const Case& c : cases) {
    const CrashEvent event = eventWith(c.message, c.exception);
    // Despite the name, the result is not a yes or no: an empty optional means drop the event, and
    // a value is the event to send.
    const std::optional<CrashEvent> kept = isKnownKeyboardAssertion(event);
    EXPECT_EQ(kept.has_value(), c.sent) << c.name;
    if (kept) {
      // A kept event has to come back unchanged, since the filter's result is what goes on to be
      // sent.
      EXPECT_EQ(*kept, event) << c.name;
    }
  }
}

TEST(CrashReportSetup, AStagingBuildNamesItsEnvironmentAndTagsEveryReport) {
  const AppEnvironment staging = environmentNamedAs("STAGING");
  const uiruntime::CrashReportOptions options =
      configureCrashReporting(staging, std::string("https://") + kKey + "@ingest.example/42", std::nullopt);
  EXPECT_EQ(options.dsn, QString("https://") + kKey + "@ingest.example/42");
  // Without a proxy origin this stays empty and the DSN alone decides where reports go.
  EXPECT_TRUE(options.ingest_origin.isEmpty());
  EXPECT_EQ(options.environment, "staging");
  EXPECT_EQ(options.release, "ovelin_dareduziv@0.6.82");
  EXPECT_EQ(options.distribution, "1");
  EXPECT_EQ(options.traces_sample_rate, 0.0);
  EXPECT_EQ(options.profiles_sample_rate, 0.0);
  EXPECT_FALSE(options.debug);
  // The origin is carried over even when the DSN is empty; the two settings do not depend on each
  // other here.
  EXPECT_EQ(configureCrashReporting(environmentNamedAs("LOCAL"), "", std::string("http://127.0.0.1:9000")).ingest_origin,
            "http://127.0.0.1:9000");

  uiruntime::FakeCrashReporting client;
  // Starting with the configured options, not with empty ones, is what hands the fake the filter
  // that the dropped count below relies on.
  client.start(options);
  // The device id is left empty on purpose: the tag must then read "unknown" instead of being
  // blank or absent.
  applyCrashScopeTags(client, staging, {.osVersion = "Debian GNU/Linux 12 (bookworm)", .deviceId = "", .qtVersion = "6.4.2"});
  EXPECT_EQ(client.tags(), (QMap<QString, QString>{{"app", "ovelin-dictation"},
                                                   {"platform", "linux"},
                                                   {"os_version", "Debian GNU/Linux 12 (bookworm)"},
                                                   {"device_id", "unknown"},
                                                   {"app_version", "0.6.82"},
                                                   {"backend", "staging"},
                                                   {"qt", "6.4.2"}}));
  // The filter is the keyboard assertion's.
  client.capture(eventWith(kKeyboardAssertion, ""));
  // One event matches the filter and this one does not, so exactly one is dropped and one sent. A
  // filter that dropped everything, or nothing, would fail one of the two counts.
  client.capture(eventWith("engine exited", ""));
  EXPECT_EQ(client.dropped(), 1);
  ASSERT_EQ(client.sent().size(), 1u);
  EXPECT_EQ(client.sent()[0].event.tags.value("backend"), "staging");

  const CrashScopeHost host = thisCrashScopeHost();
  EXPECT_EQ(host.deviceId, hostDeviceId());
  // Needs a machine whose host name can be read; otherwise the id is the seven letters "unknown"
  // and the length differs.
  EXPECT_EQ(host.deviceId.size(), 32u);
  EXPECT_FALSE(host.qtVersion.empty());
  // The version must be bare, as in "6.4.2"; a form such as "Qt 6.4.2" has a space and fails.
  EXPECT_EQ(host.qtVersion.find(' '), std::string::npos);
}

TEST(HostDeviceId, TheFirst32HexDigitsOfTheHostNamesDigestOrUnknown) {
  // The SHA-256 digest of "abc" has 64 hex digits, and the id is its first 32. Changing the digest
  // or the cut would give each host a new id in the reports.
  EXPECT_EQ(hostDeviceId([] { return std::optional<std::string>("abc"); }), "ba7816bf8f01cfea414140de5dae2223");
  EXPECT_EQ(hostDeviceId([] { return std::optional<std::string>(); }), "unknown");
}

// The base error handlers with crash reporting laid over them. The members have their initial
// values before the constructor body runs, so the body only has to keep its own order: base
// handlers, started client, crash handlers.
struct ReportingChain {
  ReportingChain() {
    // Replaces the default presentation with nothing, so the errors raised by the tests are not
    // shown anywhere.
    handlers.presentDefault = [](const ErrorDetails&) {};
    installErrorHandlers(handlers);
    client->start({});
    installCrashReportHandlers(handlers, client);
  }
  ErrorHandlerSet handlers;
  std::shared_ptr<uiruntime::FakeCrashReporting> client = std::make_shared<uiruntime::FakeCrashReporting>();
};

TEST(CrashReportHandlers, PlatformErrorsAndFatalMessagesAreReportedWarningsAreNot) {
  ReportingChain chain;
  // The toolkit handler gets warnings as well as fatal messages, and only the fatal flag tells
  // them apart. It is left out here, so nothing may be sent.
  chain.handlers.toolkit({.error = "QML binding loop", .stackTrace = std::nullopt});
  EXPECT_TRUE(chain.client->sent().empty());

  EXPECT_TRUE(chain.handlers.platform({.error = "task failed", .stackTrace = std::nullopt}));
  ASSERT_EQ(chain.client->sent().size(), 1u);
  EXPECT_EQ(chain.client->sent()[0].event.exception_text, "task failed");
  EXPECT_EQ(chain.client->sent()[0].event.level, "error");
  // An ordinary error is queued without a flush; only the fatal one below has to wait for
  // delivery, as the process may not live long enough to send it later.
  EXPECT_EQ(chain.client->flushes(), 0);

  chain.handlers.toolkit({.error = "cannot open display", .stackTrace = std::nullopt, .fatal = true});
  ASSERT_EQ(chain.client->sent().size(), 2u);
  EXPECT_EQ(chain.client->sent()[1].event.level, "fatal");
  EXPECT_EQ(chain.client->flushes(), 1);

  // A client that refuses the event leaves the handler standing.
  ErrorHandlerSet handlers;
  // This fake was never started, which is why it refuses the event. An exception leaving an error
  // handler would turn the reporting of one failure into a second failure.
  installCrashReportHandlers(handlers, std::make_shared<uiruntime::FakeCrashReporting>());
  EXPECT_NO_THROW(handlers.platform({.error = "early", .stackTrace = std::nullopt, .fatal = true}));
}

TEST(CrashReportHandlersDeathTest, TerminateReachesThePlatformHandlerAsFatal) {
  // The threadsafe style runs the test binary anew for the child instead of continuing from a bare
  // fork, which is unreliable once the process has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ErrorHandlerSet handlers;
        installErrorHandlers(handlers, [](std::string_view label, const ErrorDetails& details) {
          // The death test matches its pattern against stderr alone, so the handler prints there.
          // The label is copied into a string because a string_view need not end in a null
          // character, which %s requires.
          std::fprintf(stderr, "%s fatal=%d: %s\n", std::string(label).c_str(), details.fatal ? 1 : 0,
                       details.error.c_str());
        });
        TerminateReports reports(handlers);
        try {
          throw std::runtime_error("escaped everything");
        } catch (...) {
          // Called inside the catch block so that the exception is still the current one and its
          // text can be read by the terminate handler. Letting it escape the statement instead
          // would make the death test fail, not die.
          std::terminate();
        }
      },
      "Unhandled platform error fatal=1: escaped everything");
}

ScriptedReply replyWith(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = "{}";
  reply.headers = std::move(headers);
  return reply;
}

// The host's client against a loopback server, on an injected clock.
struct WireClient {
  explicit WireClient(std::optional<std::string> dsn = std::nullopt) {
    client = std::make_shared<uiruntime::QtCrashReporting>([this] { return now.load(); },
                                                           [this](const QString& line) { logged << line; });
    uiruntime::CrashReportOptions options = configureCrashReporting(
        environmentNamedAs("STAGING"), dsn.value_or("http://" + std::string(kKey) + "@" + server.baseUrl().substr(7) + "/42"),
        std::nullopt);
    client->start(std::move(options));
  }
  // Every event queued has been answered.
  bool settled() { return client->flush(milliseconds(0)); }
  // An envelope is a header line, an item header line and then the payload. The inner find gives
  // the first newline and the outer one the second, so parsing starts just after it. An index with
  // no request throws from at().
  base::Json sentEvent(std::size_t index) const {
    const std::string& body = server.requests().at(index).body;
    return base::Json::parse(body.substr(body.find('\n', body.find('\n') + 1) + 1));
  }

  ScriptedHttpServer server;
  // Atomic because the tests move the clock while the client's sending thread may read it. It
  // starts at the epoch and moves only when a test says so.
  std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{}};
  QStringList logged;
  // Declared last so that it is released first: its callbacks read the clock and append to the log
  // above.
  std::shared_ptr<uiruntime::QtCrashReporting> client;
};

TEST(QtCrashReporting, AnEventGoesOutScrubbedWithItsScopeAsOneEnvelope) {
  WireClient wire;
  EXPECT_TRUE(wire.client->sends());
  wire.server.script("/api/42/envelope/", replyWith(200));
  applyCrashScopeTags(*wire.client, environmentNamedAs("STAGING"),
                      {.osVersion = "Debian", .deviceId = "d3v1ce", .qtVersion = "6.4.2"});
  // The user's own address is meant to arrive, while the one in the sentence is not. They differ,
  // so the whole body can be searched for the sentence's address.
  wire.client->set_user(uiruntime::CrashReportUser{"42", "clinician@example.org"});
  CrashEvent event = eventWith("", QString::fromStdString(kSentence + " (mrn 7654321)"));
  event.contexts = {{"screen", QVariantMap{{"name", "home"}}}};
  wire.client->capture(event);
  // A request having arrived does not mean its reply has been handled, so both are awaited.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return wire.server.requests().size() == 1 && wire.settled(); }));

  const SeenRequest& request = wire.server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/42/envelope/");
  ASSERT_NE(request.header("X-Sentry-Auth"), nullptr);
  EXPECT_EQ(*request.header("X-Sentry-Auth"),
            std::string("Sentry sentry_version=7, sentry_client=uiruntime/1, sentry_key=") + kKey);
  ASSERT_NE(request.header("Content-Type"), nullptr);
  EXPECT_EQ(*request.header("Content-Type"), "application/x-sentry-envelope");
  EXPECT_EQ(request.body.find(kAddress), std::string::npos);
  EXPECT_EQ(request.body.find("7654321"), std::string::npos);

  const base::Json sent = wire.sentEvent(0);
  EXPECT_EQ(sent["exception"]["values"][0]["value"],
            "The patient reports chest pain since Tuesday; send the letter to <email> (mrn <num>)");
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromStdString(sent["event_id"].get<std::string>())).hasMatch());
  EXPECT_TRUE(sent["timestamp"].is_string());
  EXPECT_EQ(sent["level"], "error");
  EXPECT_EQ(sent["platform"], "native");
  EXPECT_EQ(sent["release"], "ovelin_dareduziv@0.6.82");
  EXPECT_EQ(sent["environment"], "staging");
  EXPECT_EQ(sent["dist"], "1");
  EXPECT_EQ(sent["tags"]["platform"], "linux");
  EXPECT_EQ(sent["tags"]["backend"], "staging");
  EXPECT_EQ(sent["tags"]["device_id"], "d3v1ce");
  EXPECT_EQ(sent["user"], (base::Json{{"id", "42"}, {"email", "clinician@example.org"}}));
  EXPECT_EQ(sent["contexts"]["screen"]["name"], "home");
  EXPECT_TRUE(wire.logged.isEmpty());
}

// A started client without a usable DSN swallows events quietly. Two captures yield a single log
// line, and flush(0) succeeds at once because nothing was queued.
TEST(QtCrashReporting, WithoutAUsableDsnNothingIsSentAndTheLogSaysSoOnceWithoutTheKey) {
  const std::string unusable = std::string("http://") + kKey + "@errors.example.org/42";  // clear text off loopback
  for (const std::string& dsn : {std::string(), unusable}) {
    WireClient wire(dsn);
    EXPECT_TRUE(wire.client->ingest().isEmpty()) << dsn;
    EXPECT_FALSE(wire.client->sends()) << dsn;
    wire.client->capture(eventWith("engine exited", ""));
    wire.client->capture(eventWith("engine exited again", ""));
    EXPECT_TRUE(wire.client->flush(milliseconds(0))) << dsn;
    EXPECT_TRUE(wire.server.requests().empty()) << dsn;
    ASSERT_EQ(wire.logged.size(), 1) << dsn;
    EXPECT_TRUE(wire.logged[0].contains("crash reports are off")) << dsn;
    EXPECT_FALSE(wire.logged[0].contains(kKey)) << dsn;
  }
  uiruntime::QtCrashReporting unstarted;
  EXPECT_FALSE(unstarted.sends());
  // Not being started is a different case from having no DSN: here capture throws instead of
  // discarding the event.
  EXPECT_THROW(unstarted.capture(eventWith("early", "")), uiruntime::PluginError);
}

TEST(QtCrashReporting, ARateLimitedReplyHoldsLaterEventsBackUntilThePauseHasPassed) {
  WireClient wire;
  wire.server.script("/api/42/envelope/", replyWith(429, {{"Retry-After", "60"}}));
  wire.client->capture(eventWith("first", ""));
  // The reply must be handled before the clock moves, because the 60 seconds count from the
  // clock's value at that moment, which is still zero.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return wire.server.requests().size() == 1 && wire.settled(); }));

  wire.server.script("/api/42/envelope/", replyWith(200));
  // At 59 s the pause is still on; the later step of 2 s makes 61 s, just past its end.
  wire.now = wire.now.load() + std::chrono::seconds(59);
  wire.client->capture(eventWith("held back", ""));
  // Held back on the sending thread, with no request to answer.
  ASSERT_TRUE(wire.client->flush(milliseconds(5000)));
  EXPECT_EQ(wire.server.requests().size(), 1u);

  wire.now = wire.now.load() + std::chrono::seconds(2);
  wire.client->capture(eventWith("after the pause", ""));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return wire.server.requests().size() == 2 && wire.settled(); }));
  // The second request carries the third event, so the one held back was discarded and not sent
  // once the pause ended.
  EXPECT_EQ(wire.sentEvent(1)["logentry"]["formatted"], "after the pause");
}

TEST(CrashReportsOverProxy, AFailedTaskWithASentenceAndAnAddressPostsOneScrubbedEnvelopeTheKeyboardAssertionNone) {
  DevProxyProcess proxy("crash-token");
  ASSERT_FALSE(proxy.httpUrl().empty()) << proxy.output();
  // The DSN names a far ingest; the loopback origin takes the reports.
  auto client = std::make_shared<uiruntime::QtCrashReporting>();
  client->start(configureCrashReporting(environmentNamedAs("LOCAL"), std::string("https://") + kKey + "@ingest.example/5",
                                        proxy.httpUrl()));
  // The origin replaces the DSN's scheme and host, while the project number 5 still comes from the
  // DSN.
  EXPECT_EQ(client->ingest().toString().toStdString(), proxy.httpUrl() + "/api/5/envelope/");
  ErrorHandlerSet handlers;
  handlers.presentDefault = [](const ErrorDetails&) {};
  installErrorHandlers(handlers);
  installCrashReportHandlers(handlers, client);
  // Declared after the client and the handlers, so it is destroyed before them and no task
  // outlives what its failure hook uses.
  DetachedTasks tasks;
  // Made after both installs, so a failed task finds the crash handler already in place.
  tasks.setFailureHook(platformFailureHook(handlers));

  // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
  // exception is kept in the task. Without it the throw would come straight out of the call.
  tasks.spawn([]() -> QCoro::Task<> {
    throw std::runtime_error(kKeyboardAssertion);
    co_return;
  });
  tasks.spawn([]() -> QCoro::Task<> {
    throw std::runtime_error(kSentence);
    co_return;
  });
  const auto envelopes = [&] {
    std::size_t count = 0;
    // The proxy's output grows while the test runs, so it is read afresh for each search,
    // continuing one character past the last match.
    for (std::size_t at = proxy.output().find("crash envelope "); at != std::string::npos;
         at = proxy.output().find("crash envelope ", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return tasks.running() == 0 && envelopes() >= 1; }))
      << proxy.output();
  // The wait above stops at the first envelope. Emptying the client's queue as well gives a
  // wrongly sent second one time to show up before the exact count.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return client->flush(milliseconds(0)); }));
  EXPECT_EQ(envelopes(), 1u) << proxy.output();
  EXPECT_NE(proxy.output().find("level=error logger=-: Error: The patient reports chest pain since Tuesday; send "
                                "the letter to <email>"),
            std::string::npos)
      << proxy.output();
  EXPECT_EQ(proxy.output().find(kAddress), std::string::npos) << proxy.output();
  EXPECT_EQ(proxy.output().find("KeyDownEvent"), std::string::npos) << proxy.output();
}

}  // namespace
}  // namespace app::test
