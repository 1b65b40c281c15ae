// The crash-report filter: the module judgement for loggers and frames,
// withholding for events logged by or raised through sensitive code,
// breadcrumbs, and identifiers left as they are.
#include "corvane/diagnostics/crash_scrub.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/json.h"

namespace corvane {
namespace {

using base::Json;

// Engine modules count as sensitive unless listed, so a new module is withheld until someone lists
// it. The prefix must end at a dot: "corvanex.formatter" is no engine module.
TEST(SensitiveModules, OnlyEngineModulesOffTheListCarrySensitiveText) {
  struct Case {
    const char* module;
    bool sensitive;
  };
  const std::array<Case, 10> cases = {{
      {"", false},
      {"corvane", false},
      {"corvane.", false},
      {"boost.asio", false},
      {"corvanex.formatter", false},
      {"corvane.audio.mic_capture", false},
      {"corvane.engine", false},
      {"corvane.formatter", true},
      {"corvane.commit", true},
      {"corvane.uploader", true},
  }};
  for (const Case& c : cases) EXPECT_EQ(carries_sensitive_text(c.module), c.sensitive) << c.module;
}

// A module given by the frame wins over its path: the first case names stt.client although the
// file lies under format. An empty module or path falls through to the next field; a path without
// the package gives an empty name.
TEST(FrameModule, ComesFromTheModuleOrThePathInsideThePackage) {
  struct Case {
    const char* frame;
    const char* module;
  };
  const std::array<Case, 6> cases = {{
      {R"({"module": "corvane.stt.client", "abs_path": "/x/corvane/format/a.cpp"})", "corvane.stt.client"},
      {R"({"abs_path": "C:\\src\\corvane\\audio\\mic_capture.cpp"})", "corvane.audio.mic_capture"},
      {R"({"module": "", "filename": "/home/dev/corvane/format/chunk_formatter.cpp"})", "corvane.format.chunk_formatter"},
      {R"({"abs_path": "/usr/include/c++/12/bits/stl_vector.h"})", ""},
      {R"({"function": "main"})", ""},
      {R"({"abs_path": "", "filename": "corvane/commit/commit_path.h"})", "corvane.commit.commit_path"},
  }};
  for (const Case& c : cases) EXPECT_EQ(frame_module(Json::parse(c.frame)), c.module) << c.frame;
}

// An error event as a log capture builds it.
Json logged_event(const char* logger, const Json& frames = Json::array()) {
  // The same seven-digit numbers stand in the texts and in the identifiers, so the tests can show
  // that one is masked and the other kept.
  Json event = Json::parse(R"json({
      "event_id": "0123456789abcdef0123456789abcdef",
      "release": "corvane@12345678",
      "tags": {"device_id": "1234567"},
      "logentry": {"message": "Commit failed for %s (mrn 1234567)", "params": ["patient 7654321"],
                   "formatted": "Commit failed for patient 7654321 (mrn 1234567)"},
      "extra": {"chunk": "dictated 7654321"},
      "exception": {"values": [{"type": "std::out_of_range", "value": "no entry for 7654321",
                                "stacktrace": {"frames": []}}]},
      "breadcrumbs": {"values": [{"category": "corvane.stt", "message": "ref 1234567"}]}
  })json");
  // The logger and the stack are what decides between scrubbing and withholding, so each test
  // supplies these two.
  event["logger"] = logger;
  event["exception"]["values"][0]["stacktrace"]["frames"] = frames;
  return event;
}

TEST(ScrubEvent, ASensitiveLoggerKeepsOnlyItsTemplateAndNoFailureText) {
  // The stack is empty here, so the logger's name alone causes the withholding.
  Json event = logged_event("corvane.formatter");
  const Json& scrubbed = scrub_event(event);
  // The event is changed in place and the same object returned; callers may use either.
  EXPECT_EQ(&scrubbed, &event);
  // Comparing the whole object also shows that `params` and `formatted` are gone. The template
  // itself is still scrubbed, but its `%s` stays.
  EXPECT_EQ(event["logentry"], Json::parse(R"json({"message": "Commit failed for %s (mrn <num>)"})json"));
  EXPECT_FALSE(event.contains("extra"));
  EXPECT_EQ(event["exception"]["values"][0]["value"], "<redacted>");
  EXPECT_EQ(event["exception"]["values"][0]["type"], "std::out_of_range");
  EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "ref <num>");
  // Identifiers pass unchanged.
  EXPECT_EQ(event["event_id"], "0123456789abcdef0123456789abcdef");
  // The same form of number becomes `<num>` in a message, so this is kept because of its field,
  // not its shape.
  EXPECT_EQ(event["tags"]["device_id"], "1234567");
  EXPECT_EQ(event["release"], "corvane@12345678");
}

TEST(ScrubEvent, AReportableLoggerWhoseFailurePassedThroughSensitiveCodeLosesOnlyTheFailureText) {
  // The first frame is reportable and the second is judged by its path, as corvane.format.chunk.
  // One sensitive frame is enough to withhold the exception's value.
  Json event = logged_event("corvane.engine", Json::parse(R"([{"module": "corvane.stt.client"},
                                                            {"abs_path": "/src/corvane/format/chunk.cpp"}])"));
  scrub_event(event);
  // The log line came from a reportable module, so its words stay and just the numbers are masked.
  EXPECT_EQ(event["logentry"]["formatted"], "Commit failed for patient <num> (mrn <num>)");
  EXPECT_EQ(event["extra"]["chunk"], "dictated <num>");
  EXPECT_EQ(event["exception"]["values"][0]["value"], "<redacted>");
}

TEST(ScrubEvent, AReportableFailureIsScrubbedAndAnUnloggedOneIsJudgedByItsStack) {
  // Neither the logger nor the frame is sensitive, so the exception keeps its words.
  Json reportable = logged_event("corvane.engine", Json::parse(R"([{"module": "corvane.stt.client"}])"));
  scrub_event(reportable);
  EXPECT_EQ(reportable["exception"]["values"][0]["value"], "no entry for <num>");

  Json unhandled = logged_event("corvane.engine", Json::parse(R"([{"module": "corvane.commit.path"}])"));
  // With no logger to judge, the frame in corvane.commit still withholds the exception's value,
  // while `extra` is scrubbed and kept.
  unhandled.erase("logger");
  scrub_event(unhandled);
  EXPECT_EQ(unhandled["exception"]["values"][0]["value"], "<redacted>");
  EXPECT_EQ(unhandled["extra"]["chunk"], "dictated <num>");

  // Shapes a scrub may not assume: a text where a map belongs, an exception without a value, and a
  // number in the list of exceptions. None may throw, and no `value` may be added.
  Json odd = Json::parse(R"({"breadcrumbs": "not a map", "exception": {"values": [{"type": "E"}, 3]}})");
  scrub_event(odd);
  EXPECT_EQ(odd["breadcrumbs"], "not a map");
  EXPECT_FALSE(odd["exception"]["values"][0].contains("value"));
}

TEST(FilterBreadcrumb, DropsSensitiveCrumbsAndScrubsTheRest) {
  // A false result tells the caller to drop the crumb; on true the crumb has been scrubbed in
  // place.
  Json sensitive = Json::parse(R"({"category": "corvane.commit", "message": "word"})");
  EXPECT_FALSE(filter_breadcrumb(sensitive));
  // Having no category does not make a crumb sensitive. The scrub also reaches into nested `data`,
  // where the 3-2-4 digit form gets its own mark.
  Json plain = Json::parse(R"({"message": "dialled 5551234567", "data": {"n": "123-45-6789"}})");
  EXPECT_TRUE(filter_breadcrumb(plain));
  EXPECT_EQ(plain, Json::parse(R"({"message": "dialled <num>", "data": {"n": "<ssn>"}})"));
}

}  // namespace
}  // namespace corvane
