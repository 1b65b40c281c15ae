/*
 * Turns policy text from the environment or the proxy into a VadPauseReportPolicy, then decides
 * from it whether a pause state is reported. Text is folded before it is matched against
 * wire_value, so parsing and naming share one spelling table. A local pin is consulted before the
 * announcement. The armed set is a tail of PAUSE_DEPTHS, so that array's order decides which
 * states count as deeper.
 */
#include "corvane/audio/vad_pause_policy.h"

#include <algorithm>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/config.h"

namespace corvane {

namespace {

// Trimmed and lower-cased with the full case mapping, as the texts are
// compared.
std::string folded(std::string_view text) {
  const std::string_view trimmed = strip_whitespace(text);
  // Malformed bytes skip the case mapping and come back only trimmed; such text equals no wire
  // word, so policy parsing ends at OFF.
  if (!base::is_valid_utf8(trimmed)) return std::string(trimmed);
  return base::u32_to_utf8(base::unicode::to_lower(base::utf8_to_u32(trimmed)));
}

}  // namespace

bool is_pause_state(std::string_view state) {
  return std::find(PAUSE_DEPTHS.begin(), PAUSE_DEPTHS.end(), state) != PAUSE_DEPTHS.end();
}

std::string_view wire_value(VadPauseReportPolicy policy) {
  switch (policy) {
    case VadPauseReportPolicy::OFF: return "off";
    case VadPauseReportPolicy::LONG_TURN: return "long_turn";
    case VadPauseReportPolicy::HARD_PAUSE: return "hard_pause";
    case VadPauseReportPolicy::SOFT_PAUSE: return "soft_pause";
  }
  return "off";
}

VadPauseReportPolicy parse_vad_pause_report_policy_text(std::string_view raw) {
  const std::string text = folded(raw);
  for (VadPauseReportPolicy policy : {VadPauseReportPolicy::OFF, VadPauseReportPolicy::LONG_TURN,
                                      VadPauseReportPolicy::HARD_PAUSE, VadPauseReportPolicy::SOFT_PAUSE}) {
    if (text == wire_value(policy)) return policy;
  }
  return VadPauseReportPolicy::OFF;
}

VadPauseReportPolicy parse_vad_pause_report_policy(const base::Json& raw) {
  if (raw.is_null()) return VadPauseReportPolicy::OFF;
  if (raw.is_string()) return parse_vad_pause_report_policy_text(raw.get_ref<const std::string&>());
  return parse_vad_pause_report_policy_text(raw.dump());
}

bool is_on(VadPauseReportPolicy policy) { return policy != VadPauseReportPolicy::OFF; }

bool should_report(VadPauseReportPolicy policy, std::string_view state, bool armed,
                   const PauseStateSet& armed_states) {
  if (policy == VadPauseReportPolicy::OFF) return false;
  // Tested before the armed set, which armed_reportable_states builds from PAUSE_DEPTHS and which
  // therefore never holds "stop".
  if (state == VAD_PAUSE_STOP) return true;
  // Returns before the policy comparisons: under LONG_TURN an armed "soft_pause" is reported if
  // the set holds it, while unarmed it is not.
  if (armed) return armed_states.find(state) != armed_states.end();
  if (policy == VadPauseReportPolicy::HARD_PAUSE) return state == VAD_PAUSE_HARD;
  if (policy == VadPauseReportPolicy::SOFT_PAUSE) return state == VAD_PAUSE_SOFT || state == VAD_PAUSE_HARD;
  return false;
}

bool should_report(VadPauseReportPolicy policy, std::string_view state, bool armed) {
  return should_report(policy, state, armed, armed_reportable_states_at_start());
}

std::optional<VadPauseReportPolicy> local_policy_override() {
  const std::string pinned = folded(env_str("STT_VAD_PAUSE_REPORT_POLICY", "server"));
  if (pinned.empty() || pinned == "server") return std::nullopt;
  return parse_vad_pause_report_policy_text(pinned);
}

VadPauseReportPolicy resolve_pause_policy(const base::Json* server_announced) {
  // Tests presence, not value: a pin of "off" yields an engaged optional holding OFF, which still
  // beats an announced "hard_pause".
  if (const std::optional<VadPauseReportPolicy> pinned = local_policy_override()) return *pinned;
  if (!server_announced) return VadPauseReportPolicy::OFF;
  return parse_vad_pause_report_policy(*server_announced);
}

std::string armed_reply_state() {
  const std::string floor = folded(env_str("STT_VAD_ARMED_REPLY_STATE", DEFAULT_ARMED_REPLY_STATE));
  return is_pause_state(floor) ? floor : std::string(DEFAULT_ARMED_REPLY_STATE);
}

PauseStateSet armed_reportable_states(std::optional<std::string_view> min_state) {
  const std::string floor = min_state && is_pause_state(*min_state) ? std::string(*min_state) : armed_reply_state();
  // The floor is a pause depth on both branches, so the search succeeds and the set is never
  // empty; "soft_pause" gives soft_pause and hard_pause.
  const auto from = std::find(PAUSE_DEPTHS.begin(), PAUSE_DEPTHS.end(), floor);
  return PauseStateSet(from, PAUSE_DEPTHS.end());
}

const PauseStateSet& armed_reportable_states_at_start() {
  // Initialised once, even with concurrent first callers, so the returned reference stays valid
  // and unchanged.
  static const PauseStateSet states = armed_reportable_states();
  return states;
}

}  // namespace corvane
