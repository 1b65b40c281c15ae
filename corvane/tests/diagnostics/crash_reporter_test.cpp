// The crash-report client: the scope and breadcrumbs an event carries, one
// POST per event over HTTP with the key in its header, repeats, a full
// queue, a scrub that throws, a rate-limited service, and a delivery
// callback told whether the service took the event.
#include "corvane/diagnostics/crash_reporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/regex.h"
#include "corvane/tests/support/loopback_http_server.h"
#include "corvane/tests/support/scripted_envelope_sender.h"

namespace corvane {
namespace {

using base::Json;
using test::event_of;
using test::ScriptedSender;
using namespace std::chrono_literals;

// Holds the reporter under test and the state it shares with its scripted sender, so a test can
// script replies and read envelopes after the sender itself has been handed to the reporter.
struct ReporterRig {
  explicit ReporterRig(CrashReporterOptions options = {}) {
    CrashScope scope;
    scope.release = "corvane@1.2.3";
    scope.server_name = "device-1";
    scope.tags = {{"app", "ovelin-corvane"}, {"process", "engine"}};
    scope.user_id = "acct-9";
    reporter = std::make_unique<CrashReporter>(scope, std::make_unique<ScriptedSender>(shared), std::move(options));
  }
  // Parses the recorded envelopes while holding the sender's mutex and returns them by value, so a
  // test can look at the events without the lock while the reporter goes on working.
  std::vector<Json> sent() {
    std::lock_guard lock(shared->mutex);
    std::vector<Json> events;
    for (const auto& envelope : shared->envelopes) events.push_back(event_of(envelope));
    return events;
  }
  // Changes `hold` under the mutex before notifying: a sender that tests the flag under the same
  // mutex cannot miss the change between its test and its wait.
  void release() {
    std::lock_guard lock(shared->mutex);
    shared->hold = false;
    shared->changed.notify_all();
  }

  // Declared before `reporter`, so it exists when the constructor body passes it to the sender,
  // and the reporter is destroyed before the rig lets go of it.
  std::shared_ptr<ScriptedSender::Shared> shared = std::make_shared<ScriptedSender::Shared>();
  std::unique_ptr<CrashReporter> reporter;
};

// The text is the one part that varies, so the tests tell events apart by `logentry.message`, and
// two calls with the same text stand for the same failure.
Json error_event(const std::string& text) {
  return Json{{"level", "error"}, {"logger", "corvane.stt"}, {"logentry", {{"message", text}}}};
}

TEST(CrashReporter, AnEventCarriesTheScopeAndTheBreadcrumbsScrubbed) {
  ReporterRig rig;
  // Set after construction, so it must join the two tags given in the scope: line and scope
  // together make the three tags expected below.
  rig.reporter->set_tag("engine.fatal", "true");
  rig.reporter->add_breadcrumb({{"category", "corvane.stt"}, {"message", "reconnect to 5551234567"}});
  rig.reporter->add_breadcrumb({{"category", "corvane.formatter"}, {"message", "dictated words"}});
  ASSERT_TRUE(rig.reporter->capture_event(error_event("mrn 1234567 lost")));
  ASSERT_TRUE(rig.reporter->flush(20s));

  const std::vector<Json> sent = rig.sent();
  ASSERT_EQ(sent.size(), 1u);
  const Json& event = sent[0];
  // The event was built without an id, so the reporter has to have filled it in.
  EXPECT_EQ(event["event_id"].get<std::string>().size(), 32u);
  EXPECT_EQ(event["server_name"], "device-1");
  EXPECT_EQ(event["release"], "corvane@1.2.3");
  // The rig's scope sets no environment; the key is then left out, not sent empty.
  EXPECT_FALSE(event.contains("environment"));
  EXPECT_EQ(event["tags"], Json::parse(R"({"app":"ovelin-corvane","process":"engine","engine.fatal":"true"})"));
  EXPECT_EQ(event["user"], Json::parse(R"({"id":"acct-9"})"));
  EXPECT_EQ(event["logentry"]["message"], "mrn <num> lost");
  ASSERT_EQ(event["breadcrumbs"]["values"].size(), 1u);  // the sensitive one never entered the ring
  EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "reconnect to <num>");
  EXPECT_EQ(rig.reporter->counts().sent, 1u);
}

TEST(CrashReporter, KeepsTheNewestBreadcrumbs) {
  ReporterRig rig;
  // Crumbs 0 to 59 go into a ring that keeps 50, so 0 to 9 are pushed out and the event runs from
  // 10 to 59.
  for (int i = 0; i < 60; ++i) rig.reporter->add_breadcrumb({{"category", "corvane.stt"}, {"message", std::to_string(i)}});
  rig.reporter->capture_event(error_event("x"));
  ASSERT_TRUE(rig.reporter->flush(20s));
  // Copied into a value, not bound as a reference: the vector returned by `sent()` is gone at the
  // end of this statement.
  const Json crumbs = rig.sent().at(0)["breadcrumbs"]["values"];
  ASSERT_EQ(crumbs.size(), 50u);
  EXPECT_EQ(crumbs.front()["message"], "10");
  EXPECT_EQ(crumbs.back()["message"], "59");
}

TEST(CrashReporter, ARepeatIsNotQueuedAndAFullQueueIsCounted) {
  CrashReporterOptions options;
  options.max_queue = 3;
  ReporterRig rig(options);
  // Set before anything is captured, so the first send already finds the sender held.
  rig.shared->hold = true;
  ASSERT_TRUE(rig.reporter->capture_event(error_event("first")));
  {
    // The first is in flight once the sender holds it.
    std::unique_lock lock(rig.shared->mutex);
    // Without this wait the first event could still sit in the queue and take one of its three
    // places, and three later events would be dropped instead of two.
    ASSERT_TRUE(rig.shared->changed.wait_for(lock, 20s, [&] { return rig.shared->entered == 1; }));
  }
  EXPECT_FALSE(rig.reporter->capture_event(error_event("first")));  // the same failure again
  // Each text differs, so none counts as a repeat. With the first event at the sender, 0, 1 and 2
  // fill the queue and 3 and 4 are dropped, which leaves 1 + 3 = 4 sent.
  for (int i = 0; i < 5; ++i) rig.reporter->capture_event(error_event("other " + std::to_string(i)));
  // Must come before the flush, which would otherwise wait for a sender that is still held.
  rig.release();
  ASSERT_TRUE(rig.reporter->flush(20s));
  const CrashReportCounts counts = rig.reporter->counts();
  EXPECT_EQ(counts.repeats_skipped, 1u);
  EXPECT_EQ(counts.dropped_queue_full, 2u);
  EXPECT_EQ(counts.sent, 4u);
}

TEST(CrashReporter, AnEventWhoseScrubFailsIsDroppedNotSent) {
  CrashReporterOptions options;
  // Takes the place of the default scrub and throws for one text alone, so the second event shows
  // that the reporter carries on after a failed scrub.
  options.scrub = [](Json& event) {
    if (event["logentry"]["message"] == "bad") throw base::RegexError("match limit exceeded");
  };
  ReporterRig rig(options);
  std::atomic<int> done{0};
  // Starts as true, so a false at the end can have come from nowhere but the callback.
  std::atomic<bool> delivered{true};
  rig.reporter->capture_event(error_event("bad"), [&](bool ok) {
    delivered = ok;
    ++done;
  });
  rig.reporter->capture_event(error_event("good"));
  ASSERT_TRUE(rig.reporter->flush(20s));
  // Read straight after the flush: the callback of a dropped event must have run by the time
  // `flush` returns, and just once.
  EXPECT_EQ(done.load(), 1);
  EXPECT_FALSE(delivered.load());
  ASSERT_EQ(rig.sent().size(), 1u);
  EXPECT_EQ(rig.sent()[0]["logentry"]["message"], "good");
  EXPECT_EQ(rig.reporter->counts().dropped_scrub_failed, 1u);
}

TEST(CrashReporter, ARateLimitedServiceGetsNothingUntilThePauseHasPassed) {
  auto now = std::make_shared<std::atomic<std::int64_t>>(0);
  CrashReporterOptions options;
  // The reporter reads its time from this counter of seconds, so the test moves through the pause
  // by storing a number instead of sleeping. The lambda holds its own share of the counter.
  options.now = [now] { return std::chrono::steady_clock::time_point(std::chrono::seconds(now->load())); };
  ReporterRig rig(options);
  HttpResponse limited{429};
  limited.headers = {{"retry-after", "30"}};
  // Replies are used up in order, one for each send. An event dropped during the pause takes none,
  // so the 200 is still there for "three".
  rig.shared->replies = {limited, HttpResponse{200}};

  rig.reporter->capture_event(error_event("one"));
  ASSERT_TRUE(rig.reporter->flush(20s));
  rig.reporter->capture_event(error_event("two"));  // within the pause
  ASSERT_TRUE(rig.reporter->flush(20s));
  *now = 31;
  std::atomic<bool> delivered{false};
  // The clock now reads 31, past the pause of 30 seconds that began at 0, so this event goes out.
  rig.reporter->capture_event(error_event("three"), [&](bool ok) { delivered = ok; });
  ASSERT_TRUE(rig.reporter->flush(20s));

  // "one" was handed to the sender although the service refused it, so it is among the envelopes
  // but counts as a send failure; "two" did not get that far.
  ASSERT_EQ(rig.sent().size(), 2u);
  EXPECT_EQ(rig.sent()[1]["logentry"]["message"], "three");
  EXPECT_TRUE(delivered.load());
  const CrashReportCounts counts = rig.reporter->counts();
  EXPECT_EQ(counts.dropped_rate_limited, 1u);
  EXPECT_EQ(counts.send_failures, 1u);
  EXPECT_EQ(counts.sent, 1u);
}

// A pause too long for the clock (1e30 s) does not wrap into one already
// over: it lasts a day.
TEST(CrashReporter, AnEndlessPauseLastsADay) {
  for (const char* header : {"retry-after", "x-sentry-rate-limits"}) {
    SCOPED_TRACE(header);
    auto now = std::make_shared<std::atomic<std::int64_t>>(0);
    CrashReporterOptions options;
    options.now = [now] { return std::chrono::steady_clock::time_point(std::chrono::seconds(now->load())); };
    ReporterRig rig(options);
    HttpResponse limited{429};
    // The two headers write the same pause differently: a bare number of seconds, or the seconds
    // followed by further fields after colons.
    limited.headers = {{header, std::string(header) == "retry-after" ? "1e30" : "1e30:error:organization"}};
    rig.shared->replies = {limited, HttpResponse{200}};

    rig.reporter->capture_event(error_event("one"));
    ASSERT_TRUE(rig.reporter->flush(20s));
    *now = 1;
    rig.reporter->capture_event(error_event("two"));
    ASSERT_TRUE(rig.reporter->flush(20s));
    *now = 24 * 3600 - 1;
    // The clock stands at 86399, one second short of a day, so this is still dropped; at 86401
    // "four" goes through. The two sides together pin the length of the pause.
    rig.reporter->capture_event(error_event("three"));
    ASSERT_TRUE(rig.reporter->flush(20s));
    *now = 24 * 3600 + 1;
    rig.reporter->capture_event(error_event("four"));
    ASSERT_TRUE(rig.reporter->flush(20s));

    ASSERT_EQ(rig.sent().size(), 2u);
    EXPECT_EQ(rig.sent()[1]["logentry"]["message"], "four");
    EXPECT_EQ(rig.reporter->counts().dropped_rate_limited, 2u);
  }
}

TEST(CrashReporter, PostsEachEnvelopeToTheEndpointWithTheKeyInItsHeader) {
  test::LoopbackHttpServer server({200});
  const std::string url = server.url("");
  // With an empty path nothing follows the port in the URL, so what stands after the last colon is
  // the port.
  const std::string port = url.substr(url.rfind(':') + 1);
  std::optional<base::CrashDsn> dsn = base::parse_dsn("http://k3y@127.0.0.1:" + port + "/42");
  ASSERT_TRUE(dsn);
  // The parsed DSN is moved into the sender, so `dsn` must not be read after this line.
  CrashReporter reporter(CrashScope{}, http_envelope_sender(std::move(*dsn)));
  std::atomic<bool> delivered{false};
  reporter.capture_event(error_event("posted"), [&](bool ok) { delivered = ok; });
  ASSERT_TRUE(reporter.flush(20s));
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // The DSN's path, 42, becomes the project in the request's target, while its user part, k3y,
  // belongs in the header and must not show up in the body.
  EXPECT_EQ(requests[0].target, "/api/42/envelope/");
  EXPECT_EQ(requests[0].content_type, "application/x-sentry-envelope");
  EXPECT_EQ(requests[0].sentry_auth, "Sentry sentry_version=7, sentry_client=corvane/1, sentry_key=k3y");
  EXPECT_EQ(event_of(requests[0].body)["logentry"]["message"], "posted");
  EXPECT_EQ(requests[0].body.find("k3y"), std::string::npos);
  EXPECT_TRUE(delivered.load());
}

}  // namespace
}  // namespace corvane
