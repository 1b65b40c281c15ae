// The command router behind the real UI-link server, over a loopback
// socket: every command type goes out as a text frame and its response comes
// back in the shared form. One loop drives server, router and client on this
// thread; every wait is bounded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/tests/link/router_over_ws_fixture.h"
#include "corvane/tests/support/ws_test_client.h"

namespace corvane {
namespace {

using base::Json;

// Keeps the order in which items() yields the keys, so comparing the result with a list checks
// their order too: a missing, extra or moved key fails.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

using test::RouterOverWsTest;

// The cases share one connection and one router, so state carries from case to case and their
// order counts: session.start comes before session.stop, and engine.shutdown is last.
TEST_F(RouterOverWsTest, EveryCommandTypeIsAnsweredInTheSharedForm) {
  struct Case {
    const char* frame;
    std::vector<std::string> keys;
  };
  // Keys are listed in the order the response must have them. Only r13, with its empty macro text,
  // expects an error key. The loop compares keys, type and request id, not other values such as
  // success.
  const std::vector<Case> cases = {
      {R"({"type": "devices.list", "request_id": "r1"})",
       {"type", "request_id", "devices", "current_device", "current_device_id",
        "current_windows_endpoint_id"}},
      {R"({"type": "audio.sync_local_devices", "request_id": "r2", "devices": []})",
       {"type", "request_id", "success", "count"}},
      {R"({"type": "audio.select_device", "request_id": "r3", "device_name": "Desk Mic"})",
       {"type", "request_id", "success", "device_name", "device_id", "windows_endpoint_id",
        "requested_device", "resolved_device", "active_device", "no_op", "fallback",
        "fallback_reason"}},
      {R"({"type": "audio.prime_capture", "request_id": "r4"})",
       {"type", "request_id", "success", "warm_resume", "already_running"}},
      {R"({"type": "session.start", "request_id": "r5", "start_attempt_id": "a5"})",
       {"type", "request_id", "success", "session_id", "start_attempt_id", "requested_device",
        "resolved_device", "opened_device", "fallback_reason"}},
      {R"({"type": "session.stop", "request_id": "r6"})", {"type", "request_id", "success", "session_id"}},
      {R"({"type": "session.set_literal_transcript", "request_id": "r7", "enabled": true})",
       {"type", "request_id", "success", "literal_transcript"}},
      {R"({"type": "commands.configure", "request_id": "r8", "first_words": ["insert"]})",
       {"type", "request_id", "success", "enabled", "first_word_count", "starter_phrase_count",
        "hold_ms", "prefix_count"}},
      {R"({"type": "personal_dictionary.update", "request_id": "r9", "entries": [{"misspelled": "samar", "correct": "Samar"}]})",
       {"type", "request_id", "success", "count", "enriched_count"}},
      {R"({"type": "context.caret", "request_id": "r10", "text_before": "a"})", {"type", "request_id", "success"}},
      {R"({"type": "context.sync_tail", "request_id": "r11", "tail_text": "b"})", {"type", "request_id", "success"}},
      {R"({"type": "document.post_edit", "request_id": "r12", "target_text": "grade 3/6"})",
       {"type", "request_id", "success", "changed", "edits", "model", "provider", "dispatch_id",
        "target_revision", "target_hash"}},
      {R"({"type": "macro.post_edit", "request_id": "r13", "macro_text": ""})",
       {"type", "request_id", "success", "error"}},
      {R"({"type": "auth.token_update", "request_id": "r14", "token": ""})",
       {"type", "request_id", "success", "cleared"}},
      {R"({"type": "engine.shutdown", "request_id": "r15"})", {"type", "request_id", "success"}},
  };

  // Local to the test body, so the client is gone before the fixture's destructor stops the
  // server.
  test::WsTestClient client(loop);
  ASSERT_TRUE(client.connect(server->port()));
  for (const Case& c : cases) {
    const Json frame = Json::parse(c.frame);
    // The parsed frame is written out again, so the client sends dump()'s spelling rather than the
    // literal's; the parsed form also supplies the type and request id compared below.
    ASSERT_TRUE(client.send_text(frame.dump())) << c.frame;
    std::optional<Json> response = client.read_json();
    // Fatal, unlike the checks after it: the response is dereferenced next, and a late answer
    // would otherwise be taken for that of the following case.
    ASSERT_TRUE(response.has_value()) << c.frame;
    EXPECT_EQ(keys_of(*response), c.keys) << c.frame;
    // For r1, "devices.list" must come back as "devices.list.response".
    EXPECT_EQ((*response)["type"], frame["type"].get<std::string>() + ".response");
    EXPECT_EQ((*response)["request_id"], frame["request_id"]);
  }
  // Only r6 stops the pipeline, and nine more round trips, r7 to r15, have passed since, so the
  // count is read directly. The shutdown callback may still be due when r15's answer arrives, so
  // the loop is run until it has counted.
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(client.run_until([&] { return shutdowns == 1; }));
}

// Four frames go out before anything is read. Silence is shown by what comes first: an answer to
// u1, u2 or u3 ahead of u4's would be read in its place and fail the id check.
TEST_F(RouterOverWsTest, UnknownAndFailingCommandsGetNoAnswerAndTheLinkGoesOn) {
  test::WsTestClient client(loop);
  ASSERT_TRUE(client.connect(server->port()));
  // Makes the fake's device listing fail, so u2 is a known command that fails while it is handled,
  // whereas u1 has an unknown type and u3 has none at all.
  mic.fail_list = true;
  ASSERT_TRUE(client.send_text(R"({"type": "session.begin", "request_id": "u1"})"));
  ASSERT_TRUE(client.send_text(R"({"type": "devices.list", "request_id": "u2"})"));
  ASSERT_TRUE(client.send_text(R"({"request_id": "u3"})"));
  ASSERT_TRUE(client.send_text(R"({"type": "engine.shutdown", "request_id": "u4"})"));
  std::optional<Json> response = client.read_json();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ((*response)["request_id"], "u4");
  // Covers the other order: a stray answer that came in behind u4's would still be waiting here.
  EXPECT_EQ(client.pending_frames(), 0u);
}

}  // namespace
}  // namespace corvane
