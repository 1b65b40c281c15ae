// Crash events from what the engine logs: a failure's text goes out only
// from a reportable logger and for a failure type whose texts the engine
// writes itself; a sensitive logger's error arrives as its template and the
// failure's type; breadcrumbs carry no failure text; the log integration
// end to end, and the event of an exception that ends the process.
#include "corvane/diagnostics/crash_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/json.h"
#include "base/log.h"
#include "base/log_sinks.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "corvane/diagnostics/crash_scrub.h"
#include "corvane/tests/support/scripted_envelope_sender.h"

namespace corvane {
namespace {

using base::Json;
using namespace std::chrono_literals;

// Runs `body` while `failure` is being handled.
template <class Failure>
void while_handling(const Failure& failure, const std::function<void()>& body) {
  // The failure is really thrown, because current_failure sees an exception only while a handler
  // is running. What gets thrown has the static type Failure, so a derived exception passed
  // through a base reference would be sliced and reported under the wrong type.
  try {
    throw failure;
  } catch (...) {
    body();
  }
}

TEST(CrashCapture, AFailureKeepsItsTextOnlyFromAReportableLoggerAndAnEngineWrittenType) {
  struct Case {
    const char* logger;
    std::exception_ptr failure;
    const char* type;
    bool text_kept;
  };
  // The parameter is taken by value with its deduced type, so each pointer holds the exact
  // exception type, and different types fit in one array.
  const auto as_ptr = [](auto failure) { return std::make_exception_ptr(failure); };
  // The stt and commit rows carry the same failure, so the logger alone decides between them. The
  // text survives only when both the logger and the type allow it.
  const std::array<Case, 4> cases = {{
      {"corvane.stt", as_ptr(std::system_error(std::make_error_code(std::errc::connection_refused))),
       "std::system_error", true},
      {"corvane.engine", as_ptr(std::out_of_range("no entry for hypertension")), "std::out_of_range", false},
      {"corvane.commit", as_ptr(std::system_error(std::make_error_code(std::errc::connection_refused))),
       "std::system_error", false},
      {"corvane.formatter", as_ptr(std::runtime_error("bad word hypertension")), "std::runtime_error", false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logger);
    std::string what;
    Json event;
    try {
      std::rethrow_exception(c.failure);
    } catch (const std::exception& e) {
      // The text is copied out because the checks run after the handler, where e no longer exists.
      what = e.what();
      // Template and formatted text are passed separately, which lets the formatted one be dropped
      // while the event still says which step failed.
      event = log_event(c.logger, base::log::Level::error, "Step failed: {}", std::string("Step failed: ") + what,
                        current_failure());
    }
    scrub_event(event);
    const Json& entry = event["exception"]["values"][0];
    EXPECT_EQ(entry["type"], c.type);
    EXPECT_EQ(entry["value"], c.text_kept ? what : "<redacted>");
    if (c.text_kept) {
      EXPECT_EQ(event["logentry"]["formatted"], "Step failed: " + what);
    } else {
      // The whole object is compared, so a leftover "formatted" key would fail the test even if
      // its text were harmless.
      EXPECT_EQ(event["logentry"], Json::parse(R"({"message": "Step failed: {}"})"));
    }
    EXPECT_EQ(event.dump().find("hypertension"), std::string::npos);
  }
}

TEST(CrashCapture, ABreadcrumbNeverCarriesTheFailureText) {
  while_handling(std::system_error(std::make_error_code(std::errc::timed_out)), [] {
    const std::optional<FailureInfo> failure = current_failure();
    ASSERT_TRUE(failure);
    // For a failure type whose text may be reported in an event, the breadcrumb still has that
    // text cut out, and the words around it stay.
    const Json crumb = log_breadcrumb("corvane.stt", "retrying after {}", "retrying after " + failure->message, failure);
    EXPECT_EQ(crumb["message"], "retrying after <redacted>");
    EXPECT_EQ(crumb["category"], "corvane.stt");
  });
  while_handling(std::out_of_range("no entry for 'hypertension'"), [] {
    // The message holds just one word of the failure's text, so a search for the full text would
    // find nothing to cut. The breadcrumb falls back to the bare template instead.
    const Json crumb = log_breadcrumb("corvane.stt", "retrying after {}", "retrying after hypertension", current_failure());
    EXPECT_EQ(crumb["message"], "retrying after {}");
  });
  // Outside a handler there is no failure, and then the formatted message is kept.
  EXPECT_EQ(current_failure(), std::nullopt);
  EXPECT_EQ(log_breadcrumb("corvane.stt", "{}", "plain", std::nullopt)["message"], "plain");
}

TEST(CrashCapture, AnExceptionThatEndsTheProcessIsAFatalEventWithItsTypeOnly) {
  while_handling(std::logic_error("said hypertension"), [] {
    // An exception that nobody caught is marked as not handled, and its text is withheld.
    const Json event = terminate_event(current_failure());
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "std::logic_error");
    EXPECT_EQ(event["exception"]["values"][0]["value"], "<redacted>");
    EXPECT_EQ(event["exception"]["values"][0]["mechanism"]["handled"], false);
  });
  // Terminate can also be reached with no exception in flight; the event then names std::terminate
  // as its type.
  EXPECT_EQ(terminate_event(std::nullopt)["exception"]["values"][0]["type"], "std::terminate");
}

TEST(CrashCapture, TheLogIntegrationSendsErrorsWithWarningsAsBreadcrumbs) {
  auto shared = std::make_shared<test::ScriptedSender::Shared>();
  CrashReporter reporter(CrashScope{}, std::make_unique<test::ScriptedSender>(shared));
  const auto sink = crash_log_sink(reporter);
  base::log::add_sink(sink);
  const base::log::Logger stt("corvane.stt");
  const base::log::Logger commit("corvane.commit");
  stt.info("not a breadcrumb");
  // The short number is kept while the ten-digit one becomes <num> in the breadcrumb checked
  // below.
  stt.warning("reconnecting after {} ms (call 5551234567)", 250);
  commit.warning("held back {}", "hypertension");
  while_handling(std::out_of_range("no entry for hypertension"), [&] {
    // current_failure must be read inside the handler, so the logging call is made from the body.
    commit.error("Commit failed for {}: {}", "hypertension", current_failure()->message);
  });
  stt.error("Socket closed with code {}", 1006);
  // The sink comes off before the first ASSERT, which would return from the test early and leave a
  // sink registered for a reporter that is gone.
  base::log::remove_sink(sink);
  ASSERT_TRUE(reporter.flush(20s));

  std::vector<Json> events;
  {
    // The envelopes are shared with the sender, so they are read under its mutex and copied out
    // before the checks.
    std::lock_guard lock(shared->mutex);
    for (const auto& envelope : shared->envelopes) events.push_back(test::event_of(envelope));
  }
  ASSERT_EQ(events.size(), 2u);
  const Json& commit_event = events[0];
  EXPECT_EQ(commit_event["logger"], "corvane.commit");
  EXPECT_EQ(commit_event["logentry"], Json::parse(R"({"message": "Commit failed for {}: {}"})"));
  EXPECT_EQ(commit_event["exception"]["values"][0],
            Json::parse(R"({"type": "std::out_of_range", "value": "<redacted>"})"));
  // Three lines came before this error, but only the stt warning became a breadcrumb: the info
  // line is below the level, and the commit logger's warning is held back.
  ASSERT_EQ(commit_event["breadcrumbs"]["values"].size(), 1u);
  EXPECT_EQ(commit_event["breadcrumbs"]["values"][0]["message"], "reconnecting after 250 ms (call <num>)");
  EXPECT_EQ(events[1]["logentry"]["formatted"], "Socket closed with code 1006");
  EXPECT_EQ(events[1]["logentry"]["message"], "Socket closed with code {}");
  for (const Json& event : events) EXPECT_EQ(event.dump().find("hypertension"), std::string::npos);
}

}  // namespace
}  // namespace corvane
