#pragma once
// Whether the service stages a requested target version now.
#include <cstdint>
#include <optional>
#include <string_view>

#include "updater/layout/install_layout.h"
#include "updater/pipe/pipe_protocol.h"
#include "updater/status/status_record.h"

namespace ovelin::updater {

enum class TargetDecisionKind { start, already_installed, downgrade_refused, in_progress, backing_off };

std::string_view TargetDecisionName(TargetDecisionKind decision);

inline constexpr std::int64_t kRequiredBackOffSeconds = 300;
inline constexpr std::int64_t kEagerBackOffSeconds = 3600;

// The first rule that applies: the active version itself; older than the
// active one; a user download waited for (this target: in progress); an
// attempt running; this target failed a short while ago (not "interrupted";
// 300 s required, 3600 s eager; one stamped in the future, the clock set
// back, backs off too); else start.
TargetDecisionKind TargetDecision(const StatusRecord& status, const std::optional<AppVersion>& active,
                                  const AppVersion& requested, TargetUrgency urgency, std::int64_t now);

}  // namespace ovelin::updater
