// The recognition client fed frames no proxy should send: nesting past the
// limit of outside JSON, values at that limit in every field the client
// copies or prints, malformed text, and texts far longer than a log line.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/stt/proxy_client_rig.h"

namespace corvane {
namespace {

using base::Json;
using test::nested_arrays;

// A frame's text with `value` (raw JSON) under `key`.
std::string frame_with(std::string_view type, std::string_view key, const std::string& value,
                       std::string_view more = "") {
  // `more` goes between the type and the key, so a non-empty one must end with its own comma.
  // `value` is pasted unescaped: a string has to bring its quotes, and in return any nesting depth
  // can be written without building a Json value first.
  return std::string(R"({"type":")") + std::string(type) + R"(",)" + std::string(more) + "\"" + std::string(key) +
         "\":" + value + "}";
}

std::size_t lines_containing(const std::vector<std::string>& lines, std::string_view part) {
  std::size_t count = 0;
  // A line that holds the part twice still counts once.
  for (const std::string& line : lines) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

TEST(HostileProxyFrames, FramesNestedPastTheLimitAreDroppedWithOneWarningEachAndTheSocketReadsOn) {
  struct Case {
    const char* name;
    std::string frame;
    bool dropped;
  };
  // The frame's own object is the first level: a value nested 63 deep sits
  // at the limit, 64 deep one past it.
  const std::string at_limit = nested_arrays(base::OUTSIDE_JSON_MAX_DEPTH - 1);
  // 64 arrays inside the frame's object make 65 levels, the smallest depth that is refused.
  const std::string past_limit = nested_arrays(base::OUTSIDE_JSON_MAX_DEPTH);
  // Far deeper than the limit, so that any step recursing once per level before the depth check
  // would risk exhausting the stack.
  const std::string very_deep = nested_arrays(300'000);
  const std::vector<Case> cases{
      {"the type itself", R"({"type":)" + very_deep + "}", true},
      {"a transcript frame's clock", frame_with("text_delta", "turn_audio_ms", very_deep, R"("text":"x",)"), true},
      {"an announced commit mode", frame_with("session_created", "commit_mode", very_deep), true},
      {"a proxy error's message", frame_with("error", "message", very_deep, R"("retryable":true,)"), true},
      {"a summary's outcome", frame_with("session_summary", "outcome", past_limit), true},
      {"a pause request's turn", frame_with("request_vad_pause", "turn_order", past_limit), true},
      {"under an unknown type", frame_with("no_such_frame", "x", past_limit), true},
      // At the limit every copy, dump and log form of the value runs.
      {"a summary at the limit", frame_with("session_summary", "outcome", at_limit), false},
      {"a pause request at the limit", frame_with("request_vad_pause", "reason", at_limit), false},
      {"announced settings at the limit",
       frame_with("session_created", "commit_mode", at_limit,
                  R"("speech_model":)" + at_limit + R"(,"force_endpoint_policy":)" + at_limit +
                      R"(,"telemetry":{"turn_lifecycle":)" + nested_arrays(base::OUTSIDE_JSON_MAX_DEPTH - 2) + "},"),
       false},
      {"a proxy error at the limit",
       frame_with("error", "message", at_limit, R"("retryable":)" + at_limit + R"(,"code":)" + at_limit + ","), false},
      {"a transcript frame's timing at the limit",
       frame_with("text_delta", "server_timing", at_limit, R"("text":"y","spellcheck":)" + at_limit + ","), false},
  };
  test::ProxyClientRig rig;
  rig.start();
  // The word's arrival proves that socket 0 is open and announced, which the fixed index below
  // relies on.
  ASSERT_TRUE(rig.word_arrives("ready"));
  std::size_t expected_drops = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps earlier warnings out of this case's count.
    base::log::Capture capture;
    rig.proxy.send_text(0, c.frame);
    // The word follows the hostile frame on the same socket, so once its token is there the frame
    // has been dealt with and its log lines are complete. It also shows that reading went on after
    // a drop.
    ASSERT_TRUE(rig.word_arrives("after" + std::to_string(i)));
    const std::vector<std::string> lines = capture.messages("corvane.stt");
    EXPECT_EQ(lines_containing(lines, "nested deeper than 64 levels"), c.dropped ? 1u : 0u);
    if (c.dropped) ++expected_drops;
    // The client's counter runs over the whole session, so it is compared with a running total: it
    // reaches 7 with the last refused case and must stay there through the five cases at the
    // limit.
    EXPECT_EQ(rig.client->dropped_deep_frames(), static_cast<std::int64_t>(expected_drops));
  }
  // One socket all along, and nothing ended the session.
  EXPECT_EQ(rig.proxy.accepts(), 1u);
  EXPECT_TRUE(rig.failures.empty());
  ASSERT_TRUE(rig.stop());
  // The task has to finish by the requested stop, not by an exception.
  EXPECT_EQ(rig.task.error(), nullptr);
}

TEST(HostileProxyFrames, MalformedFramesEndTheSocketAsAProtocolErrorAndTheClientReconnects) {
  // The first text is cut off before its value, the next two hold numbers beyond the range of a
  // double, and the last is well-formed JSON but not an object. All four must end the socket,
  // unlike a frame that is only nested too deep.
  const std::vector<std::string> frames{
      R"({"type":"text_delta","text":)",
      R"({"type":"status","state":"connected","n":1e999})",
      R"({"type":"text_delta","turn_audio_ms":-1e999,"text":"z"})",
      R"([1, 2])",
  };
  test::ProxyClientRig rig;
  rig.start();
  ASSERT_TRUE(rig.word_arrives("ready"));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(frames[i]);
    base::log::Capture capture;
    // Each malformed frame costs a socket, so the index is looked up again every round; a fixed 0
    // would address a closed one from the second round on.
    const std::size_t socket = rig.live_socket();
    rig.proxy.send_text(socket, frames[i]);
    // Indices start at 0 while accepts() is a count: with socket 0 live, the count is 1 and must
    // reach 2 before the reconnect is proven.
    ASSERT_TRUE(rig.until([&] { return rig.proxy.accepts() > socket + 1; }));
    ASSERT_TRUE(rig.word_arrives("after" + std::to_string(i)));
    const std::vector<std::string> lines = capture.messages("corvane.stt");
    EXPECT_EQ(lines_containing(lines, "STT proxy stream interrupted (protocol_error)"), 1u);
    // The fault has to be blamed on the proxy's data, not reported as an error of the client
    // itself.
    EXPECT_EQ(lines_containing(lines, "client_error"), 0u);
  }
  EXPECT_TRUE(rig.failures.empty());
  ASSERT_TRUE(rig.stop());
}

TEST(HostileProxyFrames, OutsideTextInALogLineIsClippedWithItsLength) {
  // 900 * 1024 is 921600 one-byte characters, the length the log lines below must state.
  const std::string huge(900 * 1024, 'w');
  const std::vector<std::string> frames{
      Json{{"type", "error"}, {"code", "relay_failed"}, {"message", huge}, {"retryable", true}}.dump(),
      Json{{"type", "session_summary"}, {"outcome", huge}}.dump(),
      Json{{"type", "request_vad_pause"}, {"reason", huge}}.dump(),
      Json{{"type", "session_created"}, {"commit_mode", huge}}.dump(),
      Json{{"type", "text_delta"}, {"text", huge}}.dump(),
  };
  test::ProxyClientRig rig;
  rig.start();
  ASSERT_TRUE(rig.word_arrives("ready"));
  // One capture spans all five frames, as the totals are checked together after the loop.
  base::log::Capture capture;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    rig.proxy.send_text(0, frames[i]);
    ASSERT_TRUE(rig.word_arrives("after" + std::to_string(i)));
  }
  // Clipping concerns the log alone: the token still carries all 921600 characters.
  ASSERT_TRUE(rig.has_token(huge));
  std::size_t clipped = 0;
  std::size_t shaped = 0;
  // Without a logger name the messages of every logger are checked, so a huge text cannot slip out
  // through another one.
  for (const std::string& line : capture.messages()) {
    EXPECT_LT(line.size(), 4096u) << line.substr(0, 200);
    if (line.find("(921600 chars)") != std::string::npos) ++clipped;
    if (line.find("\u2039921600 chars\u203a") != std::string::npos) ++shaped;
  }
  // The error, the summary, the request, the announced mode; the token is
  // recognised words, which go by their shape alone.
  EXPECT_EQ(clipped, 4u);
  // Only the transcript frame may be logged as a bare length in angle quotes, with none of its
  // words.
  EXPECT_EQ(shaped, 1u);
  EXPECT_EQ(rig.proxy.accepts(), 1u);
  ASSERT_TRUE(rig.stop());
}

}  // namespace
}  // namespace corvane
