// The engine's sync-slice client against the development proxy over
// loopback: tone-and-quiet audio goes through the real ring buffer, the
// closer cuts it at each quiet run, and every slice the proxy answers from
// its script becomes one token, in slice order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/task_group.h"
#include "base/utf.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/stt_backlog_policy.h"
#include "corvane/stt/sync/sync_stt_client.h"
#include "corvane/tests/support/run_loop_until.h"
#include "corvane/tests/tools/replay_audio.h"
#include "devproxy/replay_proxy.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane::tools {
namespace {

using namespace std::chrono_literals;
using test::PcmBuilder;

constexpr std::string_view kScript = "stretch\n200 the\n450 patient\nstretch\n300 is\nstretch\n250 stable\n";
const std::vector<std::string> kSliceWords = {"the patient", "is", "stable"};

// Idle audio (the next slice's pre-roll), one spoken stretch and the quiet
// run that closes its slice. The test writes faster than real time, so the
// closer takes in a whole utterance before its close runs: idle audio
// written with the next one is what live audio would leave as pre-roll.
std::vector<std::int16_t> utterance() { return PcmBuilder().quiet(500).tone(600).quiet(700).samples(); }

class SyncOverProxy {
 public:
  explicit SyncOverProxy(SyncSliceKnobs knobs)
      : ring_(audio::RingOptions{.stt_backlog_policy = audio::SttBacklogPolicy{.max_seconds = 30.0}}) {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script(kScript));
    // The closer keeps only a short trailing quiet in a slice and at most
    // its pre-roll before the next, so the proxy hears the gaps shortened.
    options.stretches.end_silence_ms = 300;
    options.sync = std::move(knobs);
    options.log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      proxy_log_.push_back(line);
    };
    proxy_ = std::make_unique<ReplayProxy>(std::move(options));
    ring_.bind_loop(io_);
    SttClientConfig config;
    config.mode = SttMode::ASSEMBLY_SYNC;
    config.ws_url = proxy_->url();
    config.auth_token = base::Secret("development");
    config.on_token = [this](const SttToken& token) { tokens.push_back(base::u32_to_utf8(token.text)); };
    client_ = std::make_shared<AssemblySyncSttClient>(config, SyncSttClientServices{.environment = &env_});
    client_->set_session_id("sess-sync");
    task_ = base::spawn_task(io_.get_executor(), "stt", [client = client_, ring = &ring_](base::CancelToken t) {
      return client->run(*ring, std::move(t));
    });
  }
  ~SyncOverProxy() {
    if (task_.valid() && !task_.done()) {
      task_.cancel();
      until([&] { return task_.done(); });
    }
  }

  bool until(const std::function<bool()>& done) { return corvane::test::run_loop_until(io_, done, 30s); }

  // Writes the audio and waits until the closer has cut `seq` slices.
  bool speak(const std::vector<std::int16_t>& samples, std::int64_t seq) {
    ring_.write(samples);
    return until([&] { return client_->closer().job_seq() == seq; });
  }

  std::size_t slice_posts() const {
    std::size_t posts = 0;
    for (const ProxyHttpRequest& request : proxy_->http_requests()) {
      if (request.path.ends_with("/stt/sync")) ++posts;
    }
    return posts;
  }

  bool stop() {
    client_->request_stop();
    return until([&] { return task_.done(); });
  }

  std::string proxy_log() {
    std::lock_guard lock(log_mutex_);
    std::string all;
    for (const std::string& line : proxy_log_) all += line + "\n";
    return all;
  }

  const SliceCloser& closer() const { return client_->closer(); }
  bool ended_cleanly() const { return task_.done() && !task_.error(); }

  std::vector<std::string> tokens;

 private:
  platform::env::FakeEnvironment env_;
  boost::asio::io_context io_;
  audio::AudioRingBuffer ring_;
  std::mutex log_mutex_;
  std::vector<std::string> proxy_log_;
  std::unique_ptr<ReplayProxy> proxy_;
  std::shared_ptr<AssemblySyncSttClient> client_;
  base::TaskHandle task_;
};

TEST(SyncOverProxyTest, EachSlicesScriptWordsArriveOnceAndInOrder) {
  SyncOverProxy run({});
  for (std::int64_t seq = 1; seq <= 3; ++seq) ASSERT_TRUE(run.speak(utterance(), seq)) << run.proxy_log();
  ASSERT_TRUE(run.until([&] { return run.tokens.size() == 3; })) << run.proxy_log();
  ASSERT_TRUE(run.stop());
  EXPECT_TRUE(run.ended_cleanly());
  EXPECT_EQ(run.tokens, kSliceWords) << run.proxy_log();
  EXPECT_EQ(run.slice_posts(), 3u);
}

TEST(SyncOverProxyTest, AFirstSliceAnsweredAfterTheSecondStillComesFirst) {
  SyncSliceKnobs knobs;
  knobs.delays[1] = 3000ms;
  SyncOverProxy run(std::move(knobs));
  ASSERT_TRUE(run.speak(utterance(), 1));
  ASSERT_TRUE(run.speak(utterance(), 2));
  ASSERT_TRUE(run.until([&] { return run.slice_posts() == 2; }));
  // The second slice's reply is back by now; it waits for the first.
  EXPECT_TRUE(run.tokens.empty());
  ASSERT_TRUE(run.speak(utterance(), 3));
  ASSERT_TRUE(run.until([&] { return run.tokens.size() == 3; })) << run.proxy_log();
  ASSERT_TRUE(run.stop());
  EXPECT_EQ(run.tokens, kSliceWords) << run.proxy_log();
}

TEST(SyncOverProxyTest, ASliceFailedWith500IsPostedAgainAndItsWordsComeOnce) {
  SyncSliceKnobs knobs;
  knobs.failures[2] = 500;
  SyncOverProxy run(std::move(knobs));
  ASSERT_TRUE(run.speak(utterance(), 1));
  ASSERT_TRUE(run.speak(utterance(), 2));
  // The failed slice's audio goes back into the buffer once its turn has
  // run; the next quiet run closes it again.
  ASSERT_TRUE(run.until([&] { return run.closer().pcm_duration_ms() >= 600; })) << run.proxy_log();
  ASSERT_TRUE(run.speak(PcmBuilder().quiet(800).samples(), 3)) << run.proxy_log();
  ASSERT_TRUE(run.speak(utterance(), 4));
  ASSERT_TRUE(run.until([&] { return run.tokens.size() == 3; })) << run.proxy_log();
  ASSERT_TRUE(run.stop());
  EXPECT_EQ(run.tokens, kSliceWords) << run.proxy_log();
  EXPECT_EQ(run.slice_posts(), 4u);
  EXPECT_NE(run.proxy_log().find("slice 2 (pcm_silence"), std::string::npos) << run.proxy_log();
}

}  // namespace
}  // namespace corvane::tools
