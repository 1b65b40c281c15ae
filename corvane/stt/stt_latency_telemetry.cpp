/*
 * Measures how far recognised text lags behind the audio sent and, when enabled, appends each
 * event as one JSON line to a file. The event methods update counters and samples in memory, then
 * build a row with row() and pass it to write(). Much of the memory side works with output off
 * too, so figures() and word_lag_ms_samples() still have data. The constructor writes
 * session_start and close() writes session_end; after that no row reaches the file. lock_ covers
 * writing to the file and closing it.
 */
#include "corvane/stt/stt_latency_telemetry.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "base/failure.h"
#include "base/log.h"
#include "corvane/config/config.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt_latency_telemetry");
  return log;
}

// The accepted kinds. The constructor makes one bucket for each, and on_provider_word_lag() drops
// a sample whose kind is not among them.
constexpr std::string_view kWordLagKinds[] = {WORD_LAG_KIND_PARTIAL, WORD_LAG_KIND_END_OF_TURN,
                                              WORD_LAG_KIND_FORCED_END_OF_TURN};

// Lags are whole milliseconds, a half to the even neighbour.
std::int64_t whole_ms(double ms) { return static_cast<std::int64_t>(std::nearbyint(ms)); }

// The scale sets the decimals kept: 12.34 with scale 10 becomes 123.4, then 123, then 12.3. Scale
// 1000 keeps three decimals.
double rounded(double value, double scale) { return std::nearbyint(value * scale) / scale; }

// Refuses strings, booleans and fractions as well as negative numbers. An unsigned value above the
// int64 maximum turns negative in the conversion and is refused too.
bool non_negative_int(const base::Json& value) {
  return (value.is_number_integer() || value.is_number_unsigned()) && value.get<std::int64_t>() >= 0;
}

// The limit counts UTF-8 characters, not bytes. With limit 2, "aéb" is 4 bytes long: "a" moves end
// to 1, "é" takes two bytes and moves it to 3, and "aé" is returned. The early return is right for
// multi-byte text too, since a text never has more characters than bytes.
std::string cut(std::string_view text, std::size_t limit) {
  // Cut at a character boundary: continuation bytes never start the rest.
  if (text.size() <= limit) return std::string(text);
  std::size_t end = 0;
  std::size_t characters = 0;
  while (end < text.size() && characters < limit) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++characters;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

// A value given in the options wins over the environment variable, even when it is false or empty.
SttLatencyTelemetry::SttLatencyTelemetry(std::string session_id, std::int64_t stt_chunk_duration_ms,
                                         SttLatencyTelemetryOptions options)
    : wall_ms_(std::move(options.wall_ms)),
      mono_ms_(std::move(options.mono_ms)),
      enabled_(options.enabled ? *options.enabled : env_bool("LATENCY_TELEMETRY_ENABLED", false)),
      output_dir_(options.output_dir ? *options.output_dir : env_str("EVAL_OUTPUT_DIR", "")),
      shard_id_(options.shard_id ? *options.shard_id : env_str("EVAL_SHARD_ID", "")),
      session_id_(std::move(session_id)),
      stt_chunk_duration_ms_(stt_chunk_duration_ms) {
  // Filled before the early returns below, so word lags are collected even when nothing is written
  // to a file.
  for (std::string_view kind : kWordLagKinds) word_lag_samples_by_kind_[std::string(kind)];
  if (!enabled_) return;
  // Without a folder there is nowhere to write, so output is turned off without a warning.
  if (output_dir_.empty()) {
    enabled_ = false;
    return;
  }
  // The shard id wins over the session id: shard "s3" gives "s3__stt_latency.jsonl" whatever the
  // session is called.
  const std::string stem = !shard_id_.empty() ? shard_id_ : (!session_id_.empty() ? session_id_ : "session");
  try {
    const std::filesystem::path folder(output_dir_);
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (stem + "__stt_latency.jsonl");
    // Append mode: sessions that share a stem add to the same file, and their session_start rows
    // mark where each begins.
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app);
    // An ofstream does not throw by default when opening fails, so its state is tested here to
    // reach the catch below.
    if (!*file) throw std::runtime_error("cannot open " + path.string());
    file_ = std::move(file);
    path_ = path.string();
  } catch (const std::exception& error) {
    // A folder or file that cannot be opened costs only the telemetry; the constructor still
    // succeeds and the memory figures go on.
    logger().warning("STT latency telemetry: failed to open output file ({}); disabling", error.what());
    enabled_ = false;
    file_.reset();
    return;
  }
  base::Json start = base::Json::object();
  start["event"] = "session_start";
  start["session_id"] = session_id_;
  start["shard_id"] = shard_id_;
  start["stt_chunk_duration_ms"] = stt_chunk_duration_ms_;
  start["wall_ms"] = now_wall_ms();
  start["mono_ms"] = rounded(now_mono_ms(), 1000.0);
  write(start);
}

// Lags are differences of this clock, which does not jump when the system time is changed. Its
// zero point is arbitrary, so a single mono_ms value means nothing without another from the same
// clock.
double SttLatencyTelemetry::now_mono_ms() const {
  if (mono_ms_) return mono_ms_();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Used only to stamp rows, never to compute a lag.
std::int64_t SttLatencyTelemetry::now_wall_ms() const {
  if (wall_ms_) return wall_ms_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A caller that has already read the monotonic clock passes it in, so the row shows the same
// instant its lag was computed from.
base::Json SttLatencyTelemetry::row(std::string_view event, std::optional<double> mono) const {
  base::Json out = base::Json::object();
  out["event"] = std::string(event);
  out["wall_ms"] = now_wall_ms();
  out["mono_ms"] = rounded(mono ? *mono : now_mono_ms(), 1000.0);
  return out;
}

// A row that cannot be serialised is dropped alone, while a failed file write turns output off for
// good. Serialising happens before the lock is taken, to keep the locked part short.
void SttLatencyTelemetry::write(const base::Json& row) {
  if (!enabled_ || !file_) return;
  std::string line;
  try {
    // Compact, every non-ASCII character escaped.
    line = row.dump(-1, ' ', true) + "\n";
  } catch (...) {
    logger().debug("STT latency telemetry: failed to serialise row\n{}", base::describe_failure(std::current_exception()));
    return;
  }
  const std::lock_guard guard(lock_);
  // Tested again under the lock, because close() may have released the file since the first test.
  if (!file_) return;
  *file_ << line;
  // Flushed row by row, so finished rows are handed to the system even if the process ends without
  // close().
  file_->flush();
  if (!*file_) {
    logger().debug("STT latency telemetry: write failed; disabling");
    enabled_ = false;
  }
}

// The counters move before the enabled() test because figures() reports them with output off as
// well. Three frames at a chunk duration of 50 ms make audio_ms_sent_total 150. The first frame
// has chunk_idx 1.
void SttLatencyTelemetry::on_chunk_sent(std::int64_t chunk_bytes_len) {
  if (closed_) return;
  const double mono = now_mono_ms();
  if (!first_chunk_send_mono_ms_) first_chunk_send_mono_ms_ = mono;
  last_chunk_send_mono_ms_ = mono;
  ++chunk_idx_;
  // Each frame counts one frame duration, whatever its length.
  audio_ms_sent_total_ += stt_chunk_duration_ms_;
  if (!enabled()) return;
  base::Json out = row("chunk_send", mono);
  out["chunk_idx"] = chunk_idx_;
  out["chunk_bytes"] = chunk_bytes_len;
  out["audio_ms_sent_total"] = audio_ms_sent_total_;
  write(out);
}

// Takes two lags from one clock reading. With chunks sent at 1000 and 1100 ms and the first text
// at 1180.4 ms, the lag behind the last chunk is 80 and the first-token latency, counted from the
// first chunk, is 180.
void SttLatencyTelemetry::on_text_delta(std::int64_t text_len, const base::Json& server_timing) {
  if (closed_) return;
  const double mono = now_mono_ms();
  ++token_idx_;
  std::optional<std::int64_t> since;
  if (last_chunk_send_mono_ms_) {
    since = whole_ms(mono - *last_chunk_send_mono_ms_);
    last_text_delta_lag_ms_ = since;
    // At the cap later samples are dropped, so the earliest ones are kept; last_text_delta_lag_ms_
    // above still follows the newest delta.
    if (streaming_lag_samples_.size() < STREAMING_LAG_SAMPLES_CAP) streaming_lag_samples_.push_back(*since);
  }
  // Text that arrives before any chunk was sent does not count as the first token, as there is no
  // start to measure from; a later delta can still take that place.
  if (!first_token_emitted_ && first_chunk_send_mono_ms_) {
    first_token_emitted_ = true;
    first_token_latency_ms_ = whole_ms(mono - *first_chunk_send_mono_ms_);
    if (enabled()) {
      base::Json first = row("first_token", mono);
      first["first_token_latency_ms"] = *first_token_latency_ms_;
      first["audio_ms_sent_at_first_token"] = audio_ms_sent_total_;
      first["stt_chunk_duration_ms"] = stt_chunk_duration_ms_;
      write(first);
    }
  }
  if (!enabled()) return;
  base::Json out = row("text_delta", mono);
  out["token_idx"] = token_idx_;
  out["text_len"] = text_len;
  // Null means that no chunk had been sent yet, which differs from a lag of 0.
  out["since_last_chunk_send_ms"] = since ? base::Json(*since) : base::Json(nullptr);
  out["audio_ms_sent_total"] = audio_ms_sent_total_;
  // The server's figures are optional: a missing or invalid one leaves its key out of the row.
  // upstream_lag_ms is written under the name provider_lag_ms.
  if (server_timing.is_object()) {
    for (const auto& [from, to] : {std::pair{"upstream_lag_ms", "provider_lag_ms"}, std::pair{"proxy_ms", "proxy_ms"}}) {
      const auto found = server_timing.find(from);
      if (found != server_timing.end() && non_negative_int(*found)) out[to] = *found;
    }
  }
  write(out);
}

// The lag arrives already computed and is stored under its kind, up to the same cap as the
// streaming samples.
void SttLatencyTelemetry::on_provider_word_lag(std::int64_t word_lag_ms, std::optional<std::int64_t> word_audio_end_ms,
                                               std::string_view kind) {
  if (closed_) return;
  const auto samples = word_lag_samples_by_kind_.find(kind);
  // An unknown kind is never guessed into a bucket.
  if (samples == word_lag_samples_by_kind_.end()) return;
  if (samples->second.size() < STREAMING_LAG_SAMPLES_CAP) samples->second.push_back(word_lag_ms);
  if (!enabled()) return;
  base::Json out = row("word_lag");
  out["word_lag_ms"] = word_lag_ms;
  out["word_audio_end_ms"] = word_audio_end_ms ? base::Json(*word_audio_end_ms) : base::Json(nullptr);
  out["kind"] = std::string(kind);
  out["audio_ms_sent_total"] = audio_ms_sent_total_;
  write(out);
}

// Records the server's startup phases once. Entries are checked one by one: from {"a": 12, "b":
// -1} only "a" is kept.
void SttLatencyTelemetry::on_server_startup(const base::Json& server_timing) {
  if (server_startup_recorded_ || closed_) return;
  if (!server_timing.is_object()) return;
  const auto startup = server_timing.find("startup");
  if (startup == server_timing.end() || !startup->is_object()) return;
  base::Json phases = base::Json::object();
  for (const auto& [name, value] : startup->items()) {
    if (non_negative_int(value)) phases[name] = value;
  }
  // Nothing valid yet: a later frame is looked at again.
  if (phases.empty()) return;
  // Set only once a valid phase was found, and set with output off too; from here on later frames
  // are ignored at the first test.
  server_startup_recorded_ = true;
  base::Json out = row("server_startup");
  out["phases_ms"] = phases;
  const auto stall = server_timing.find("loop_stall_max_ms");
  if (stall != server_timing.end() && non_negative_int(*stall)) out["loop_stall_max_ms"] = *stall;
  write(out);
}

// Writes a row at every call with a name; repeated names are not filtered out.
void SttLatencyTelemetry::on_upstream_provider(std::string_view provider) {
  if (!enabled() || provider.empty()) return;
  base::Json out = row("upstream_provider");
  out["provider"] = std::string(provider);
  write(out);
}

// Needs at least one of the two values; the one that is unknown is written as null.
void SttLatencyTelemetry::on_session_model(std::optional<std::string> speech_model, std::optional<bool> medical_mode,
                                           bool announced) {
  if (!enabled() || (!speech_model && !medical_mode)) return;
  base::Json out = row("stt_session_model");
  out["speech_model"] = speech_model ? base::Json(*speech_model) : base::Json(nullptr);
  out["medical_mode"] = medical_mode ? base::Json(*medical_mode) : base::Json(nullptr);
  out["announced"] = announced;
  write(out);
}

// If the first connect takes 420 ms and a later one 95, both rows say 420 for ws_handshake_ms, and
// so does figures(). ws_open_ms belongs to the current call.
void SttLatencyTelemetry::on_upstream_connected(std::int64_t handshake_ms, std::optional<std::int64_t> ws_open_ms) {
  if (closed_) return;
  // The cold start of the writer's first connect; recoveries keep it.
  if (!ws_handshake_ms_) ws_handshake_ms_ = handshake_ms;
  if (!enabled()) return;
  base::Json out = row("ws_handshake");
  out["ws_handshake_ms"] = *ws_handshake_ms_;
  if (ws_open_ms) out["ws_open_ms"] = *ws_open_ms;
  write(out);
}

// Leaves only a row and touches no counter, so reconnects do not show in figures(). An absent or
// empty exc_type leaves its key out.
void SttLatencyTelemetry::on_reconnect(std::int64_t attempt, std::string_view cap, std::string_view reason,
                                       std::string_view source, std::string_view phase, double uptime_s,
                                       std::int64_t tokens, std::optional<std::string> exc_type) {
  if (!enabled()) return;
  base::Json out = row("reconnect");
  out["attempt"] = attempt;
  out["cap"] = std::string(cap);
  out["reason"] = std::string(reason);
  out["source"] = std::string(source);
  out["phase"] = std::string(phase);
  out["uptime_s"] = rounded(uptime_s, 10.0);
  out["tokens"] = tokens;
  if (exc_type && !exc_type->empty()) out["exc_type"] = *exc_type;
  write(out);
}

// retryable is written as the JSON value received, whatever its type. The message is limited to
// 300 characters to keep the row short.
void SttLatencyTelemetry::on_proxy_error(std::string_view code, std::string_view reason, std::string_view message,
                                         const base::Json& retryable) {
  if (!enabled()) return;
  base::Json out = row("proxy_error");
  out["code"] = std::string(code);
  out["reason"] = std::string(reason);
  out["message"] = cut(message, 300);
  out["retryable"] = retryable;
  out["source"] = "backend";
  write(out);
}

void SttLatencyTelemetry::on_reconnected(std::int64_t attempts, double uptime_s, std::int64_t tokens) {
  if (!enabled()) return;
  base::Json out = row("reconnected");
  out["attempts"] = attempts;
  out["uptime_s"] = rounded(uptime_s, 10.0);
  out["tokens"] = tokens;
  write(out);
}

// The server's values are copied unchecked, so a null stays a null. uptime_s gets the name
// server_uptime_s, apart from the uptime_s of the reconnect rows, and is not rounded.
void SttLatencyTelemetry::on_session_summary(const base::Json& outcome, const base::Json& upstream_connects,
                                             const base::Json& relay_errors_total, const base::Json& provider_errors,
                                             const base::Json& uptime_s, const base::Json& terminal_reason) {
  if (!enabled()) return;
  base::Json out = row("server_session_summary");
  out["outcome"] = outcome;
  out["upstream_connects"] = upstream_connects;
  out["relay_errors_total"] = relay_errors_total;
  out["provider_errors"] = provider_errors;
  out["server_uptime_s"] = uptime_s;
  out["terminal_reason"] = terminal_reason;
  write(out);
}

// Only the detail is shortened, to 300 characters; code, reason and source are written whole.
void SttLatencyTelemetry::on_terminal_failure(std::string_view code, std::string_view reason, bool retryable,
                                              std::int64_t attempts, std::string_view source, std::string_view detail) {
  if (!enabled()) return;
  base::Json out = row("terminal_failure");
  out["code"] = std::string(code);
  out["reason"] = std::string(reason);
  out["retryable"] = retryable;
  out["attempts"] = attempts;
  out["source"] = std::string(source);
  out["detail"] = cut(detail, 300);
  write(out);
}

// Writes the totals and releases the file. The memory figures are not cleared and can be read
// afterwards. A second call finds no file and adds no row.
void SttLatencyTelemetry::close() {
  if (!enabled()) {
    closed_ = true;
    return;
  }
  base::Json out = row("session_end");
  out["total_chunks_sent"] = chunk_idx_;
  out["total_tokens"] = token_idx_;
  out["audio_ms_sent_total"] = audio_ms_sent_total_;
  write(out);
  // Taken only after write() has returned, because write() locks lock_ itself.
  const std::lock_guard guard(lock_);
  if (file_) {
    file_->flush();
    file_->close();
    if (!*file_) logger().debug("STT latency telemetry close raised");
  }
  file_.reset();
  closed_ = true;
}

// Returns a copy; an unknown kind gives an empty list, just like a known kind without samples.
std::vector<std::int64_t> SttLatencyTelemetry::word_lag_ms_samples(std::string_view kind) const {
  const auto found = word_lag_samples_by_kind_.find(kind);
  return found == word_lag_samples_by_kind_.end() ? std::vector<std::int64_t>() : found->second;
}

// Converts the whole milliseconds to doubles. A figure that was never measured is not assigned, so
// it keeps the default of SttLatencyFigures instead of a made-up 0.
SttLatencyFigures SttLatencyTelemetry::figures() const {
  SttLatencyFigures out;
  out.audio_ms_sent_total = static_cast<double>(audio_ms_sent_total_);
  out.total_chunks_sent = chunk_idx_;
  if (first_token_latency_ms_) out.first_token_latency_ms = static_cast<double>(*first_token_latency_ms_);
  if (last_text_delta_lag_ms_) out.last_text_delta_lag_ms = static_cast<double>(*last_text_delta_lag_ms_);
  for (std::int64_t sample : streaming_lag_samples_) out.streaming_lag_ms_samples.push_back(static_cast<double>(sample));
  if (ws_handshake_ms_) out.ws_handshake_ms = static_cast<double>(*ws_handshake_ms_);
  return out;
}

}  // namespace corvane
