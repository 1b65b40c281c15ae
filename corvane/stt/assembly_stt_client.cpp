#include "corvane/stt/assembly_stt_client.h"

#include <chrono>
#include <utility>

#include "base/json.h"
#include "corvane/stt/assembly/command_split.h"
#include "corvane/stt/assembly/stop_wait.h"
#include "corvane/stt/assembly/streaming_deltas.h"
#include "corvane/stt/assembly/text_delta_frame.h"
#include "corvane/stt/assembly/turn_metadata.h"
#include "corvane/stt/assembly/u3pro_deltas.h"

namespace corvane {

namespace {

constexpr std::string_view kLogPrefix = "V STT";

}  // namespace

AssemblySttClient::AssemblySttClient(SttClientConfig config, SttClientServices services, SttReconnectSettings settings)
    : BaseSttClient(std::move(config), ASSEMBLY_ENDPOINT_PATH, std::move(services), settings),
      settings_(assembly::AssemblySettings::from_environment()),
      u3pro_(assembly::is_u3pro_family_model(settings_.model)) {
  assembly::log_stream_config(kLogPrefix, settings_);
}

namespace {

std::optional<std::string> unless_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

void AssemblySttClient::set_prompt(std::optional<std::string> prompt) { prompt_ = unless_empty(std::move(prompt)); }

void AssemblySttClient::set_agent_context(std::optional<std::string> agent_context) {
  agent_context_ = unless_empty(std::move(agent_context));
}

void AssemblySttClient::set_keyterms(std::span<const std::string> keyterms) {
  keyterms_ = assembly::dedupe_keyterm_phrases(keyterms);
}

void AssemblySttClient::set_voice_commands(std::span<const std::string> phrases) {
  voice_commands_ = assembly::dedupe_keyterm_phrases(phrases);
}

void AssemblySttClient::set_commit_spellcheck(assembly::CommitSpellcheckBuilder builder) {
  commit_spellcheck_ = std::move(builder);
}

void AssemblySttClient::set_command_phrases(std::span<const std::u32string> phrases) {
  tables_.set_command_phrases(phrases);
}

void AssemblySttClient::set_parameterized_starters(std::span<const std::u32string> phrases) {
  tables_.set_parameterized_starters(phrases);
}

void AssemblySttClient::set_newline_command_phrases(std::span<const std::u32string> phrases) {
  tables_.set_newline_command_phrases(phrases);
}

void AssemblySttClient::set_dedup_command_vocab(std::span<const std::u32string> phrases) {
  tables_.set_dedup_command_vocab(phrases);
}

base::Json AssemblySttClient::build_config_frame() const {
  assembly::AssemblyConfigFrameValues values;
  values.model = settings_.model;
  values.use_medical_mode = settings_.use_medical_mode;
  values.prompt = prompt_;
  values.agent_context = agent_context_;
  values.keyterms = keyterms_;
  values.voice_commands = voice_commands_;
  values.commit_spellcheck = assembly::commit_spellcheck_entry(kLogPrefix, commit_spellcheck_);
  // Never another provider's fallback, so no failover mark.
  SttConfigFrameBase base = config_frame_base();
  base.failover_from.clear();
  return assembly::assembly_config_frame(values, base);
}

std::optional<std::u32string> AssemblySttClient::handle_text_delta(const base::Json& frame) {
  const assembly::TextDeltaFrame parsed = assembly::read_text_delta_frame(frame);
  if (!u3pro_) return assembly::handle_text_delta_streaming(parsed, state_);
  const assembly::U3ProSettings u3pro{settings_.debug_partials, settings_.turn_replace_enabled,
                                      settings_.text_dedup_enabled};
  return assembly::handle_text_delta_u3pro(parsed, u3pro, tables_, state_,
                                           assembly::DeltaLogContext{kLogPrefix, session_id()});
}

bool AssemblySttClient::is_end_of_turn(const base::Json& frame) {
  return assembly::read_text_delta_frame(frame).end_of_turn;
}

TextDeltaReading AssemblySttClient::read_text_delta(const base::Json& frame) {
  TextDeltaReading reading;
  if (std::optional<std::u32string> text = handle_text_delta(frame); text && !text->empty()) {
    if (u3pro_ && !tables_.command_phrases.phrases.empty()) {
      reading.segments = assembly::split_at_command_boundaries(*text, tables_.command_phrases.phrases);
    } else {
      reading.segments.push_back(std::move(*text));
    }
  }
  reading.end_of_turn = is_end_of_turn(frame);
  // Read after the delta, so the streamed words include this frame's.
  if (reading.end_of_turn) {
    reading.final_metadata = assembly::final_turn_metadata(assembly::read_text_delta_frame(frame),
                                                           settings_.turn_replace_enabled && u3pro_, state_);
  }
  return reading;
}

void AssemblySttClient::on_session_created() { state_.reset_turn_state(); }

double AssemblySttClient::stop_task_wait_s() const {
  const SttStopTimings& stop = stop_timings();
  return assembly::stop_task_wait_s(assembly::SttStopDurations{
      stop.send_drain_timeout_s, stop.stop_silence_pad_s, stop.drain_timeout_s, stop.warm_segment_done_timeout_s,
      std::chrono::duration<double>(socket_limits().close_timeout).count()});
}

void AssemblySttClient::flush_holdback_on_stop() {
  if (const auto frame = assembly::holdback_flush_frame(u3pro_, state_, assembly::DeltaLogContext{kLogPrefix, session_id()})) {
    emit_text_delta(*frame);
  }
}

}  // namespace corvane
