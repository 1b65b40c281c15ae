#pragma once
// A Mistral client over a plain loopback socket to the scripted proxy, for
// tests that feed it what a proxy should never send. Back-offs and the
// stop's waits end at once; every token, status and terminal failure is
// kept. The client's loop runs on the test's thread in short slices while a
// test waits (bounded) for what it needs.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "base/utf.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/run_loop_until.h"

namespace corvane::test {

class ProxyClientRig {
 public:
  ProxyClientRig() {
    ring.bind_loop(io);
    // Every socket, first and reconnected alike, gets its session.
    proxy.add_script("mistral", {on_config(send_json(session_created_frame()))});
  }
  ~ProxyClientRig() {
    if (task.valid() && !task.done()) {
      task.cancel();
      until([&] { return task.done(); });
    }
  }

  void start(SttReconnectSettings settings = {}) {
    SttClientServices services;
    services.sleep = [](double, base::CancelToken token) -> boost::asio::awaitable<void> {
      token.throw_if_cancelled();
      co_return;
    };
    services.stop_sleep = services.sleep;
    services.unit_draw = [] { return 0.5; };
    services.stop.stop_silence_pad_s = 0.0;
    services.stop.drain_timeout_s = 0.0;
    SttClientConfig config;
    config.mode = SttMode::MISTRAL;
    config.ws_url = proxy.url();
    config.auth_token = base::Secret("tok-1");
    config.on_token = [this](const SttToken& token) { tokens.push_back(base::u32_to_utf8(token.text)); };
    config.on_status = [this](const SttStatus& status) { statuses.push_back(status); };
    config.on_terminal_failure = [this](const SttFailure& failure) { failures.push_back(failure); };
    client = std::make_shared<MistralSttClient>(config, services, settings);
    client->set_session_id("sess-hostile");
    task = base::spawn_task(io.get_executor(), "stt", [client = client, ring = &ring](base::CancelToken t) {
      return client->run(*ring, std::move(t));
    });
  }

  bool until(const std::function<bool()>& done, std::chrono::seconds limit = kLoopWaitLimit) {
    return run_loop_until(io, done, limit);
  }

  bool has_token(const std::string& text) const {
    for (const std::string& token : tokens) {
      if (token == text) return true;
    }
    return false;
  }

  // The newest socket's index, once there is one and the client has taken
  // its session announcement: a frame sent before that would reach a client
  // still on its first connect, whose one failure ends the session.
  std::size_t live_socket() {
    until([&] { return proxy.accepts() > 0 && sessions_announced() >= proxy.accepts(); });
    return proxy.accepts() - 1;
  }

  // Each socket's session announcement reaches the client as a connected
  // status.
  std::size_t sessions_announced() const {
    std::size_t count = 0;
    for (const SttStatus& status : statuses) count += status.state == STT_STATE_CONNECTED ? 1 : 0;
    return count;
  }

  // Sends a transcript frame of `word` on the newest socket and waits for its
  // token; when that socket ends first, on the next one.
  bool word_arrives(const std::string& word) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::size_t socket = live_socket();
      proxy.send_text(socket, text_delta_frame(word).dump());
      const bool arrived = until([&] {
        if (has_token(word)) return true;
        const auto record = proxy.connection(socket);
        return proxy.accepts() > socket + 1 || (record && record->ended);
      });
      if (has_token(word)) return true;
      if (!arrived) return false;
      // That socket ended: the next one is opened and announced first.
      until([&] { return proxy.accepts() > socket + 1; });
    }
    return false;
  }

  bool stop() {
    client->request_stop();
    return until([&] { return task.done(); });
  }

  FakeSttProxy proxy;
  boost::asio::io_context io;
  audio::AudioRingBuffer ring;
  base::TaskHandle task;
  std::shared_ptr<MistralSttClient> client;
  std::vector<std::string> tokens;
  std::vector<SttStatus> statuses;
  std::vector<SttFailure> failures;
};

// `depth` arrays inside each other (no value nested deeper).
inline std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace corvane::test
