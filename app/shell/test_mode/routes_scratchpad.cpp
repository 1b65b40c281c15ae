/*
 * Drives the scratchpad and its part of a session for a test. One route opens, transfers or
 * reports the pad, one edits its text, and one starts or stops the capture of a session; each then
 * replies with the state as it stands after the work. The pad controller does the work, while its
 * text is read separately through the services' pad buffer, which may be absent. A session start
 * first runs the full stop and then the edit modes' reset, so it does not build on an earlier
 * session.
 */
#include "app/shell/test_mode/routes_scratchpad.h"

#include <string>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/shell/test_mode/routes_modes.h"
#include "app/shell/test_mode/test_mode_replies.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/test_mode/test_mode_services.h"
#include "app/store/records/json_out.h"

namespace app {
namespace {

QCoro::Task<TestModeReply> scratchpadAction(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  const std::string action = bodyString(body, "action").value_or("");
  // "state" has no branch of its own below: it passes this check, changes nothing and falls
  // through to the report.
  if (action != "open" && action != "transfer" && action != "state") {
    co_return TestModeReply::error(400, "unknown_scratchpad_action");
  }
  ScratchpadController& pad = required(deps.services.scratchpad(), "the scratchpad");
  if (action == "open") {
    co_await pad.openByVoice();
  } else if (action == "transfer") {
    // At once: a test has no dictation in flight to wait for.
    co_await pad.transfer(false, false);
  }
  // Fetched after the action, so the length is that of the pad as the action left it; without a
  // buffer the length is reported as 0.
  const PadBuffer* buffer = deps.services.padBuffer();
  base::Json reply = base::Json::object();
  reply["phase"] = std::string(memberName(pad.state()->phase));
  reply["lastError"] = jsonOrNull(pad.state()->lastError);
  reply["bufferLength"] = buffer != nullptr ? static_cast<std::int64_t>(buffer->text().size()) : 0;
  reply["bufferActive"] = deps.services.padIsDictationTarget();
  co_return TestModeReply::json(std::move(reply));
}

// An edit of the open pad, as the overlay's pad sends it: the text with the
// caret at its end.
QCoro::Task<TestModeReply> scratchpadEdit(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  ScratchpadController* pad = deps.services.scratchpad();
  const auto text = body.find("text");
  // One answer covers four cases: no pad, no text key, a text of another type, and a pad that is
  // neither open nor flushing. The order matters, as the later tests use the pointer and the
  // iterator the earlier ones check.
  if (pad == nullptr || text == body.end() || !text->is_string() || !pad->isOpenOrFlushing()) {
    co_return TestModeReply::error(400, "An open scratchpad and text are required");
  }
  const Text edit = toText(text->get<std::string>());
  // Start and end are the same, which makes a caret and not a selection: "abc" gives 3 and 3. The
  // position counts the Text's units, not the UTF-8 bytes of the body.
  const auto end = static_cast<std::int64_t>(edit.size());
  pad->applyPadEdit(edit, end, end);
  const PadBuffer* buffer = deps.services.padBuffer();
  base::Json reply = base::Json::object();
  reply["scratchpad"] =
      scratchpadJson(pad->state(), buffer != nullptr ? buffer->text() : Text{}, deps.services.overlayVisible());
  co_return TestModeReply::json(std::move(reply));
}

// The end of a session as the pad sees it: not running, the pad closed
// from its own side (its text discarded), the stop handled and capture
// ended.
void stopPadSession(DareduzivSessionController& controller, ScratchpadController& pad) {
  // The session is marked as not running before the pad is told, so the pad's own steps already
  // find it ended.
  controller.core().setSessionRunning(false);
  pad.closeFromPad();
  pad.onSessionStopped();
  pad.endSessionCapture();
}

QCoro::Task<TestModeReply> scratchpadSession(TestModeRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  const std::string action = bodyString(body, "action").value_or("");
  if (action != "start" && action != "stop") {
    base::Json reply = base::Json::object();
    reply["error"] = "bad_action";
    reply["detail"] = "Body.action must be \"start\" or \"stop\".";
    co_return TestModeReply::json(std::move(reply), 400);
  }
  DareduzivSessionController& controller = required(deps.services.dictation(), "the dictation controller");
  ScratchpadController& pad = required(deps.services.scratchpad(), "the scratchpad");
  // Runs for "start" as well: text left in the pad by an earlier session is discarded before the
  // new capture begins.
  stopPadSession(controller, pad);
  if (action == "start") {
    // Has to follow the stop, which marks the session as not running; the reset enters a session
    // again, and the capture then begins inside it.
    resetEditModes(controller, required(deps.services.editModes(), "the edit modes"));
    // As an ordinary dictation's start: neither a contextual edit nor a
    // Flow hand-off.
    pad.beginCapture(false, false);
  }
  // Waits 400 ms after a start or a stop, so the state in the reply includes changes that follow
  // shortly after the calls return.
  co_await sleepFor(deps.scheduler, kTestModeScratchpadSettle);
  base::Json reply = base::Json::object();
  reply["ok"] = true;
  reply["dareduzivState"] = dareduzivStateJson(deps.services);
  co_return TestModeReply::json(std::move(reply));
}

}  // namespace

// Copies the deps into each handler; the pad and the controller are looked up per request, not
// here.
void addScratchpadRoutes(TestModeServer& server, TestModeRouteDeps deps) {
  server.addRoute("POST /testcmd/scratchpad",
                  [deps](const TestModeRequest& request) { return scratchpadAction(deps, request); });
  server.addRoute("POST /testcmd/scratchpad_edit",
                  [deps](const TestModeRequest& request) { return scratchpadEdit(deps, request); });
  server.addRoute("POST /testcmd/scratchpad_session",
                  [deps](const TestModeRequest& request) { return scratchpadSession(deps, request); });
}

}  // namespace app
