#pragma once
// The test-automation routes of the dictation path: health, the focused
// field's read, the reset of the voice-command state, and
// "POST /testcmd/process", which runs voice-command detection on a text as
// if it had been dictated and carries the result out on the focused field,
// and "POST /testcmd/bpe", one background post-edit pass over the focused
// field's text answered by the canned engine port's scripted edits.
#include <chrono>
#include <functional>

namespace app {

class Scheduler;
class TestModeServer;
class TestModeServices;

struct TestModeRouteDeps {
  TestModeServices& services;
  // The settle delays before a route's closing read.
  Scheduler& scheduler;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// The wait after a route's work before its closing read of the field.
inline constexpr std::chrono::milliseconds kTestModeSettle{250};
// The windows of GET /testcmd/focused on each side of the caret.
inline constexpr std::int64_t kTestModeFocusedWindow = 32768;

void addDictationRoutes(TestModeServer& server, TestModeRouteDeps deps);

}  // namespace app
