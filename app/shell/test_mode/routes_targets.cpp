/*
 * Reports on the Meditech bridge and the text automation mode for a test, and restores the focused
 * control when the extension connects again. The initialise and read routes need a connected
 * bridge and otherwise answer available: false with a reason; the mode route reports whatever is
 * there. The initialise route and the resync share initializeAndFocus, which must initialise the
 * speech interface before it asks for the control. The resync runs as a detached task some time
 * after the connection, so it looks the bridge up afresh and tells its outcome through the print
 * function.
 */
#include "app/shell/test_mode/routes_targets.h"

#include <exception>
#include <optional>
#include <string>

#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/targets/meditech/meditech_bridge_base.h"

namespace app {
namespace {

using meditech::MeditechBridgeBase;
using meditech::MeditechRange;

// The common start of the replies that have nothing to read; callers add a detail or the control
// id to the object they get back.
base::Json unavailable(const char* reason) {
  base::Json reply = base::Json::object();
  reply["available"] = false;
  reply["reason"] = reason;
  return reply;
}

// The bridge when the extension is connected to it; none otherwise.
MeditechBridgeBase* connectedBridge(const TestModeTargetRouteDeps& deps) {
  // Merges three cases into null: no getter, no bridge, and a bridge without its extension.
  // Callers then need a single test.
  MeditechBridgeBase* bridge = deps.meditech ? deps.meditech() : nullptr;
  return bridge != nullptr && bridge->connected() ? bridge : nullptr;
}

// Initialises the speech interface and takes the control it names as
// focused; the control (none when it names none).
QCoro::Task<std::optional<std::string>> initializeAndFocus(MeditechBridgeBase& bridge,
                                                           std::optional<std::string>* initializeResult) {
  std::optional<std::string> initialized = co_await bridge.initialize();
  // The resync passes null as it has no use for this result; the initialise route passes a local
  // to report it.
  if (initializeResult != nullptr) *initializeResult = std::move(initialized);
  std::optional<std::string> control = co_await bridge.getCurrentControl();
  // An empty id is handed back as it came but takes no focus, so callers test for emptiness as
  // well as for absence.
  if (control && !control->empty()) bridge.synthesizeFocus(control);
  co_return control;
}

QCoro::Task<TestModeReply> initializeRoute(TestModeTargetRouteDeps deps, const TestModeRequest&) {
  MeditechBridgeBase* bridge = connectedBridge(deps);
  if (bridge == nullptr) co_return TestModeReply::json(unavailable("meditech_bridge_not_connected"));
  std::optional<std::string> initialized;
  const std::optional<std::string> control = co_await initializeAndFocus(*bridge, &initialized);
  base::Json reply = base::Json::object();
  reply["available"] = true;
  reply["initializeResult"] = initialized ? base::Json(*initialized) : base::Json(nullptr);
  reply["currentControlId"] = control ? base::Json(*control) : base::Json(nullptr);
  // An empty id shows as "" in currentControlId with false here, whereas no id at all shows as
  // null with false.
  reply["controlIdVisible"] = control.has_value() && !control->empty();
  co_return TestModeReply::json(std::move(reply));
}

QCoro::Task<TestModeReply> readRoute(TestModeTargetRouteDeps deps, const TestModeRequest&) {
  MeditechBridgeBase* bridge = connectedBridge(deps);
  if (bridge == nullptr) {
    base::Json reply = unavailable("meditech_bridge_not_connected");
    reply["detail"] =
        "NativeMeditechBridge.isConnected == false; the extension has not opened its WebSocket to the app on :49285 "
        "yet.";
    co_return TestModeReply::json(std::move(reply));
  }
  // Asks for the control without initialising or moving the focus, so reading does not change what
  // it reports on.
  const std::optional<std::string> control = co_await bridge->getCurrentControl();
  if (!control || control->empty()) {
    base::Json reply = unavailable("no_focused_mspeech_control");
    reply["detail"] =
        "Extension reports no MSpeech-registered control has focus. The meditor canvas may not have fired MSpeech "
        "onFocus yet.";
    co_return TestModeReply::json(std::move(reply));
  }
  // The text and the range are asked for together.
  QCoro::Task<std::optional<Text>> reading = bridge->read(*control);
  // A QCoro task starts running when it is called, so this request goes out before the answer to
  // the first is awaited. That keeps the text and the range close to the same moment.
  QCoro::Task<std::optional<MeditechRange>> ranging = bridge->getRange(*control);
  const std::optional<Text> text = co_await std::move(reading);
  // Awaited before the text is checked, so both requests have finished by the time a missing text
  // ends the route.
  const std::optional<MeditechRange> range = co_await std::move(ranging);
  if (!text) {
    base::Json reply = unavailable("read_returned_null");
    reply["controlId"] = *control;
    reply["detail"] = "mspeech.read returned null; extension may be mid-reconnect or the RPC timed out.";
    co_return TestModeReply::json(std::move(reply));
  }
  const auto length = static_cast<std::int64_t>(text->size());
  // Without a range the caret is taken to be at the end: a text of 12 gives 12 for all four values
  // and an empty selection. With point 3 and extent 4, selStart is 3 and selEnd 7. The pair from
  // and to is worked out against the text's length and serves the cut below.
  const std::int64_t selStart = range ? range->point : length;
  const std::int64_t selEnd = range ? range->point + range->extent : length;
  const std::int64_t from = range ? range->start(length) : length;
  const std::int64_t to = range ? range->end(length) : length;
  base::Json reply = base::Json::object();
  reply["available"] = true;
  reply["controlId"] = *control;
  reply["fieldText"] = toUtf8(*text);
  reply["selStart"] = selStart;
  reply["selEnd"] = selEnd;
  reply["caret"] = selStart;
  // The cut needs from to lie within the text and to not to be below it; a negative difference
  // would turn into a huge count in the cast.
  reply["selectedText"] = toUtf8(text->substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  reply["_source"] = "meditech.bridge.readText";
  co_return TestModeReply::json(std::move(reply));
}

// Writes an absent number as null, so it cannot be taken for a real 0.
base::Json optionalJson(const std::optional<std::int64_t>& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

// Gathers the state without waiting on the bridge or the engine, so it answers while either is
// missing. The mode and engine getters are called unchecked and must be set; the bridge's may be
// left empty.
QCoro::Task<TestModeReply> modeRoute(TestModeTargetRouteDeps deps, const TestModeRequest&) {
  const std::optional<TextAutomationMode> mode = deps.mode();
  // Taken directly and not through connectedBridge, so a bridge that has lost its extension still
  // reports its focus and version.
  MeditechBridgeBase* bridge = deps.meditech ? deps.meditech() : nullptr;
  const std::optional<EngineProcessState> engine = deps.engine();
  base::Json reply = base::Json::object();
  reply["mode"] = mode ? base::Json(std::string(memberName(*mode))) : base::Json(nullptr);
  reply["meditechBridgeConnected"] = bridge != nullptr && bridge->connected();
  reply["meditechControlFocused"] = bridge != nullptr && bridge->controlFocused();
  reply["extensionVersion"] = bridge != nullptr ? optionalJson(bridge->extensionVersion()) : base::Json(nullptr);
  reply["engineStatus"] = engine ? base::Json(std::string(memberName((*engine)->status))) : base::Json(nullptr);
  reply["engineWsPort"] = engine ? base::Json(enginePortOf(*engine)) : base::Json(nullptr);
  reply["enginePid"] = engine ? optionalJson((*engine)->pid) : base::Json(nullptr);
  co_return TestModeReply::json(std::move(reply));
}

}  // namespace

// The deps hold getters, copied into each handler, so a bridge that appears after this call is
// still found.
void addTargetRoutes(TestModeServer& server, TestModeTargetRouteDeps deps) {
  server.addRoute("POST /testcmd/meditech_initialize",
                  [deps](const TestModeRequest& request) { return initializeRoute(deps, request); });
  server.addRoute("POST /testcmd/meditech_read",
                  [deps](const TestModeRequest& request) { return readRoute(deps, request); });
  server.addRoute("GET /testcmd/mode", [deps](const TestModeRequest& request) { return modeRoute(deps, request); });
}

// Listens for connections and keeps the subscription in the member. The listener captures a copy
// of the deps and not this object, and so does the task it spawns, so a resync already waiting
// does not reach back into the watcher.
void MeditechFocusResync::watch(MeditechBridgeBase& bridge) {
  subscription_ = bridge.listenConnection([deps = deps_](bool connected) {
    // A disconnect needs no work: the focus is restored when the extension comes back.
    if (!connected) return;
    deps.tasks.spawn([deps] { return resyncMeditechFocus(deps); });
  });
}

// Waits for the delay, then initialises and focuses as the initialise route does. It has no caller
// to report to, so each outcome after the bridge is found ends in one printed line.
QCoro::Task<> resyncMeditechFocus(TestModeTargetRouteDeps deps) {
  deps.print("[TestMode] extension reconnected \u2014 resyncing MSpeech focus");
  co_await sleepFor(deps.scheduler, kMeditechResyncDelay);
  // Looked up again: the bridge may have gone during the wait.
  MeditechBridgeBase* bridge = deps.meditech ? deps.meditech() : nullptr;
  if (bridge == nullptr) co_return;
  std::string failure;
  std::optional<std::string> control;
  // A standard exception is turned into text here, so it ends in a printed line and does not leave
  // the detached task.
  try {
    control = co_await initializeAndFocus(*bridge, nullptr);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty()) {
    deps.print("[TestMode] resync failed: " + failure);
  } else if (control && !control->empty()) {
    deps.print("[TestMode] resync ok \u2014 synthesized focus on controlId=" + *control);
  } else {
    deps.print("[TestMode] resync: MSpeech reports no focused control yet");
  }
}

}  // namespace app
