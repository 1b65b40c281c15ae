#include "corvane/session/engine_commit_profile.h"

#include <algorithm>
#include <cmath>

#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"
#include "corvane/config/engine_log.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"

namespace corvane {
namespace {

using engine_log::logger;

// A finite number, or none.
std::optional<double> finite_number(const base::Json& value) {
  std::optional<double> number;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    number = parse_float_text(value.get<std::string>());
  }
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::string or_dash(const std::optional<std::string>& text) { return text ? *text : std::string("-"); }

}  // namespace

bool profile_flag(const EnvLookup& getenv, std::string_view name, bool default_value) {
  const std::optional<std::string> raw = getenv ? getenv(name) : std::nullopt;
  if (!raw) return default_value;
  return parse_bool_text(*raw).value_or(default_value);
}

bool final_only_commits_for(const EnvLookup& getenv, std::optional<std::string_view> announced_mode) {
  const std::optional<std::string> pin = getenv ? getenv(PARTIAL_COMMITS_ENV) : std::nullopt;
  return resolve_final_only_commits(pin ? std::optional<std::string_view>(*pin) : std::nullopt, announced_mode);
}

std::int64_t profile_knob(const EnvLookup& getenv, std::string_view name, std::int64_t default_value,
                          std::int64_t min_value, std::int64_t max_value) {
  const std::optional<std::string> raw = getenv ? getenv(name) : std::nullopt;
  if (!raw) return default_value;
  const std::optional<std::int64_t> parsed = parse_int_text(*raw);
  if (!parsed) return default_value;
  return std::clamp(*parsed, min_value, max_value);
}

CommitProfile commit_mode_profile(bool final_only, bool coarse_segments, std::optional<std::int64_t> default_age_ms,
                                  std::optional<std::int64_t> default_while_speaking_ms, const EnvLookup& getenv) {
  CommitProfile profile;
  if (final_only) {
    const std::int64_t backstop = profile_knob(getenv, kFinalOnlyMaxPendingAgeEnv, 10000, 1000, 60000);
    profile.max_pending_age_ms = backstop;
    profile.max_pending_age_while_speaking_ms = backstop;
    logger().info("U3-Pro final-only commits: partial gates off, backstop={}ms", backstop);
    return profile;
  }
  if (coarse_segments) {
    const std::int64_t max_age = profile_knob(getenv, kMaxPendingAgeEnv, 2800, 200, 30000);
    const std::int64_t speaking = profile_knob(getenv, kMaxPendingAgeWhileSpeakingEnv, 2900, 200, 30000);
    profile.max_pending_age_ms = max_age;
    profile.max_pending_age_while_speaking_ms = std::max(speaking, max_age);
    profile.word_count_settle_ms = profile_knob(getenv, kWordCountSettleEnv, 300, 0, 5000);
    logger().info("U3-Pro partial backstop active: max_age={}ms max_age_speaking={}ms word_count_settle={}ms", max_age,
                  speaking, profile.word_count_settle_ms);
    return profile;
  }
  profile.max_pending_age_ms = default_age_ms.value_or(1500);
  profile.max_pending_age_while_speaking_ms =
      std::max(default_while_speaking_ms.value_or(2200), profile.max_pending_age_ms);
  return profile;
}

PauseKnobs apply_remote_vad_knobs(const base::Json& config, PauseKnobs current) {
  if (!config.is_object()) return current;
  struct Knob {
    const char* key;
    double PauseKnobs::*field;
    double min_value;
    double max_value;
  };
  static constexpr Knob kKnobs[] = {
      {"vad_soft_pause_ms", &PauseKnobs::soft_pause_ms, 50.0, 2000.0},
      {"vad_hard_pause_ms", &PauseKnobs::hard_pause_ms, 100.0, 5000.0},
      {"vad_speech_threshold", &PauseKnobs::speech_threshold, 0.0, 1.0},
  };
  for (const Knob& knob : kKnobs) {
    const auto found = config.find(knob.key);
    if (found == config.end() || found->is_null()) continue;
    // A value that is not a finite number would pass any clamp unchanged.
    if (const std::optional<double> value = finite_number(*found)) {
      current.*knob.field = std::clamp(*value, knob.min_value, knob.max_value);
    }
  }
  if (current.soft_pause_ms >= current.hard_pause_ms) {
    current.soft_pause_ms = std::max(50.0, current.hard_pause_ms - 50.0);
  }
  return current;
}

// -- Over the engine ----------------------------------------------------------------

base::Json SessionArmFields::to_json() const {
  base::Json fields = base::Json::object();
  fields["commit_mode"] = commit_mode;
  fields["force_endpoint_policy"] = base::json_or_null(force_endpoint_policy);
  fields["turn_protocol_v2"] = base::json_or_null(turn_protocol_v2);
  fields["turn_lifecycle_telemetry"] = base::json_or_null(turn_lifecycle_telemetry);
  fields["confirm_turn_head"] = base::json_or_null(confirm_turn_head);
  fields["shadow_stream"] = base::json_or_null(shadow_stream);
  fields["stt_model"] = base::json_or_null(stt_model);
  fields["medical_mode"] = base::json_or_null(medical_mode);
  return fields;
}

TurnTimingArm SessionArmFields::turn_timing_arm() const {
  return TurnTimingArm{
      .commit_mode = commit_mode,
      .force_policy = force_endpoint_policy,
      .turn_protocol_v2 = turn_protocol_v2,
      .confirm_turn_head = confirm_turn_head,
      .stt_model = stt_model,
      .medical_mode = medical_mode,
      .turn_lifecycle_telemetry = turn_lifecycle_telemetry,
  };
}

void apply_commit_mode_profile(Corvane::Impl& impl) {
  EngineRecognitionSide& recognition = impl.recognition;
  const CommitProfile profile = commit_mode_profile(
      recognition.final_only_commits, recognition.coarse_segment_stt, impl.knobs.default_llm_max_pending_age_ms,
      impl.knobs.default_llm_max_pending_age_while_speaking_ms, impl.services.getenv);
  impl.session.llm_max_pending_age_ms = profile.max_pending_age_ms;
  recognition.max_pending_age_while_speaking_ms = profile.max_pending_age_while_speaking_ms;
  recognition.u3pro_word_count_settle_ms = profile.word_count_settle_ms;
  // The token path is built after the construction's first refresh.
  if (impl.token_path) {
    impl.token_path->scheduler().set_max_pending_age_while_speaking_ms(
        static_cast<double>(recognition.max_pending_age_while_speaking_ms));
  }
}

void apply_server_session_config(Corvane::Impl& impl, const SttSessionConfig& config) {
  EngineRecognitionSide& recognition = impl.recognition;
  recognition.stt_session_config = config;
  // Only the coarse-segment path takes an arm.
  if (!recognition.coarse_segment_stt) return;
  const bool final_only = final_only_commits_for(
      impl.services.getenv, config.commit_mode ? std::optional<std::string_view>(*config.commit_mode) : std::nullopt);
  logger().info(
      "Session arm from Vestrel: commit_mode={} -> final_only={} policy={} turn_lifecycle_telemetry={} "
      "shadow_stream={}",
      or_dash(config.commit_mode), base::bool_text(final_only), or_dash(config.force_endpoint_policy),
      config.turn_lifecycle_telemetry ? std::string(base::bool_text(*config.turn_lifecycle_telemetry))
                                      : std::string("None"),
      or_dash(config.shadow_stream));
  if (final_only != recognition.final_only_commits) {
    recognition.final_only_commits = final_only;
    apply_commit_mode_profile(impl);
  }
  stamp_turn_timing_arm(impl);
}

void stamp_turn_timing_arm(Corvane::Impl& impl) {
  const SessionArmFields arm = session_arm_fields(impl);
  impl.turn_timings.for_session()->set_arm(arm.turn_timing_arm());
}

SttModelFields stt_model_fields(const Corvane::Impl& impl) {
  const std::optional<SttSessionConfig>& announced = impl.recognition.stt_session_config;
  const SttClient* client = impl.recognition.stt_client.get();
  SttModelFields fields;
  fields.stt_model = announced ? announced->speech_model : std::nullopt;
  if (!fields.stt_model && client) fields.stt_model = client->speech_model();
  fields.medical_mode = announced ? announced->medical_mode : std::nullopt;
  if (!fields.medical_mode && client) fields.medical_mode = client->medical_mode();
  return fields;
}

SessionArmFields session_arm_fields(const Corvane::Impl& impl) {
  const std::optional<SttSessionConfig>& announced = impl.recognition.stt_session_config;
  const SttClient* client = impl.recognition.stt_client.get();
  SessionArmFields arm;
  arm.commit_mode = impl.recognition.final_only_commits ? COMMIT_MODE_FINAL_ONLY : COMMIT_MODE_PARTIAL;
  if (const std::optional<VadPauseReportPolicy> policy = client ? client->vad_pause_policy() : std::nullopt) {
    arm.force_endpoint_policy = std::string(wire_value(*policy));
  }
  if (announced) {
    arm.turn_protocol_v2 = announced->turn_protocol_v2();
    arm.turn_lifecycle_telemetry = announced->turn_lifecycle_telemetry;
    arm.confirm_turn_head = announced->confirm_turn_head;
    arm.shadow_stream = announced->shadow_stream;
  }
  const SttModelFields model = stt_model_fields(impl);
  arm.stt_model = model.stt_model;
  arm.medical_mode = model.medical_mode;
  return arm;
}

}  // namespace corvane
