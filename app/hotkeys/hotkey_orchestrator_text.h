#pragma once
// The texts the hotkey orchestrator's log lines share across its sources.
#include <string>
#include <string_view>

#include "app/core/failures/failures.h"

namespace app::hotkey_orchestrator_text {

inline constexpr std::string_view kTag = "HotkeyOrch";

inline std::string flag(bool value) { return value ? "true" : "false"; }

inline std::string failureText(const Outcome<Unit>& outcome) { return toUtf8(outcome.failure().message()); }

}  // namespace app::hotkey_orchestrator_text
