// The real engine program against a local client that sends malformed,
// nested, oversized and mistyped frames, connects again and again and starts
// and stops sessions back to back: the engine stays up, answers, and ends
// with status 0 on engine.shutdown. Bounded in count and time; in the
// sanitizer build the program also checks itself for leaks before it exits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/tests/support/engine_process.h"
#include "corvane/tests/support/subprocess.h"
#include "corvane/tests/support/ws_test_client.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using base::Json;
using platform::testing::TempDir;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr auto kBound = 60s;  // generous: the sanitizer build is slow

std::string nested_arrays(std::size_t count) { return std::string(count, '[') + std::string(count, ']'); }

// Reads frames, skipping events, until the response to `request_id`.
std::optional<Json> response_to(test::WsTestClient& client, const std::string& request_id) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<std::string> text = client.read_text(kBound);
    if (!text) return std::nullopt;
    const Json frame = Json::parse(*text, nullptr, false);
    if (frame.is_object() && frame.contains("request_id") && frame["request_id"] == request_id &&
        frame.value("type", "").ends_with(".response")) {
      return frame;
    }
  }
  return std::nullopt;
}

TEST(EngineUnderAHostileClient, StaysUpAnswersAndEndsWithZeroOnShutdown) {
  TempDir home;
  tests::RunningProcess engine(CORVANE_EXE_PATH, {}, tests::isolated_engine_env(home.path()));
  const std::optional<int> port = tests::engine_listening_port(engine, kBound);
  ASSERT_TRUE(port.has_value()) << engine.out() << engine.err();

  auto connect = [&] {
    auto client = std::make_unique<test::WsTestClient>();
    EXPECT_TRUE(client->connect(*port, {}, kBound)) << engine.out();
    return client;
  };
  int probes = 0;
  // An ordinary command that every state of the engine answers.
  auto expect_answered = [&](test::WsTestClient& client) {
    const std::string id = "probe" + std::to_string(++probes);
    ASSERT_TRUE(client.send_text(R"({"type":"session.set_literal_transcript","enabled":false,"request_id":")" + id +
                                 R"("})",
                                 kBound));
    EXPECT_TRUE(response_to(client, id).has_value()) << id << "\n" << engine.out();
  };

  auto client = connect();
  const std::vector<std::string> bad_frames = {
      "",
      "{",
      "[1,2]",
      "\"text\"",
      "null",
      R"({"type":)" + nested_arrays(10'000) + R"(,"request_id":"t"})",
      R"({"a":)" + nested_arrays(60'000) + R"(,"b":1})",
      R"({"type":"session.stop","request_id":"nul"} )"s + '\0' + R"( {"x":)",
      R"({"type":5,"request_id":"m1"})",
      R"({"type":["session.start"],"request_id":"m2"})",
      R"({"type":"session.start","request_id":{"a":[1]},"idle_timeout_s":"abc","max_duration_s":[],)"
      R"("audio_source":7,"colon_command_mode":{},"stt_mode":[1],"auth_token":5})",
      R"({"type":"commands.configure","first_words":"notalist","hold_ms":"x","phrases":{}})",
      R"({"type":"personal_dictionary.update","request_id":"m3","entries":[1,{"correct":[]}]})",
      R"({"type":"context.caret","request_id":"m4","text_before":5,"text_after":null})",
      R"({"type":"context.sync_tail","request_id":"m5","tail_text":{"x":1}})",
      R"({"type":"audio.select_device","request_id":"m6","device_name":[],"device_id":{}})",
      R"({"type":"auth.token_update","request_id":"m7","token":{"x":1}})",
      R"({"type":"document.post_edit","request_id":"m8","target_text":7})",
      R"({"type":"macro.post_edit","request_id":"m9","macro_text":null,"placeholder_spans":"x"})",
      R"({"type":"inject.ack","commit_id":)" + nested_arrays(50) + "}",
      R"({"type":"inject.turn_reconcile.ack","turn_order":"x"})",
  };
  for (const std::string& frame : bad_frames) {
    SCOPED_TRACE(frame.substr(0, 60));
    ASSERT_TRUE(client->send_text(frame, kBound));
    expect_answered(*client);
  }

  // A message over the size limit ends that connection with 1009.
  {
    auto big = connect();
    big->send_text(R"({"type":"devices.list","pad":")" + std::string(1024 * 1024 + 16, 'x') + R"("})", kBound);
    ASSERT_TRUE(big->wait_closed(kBound));
    EXPECT_EQ(big->close_code(), std::optional<std::uint16_t>(1009));
  }

  // A storm of connections, some left without a closing handshake.
  for (int i = 0; i < 20; ++i) {
    auto storm = connect();
    if (i % 2 == 0) storm->close(1000, kBound);
  }

  // Sessions started and stopped back to back; each command is answered,
  // whether the start succeeds or not.
  client = connect();
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    const std::string start = "start" + std::to_string(i);
    const std::string stop = "stop" + std::to_string(i);
    ASSERT_TRUE(client->send_text(R"({"type":"session.start","audio_source":"websocket","request_id":")" + start +
                                  R"("})",
                                  kBound));
    ASSERT_TRUE(client->send_text(R"({"type":"session.stop","request_id":")" + stop + R"("})", kBound));
    ids.push_back(start);
    ids.push_back(stop);
  }
  std::set<std::string> answered;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (answered.size() < ids.size() && std::chrono::steady_clock::now() < deadline) {
    std::optional<std::string> text = client->read_text(kBound);
    if (!text) break;
    const Json frame = Json::parse(*text, nullptr, false);
    if (frame.is_object() && frame.value("type", "").ends_with(".response") && frame["request_id"].is_string()) {
      answered.insert(frame["request_id"].get<std::string>());
    }
  }
  EXPECT_EQ(answered, std::set<std::string>(ids.begin(), ids.end())) << engine.out();
  expect_answered(*client);

  ASSERT_TRUE(client->send_text(R"({"type":"engine.shutdown","request_id":"bye"})", kBound));
  EXPECT_TRUE(response_to(*client, "bye").has_value());
  const std::optional<tests::ProcessResult> result = engine.wait(kBound);
  ASSERT_TRUE(result.has_value()) << "the engine did not end";
  EXPECT_FALSE(result->signaled) << result->signal << "\n" << result->err;
  EXPECT_EQ(result->exit_code, 0) << result->out << "\n" << result->err;
}

}  // namespace
}  // namespace corvane
