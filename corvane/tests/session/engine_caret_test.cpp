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

  const auto lines = capture.messages("corvane.commit");
  base::log::set_threshold(base::log::Level::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Synced engine context tail (chars=19, words=3)"), lines.end());
  EXPECT_TRUE(has_line_starting(lines,
                                "[PRE_INJECT_TRACE] CARET_CONTEXT_UPDATE before_len=10 after_len=0 source=caret "
                                "boundary=ambiguous field_key_present=True watermark_present=False"));
}

}  // namespace
}  // namespace corvane
