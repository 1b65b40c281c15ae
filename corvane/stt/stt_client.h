#pragma once
// The session's streaming recognition client, as the orchestrator drives it:
// one client object per session, run as the session's "stt" task on the
// engine's loop with the ring buffer as its audio source, told to stop at
// the end of the session and then left to drain.
//
// The registry STT_CLIENTS maps each recognition mode to the client class
// that serves it; a mode without an entry is refused when the engine is
// built.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "base/secret.h"
#include "base/task_group.h"
#include "corvane/audio/vad_pause_policy.h"
#include "corvane/records/models.h"
#include "corvane/stt/reconnect_ledger.h"
#include "corvane/stt/stt_latency_telemetry.h"
#include "corvane/stt/stt_mode.h"
#include "corvane/stt/stt_session_config.h"

namespace corvane {

namespace audio {
class AudioRingBuffer;
}

// The engine's provider of the configuration frame's commit-spellcheck
// entry, asked on every connect; none leaves the entry out.
using CommitSpellcheckProvider = std::function<std::optional<base::Json>()>;
// The caret text a slice request may carry; none when there is none.
using DocumentContextProvider = std::function<std::optional<base::Json>()>;

class SttClient {
 public:
  virtual ~SttClient() = default;

  // The client class's name and the proxy URL, for the engine's log lines.
  virtual std::string_view class_name() const = 0;
  virtual const std::string& proxy_url() const = 0;

  // Runs the client on the ring's current generation until it stops by
  // itself, after request_stop (and its drain), or at a cancellation of
  // `token`, which it raises.
  virtual boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) = 0;
  // Asks the run to stop reconnecting and end after its drain window;
  // returns at once.
  virtual void request_stop() = 0;

  virtual void set_session_id(std::string session_id) = 0;
  virtual void set_build_info(std::string build_channel) = 0;
  // A refreshed token for the proxy: an open socket keeps its connection,
  // the next connection attempt uses the new one. A client that connects to
  // nothing ignores it.
  virtual void set_auth_token(base::Secret) {}

  // Seconds the engine may wait for the run to end after request_stop.
  virtual double stop_task_wait_s() const { return 4.0; }
  // Releases words the provider held back for a turn end that a stop cut
  // off; nothing for providers without hold-back.
  virtual void flush_holdback_on_stop() {}
  // Sync-slice recognition (its command holds differ).
  virtual bool uses_sync_slices() const { return false; }
  // Monotonic seconds when the sync-slice closer last heard audio that was
  // not quiet; absent when the client keeps no such reading.
  virtual std::optional<double> last_activity_monotonic() const { return std::nullopt; }
  // The engine's voice-activity pause states and speech onsets, for a
  // provider that takes them; they never wait for a send.
  virtual void report_vad_pause(PauseState) {}
  virtual void report_speech_started() {}
  // The pause states that close a sync-slice client's slices; other
  // clients ignore them.
  virtual void on_vad_pause(PauseState) {}
  // Turn timing: told on the loop after each `vad_pause` frame went out,
  // with its state, and with each `request_vad_pause` frame the proxy sent.
  // A client that sends no such frames never calls them.
  virtual void set_vad_pause_sent_listener(std::function<void(const std::string&)>) {}
  virtual void set_vad_pause_requested_listener(std::function<void(const base::Json&)>) {}
  // The recognition biasing lists, kept for the configuration of the next
  // connection: the voice-command phrases apart from the other keyterms.
  // Providers that take no keyterms ignore both.
  virtual void set_voice_commands(std::span<const std::string>) {}
  virtual void set_keyterms(std::span<const std::string>) {}
  // The voice-command vocabulary of a provider that holds words back while
  // a command may still be forming, kept for the next connection: the
  // multi-word phrases, the starters of parameterized commands, the newline
  // commands, and the triggers the model formats away. Providers without
  // hold-back ignore them.
  virtual void set_command_phrases(std::span<const std::u32string>) {}
  virtual void set_parameterized_starters(std::span<const std::u32string>) {}
  virtual void set_newline_command_phrases(std::span<const std::u32string>) {}
  virtual void set_dedup_command_vocab(std::span<const std::u32string>) {}
  // The client streams coarse, turn-based segments (the provider's end of
  // turn can drive commits).
  virtual bool uses_coarse_stable_segments() const { return false; }
  // The engine's hooks, called on the client's loop: each session's
  // announced arm, and a sync-slice client's remotely fetched engine
  // configuration. A client that gets neither ignores them.
  virtual void set_session_config_listener(std::function<void(const SttSessionConfig&)>) {}
  virtual void set_engine_config_listener(std::function<void(const base::Json&)>) {}
  // A sync-slice client's conversational context: with true, the caret's
  // text before and after (from the document-context provider) instead of
  // the prior slice.
  virtual void set_sync_caret_conversation_context(bool) {}
  virtual void set_document_context_payload(DocumentContextProvider) {}
  // Opts in to the proxy's spellcheck of finals; ignored by a client whose
  // proxy offers none.
  virtual void set_commit_spellcheck(CommitSpellcheckProvider) {}
  // The pause-report policy in force, and the speech model and medical
  // mode the client asks for; absent for a client that has none.
  virtual std::optional<VadPauseReportPolicy> vad_pause_policy() const { return std::nullopt; }
  virtual std::optional<std::string> speech_model() const { return std::nullopt; }
  virtual std::optional<bool> medical_mode() const { return std::nullopt; }
  // The latency figures of the client's run so far (kept once it ended);
  // absent before the run, or for a client that measures none.
  virtual std::optional<SttLatencyFigures> latency_telemetry() const { return std::nullopt; }
  // The client still owes transcript for audio already spoken (a sync
  // slice posted but not answered); false for a client that cannot tell.
  virtual bool has_pending_audio() const { return false; }
  // Whether the session's audio now flows to a fallback provider; only a
  // client that can switch providers ever answers true.
  virtual bool failed_over() const { return false; }
  // For a client that wraps others, the clients a configuration must reach
  // (so a fallback is set up like the primary before it is needed); empty
  // for a client that serves itself.
  virtual std::vector<std::shared_ptr<SttClient>> children() const { return {}; }
};

// Told once, on the loop, when a session switches from the provider of
// `primary` to the one of `fallback` after the primary's `failure`.
using FailoverListener = std::function<void(SttMode primary, SttMode fallback, const SttFailure& failure)>;

struct SttClientConfig {
  SttMode mode = SttMode::ASSEMBLY;
  std::string ws_url = {};
  base::Secret auth_token = {};
  // Called on the client's loop, synchronously; an absent one is not
  // called, and one that throws is logged and never reaches the client.
  std::function<void(const SttToken&)> on_token = {};
  std::function<void(const SttFailure&)> on_terminal_failure = {};
  std::function<void(const SttStatus&)> on_status = {};
  // For a client class that wraps a primary and a fallback provider.
  FailoverListener on_failover = {};
  // The engine's pre-inject settings for the next sync slice, or none.
  std::function<std::optional<base::Json>()> pre_inject_payload = {};
};

// Hands statuses and the terminal failure to the owner's callbacks: a
// repeated "connecting" or "connected" is dropped (the memory is written
// before the callback runs), and a callback that throws is logged and
// swallowed, so a misbehaving owner cannot wedge the connection loop.
class SttOwnerReports {
 public:
  SttOwnerReports(std::function<void(const SttStatus&)> on_status,
                  std::function<void(const SttFailure&)> on_terminal_failure);
  void status(const SttStatus& status);
  void terminal_failure(const SttFailure& failure);
  // The first connecting or connected report of a new run goes out again.
  void clear_debounce() { debounce_.clear(); }

 private:
  std::function<void(const SttStatus&)> on_status_;
  std::function<void(const SttFailure&)> on_terminal_failure_;
  SttStatusDebounce debounce_;
};

struct SttClientClass {
  std::string name;
  std::function<std::shared_ptr<SttClient>(const SttClientConfig&)> make;
};
struct SttClientRegistry {
  std::map<SttMode, SttClientClass> classes;
};

// MISTRAL is served by MistralSttClient, ASSEMBLY by AssemblySttClient
// (each behind a PlainStreamingSttClient port), ASSEMBLY_SYNC by
// AssemblySyncSttClient.
SttClientRegistry production_stt_clients();

// A recognition client that connects to nothing and produces no tokens: its
// run waits, without reading the ring, until request_stop or a cancellation.
// Sessions therefore start and stop normally and recognise nothing.
class NullSttClient final : public SttClient {
 public:
  explicit NullSttClient(SttClientConfig config);

  std::string_view class_name() const override { return "NullSttClient"; }
  const std::string& proxy_url() const override { return config_.ws_url; }
  boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) override;
  void request_stop() override;
  void set_session_id(std::string session_id) override { session_id_ = std::move(session_id); }
  void set_build_info(std::string build_channel) override { build_channel_ = std::move(build_channel); }

 private:
  SttClientConfig config_;
  std::string session_id_;
  std::string build_channel_;
  base::AsyncEvent stop_requested_;
};

}  // namespace corvane
