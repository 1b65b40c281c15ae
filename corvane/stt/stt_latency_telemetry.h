#pragma once
// The audio-send and text-arrival measurements of one recognition run (its
// reconnects included), or of one press on a reused warm socket: in-memory
// aggregates, always, and an evaluation-only journal of JSON lines, written
// only when LATENCY_TELEMETRY_ENABLED is true and EVAL_OUTPUT_DIR is set.
//
// Threads: the recording operations and the accessors belong to the
// client's loop; only the file is locked, so rows stay whole.
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace corvane {

// The figures the engine copies into the session statistics. A latency not
// measured yet is absent.
struct SttLatencyFigures {
  double audio_ms_sent_total = 0.0;
  std::int64_t total_chunks_sent = 0;
  std::optional<double> first_token_latency_ms = {};
  std::optional<double> last_text_delta_lag_ms = {};
  std::vector<double> streaming_lag_ms_samples = {};
  std::optional<double> ws_handshake_ms = {};

  bool operator==(const SttLatencyFigures&) const = default;
};

inline constexpr std::size_t STREAMING_LAG_SAMPLES_CAP = 5000;
inline constexpr std::string_view WORD_LAG_KIND_PARTIAL = "partial";
inline constexpr std::string_view WORD_LAG_KIND_END_OF_TURN = "end_of_turn";
inline constexpr std::string_view WORD_LAG_KIND_FORCED_END_OF_TURN = "forced_end_of_turn";

struct SttLatencyTelemetryOptions {
  // From LATENCY_TELEMETRY_ENABLED, EVAL_OUTPUT_DIR and EVAL_SHARD_ID when
  // absent.
  std::optional<bool> enabled = {};
  std::optional<std::string> output_dir = {};
  std::optional<std::string> shard_id = {};
  // Unix-epoch and monotonic milliseconds; the system and steady clocks
  // when empty.
  std::function<std::int64_t()> wall_ms = {};
  std::function<double()> mono_ms = {};
};

class SttLatencyTelemetry {
 public:
  SttLatencyTelemetry(std::string session_id, std::int64_t stt_chunk_duration_ms,
                      SttLatencyTelemetryOptions options = {});
  SttLatencyTelemetry(const SttLatencyTelemetry&) = delete;
  SttLatencyTelemetry& operator=(const SttLatencyTelemetry&) = delete;

  void on_chunk_sent(std::int64_t chunk_bytes_len);
  void on_text_delta(std::int64_t text_len, const base::Json& server_timing = base::Json());
  void on_provider_word_lag(std::int64_t word_lag_ms, std::optional<std::int64_t> word_audio_end_ms,
                            std::string_view kind);
  void on_server_startup(const base::Json& server_timing);
  void on_upstream_provider(std::string_view provider);
  void on_session_model(std::optional<std::string> speech_model, std::optional<bool> medical_mode, bool announced);
  void on_upstream_connected(std::int64_t handshake_ms, std::optional<std::int64_t> ws_open_ms = std::nullopt);
  void on_reconnect(std::int64_t attempt, std::string_view cap, std::string_view reason, std::string_view source,
                    std::string_view phase, double uptime_s, std::int64_t tokens,
                    std::optional<std::string> exc_type = std::nullopt);
  void on_proxy_error(std::string_view code, std::string_view reason, std::string_view message,
                      const base::Json& retryable);
  void on_reconnected(std::int64_t attempts, double uptime_s, std::int64_t tokens);
  void on_session_summary(const base::Json& outcome, const base::Json& upstream_connects,
                          const base::Json& relay_errors_total, const base::Json& provider_errors,
                          const base::Json& uptime_s, const base::Json& terminal_reason);
  void on_terminal_failure(std::string_view code, std::string_view reason, bool retryable, std::int64_t attempts,
                           std::string_view source, std::string_view detail);
  // Writes the last row and closes the file; afterwards every recording
  // operation does nothing and the accessors keep the final values.
  void close();

  bool enabled() const { return enabled_ && !closed_; }
  std::int64_t audio_ms_sent_total() const { return audio_ms_sent_total_; }
  std::int64_t total_chunks_sent() const { return chunk_idx_; }
  std::int64_t total_tokens() const { return token_idx_; }
  std::optional<std::int64_t> first_token_latency_ms() const { return first_token_latency_ms_; }
  std::optional<std::int64_t> ws_handshake_ms() const { return ws_handshake_ms_; }
  std::optional<std::int64_t> last_text_delta_lag_ms() const { return last_text_delta_lag_ms_; }
  std::vector<std::int64_t> streaming_lag_ms_samples() const { return streaming_lag_samples_; }
  std::vector<std::int64_t> word_lag_ms_samples(std::string_view kind) const;
  SttLatencyFigures figures() const;
  // The journal's file, empty when none was opened.
  const std::string& journal_path() const { return path_; }

 private:
  base::Json row(std::string_view event, std::optional<double> mono = std::nullopt) const;
  void write(const base::Json& row);
  double now_mono_ms() const;
  std::int64_t now_wall_ms() const;

  std::function<std::int64_t()> wall_ms_;
  std::function<double()> mono_ms_;
  bool enabled_ = false;
  std::string output_dir_;
  std::string shard_id_;
  std::string session_id_;
  std::int64_t stt_chunk_duration_ms_ = 0;
  std::string path_;
  std::mutex lock_;
  std::unique_ptr<std::ofstream> file_;
  std::int64_t chunk_idx_ = 0;
  std::int64_t token_idx_ = 0;
  std::int64_t audio_ms_sent_total_ = 0;
  std::optional<double> last_chunk_send_mono_ms_;
  std::optional<double> first_chunk_send_mono_ms_;
  bool first_token_emitted_ = false;
  bool closed_ = false;
  std::optional<std::int64_t> first_token_latency_ms_;
  std::optional<std::int64_t> last_text_delta_lag_ms_;
  std::vector<std::int64_t> streaming_lag_samples_;
  std::map<std::string, std::vector<std::int64_t>, std::less<>> word_lag_samples_by_kind_;
  std::optional<std::int64_t> ws_handshake_ms_;
  bool server_startup_recorded_ = false;
};

}  // namespace corvane
