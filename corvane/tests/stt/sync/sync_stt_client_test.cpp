// The sync-slice client over real sockets: the ring buffer's audio, the
// tests' loopback HTTP server as the proxy.
#include "corvane/stt/sync/sync_stt_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/task_group.h"
#include "base/utf.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/stt_backlog_policy.h"
#include "corvane/tests/support/run_loop_until.h"
#include "corvane/tests/support/scripted_http_server.h"
#include "devproxy/multipart_form.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::ServedRequest;

constexpr std::string_view kSyncTarget = "/v1/tarvik/dareduziv/stt/sync";

std::vector<std::int16_t> tone(int ms, std::int16_t amplitude) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(ms) * 16);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude);
  return samples;
}

// Speech followed by enough quiet for the quiet run to reach the hard pause.
std::vector<std::int16_t> utterance(int speech_ms) {
  std::vector<std::int16_t> samples = tone(speech_ms, 8000);
  std::vector<std::int16_t> quiet = tone(800, 0);
  samples.insert(samples.end(), quiet.begin(), quiet.end());
  return samples;
}

// The bytes of a slice's audio part. The whole body also holds the
// configuration, whose timing figures vary in length from run to run.
std::size_t audio_bytes(const ServedRequest& post) {
  std::string reason;
  const auto parts = tools::parse_multipart_form(post.headers.at("content-type"), post.body, reason);
  const tools::FormPart* audio = parts ? tools::find_form_part(*parts, "audio") : nullptr;
  EXPECT_NE(audio, nullptr) << reason;
  return audio ? audio->data.size() : 0;
}

class SyncClientRig {
 public:
  explicit SyncClientRig(std::vector<ScriptedReply> slice_replies, ScriptedReply config_reply = {.body = "{}"})
      : ring(audio::RingOptions{.stt_backlog_policy = audio::SttBacklogPolicy{.max_seconds = 30.0}}),
        server([this, replies = std::move(slice_replies), config_reply](const ServedRequest& request) {
          if (request.target == std::string(kSyncTarget) + "/config") return config_reply;
          std::lock_guard lock(mutex);
          std::size_t n = slice_requests++;
          return n < replies.size() ? replies[n] : ScriptedReply{.body = R"({"text": ""})"};
        }) {
    ring.bind_loop(io);
  }
  ~SyncClientRig() {
    if (task.valid() && !task.done()) {
      task.cancel();
      until([&] { return task.done(); });
    }
  }

  void start(std::string_view api_url = "") {
    if (!api_url.empty()) env.set("VESTREL_API_URL", api_url);
    SttClientConfig config;
    config.mode = SttMode::ASSEMBLY_SYNC;
    config.ws_url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/v1/tarvik/dareduziv/ws/stt";
    config.auth_token = base::Secret("tok-1");
    config.on_token = on_token ? on_token
                               : [this](const SttToken& token) { tokens.push_back(base::u32_to_utf8(token.text)); };
    config.on_status = [this](const SttStatus& status) { statuses.push_back(status.state); };
    client = std::make_shared<AssemblySyncSttClient>(config, SyncSttClientServices{.environment = &env});
    client->set_session_id("sess-1");
    task = base::spawn_task(io.get_executor(), "stt", [client = client, ring = &ring](base::CancelToken t) {
      return client->run(*ring, std::move(t));
    });
  }

  bool until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    return test::run_loop_until(io, done, limit);
  }

  std::vector<ServedRequest> slice_posts() const {
    std::vector<ServedRequest> posts;
    for (const ServedRequest& r : server.requests()) {
      if (r.target == kSyncTarget) posts.push_back(r);
    }
    return posts;
  }

  bool stop() {
    client->request_stop();
    return until([&] { return task.done(); });
  }

  platform::env::FakeEnvironment env;
  boost::asio::io_context io;
  audio::AudioRingBuffer ring;
  std::mutex mutex;
  std::size_t slice_requests = 0;
  ScriptedHttpServer server;
  base::TaskHandle task;
  std::shared_ptr<AssemblySyncSttClient> client;
  std::vector<std::string> tokens;
  std::vector<std::string> statuses;
  // Set before start: replaces the recording of the tokens' texts.
  std::function<void(const SttToken&)> on_token;
};

TEST(AssemblySyncSttClientTest, WordsArriveOnceInSliceOrderWhenRepliesComeBackOutOfOrder) {
  SyncClientRig rig({{.body = R"({"text": "first words"})", .delay = std::chrono::milliseconds(300)},
                     {.body = R"({"text": "second words"})"}});
  rig.start();
  ASSERT_TRUE(rig.until([&] { return rig.statuses.size() == 1; }));
  EXPECT_EQ(rig.statuses, std::vector<std::string>{"connected"});
  rig.ring.write(utterance(1000));
  // The second utterance follows once the first slice is cut, as live audio
  // would; its reply comes back first.
  ASSERT_TRUE(rig.until([&] { return rig.client->closer().job_seq() == 1; }));
  rig.ring.write(utterance(1000));
  ASSERT_TRUE(rig.until([&] { return rig.tokens.size() == 2; }));
  ASSERT_TRUE(rig.stop());
  EXPECT_EQ(rig.tokens, (std::vector<std::string>{"first words", "second words"}));
  std::vector<ServedRequest> posts = rig.slice_posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].headers.at("authorization"), "Bearer tok-1");
  EXPECT_NE(posts[0].body.find(R"("close_reason":"pcm_silence")"), std::string::npos);
  // The second slice left before the first one's words came back.
  EXPECT_NE(posts[1].body.find(R"("conversation_context":[])"), std::string::npos);
}

TEST(AssemblySyncSttClientTest, AFailedNewestSliceRidesAlongWithTheNextOne) {
  SyncClientRig rig({{.status = 500, .body = "{}"}, {.body = R"({"text": "both parts"})"}});
  rig.start();
  ASSERT_TRUE(rig.until([&] { return rig.statuses.size() == 1; }));
  rig.ring.write(utterance(1000));
  // The failed slice's audio is back in the buffer once its turn has run.
  ASSERT_TRUE(rig.until([&] { return rig.slice_posts().size() == 1 && rig.client->closer().pcm_duration_ms() >= 1000; }));
  rig.ring.write(utterance(1000));
  ASSERT_TRUE(rig.until([&] { return rig.tokens.size() == 1; }));
  ASSERT_TRUE(rig.stop());
  EXPECT_EQ(rig.tokens, std::vector<std::string>{"both parts"});
  std::vector<ServedRequest> posts = rig.slice_posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_GE(audio_bytes(posts[1]), audio_bytes(posts[0]) + 1000u * 32u);
}

// A token handler that raises costs that slice's words only: the line
// carries the failure, and the next slice's words still arrive.
TEST(AssemblySyncSttClientTest, ARaisingTokenHandlerIsLoggedWithItsFailureAndLaterSlicesGoOn) {
  SyncClientRig rig({{.body = R"({"text": "first words"})"}, {.body = R"({"text": "second words"})"}});
  base::log::Capture capture;
  rig.on_token = [&rig](const SttToken& token) {
    if (token.text == U"first words") throw std::runtime_error("handler broke");
    rig.tokens.push_back(base::u32_to_utf8(token.text));
  };
  rig.start();
  ASSERT_TRUE(rig.until([&] { return rig.statuses.size() == 1; }));
  rig.ring.write(utterance(1000));
  ASSERT_TRUE(rig.until([&] { return rig.client->closer().job_seq() == 1; }));
  rig.ring.write(utterance(1000));
  ASSERT_TRUE(rig.until([&] { return rig.tokens.size() == 1; }));
  ASSERT_TRUE(rig.stop());
  EXPECT_EQ(rig.tokens, std::vector<std::string>{"second words"});
  const std::vector<std::string> lines = capture.messages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "V STT SYNC token callback failed\nstd::runtime_error: handler broke"),
            lines.end());
}

// Audio captured before the stop that the intake has not read yet still
// belongs to the stop slice.
TEST(AssemblySyncSttClientTest, TheStopSliceTakesTheAudioCapturedUpToTheStop) {
  SyncClientRig rig({{.body = R"({"text": "last command"})"}});
  rig.start();
  ASSERT_TRUE(rig.until([&] { return rig.statuses.size() == 1; }));
  rig.ring.write(tone(1000, 8000));
  ASSERT_TRUE(rig.stop());
  EXPECT_EQ(rig.tokens, std::vector<std::string>{"last command"});
  std::vector<ServedRequest> posts = rig.slice_posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].body.find(R"("close_reason":"stop")"), std::string::npos);
  EXPECT_GE(audio_bytes(posts[0]), 1000u * 32u);
  EXPECT_LT(audio_bytes(posts[0]), 1050u * 32u);
}

// The session stopped while the settings were still on their way: the
// reader did not exist yet, and the audio the ring kept is still the stop
// slice's.
TEST(AssemblySyncSttClientTest, AStopDuringTheSettingsFetchStillPostsTheAudioCapturedBeforeIt) {
  SyncClientRig rig({{.body = R"({"text": "last command"})"}}, {.body = "{}", .hold = true});
  rig.start();
  ASSERT_TRUE(rig.until([&] { return !rig.server.requests().empty(); }));
  rig.ring.write(tone(1000, 8000));
  rig.client->request_stop();
  rig.server.release_held();
  ASSERT_TRUE(rig.until([&] { return rig.task.done(); }));
  EXPECT_EQ(rig.task.error(), nullptr);
  EXPECT_EQ(rig.tokens, std::vector<std::string>{"last command"});
  std::vector<ServedRequest> posts = rig.slice_posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].body.find(R"("close_reason":"stop")"), std::string::npos);
  EXPECT_GE(audio_bytes(posts[0]), 1000u * 32u);
  EXPECT_LT(audio_bytes(posts[0]), 1050u * 32u);
}

TEST(AssemblySyncSttClientTest, AStopBeforeTheRunPostsNothing) {
  SyncClientRig rig({});
  base::log::Capture capture;
  rig.start();
  rig.client->request_stop();
  ASSERT_TRUE(rig.until([&] { return rig.task.done(); }));
  EXPECT_EQ(rig.statuses, std::vector<std::string>{"connected"});
  EXPECT_TRUE(rig.slice_posts().empty());
  std::vector<std::string> lines = capture.messages("corvane.stt_sync");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "V STT SYNC drop short slice reason=stop duration_ms=0 bytes=0"),
            lines.end());
}

TEST(AssemblySyncSttClientTest, RemoteSettingsApplyAndReachTheListener) {
  SyncClientRig rig({}, {.body = R"({"silence_ms": 700, "vad_soft_pause_ms": 300})"});
  std::vector<base::Json> heard;
  rig.start();
  rig.client->set_engine_config_listener([&heard](const base::Json& cfg) { heard.push_back(cfg); });
  ASSERT_TRUE(rig.until([&] { return rig.statuses.size() == 1; }));
  EXPECT_EQ(rig.client->settings().silence_close_ms, 615);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["vad_soft_pause_ms"], 300);
  ASSERT_TRUE(rig.stop());
}

// The engine cancels a run that outlasts its stop budget; no slice job, timer
// or close may outlive the run, since each reaches into the client.
TEST(AssemblySyncSttClientTest, ACancelledRunEndsEverySliceJobBeforeItReturns) {
  SyncClientRig rig({{.body = R"({"text": "too late"})", .hold = true}});
  rig.start();
  ASSERT_TRUE(rig.until([&] { return rig.statuses.size() == 1; }));
  rig.ring.write(utterance(1000));
  ASSERT_TRUE(rig.until([&] { return rig.slice_posts().size() == 1; }));
  EXPECT_TRUE(rig.client->has_pending_audio());
  rig.task.cancel();
  ASSERT_TRUE(rig.until([&] { return rig.task.done(); }));
  EXPECT_FALSE(rig.client->has_pending_audio());
  rig.client.reset();
  rig.server.release_held();
  EXPECT_TRUE(rig.until([&] { return rig.server.closed_connections() == rig.server.connections(); }));
  EXPECT_TRUE(rig.tokens.empty());
}

// The voice model reports from its own thread while run() sets and clears
// the loop; a report reaches the closer on the loop while the client runs
// and is dropped once it has stopped.
TEST(AssemblySyncSttClientTest, PauseReportsFromAnotherThreadReachTheCloserOnlyWhileRunning) {
  SyncClientRig rig({});
  rig.start();
  ASSERT_TRUE(rig.until([&] { return rig.statuses.size() == 1; }));
  std::thread([client = rig.client] { client->on_vad_pause(PauseState::HARD_PAUSE); }).join();
  ASSERT_TRUE(rig.until([&] { return rig.client->closer().vad_paused(); }));
  ASSERT_TRUE(rig.stop());
  EXPECT_FALSE(rig.client->closer().vad_paused());
  std::thread([client = rig.client] { client->on_vad_pause(PauseState::HARD_PAUSE); }).join();
  rig.io.restart();
  rig.io.poll();
  EXPECT_FALSE(rig.client->closer().vad_paused());
}

// The token and the audio must not travel in clear to a remote host.
TEST(AssemblySyncSttClientTest, PlainHttpToARemoteHostFailsTheRunAtOnce) {
  SyncClientRig rig({});
  rig.start("http://dictation.example.org");
  ASSERT_TRUE(rig.until([&] { return rig.task.done(); }));
  EXPECT_TRUE(rig.task.error() != nullptr);
  EXPECT_TRUE(rig.server.requests().empty());
}

}  // namespace
}  // namespace corvane
