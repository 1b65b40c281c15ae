#pragma once
// Which pause classes the engine reports to the proxy as `vad_pause` frames,
// so that a turn closes on the engine's own pause detection. The proxy owns
// the policy and announces it in `force_endpoint_policy`; the engine mirrors
// it, unless STT_VAD_PAUSE_REPORT_POLICY pins one locally. While the proxy's
// `request_vad_pause` is open (armed), the next pause at least as deep as
// the armed floor is reported: the short pause by default, because the
// first silence (trailing) is often the gap before a spoken "period", and a
// cut there splits the mark from its sentence.
//
// Pure functions over constants; the only input besides the arguments is
// the environment. Any thread.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

inline constexpr std::string_view VAD_PAUSE_TRAILING = "trailing";
inline constexpr std::string_view VAD_PAUSE_SHORT = "short_pause";
inline constexpr std::string_view VAD_PAUSE_SOFT = "soft_pause";
inline constexpr std::string_view VAD_PAUSE_HARD = "hard_pause";
inline constexpr std::string_view VAD_PAUSE_STOP = "stop";
inline constexpr std::string_view VAD_PAUSE_SPEAKING = "speaking";

// Shallowest first.
inline constexpr std::array<std::string_view, 4> PAUSE_DEPTHS = {VAD_PAUSE_TRAILING, VAD_PAUSE_SHORT, VAD_PAUSE_SOFT,
                                                                 VAD_PAUSE_HARD};
inline constexpr std::string_view DEFAULT_ARMED_REPLY_STATE = VAD_PAUSE_SHORT;

using PauseStateSet = std::set<std::string, std::less<>>;

// True for the four pause depths (exact, lower-case texts).
bool is_pause_state(std::string_view state);

enum class VadPauseReportPolicy { OFF, LONG_TURN, HARD_PAUSE, SOFT_PAUSE };

// "off", "long_turn", "hard_pause", "soft_pause".
std::string_view wire_value(VadPauseReportPolicy policy);

// The policy whose wire text equals `raw` trimmed and lower-cased; OFF for
// anything else (null, empty, "server", other words). A value that is not
// text is taken by its text form, which is no policy's.
VadPauseReportPolicy parse_vad_pause_report_policy(const base::Json& raw);
VadPauseReportPolicy parse_vad_pause_report_policy_text(std::string_view raw);

// False for OFF only.
bool is_on(VadPauseReportPolicy policy);

// Whether a pause of `state` (a lower-case wire text, compared unchanged)
// goes upstream. While armed only `armed_states` decides; "stop" goes under
// every policy but OFF.
bool should_report(VadPauseReportPolicy policy, std::string_view state, bool armed,
                   const PauseStateSet& armed_states);
// The same with the armed set fixed when the engine started.
bool should_report(VadPauseReportPolicy policy, std::string_view state, bool armed);

// STT_VAD_PAUSE_REPORT_POLICY, read now: nothing when unset, empty or
// "server" (follow the proxy); else the policy it names (OFF for other
// words).
std::optional<VadPauseReportPolicy> local_policy_override();

// The local pin when there is one, else the proxy's announcement parsed;
// an absent announcement gives OFF.
VadPauseReportPolicy resolve_pause_policy(const base::Json* server_announced);

// STT_VAD_ARMED_REPLY_STATE, read now, trimmed and lower-cased, when it is a
// pause depth; else "short_pause".
std::string armed_reply_state();

// `min_state` and every deeper depth; from armed_reply_state() when
// `min_state` is not a pause depth.
PauseStateSet armed_reportable_states(std::optional<std::string_view> min_state = std::nullopt);

// armed_reportable_states() as it was on the first call (the engine's
// start); a later change of the variable needs a restart.
const PauseStateSet& armed_reportable_states_at_start();

}  // namespace corvane
