#pragma once
// A scripted streaming client for the recognition wrappers' tests: its run
// waits until the test ends it (or a stop, a close or a cancellation does),
// optionally reporting a terminal failure first; its warm-segment state is
// set by the test; every call it receives is recorded.
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "corvane/stt/warm_stt_client.h"

namespace corvane::test {

class FakeWarmSttClient : public WarmSegmentClient {
 public:
  explicit FakeWarmSttClient(std::string name = "fake") : name_(std::move(name)) {}

  // What the test scripts.
  std::optional<SttFailure> fail_run_with;          // reported, then the run returns
  std::optional<std::string> throw_from_run;        // the run throws this runtime error
  std::optional<std::string> throw_from_begin;      // begin_warm_segment throws it
  bool warm = true;
  bool idle = false;
  bool ended_cleanly = true;
  base::Json config_frame = base::Json{{"model", "m1"}, {"session_id", "s1"}};
  base::Secret token{"token-a"};
  std::vector<audio::SttChunk> unconfirmed;
  std::optional<SttLatencyFigures> figures;
  // When set, the figures are this writer's (a real client opens one per
  // press).
  std::shared_ptr<SttLatencyTelemetry> writer;
  // The hand-over waits for it (a hand-over still in flight).
  std::optional<base::AsyncEvent> hold_begin;
  // The run ignores its cancellation (a wedged socket task).
  bool ignore_cancel = false;
  // Shared by several fakes: the names of those closed, in order.
  std::vector<std::string>* close_log = nullptr;

  // What the test reads.
  int runs = 0;
  std::vector<std::string> calls;        // loop-side calls, in order
  std::vector<std::string> segments;     // session ids of begin_warm_segment
  std::vector<audio::SttChunk> seeded;
  bool closed = false;
  bool stop_requested = false;
  std::atomic<int> vad_reports = 0;
  std::atomic<int> speech_reports = 0;
  std::atomic<int> pre_inject_requests = 0;
  std::string session = {};
  std::string failover_from = {};
  std::vector<std::string> keyterms = {};
  std::vector<std::string> voice_commands = {};

  // Ends the run (normally) and the current segment.
  void finish_run() { run_end_.set(); }
  void end_segment() {
    idle = true;
    segment_end_.set();
  }

  std::string_view class_name() const override { return name_; }
  const std::string& proxy_url() const override { return url_; }
  boost::asio::awaitable<void> run(audio::AudioRingBuffer&, base::CancelToken token) override {
    ++runs;
    calls.push_back("run");
    if (throw_from_run) throw std::runtime_error(*throw_from_run);
    if (fail_run_with) {
      if (on_failure_) on_failure_(*fail_run_with);
      co_return;
    }
    if (ignore_cancel) {
      co_await run_end_.wait();
    } else if (!stop_requested && !closed) {
      co_await run_end_.wait(std::nullopt, token);
    }
    // A press on this socket ends with it.
    segment_end_.set();
  }
  void request_stop() override {
    stop_requested = true;
    calls.push_back("request_stop");
    run_end_.set();
  }
  void set_session_id(std::string id) override {
    calls.push_back("set_session_id:" + id);
    session = std::move(id);
  }
  void set_build_info(std::string channel) override { calls.push_back("set_build_info:" + channel); }
  void set_auth_token(base::Secret value) override {
    calls.push_back("set_auth_token");
    token = std::move(value);
  }
  void flush_holdback_on_stop() override { calls.push_back("flush"); }

  SttTokenCallback on_token() const override { return on_token_; }
  SttStatusCallback on_status() const override { return on_status_; }
  SttFailureCallback on_terminal_failure() const override { return on_failure_; }
  void set_on_token(SttTokenCallback callback) override { on_token_ = std::move(callback); }
  void set_on_status(SttStatusCallback callback) override { on_status_ = std::move(callback); }
  void set_on_terminal_failure(SttFailureCallback callback) override { on_failure_ = std::move(callback); }

  std::string session_id() const override { return session; }
  void reset() override { calls.push_back("reset"); }
  void set_failover_from(std::string_view provider) override {
    calls.push_back("set_failover_from");
    failover_from = std::string(provider);
  }
  void report_vad_pause(PauseState) override { ++vad_reports; }
  void report_speech_started() override { ++speech_reports; }
  void arm_vad_pause_report() override { calls.push_back("arm"); }
  void set_keyterms(std::span<const std::string> terms) override { keyterms.assign(terms.begin(), terms.end()); }
  void set_voice_commands(std::span<const std::string> phrases) override {
    voice_commands.assign(phrases.begin(), phrases.end());
  }
  std::optional<SttLatencyFigures> latency_telemetry() const override {
    if (writer) return writer->figures();
    return figures;
  }
  std::shared_ptr<const SttLatencyTelemetry> latency_writer() const override { return writer; }
  base::Json request_pre_inject(const base::Json&, double) override {
    ++pre_inject_requests;
    return base::Json{{"text", name_}};
  }
  std::vector<audio::SttChunk> unconfirmed_audio() const override { return unconfirmed; }
  void seed_unconfirmed_audio(std::vector<audio::SttChunk> chunks) override {
    calls.push_back("seed");
    seeded = std::move(chunks);
  }

  bool supports_warm_segments() const override { return true; }
  void request_warm_segments() override { calls.push_back("request_warm_segments"); }
  base::Json connect_config_frame() const override { return config_frame; }
  base::Secret auth_token() const override { return token; }
  bool warm_segments_active() const override { return warm && !closed; }
  bool segment_idle() const override { return idle; }
  bool segment_ended_cleanly() const override { return ended_cleanly; }
  void adopt_press_hooks(const WarmSegmentClient& press) override {
    calls.push_back("adopt_press_hooks");
    on_token_ = press.on_token();
    on_status_ = press.on_status();
    on_failure_ = press.on_terminal_failure();
    token = press.auth_token();
  }
  boost::asio::awaitable<void> begin_warm_segment(std::string id, audio::SttChunkReader,
                                                  base::CancelToken token) override {
    calls.push_back("begin_warm_segment");
    if (hold_begin) co_await hold_begin->wait(std::nullopt, token);
    if (throw_from_begin) throw std::runtime_error(*throw_from_begin);
    segments.push_back(std::move(id));
    idle = false;
    segment_end_.clear();
    co_return;
  }
  boost::asio::awaitable<void> wait_segment_end(base::CancelToken token) override {
    const base::AsyncEvent ended = segment_end_;
    co_await ended.wait(std::nullopt, std::move(token));
  }
  void close_warm_connection() override {
    if (close_log && !closed) close_log->push_back(name_);
    closed = true;
    calls.push_back("close_warm_connection");
    if (!ignore_cancel) run_end_.set();
  }

 private:
  std::string name_;
  std::string url_ = "ws://127.0.0.1:1/ws/stt";
  SttTokenCallback on_token_;
  SttStatusCallback on_status_;
  SttFailureCallback on_failure_;
  base::AsyncEvent run_end_;
  base::AsyncEvent segment_end_;
};

}  // namespace corvane::test
