#pragma once
// The test-automation routes of the scratchpad: "POST /testcmd/scratchpad"
// opens the pad as the spoken command does, transfers its text at once or
// only reports its state; "POST /testcmd/scratchpad_edit" edits the open
// pad as the overlay's pad does; "POST /testcmd/scratchpad_session" starts
// or stops a session's pad capture without the engine.
#include <chrono>

#include "app/shell/test_mode/routes_dictation.h"

namespace app {

// The wait after a session start or stop before the state is read.
inline constexpr std::chrono::milliseconds kTestModeScratchpadSettle{400};

void addScratchpadRoutes(TestModeServer& server, TestModeRouteDeps deps);

}  // namespace app
