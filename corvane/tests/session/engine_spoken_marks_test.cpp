// Bare spoken marks over the real UI link: a scripted recogniser dictates,
// the commit path resolves "colon", "period" and "quote" against the caret
// context, and the app, as it does, reports its field after each commit.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/audio/vad_pipeline.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

struct DictatingApp {
  DictatingApp() : h(options(vad)) {
    started = h.start();
    if (!started) return;
    client = &h.connect();
    started = send_json(*client, command("session.start", "r1", Json{{"audio_source", "websocket"}}));
    const std::vector<Json> frames = read_until(*client, "session.start.response", std::string("r1"));
    started = started && frames.back().is_object() && frames.back()["success"] == true;
    stt = std::dynamic_pointer_cast<test::ScriptedSttClient>(h.engine->impl().recognition.stt_client);
    started = started && stt != nullptr;
  }

  static HarnessOptions options(const std::shared_ptr<VadPipelineSetup>& captured) {
    HarnessOptions o;
    o.tweak = [captured](EngineServices& services) {
      services.make_vad = [make = services.make_vad, captured](const VadPipelineSetup& setup) {
        *captured = setup;
        return make(setup);
      };
    };
    return o;
  }

  // One utterance, then the speaker's hard pause: its commit as the app
  // receives it, after which the app types it and reports the field.
  std::optional<Json> dictate(const std::vector<std::u32string>& tokens) {
    std::thread([on_token = stt->config().on_token, tokens] {
      for (const std::u32string& text : tokens) {
        SttToken token;
        token.text = text;
        on_token(token);
      }
    }).join();
    boost::asio::post(h.loop(), [setup = vad] {
      VadState reading;
      reading.derived_state = PauseState::HARD_PAUSE;
      setup->on_state_change(PauseState::HARD_PAUSE, reading);
    });
    std::optional<Json> commit;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!commit && std::chrono::steady_clock::now() < deadline) {
      const std::optional<Json> frame = client->read_json(20ms);
      if (frame && frame->value("type", "") == "inject.commit") commit = (*frame)["payload"];
    }
    if (!commit) return std::nullopt;
    const std::string text = commit->value("text", std::string());
    typed += typed.empty() || text.starts_with(" ") ? text : " " + text;
    const std::string id = "caret-" + std::to_string(++readings);
    if (!send_json(*client, command("context.caret", id,
                                    Json{{"text_before", typed},
                                         {"text_after", ""},
                                         {"field_key", "note"},
                                         {"after_commit_id", commit->value("commit_id", std::string())}}))) {
      return std::nullopt;
    }
    read_until(*client, "context.caret.response", id);
    return commit;
  }

  std::shared_ptr<VadPipelineSetup> vad = std::make_shared<VadPipelineSetup>();
  EngineHarness h;
  bool started = false;
  test::WsTestClient* client = nullptr;
  std::shared_ptr<test::ScriptedSttClient> stt;
  std::string typed;
  int readings = 0;
};

// The characters of `payload`'s text at its command positions.
std::u32string at_command_positions(const Json& payload) {
  const std::u32string text = base::utf8_to_u32(payload.value("text", std::string()));
  std::u32string out;
  if (!payload.contains("command_positions")) return out;
  for (const Json& p : payload["command_positions"]) {
    const auto index = p.get<std::size_t>();
    if (index < text.size()) out += text[index];
  }
  return out;
}

TEST(EngineSpokenMarks, MarksAndKeptWordsArriveWithTheirPositions) {
  DictatingApp app;
  ASSERT_TRUE(app.started);
  struct Utterance {
    std::vector<std::u32string> tokens;
    std::string contains;
    std::u32string at_positions;
  };
  const Utterance utterances[] = {
      {{U" Plan", U" colon", U" rest", U" and", U" fluids."}, "plan: rest and fluids.", U":"},
      {{U" her", U" period", U" is", U" heavy."}, "her period is heavy.", U"p"},
      // The wire carries marks and mark words only: a quote's verdict stays
      // in the engine.
      {{U" she", U" said", U" quote", U" fine", U" quote."}, "she said \"fine.\"", U""},
  };
  for (const Utterance& u : utterances) {
    const std::optional<Json> commit = app.dictate(u.tokens);
    ASSERT_TRUE(commit) << u.contains;
    // How the head and the word after a heading mark are cased is the
    // post-processor's call, not the one tested here.
    const std::u32string text = base::unicode::case_fold(base::utf8_to_u32(commit->value("text", std::string())));
    EXPECT_NE(text.find(base::utf8_to_u32(u.contains)), std::u32string::npos) << commit->dump();
    EXPECT_EQ(at_command_positions(*commit), u.at_positions) << commit->dump();
  }
}

}  // namespace
}  // namespace corvane
