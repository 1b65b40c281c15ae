// The `context.caret` and `context.sync_tail` commands over the real UI
// link.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::read_until;
using test::send_json;

// Drives the caret and tail commands through a started engine and a connected test client, then
// checks their effect from outside. One test matches each response by request id and reads the
// captured commit log; the other reads the count carried by the statistics frame that follows a
// stop. Each test builds its own harness, so no reading carries over between them.
bool has_line_starting(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(EngineCaretLink, CaretAndTailCommandsReachTheEngine) {
  test::EngineHarness h;
  ASSERT_TRUE(h.start());
  test::WsTestClient& client = h.connect();
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;

  ASSERT_TRUE(send_json(client, command("context.sync_tail", "t1", Json{{"tail_text", "Patient is stable. "}})));
  const auto tail_frames = read_until(client, "context.sync_tail.response", std::string("t1"));
  ASSERT_TRUE(tail_frames.back().is_object());
  EXPECT_EQ(tail_frames.back()["success"], true);
  EXPECT_FALSE(tail_frames.back().contains("error"));

  ASSERT_TRUE(send_json(client, command("context.caret", "c1",
                                        Json{{"text_before", "Plan: rest"}, {"text_after", ""}, {"field_key", "f-3"}})));
  const auto caret_frames = read_until(client, "context.caret.response", std::string("c1"));
  ASSERT_TRUE(caret_frames.back().is_object());
  EXPECT_EQ(caret_frames.back()["success"], true);

  // The messages are copied out after both responses have arrived, so the two commands have been
  // answered by then. The tail "Patient is stable. " is 19 characters with its trailing space, and
  // "Plan: rest" gives before_len=10.
  const auto lines = capture.messages("corvane.commit");
  base::log::set_threshold(base::log::Level::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Synced engine context tail (chars=19, words=3)"), lines.end());
  EXPECT_TRUE(has_line_starting(lines,
                                "[PRE_INJECT_TRACE] CARET_CONTEXT_UPDATE before_len=10 after_len=0 source=caret "
                                "boundary=ambiguous field_key_present=True watermark_present=False"));
}

// Every reading of a session counts in the hop statistics its stop sends,
// from zero at each start.
TEST(EngineCaretLink, ASessionsReadingsAreCountedInItsHopStatistics) {
  test::EngineHarness h;
  ASSERT_TRUE(h.start());
  test::WsTestClient& client = h.connect();
  // This lambda returns nothing, so it may use ASSERT; a failure leaves only the lambda, not the
  // test.
  const auto read_caret = [&](const std::string& id) {
    ASSERT_TRUE(send_json(client, command("context.caret", id, Json{{"text_before", "Plan: rest"}, {"text_after", ""}})));
    ASSERT_TRUE(read_until(client, "context.caret.response", id).back().is_object());
  };
  // ASSERT expands to a bare return, which a lambda returning Json cannot contain, hence EXPECT
  // here. The count is part of every request id, so the two sessions never share one: 2 gives
  // "r2", "c2-0", "c2-1" and "s2".
  const auto session_readings = [&](int readings) -> Json {
    EXPECT_TRUE(send_json(client, command("session.start", "r" + std::to_string(readings),
                                          Json{{"audio_source", "websocket"}})));
    EXPECT_TRUE(read_until(client, "session.start.response", "r" + std::to_string(readings)).back().is_object());
    for (int i = 0; i < readings; ++i) read_caret("c" + std::to_string(readings) + "-" + std::to_string(i));
    EXPECT_TRUE(send_json(client, command("session.stop", "s" + std::to_string(readings))));
    const std::vector<Json> seen = read_until(client, "session.stats");
    // The null Json returned here equals no number, so a missing statistics frame fails the
    // caller's comparison.
    if (!seen.back().is_object()) return Json();
    return seen.back()["payload"]["no_auto_punct_stats"]["caret_readings"];
  };
  // A reading taken before any session must not count: the first session reports 2, not 3, and the
  // second 1, not a running total.
  read_caret("before");
  EXPECT_EQ(session_readings(2), 2);
  EXPECT_EQ(session_readings(1), 1);
}

}  // namespace
}  // namespace corvane
