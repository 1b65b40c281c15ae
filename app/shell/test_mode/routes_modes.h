#pragma once
// The test-automation routes of the edit modes, against the canned doubles
// of a test-mode run: "POST /testcmd/start_dareduziv_mode" arms Flow (over
// the body's macro) or the contextual edit as their hotkeys would;
// "POST /testcmd/flow" runs one Flow fill of the focused field and
// "POST /testcmd/contextual_edit" one contextual edit, each scripted by the
// request.
#include "app/shell/test_mode/routes_dictation.h"

namespace app {

// The settle delay of the edit routes before their closing read.
inline constexpr std::chrono::milliseconds kTestModeEditSettle{200};

void addModeRoutes(TestModeServer& server, TestModeRouteDeps deps);

class DareduzivEditModes;
class DareduzivSessionController;

// Clears Flow and the contextual edit from the dictation, as if a fresh
// session had just begun without the engine: no macro, no armed mode, no
// undo records, the state active with no text, the session running.
void resetEditModes(DareduzivSessionController& controller, DareduzivEditModes& modes);

}  // namespace app
