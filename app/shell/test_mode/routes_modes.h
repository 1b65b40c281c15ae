#pragma once
// The test-automation routes of the edit modes: "POST /testcmd/contextual_edit"
// runs one contextual edit on the focused field against the canned
// classifier of a test-mode run, scripted by the request;
// "POST /testcmd/scratchpad_edit" edits the open scratchpad as the
// overlay's pad does.
#include "app/shell/test_mode/routes_dictation.h"

namespace app {

// The settle delay of the edit routes before their closing read.
inline constexpr std::chrono::milliseconds kTestModeEditSettle{200};

void addModeRoutes(TestModeServer& server, TestModeRouteDeps deps);

}  // namespace app
