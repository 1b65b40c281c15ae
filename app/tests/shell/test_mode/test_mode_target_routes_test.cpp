/*
 * Sends real loopback requests to the target and overlay routes and compares the JSON replies as
 * well as the calls that reached a scripted or recording host. TargetRoutesRig puts the routes
 * over a MEDITECH bridge whose channel replies are queued beforehand, in the order in which the
 * routes will ask for them. OverlayRoutesRig puts them over an overlay engine whose host records
 * its calls. Most replies are compared as dumped text, so key order and the difference between a
 * null and a missing key both count. Delays run on a fake scheduler that the tests advance by
 * hand.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/shell/test_mode/routes_overlay.h"
#include "app/shell/test_mode/routes_targets.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"
#include "app/tests/shell/test_mode/test_mode_client.h"
#include "app/tests/targets/fakes/scripted_meditech_host.h"

namespace app::test {
namespace {

using uiruntime::ChannelValue;
using uiruntime::MethodResult;

constexpr const char* kToken = "tok";

// The MEDITECH routes over loopback HTTP and the local bridge over the
// desktop program's scripted channel end.
struct TargetRoutesRig {
  TargetRoutesRig() {
    addTargetRoutes(server, deps());
    port = server.start(0, kToken);
  }
  // The lambdas read the rig's members at the time of a request, so a test can change
  // `bridgePresent`, `mode` or `engine` after the routes are registered. The resync test passes
  // the same set to MeditechFocusResync.
  TestModeTargetRouteDeps deps() {
    return {.meditech = [this]() -> meditech::MeditechBridgeBase* { return bridgePresent ? &host.bridge : nullptr; },
            .scheduler = host.scheduler,
            .tasks = tasks,
            .print = [this](std::string_view line) { printed.emplace_back(line); },
            .mode = [this] { return mode; },
            .engine = [this] { return engine; }};
  }
  // Expects 200 even where the route has nothing to give: a missing bridge or control is reported
  // in the body as "available":false, not as an HTTP error.
  base::Json post(const char* path) {
    const TestModeAnswer answer = sendToTestMode(port, testModeRequestText("POST", path, std::string(kToken)));
    EXPECT_EQ(answer.status, 200) << path << ": " << answer.body;
    return answer.json();
  }
  // The names of the channel calls in the order they were made, without their arguments.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const ScriptedChannel::Call& call : host.host.calls) out.push_back(call.method);
    return out;
  }

  // Declared first and so destroyed last, because the routes held by `server` reach into its
  // bridge.
  MeditechHostWorld host;
  bool bridgePresent = true;
  // Empty stands for a mode that is not known yet, which the mode route reports as null; `engine`
  // works the same way.
  std::optional<TextAutomationMode> mode;
  std::optional<EngineProcessState> engine;
  std::vector<std::string> printed;
  DetachedTasks tasks;
  TestModeServer server{tasks, [](std::string_view) {}};
  std::uint16_t port = 0;
};

TEST(TestModeMeditechRoutesTest, TheReadReportsWhatTheExtensionGaveOrWhyNothing) {
  using Replies = std::vector<std::optional<MethodResult>>;
  struct Row {
    const char* name;
    bool connected;
    Replies replies;
    const char* reply;
  };
  // rangeAnswer takes a start and a length: (4, 3) over "abc def" gives selStart 4, selEnd 4 + 3 =
  // 7 and the text "def". With (5, 10) the reply keeps the raw end of 15, but the text is cut to
  // "ef" because the field has only 7 characters. When the range call fails, both ends fall to the
  // text's length, 3 for "abc". A failed control call reads the same as an empty control id.
  const std::vector<Row> rows{
      {"no extension", false, {},
       R"({"available":false,"reason":"meditech_bridge_not_connected","detail":"NativeMeditechBridge.isConnected == )"
       R"(false; the extension has not opened its WebSocket to the app on :49285 yet."})"},
      {"no control focused", true, {hostAnswer(ChannelValue(""))},
       R"({"available":false,"reason":"no_focused_mspeech_control","detail":"Extension reports no )"
       R"(MSpeech-registered control has focus. The meditor canvas may not have fired MSpeech onFocus yet."})"},
      {"the control call fails", true, {hostError()},
       R"({"available":false,"reason":"no_focused_mspeech_control","detail":"Extension reports no )"
       R"(MSpeech-registered control has focus. The meditor canvas may not have fired MSpeech onFocus yet."})"},
      {"the read fails", true, {hostAnswer(ChannelValue("c1")), hostError(), rangeAnswer(0, 0)},
       R"({"available":false,"reason":"read_returned_null","controlId":"c1","detail":"mspeech.read returned null; )"
       R"(extension may be mid-reconnect or the RPC timed out."})"},
      {"a selection", true, {hostAnswer(ChannelValue("c1")), hostAnswer(ChannelValue("abc def")), rangeAnswer(4, 3)},
       R"({"available":true,"controlId":"c1","fieldText":"abc def","selStart":4,"selEnd":7,"caret":4,)"
       R"("selectedText":"def","_source":"meditech.bridge.readText"})"},
      {"a caret", true, {hostAnswer(ChannelValue("c1")), hostAnswer(ChannelValue("abc def")), rangeAnswer(2, 0)},
       R"({"available":true,"controlId":"c1","fieldText":"abc def","selStart":2,"selEnd":2,"caret":2,)"
       R"("selectedText":"","_source":"meditech.bridge.readText"})"},
      {"no range: the end of the text", true,
       {hostAnswer(ChannelValue("c1")), hostAnswer(ChannelValue("abc")), hostError()},
       R"({"available":true,"controlId":"c1","fieldText":"abc","selStart":3,"selEnd":3,"caret":3,)"
       R"("selectedText":"","_source":"meditech.bridge.readText"})"},
      {"a selection past the text is cut to it", true,
       {hostAnswer(ChannelValue("c1")), hostAnswer(ChannelValue("abc def")), rangeAnswer(5, 10)},
       R"({"available":true,"controlId":"c1","fieldText":"abc def","selStart":5,"selEnd":15,"caret":5,)"
       R"("selectedText":"ef","_source":"meditech.bridge.readText"})"},
  };
  for (const Row& row : rows) {
    TargetRoutesRig rig;
    if (row.connected) rig.host.calls.connection(true);
    // Replies are used up in call order: the focused control, then its text, then its range.
    for (const auto& reply : row.replies) rig.host.host.replies.push_back(reply);
    EXPECT_EQ(rig.post("/testcmd/meditech_read").dump(), row.reply) << row.name;
    // Three replies mean that a control was named. Then the range is asked for even in the row
    // where the text read fails, so the list of calls is the same.
    if (row.replies.size() == 3) {
      // The text and the range of the control the extension named.
      EXPECT_EQ(rig.methods(), (std::vector<std::string>{"meditechGetCurrentControl", "meditechRead",
                                                           "meditechGetRange"}))
          << row.name;
      // The range must be asked for the control named in the first answer; otherwise the text of
      // one field could be joined with the selection of another.
      const uiruntime::ChannelValue* asked = rig.host.host.calls[2].arguments.map()->find("controlId");
      ASSERT_NE(asked, nullptr);
      EXPECT_EQ(*asked->string(), "c1") << row.name;
    }
  }
}

TEST(TestModeMeditechRoutesTest, TheModeNamesTheTargetTheBridgeAndTheEngine) {
  struct Row {
    const char* name;
    bool bridge;
    bool connected;
    std::optional<TextAutomationMode> mode;
    std::optional<EngineProcessState> engine;
    const char* reply;
  };
  // An absent value is written as null and its key stays. The crashed engine keeps its own port
  // 9001 but has no pid, so "enginePid" is null there.
  const std::vector<Row> rows{
      {"nothing there yet", false, false, std::nullopt, std::nullopt,
       R"({"mode":null,"meditechBridgeConnected":false,"meditechControlFocused":false,"extensionVersion":null,)"
       R"("engineStatus":null,"engineWsPort":null,"enginePid":null})"},
      // Without a port of its own the engine answers on 8765.
      {"local, the engine running", true, false, TextAutomationMode::local,
       EngineProcessState({.status = EngineProcessStatus::running, .pid = 42}),
       R"({"mode":"local","meditechBridgeConnected":false,"meditechControlFocused":false,"extensionVersion":null,)"
       R"("engineStatus":"running","engineWsPort":8765,"enginePid":42})"},
      // The extension's handshake reported its version 3.
      {"the bridge connected, the engine crashed", true, true, TextAutomationMode::meditechBridge,
       EngineProcessState({.status = EngineProcessStatus::crashed, .wsPort = 9001}),
       R"({"mode":"meditechBridge","meditechBridgeConnected":true,"meditechControlFocused":false,)"
       R"("extensionVersion":3,"engineStatus":"crashed","engineWsPort":9001,"enginePid":null})"},
  };
  for (const Row& row : rows) {
    TargetRoutesRig rig;
    // Without a bridge the route must still answer: the connection and focus flags fall to false
    // and the version to null.
    rig.bridgePresent = row.bridge;
    if (row.connected) rig.host.calls.connection(true);
    rig.mode = row.mode;
    rig.engine = row.engine;
    // Sent directly because post() can only make POST requests, and the mode is a GET route.
    const TestModeAnswer answer = sendToTestMode(rig.port, testModeRequestText("GET", "/testcmd/mode", kToken));
    EXPECT_EQ(answer.status, 200) << row.name;
    EXPECT_EQ(answer.json().dump(), row.reply) << row.name;
  }
}

TEST(TestModeMeditechRoutesTest, InitialisingTakesTheNamedControlAsFocused) {
  TargetRoutesRig rig;
  EXPECT_EQ(rig.post("/testcmd/meditech_initialize").dump(),
            R"({"available":false,"reason":"meditech_bridge_not_connected"})");
  // With no connection the route answers by itself and leaves the channel alone.
  EXPECT_TRUE(rig.host.host.calls.empty());

  rig.host.calls.connection(true);
  std::vector<meditech::MeditechFocusEvent> focus;
  const auto listening = rig.host.bridge.listenFocus([&](meditech::MeditechFocusEvent event) { focus.push_back(event); });
  // The first answer is for the initialise call, the second for the question about the current
  // control.
  rig.host.answer({hostAnswer(ChannelValue("ready")), hostAnswer(ChannelValue("ctl-9"))});
  EXPECT_EQ(rig.post("/testcmd/meditech_initialize").dump(),
            R"({"available":true,"initializeResult":"ready","currentControlId":"ctl-9","controlIdVisible":true})");
  EXPECT_EQ(rig.methods(), (std::vector<std::string>{"meditechInitialize", "meditechGetCurrentControl"}));
  // The bridge now holds the control as if the extension had reported the focus itself, and
  // listeners get one event for it.
  EXPECT_TRUE(rig.host.bridge.controlFocused());
  EXPECT_EQ(rig.host.bridge.controlId(), "ctl-9");
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_TRUE(focus[0].focused);

  // Nothing named: no focus is made up.
  rig.host.calls.blur();
  // Drops whatever the blur reported, so that an event found in the list afterwards can only come
  // from the second request.
  focus.clear();
  // An initialise call that fails does not end the route: it goes on to ask for the control and
  // reports both values as null, still with "available":true.
  rig.host.answer({hostError(), hostAnswer(ChannelValue(""))});
  EXPECT_EQ(rig.post("/testcmd/meditech_initialize").dump(),
            R"({"available":true,"initializeResult":null,"currentControlId":null,"controlIdVisible":false})");
  EXPECT_TRUE(focus.empty());
  EXPECT_FALSE(rig.host.bridge.controlFocused());
}

TEST(TestModeMeditechRoutesTest, AReconnectResyncsTheFocusAfterItsWait) {
  TargetRoutesRig rig;
  MeditechFocusResync resync(rig.deps());
  // From here the resync follows the bridge's connection changes; only a change to connected
  // starts one, as the next two lines show for a disconnect.
  resync.watch(rig.host.bridge);
  rig.host.calls.connection(false);
  EXPECT_TRUE(rig.printed.empty());

  rig.host.answer({hostAnswer(ChannelValue("ok")), hostAnswer(ChannelValue("ctl-2"))});
  rig.host.calls.connection(true);
  EXPECT_EQ(rig.printed, (std::vector<std::string>{"[TestMode] extension reconnected \u2014 resyncing MSpeech focus"}));
  // The extension is asked only after the wait.
  EXPECT_TRUE(rig.host.host.calls.empty());
  // Moves the fake clock over the delay, so the test does not wait in real time. The work that
  // follows still needs the event loop, hence the wait for `tasks` to run empty.
  rig.host.scheduler.advance(kMeditechResyncDelay);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(rig.methods(), (std::vector<std::string>{"meditechInitialize", "meditechGetCurrentControl"}));
  EXPECT_EQ(rig.printed.back(), "[TestMode] resync ok \u2014 synthesized focus on controlId=ctl-2");
  EXPECT_EQ(rig.host.bridge.controlId(), "ctl-2");

  // No control yet; and a bridge gone during the wait is left alone.
  rig.host.answer({hostAnswer(ChannelValue("ok")), hostAnswer(ChannelValue(""))});
  // The bridge is already connected here; reporting the connection again starts another resync all
  // the same.
  rig.host.calls.connection(true);
  rig.host.scheduler.advance(kMeditechResyncDelay);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(rig.printed.back(), "[TestMode] resync: MSpeech reports no focused control yet");
  // Remembered so that the last step can show that not a single further call was made.
  const std::size_t calls = rig.host.host.calls.size();
  rig.host.calls.connection(true);
  // Taken away after the resync has begun but before its delay is over. The resync has to ask for
  // the bridge again after the wait; one it had kept from before would still be called.
  rig.bridgePresent = false;
  rig.host.scheduler.advance(kMeditechResyncDelay);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(rig.host.host.calls.size(), calls);
}

// The overlay routes over loopback HTTP and the real overlay engine on the
// recording host.
struct OverlayRoutesRig {
  OverlayRoutesRig() {
    // The engine is looked up through the lambda when a route needs it.
    addOverlayRoutes(server, {.engine = [this] { return &overlay.engine; }});
    port = server.start(0, kToken);
  }
  TestModeAnswer send(const char* method, const char* path, const std::string& body = {}) {
    return sendToTestMode(port, testModeRequestText(method, path, std::string(kToken), body));
  }

  OverlayWorld overlay;
  DetachedTasks tasks;
  TestModeServer server{tasks, [](std::string_view) {}};
  std::uint16_t port = 0;
};

TEST(TestModeOverlayRoutesTest, DiagnosticsPassThroughAndAnUnansweredCallIsAnEmptyObject) {
  OverlayRoutesRig rig;
  // The host has no value for this call yet. No answer and a failing call, tried next, both end as
  // an empty object with the route still working.
  EXPECT_EQ(rig.send("GET", "/testcmd/overlay_diagnostics").body, "{}");
  rig.overlay.host.failing.insert("overlayDiagnostics");
  EXPECT_EQ(rig.send("GET", "/testcmd/overlay_diagnostics").body, "{}");
  rig.overlay.host.failing.clear();
  // Covers the kinds of value that have to become JSON: nested maps and lists, a double and a
  // typed integer list carry over, while the byte list has no JSON form here and turns into null.
  rig.overlay.host.values["overlayDiagnostics"] = uiruntime::ChannelMap{
      {"windows", uiruntime::ChannelList{uiruntime::ChannelMap{{"view", "pill"}, {"visible", true}}}},
      {"scale", 1.5},
      {"sizes", std::vector<std::int32_t>{320, 48}},
      {"icon", std::vector<std::uint8_t>{1, 2}}};
  const TestModeAnswer answer = rig.send("GET", "/testcmd/overlay_diagnostics");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"windows":[{"view":"pill","visible":true}],"scale":1.5,"sizes":[320,48],"icon":null})");
}

TEST(TestModeOverlayRoutesTest, AProbeShowsOrRepositionsAndRefusesAnythingElse) {
  struct Row {
    const char* body;
    int status;
    const char* reply;
    bool shown;
    // The user minimised the overlay first.
    bool dismissed = false;
  };
  // The rows with `dismissed` set get 200 and "ok":true although the overlay stays hidden: a probe
  // does not override a user who minimised it. An unknown or missing action is answered with 400.
  const std::vector<Row> rows{
      {R"({"action":"show"})", 200, R"({"ok":true})", true},
      {R"({"action":"reposition"})", 200, R"({"ok":true})", true},
      {R"({"action":"show"})", 200, R"({"ok":true})", false, true},
      {R"({"action":"reposition"})", 200, R"({"ok":true})", false, true},
      {R"({"action":"hide"})", 400, R"({"ok":false})", false},
      {"{}", 400, R"({"ok":false})", false},
  };
  for (const Row& row : rows) {
    // A new rig for each row, so that an overlay shown by one row cannot make the next one pass.
    OverlayRoutesRig rig;
    if (row.dismissed) rig.overlay.forward("overlayMinimized");
    const TestModeAnswer answer = rig.send("POST", "/testcmd/overlay_probe", row.body);
    EXPECT_EQ(answer.status, row.status) << row.body;
    EXPECT_EQ(answer.body, row.reply) << row.body;
    EXPECT_EQ(rig.overlay.engine.shown(), row.shown) << row.body;
  }
  OverlayRoutesRig rig;
  // An action of the wrong type is a failure of the route, 500, unlike an unknown name, which gets
  // 400.
  EXPECT_EQ(rig.send("POST", "/testcmd/overlay_probe", R"({"action":4})").status, 500);
}

// The tour card route sends its body's card through the main side's
// sender: the overlay brought up first, then the card with its window
// fields; an empty title only hides; a field of the wrong kind or a
// request without the token sends nothing.
TEST(TestModeOverlayRoutesTest, ATourCardGoesThroughTheMainSidesSenderAndNothingElseDoes) {
  struct Row {
    const char* body;
    std::optional<std::string> token;
    int status;
    std::vector<std::string> sent;
  };
  // A missing title counts as an empty one, so "{}" makes the same single call. In the row with a
  // bad "banner" the title is fine, yet nothing is sent: the whole body has to be read before the
  // first call goes out.
  const std::vector<Row> rows{
      {R"({"title":"Dictate here","body":"Hold the key.","ctaLabel":"Next","ctaEnabled":true,"partIndex":0,)"
       R"("partCount":3})",
       std::string(kToken), 200, {"resetMinimizedState", "createOverlayEngine", "setTourCardWindow"}},
      {R"({"title":""})", std::string(kToken), 200, {"setTourCardWindow"}},
      {"{}", std::string(kToken), 200, {"setTourCardWindow"}},
      {R"({"title":4})", std::string(kToken), 500, {}},
      {R"({"title":"Dictate here","banner":"yes"})", std::string(kToken), 500, {}},
      {R"({"title":"Dictate here"})", std::nullopt, 403, {}},
  };
  for (const Row& row : rows) {
    OverlayRoutesRig rig;
    // Does not use rig.send, which adds the token each time, because the last row must go without
    // one.
    const TestModeAnswer answer =
        sendToTestMode(rig.port, testModeRequestText("POST", "/testcmd/tour_card", row.token, row.body));
    EXPECT_EQ(answer.status, row.status) << row.body;
    std::vector<std::string> sent;
    // Keeps only the calls that matter for the card. "showOverlay" is among them though no row
    // expects it, so a card that made this call would fail its row.
    for (const std::string& method : rig.overlay.host.methods()) {
      if (method == "resetMinimizedState" || method == "createOverlayEngine" || method == "showOverlay" ||
          method == "setTourCardWindow") {
        sent.push_back(method);
      }
    }
    EXPECT_EQ(sent, row.sent) << row.body;
  }

  OverlayRoutesRig rig;
  ASSERT_EQ(rig.send("POST", "/testcmd/tour_card",
                     R"({"title":"Dictate here","ctaLabel":"Next","ctaEnabled":true,"partIndex":0,"partCount":3})")
                .body,
            R"({"ok":true})");
  const std::vector<const HostCall*> cards = rig.overlay.host.callsOf("setTourCardWindow");
  ASSERT_EQ(cards.size(), 1U);
  const auto text = [&](const char* key) {
    const uiruntime::ChannelValue* value = argument(*cards[0], key);
    return value != nullptr && value->string() != nullptr ? *value->string() : std::string("<none>");
  };
  EXPECT_EQ(text("title"), "Dictate here");
  EXPECT_EQ(text("ctaLabel"), "Next");
  // The request had no body text; the card still carries the argument, as an empty string.
  EXPECT_EQ(text("body"), "");
  const uiruntime::ChannelValue* part = argument(*cards[0], "partIndex");
  ASSERT_NE(part, nullptr);
  // -1 marks a value that is not a 64-bit integer, so a wrong type cannot pass for the expected 0.
  EXPECT_EQ(part->get<std::int64_t>() != nullptr ? *part->get<std::int64_t>() : -1, 0);
  const uiruntime::ChannelValue* width = argument(*cards[0], "width");
  ASSERT_NE(width, nullptr);
  // The request named no width: the sender adds it, and as a double.
  EXPECT_EQ(width->get<double>() != nullptr ? *width->get<double>() : -1, 460.0);
  EXPECT_TRUE(rig.overlay.engine.shown());
}

}  // namespace
}  // namespace app::test
