/*
 * Checks how identities and host arguments are parsed, then how the bridge turns host events into
 * state, listener calls and log lines. In the fixture tests `world.calls` plays the host sending
 * events in, while `world.answer` queues replies that the bridge's own calls take in the order
 * they were queued. Time is the fake scheduler's, so durations in the expected log lines are exact
 * sums of the `advance` steps. Connection state carries over between the two directions: a failed
 * call's log line ends with the link state that earlier events left behind. The last tests repeat
 * parts of this on the bridge without a recorder, over a real channel, and with the field
 * navigation interception attached.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/meditech/remote_meditech_bridge.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/targets/fakes/scripted_meditech_host.h"
#include "uiruntime/channel/method_channel.h"

namespace {

using namespace std::chrono_literals;
using app::FieldNavigationDirection;
using app::meditech::MeditechExtensionIdentity;
using app::meditech::MeditechFocusEvent;
using app::meditech::MeditechSpeechApiFault;
using app::test::hostAnswer;
using app::test::hostError;
using app::test::MeditechHostWorld;
using app::test::rangeAnswer;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// The capabilities stand here in the opposite order to the expected description, so a match also
// shows that the description puts them in its own order. The `id` is accepted but does not appear
// there.
const char* const kFullIdentity =
    R"({"build":"2.4.1","id":"abc","installType":"normal","store":"chrome","browser":"chromium",)"
    R"("browserVersion":"120.0","capabilities":["user_input_blur","page_visibility"]})";

// One input text with the description it must produce. An empty optional means the parse as a
// whole fails, which differs from an identity whose fields are all unknown.
struct IdentityRow {
  const char* name;
  std::string text;
  std::optional<std::string> description;  // none: no identity
};

TEST(MeditechExtensionIdentityTest, ParsesOnlyWellFormedTokens) {
  // A bad field costs only that field: the blank in "Google Chrome" turns the browser into "?",
  // while build 2.4 survives. An unusable build reads "unknown", where the other fields read "?".
  // Only text that is no JSON object gives no identity at all. The 49-character build is refused
  // as a value, yet a text of more than 4100 characters still parses, so the length rule applies
  // to the value and not to the whole text.
  const std::vector<IdentityRow> rows{
      {"full", kFullIdentity,
       "build=2.4.1 browser=chromium/120.0 install=normal store=chrome capabilities=page_visibility,user_input_blur"},
      {"a blank in a value drops it", R"({"build":"2.4","browser":"Google Chrome"})",
       "build=2.4 browser=?/? install=? store=? capabilities=none"},
      {"capabilities not a list", R"({"capabilities":"user_input_blur"})",
       "build=unknown browser=?/? install=? store=? capabilities=none"},
      {"bad capability dropped", R"({"capabilities":["ok", "no way", 3]})",
       "build=unknown browser=?/? install=? store=? capabilities=ok"},
      {"49 characters", R"({"build":")" + std::string(49, 'x') + R"("})",
       "build=unknown browser=?/? install=? store=? capabilities=none"},
      {"not JSON", "{build", std::nullopt},
      {"not an object", "[1]", std::nullopt},
      {"empty", "", std::nullopt},
      {"over 4 KiB", R"({"build":"1","pad":")" + std::string(4100, 'p') + R"("})",
       "build=1 browser=?/? install=? store=? capabilities=none"},
  };
  for (const IdentityRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<MeditechExtensionIdentity> identity = MeditechExtensionIdentity::parse(row.text);
    // ASSERT rather than EXPECT: a mismatch leaves the test here, so the dereference of
    // `row.description` below is reached only when both optionals agree.
    ASSERT_EQ(identity.has_value(), row.description.has_value());
    if (identity) {
      EXPECT_EQ(identity->description(), *row.description);
    }
  }
  // Two kinds of "don't know" must stay apart: no identity was reported ("unreported"), or an
  // identity arrived as an object without a build ("unknown").
  EXPECT_EQ(MeditechExtensionIdentity::unreported().description(), "build=unreported (extension predates identity)");
  EXPECT_EQ(MeditechExtensionIdentity::unreported().label(), "unreported");
  EXPECT_EQ(MeditechExtensionIdentity::parse("{}")->label(), "unknown");
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(MeditechHostArgumentsTest, ControlIdsAndBooleans) {
  struct Row {
    const char* name;
    ChannelValue value;
    std::optional<std::string> id;
  };
  // A number is not converted to text and gives no id, but an empty string is a present, empty id.
  // Callers must keep these two apart, as the bridge still publishes a focus event that carries an
  // empty id.
  const std::vector<Row> rows{
      {"plain", ChannelValue("ctl-1"), "ctl-1"},
      // The id is taken as the extension sent it, whatever its length or
      // characters.
      {"257 two-byte characters", ChannelValue(repeated("\u00e9", 257)), repeated("\u00e9", 257)},
      {"a tab", ChannelValue("ctl\t1"), "ctl\t1"},
      {"a number", ChannelValue(std::int32_t{7}), std::nullopt},
      {"empty", ChannelValue(""), std::string()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(app::meditech::hostControlId(&row.value), row.id);
  }
  // Nothing is coerced: the text "true" and the integer 1 both read as false, just like an absent
  // key or a null map. A wrongly typed flag therefore can't switch anything on.
  const ChannelMap mistyped{{"focused", "true"}, {"permanent", std::int32_t{1}}};
  EXPECT_FALSE(app::meditech::hostBool(&mistyped, "focused"));
  EXPECT_FALSE(app::meditech::hostBool(&mistyped, "permanent"));
  EXPECT_FALSE(app::meditech::hostBool(&mistyped, "absent"));
  EXPECT_FALSE(app::meditech::hostBool(nullptr, "focused"));
}

// Subscribes to the bridge before each test body runs, so the first event is already recorded. The
// subscriptions are declared last and so destroyed first, ahead of the vectors their callbacks
// write to and of the world that owns the bridge.
class NativeMeditechBridgeTest : public ::testing::Test {
 protected:
  NativeMeditechBridgeTest() {
    focusSub = world.bridge.listenFocus([this](const MeditechFocusEvent& event) {
      // Focus and connection callbacks share this list because their separate vectors can't show
      // which of the two was called first.
      order.push_back("focus");
      focusEvents.push_back(event);
    });
    connectionSub = world.bridge.listenConnection([this](bool up) {
      order.push_back("connection");
      connections.push_back(up);
    });
    visibilitySub = world.bridge.listenPageVisibility([this](bool visible) { visibility.push_back(visible); });
  }

  MeditechHostWorld world;
  std::vector<std::string> order;
  std::vector<MeditechFocusEvent> focusEvents;
  std::vector<bool> connections;
  std::vector<bool> visibility;
  app::meditech::Subscription focusSub, connectionSub, visibilitySub;
};

// The event counts and reaches the listener with its empty id intact, but it is no proof of a
// link: the bridge stays unconnected and holds no focused control.
TEST_F(NativeMeditechBridgeTest, AFocusWithAnEmptyControlIsPublishedButFocusesNothing) {
  world.calls.focus(true, std::string());
  EXPECT_FALSE(world.bridge.controlFocused());
  EXPECT_FALSE(world.bridge.connected());
  ASSERT_EQ(focusEvents.size(), 1u);
  EXPECT_EQ(focusEvents[0], (MeditechFocusEvent{true, std::string(), std::nullopt}));
  EXPECT_EQ(world.bridge.nativeEventCount(), 1);
}

// No connection event is sent here. A focus naming a control is itself taken as a sign that the
// link is up, and the connection listener hears of it before the focus listener does, so focus
// handlers already see a connected bridge. The log line names no extension since no identity has
// arrived.
TEST_F(NativeMeditechBridgeTest, AFocusNamingAControlConnectsFirst) {
  world.calls.focus(true, std::string("ctl-1"), std::string("focusin"));
  EXPECT_TRUE(world.bridge.connected());
  EXPECT_EQ(world.bridge.controlId(), std::optional<std::string>("ctl-1"));
  EXPECT_EQ(order, (std::vector<std::string>{"connection", "focus"}));
  EXPECT_EQ(connections, std::vector<bool>{true});
  EXPECT_EQ(world.lines(), std::vector<std::string>{"MEDITECH bridge link up"});
  EXPECT_EQ(focusEvents.back().toString(), "MeditechFocusEvent(focused: true, controlId: ctl-1, reason: focusin)");
}

TEST_F(NativeMeditechBridgeTest, ALongControlIdIsTheFocusedControl) {
  world.calls.focus(true, std::string(300, 'c'));
  EXPECT_TRUE(world.bridge.controlFocused());
  EXPECT_EQ(world.bridge.controlId(), std::optional<std::string>(std::string(300, 'c')));
  ASSERT_EQ(focusEvents.size(), 1u);
  EXPECT_EQ(focusEvents[0].controlId, std::optional<std::string>(std::string(300, 'c')));
}

// The warning depends on the capability list and not on the build number: the list has
// `page_visibility` but lacks `user_input_blur`. The version 3 is not taken from the identity
// text, whose build is 1.9.0.
TEST_F(NativeMeditechBridgeTest, AnIdentityWithoutClickOutReleaseIsWarnedAbout) {
  world.calls.connection(true,
                         std::string(R"({"build":"1.9.0","browser":"chrome","capabilities":["page_visibility"]})"));
  ASSERT_TRUE(world.bridge.identity().has_value());
  EXPECT_EQ(world.bridge.extensionVersion(), std::optional<std::int64_t>(3));
  EXPECT_EQ(world.lines(),
            (std::vector<std::string>{
                "MEDITECH bridge link up, extension build=1.9.0 browser=chrome/? install=? store=? "
                "capabilities=page_visibility",
                "MEDITECH extension 1.9.0 does not release the field on click-out (user_input_blur missing): the "
                "field is held while the page stays visible, so dictation after clicking away still goes to "
                "MEDITECH"}));
  EXPECT_EQ(world.identityLabels, (std::vector<std::optional<std::string>>{"1.9.0"}));
}

TEST_F(NativeMeditechBridgeTest, AnUnreadableIdentityIsTheUnreportedOne) {
  // One text is broken JSON, the other valid JSON that is not an object. Neither parses, and the
  // bridge then holds the unreported identity instead of none, so `identity()` has a value as long
  // as the link is up.
  for (const std::string& text : {std::string("{not json"), std::string(R"(["build","1"])")}) {
    world.calls.connection(true, text);
    ASSERT_TRUE(world.bridge.identity().has_value());
    EXPECT_FALSE(world.bridge.identity()->reported);
    // Taking the link down lets the second text arrive on a new link. The two lines compared below
    // both belong to the first pass.
    world.calls.connection(false);
  }
  const std::vector<std::string> lines = world.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "MEDITECH bridge link up, extension build=unreported (extension predates identity)");
  // An unreported identity lists no capabilities, so it draws the same click-out warning as a
  // build known to lack the capability.
  EXPECT_EQ(lines[1],
            "MEDITECH extension unreported does not release the field on click-out (user_input_blur missing): the "
            "field is held while the page stays visible, so dictation after clicking away still goes to MEDITECH");
}

TEST_F(NativeMeditechBridgeTest, AnIdentityAfterAMarkedLinkIsLoggedAsIdentified) {
  // The focus marks the link as up and starts its clock. The identity comes 7 s later and the link
  // drops 5 s after that, so the closing line says 12s: uptime runs from the focus, not from the
  // identity.
  world.calls.focus(true, std::string("ctl-1"));
  world.scheduler.advance(7s);
  world.calls.connection(true, std::string(kFullIdentity));
  // The same identity again adds no log line and no second label, yet the connection listener is
  // called once more. That is why `connections` holds three times true: one for the focus and two
  // for the connection events.
  world.calls.connection(true, std::string(kFullIdentity));
  world.scheduler.advance(5s);
  world.calls.connection(false);
  EXPECT_EQ(world.lines(),
            (std::vector<std::string>{"MEDITECH bridge link up",
                                      "MEDITECH extension identified: build=2.4.1 browser=chromium/120.0 "
                                      "install=normal store=chrome capabilities=page_visibility,user_input_blur",
                                      "MEDITECH bridge link down after 12s up"}));
  // Losing the link clears the focused control and the identity together, and the identity label
  // is reported once more as none.
  EXPECT_FALSE(world.bridge.controlFocused());
  EXPECT_EQ(world.bridge.controlId(), std::nullopt);
  EXPECT_EQ(world.bridge.identity(), std::nullopt);
  EXPECT_EQ(connections, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(world.identityLabels, (std::vector<std::optional<std::string>>{"2.4.1", std::nullopt}));
}

TEST_F(NativeMeditechBridgeTest, PageVisibilityFromTheDrivingTabOnly) {
  struct Row {
    const char* json;
    std::optional<bool> published;
  };
  // Without `fromDrivingTab` the message counts as coming from the driving tab; only an explicit
  // false holds it back here. A `vis` that is not text, a JSON array and broken JSON publish
  // nothing, so listeners keep the last visibility they heard.
  const std::vector<Row> rows{
      {R"({"vis": "hidden", "fromDrivingTab": false})", std::nullopt},
      {R"({"vis": "hidden"})", false},
      {R"({"vis": "visible", "fromDrivingTab": true})", true},
      {R"({"vis": 1})", std::nullopt},
      {R"(["vis", "visible"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    // Cleared for each row, or a row that publishes nothing would be judged by the value an
    // earlier row left behind.
    visibility.clear();
    world.calls.send("onMeditechExtensionDiag", ChannelMap{{"json", row.json}});
    EXPECT_EQ(visibility.empty() ? std::nullopt : std::optional<bool>(visibility.back()), row.published);
  }
  // Every non-empty one was still logged.
  EXPECT_EQ(world.lines().size(), rows.size() - 1);
}

// Sizes are the desktop program's to bound: a large diagnostic is read and
// logged as any other.
TEST_F(NativeMeditechBridgeTest, ALargeDiagnosticIsReadAndLoggedWhole) {
  // The padding is 17 * 1024 = 17408 characters. The visibility must still be read from the front
  // of the text, and the log line must carry all of it uncut.
  std::string big = R"({"vis": "visible", "pad": ")";
  big += std::string(17 * 1024, 'x');
  big += "\"}";
  world.calls.send("onMeditechExtensionDiag", ChannelMap{{"json", big}});
  EXPECT_EQ(visibility, std::vector<bool>{true});
  ASSERT_EQ(world.lines().size(), 1u);
  EXPECT_EQ(world.lines()[0], "MEDITECH extension: " + big);
}

TEST_F(NativeMeditechBridgeTest, FaultsAndNavigationTakeTheirWireNames) {
  std::vector<std::pair<MeditechSpeechApiFault, bool>> faults;
  std::vector<FieldNavigationDirection> directions;
  // Both callbacks capture local vectors by reference. The vectors are declared before the
  // subscriptions and so outlive them.
  auto faultSub = world.bridge.listenSpeechApiFault(
      [&](MeditechSpeechApiFault fault, bool permanent) { faults.emplace_back(fault, permanent); });
  auto navSub = world.bridge.listenFieldNavigation([&](FieldNavigationDirection d) { directions.push_back(d); });
  world.calls.send("onMeditechSpeechApiUnavailable",
                   ChannelMap{{"reason", "model_owned_by_page"}, {"permanent", true}});
  world.calls.send("onMeditechSpeechApiUnavailable", ChannelMap{{"reason", "not_started"}});
  // "yes" is no boolean, so `permanent` reads false, as it does when the key is absent. An
  // unfamiliar reason and a call without arguments both arrive as the unknown fault instead of
  // being dropped.
  world.calls.send("onMeditechSpeechApiUnavailable", ChannelMap{{"reason", "unspecified"}, {"permanent", "yes"}});
  world.calls.send("onMeditechSpeechApiUnavailable", ChannelValue());
  world.calls.send("onMeditechFieldNavigation", ChannelMap{{"direction", "previous"}});
  // A navigation call without a direction means next. The unfamiliar method after it must change
  // neither list.
  world.calls.send("onMeditechFieldNavigation", ChannelValue());
  world.calls.send("onSomethingElse", ChannelMap{});
  EXPECT_EQ(faults, (std::vector<std::pair<MeditechSpeechApiFault, bool>>{
                        {MeditechSpeechApiFault::modelOwnedByPage, true},
                        {MeditechSpeechApiFault::notStarted, false},
                        {MeditechSpeechApiFault::unknown, false},
                        {MeditechSpeechApiFault::unknown, false}}));
  EXPECT_EQ(directions, (std::vector<FieldNavigationDirection>{FieldNavigationDirection::previous,
                                                              FieldNavigationDirection::next}));
  EXPECT_EQ(app::meditech::wireName(MeditechSpeechApiFault::unknown), "unspecified");
}

TEST_F(NativeMeditechBridgeTest, FocusedTextInfoFromReadAndRange) {
  struct Row {
    const char* name;
    std::optional<uiruntime::MethodResult> text;
    std::optional<uiruntime::MethodResult> range;
    std::int64_t caret, start, end;
  };
  // The caret is the point, and the selection runs between point and point + extent in ascending
  // order: point 6 with extent -4 selects 2 to 6 and leaves the caret at 6. Values are cut to the
  // text length: in "abc", point 9 and end 11 both become 3. When the range is null, failed, not a
  // map or holds a floating-point number, the caret goes to the end of the text, here 10. A failed
  // range therefore doesn't lose the text already read.
  const std::vector<Row> rows{
      {"range 5/3", hostAnswer("0123456789"), rangeAnswer(5, 3), 5, 5, 8},
      {"no range", hostAnswer("0123456789"), hostAnswer(ChannelValue()), 10, 10, 10},
      {"failed range", hostAnswer("0123456789"), hostError(), 10, 10, 10},
      {"range not a map", hostAnswer("0123456789"), hostAnswer("5,3"), 10, 10, 10},
      {"non-integer point", hostAnswer("0123456789"), hostAnswer(ChannelMap{{"point", 2.0}, {"extent", 1}}), 10, 10,
       10},
      {"negative extent", hostAnswer("0123456789"), rangeAnswer(6, -4), 6, 2, 6},
      {"point beyond the text", hostAnswer("abc"), rangeAnswer(9, 2), 3, 3, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The text reply must be queued before the range reply, because the text is read first.
    // Swapped, each call would take the other's answer.
    world.answer({row.text, row.range});
    const auto info = app::test::finishedValue(app::meditech::readFocusedTextInfo(world.bridge, "ctl-1"));
    // Two layers of optional: the outer one comes from `finishedValue`, the inner one is the
    // read's own result. Both need a value before the fields can be looked at.
    ASSERT_TRUE(info.has_value() && info->has_value());
    const app::FocusedTextInfoFields& read = (*info)->fields();
    EXPECT_EQ(read.caret, row.caret);
    EXPECT_EQ(read.selectionStart, row.start);
    EXPECT_EQ(read.selectionEnd, row.end);
    EXPECT_EQ(read.focusKey, app::toText("meditech:ctl-1"));
    EXPECT_TRUE(read.canSetSelection && read.textPattern && !read.valuePattern && read.preciseOffsets);
  }
  // The host's call list grows over all rows, so its first two entries are the text read and the
  // range read of the first row.
  ASSERT_GE(world.host.calls.size(), 2u);
  EXPECT_EQ(world.host.calls[0].method, "meditechRead");
  EXPECT_EQ(world.host.calls[1].method, "meditechGetRange");
  EXPECT_EQ(world.host.calls[1].arguments, ChannelValue(ChannelMap{{"controlId", "ctl-1"}}));

  // An empty control id gives no info and never reaches the host, hence the unchanged call count.
  // A null answer to the text read also gives no info, unlike a null range, which still has a
  // usable text.
  const std::size_t before = world.host.calls.size();
  EXPECT_EQ(app::test::finishedValue(app::meditech::readFocusedTextInfo(world.bridge, "")).value(), std::nullopt);
  EXPECT_EQ(world.host.calls.size(), before);
  world.answer({hostAnswer(ChannelValue())});
  EXPECT_EQ(app::test::finishedValue(app::meditech::readFocusedTextInfo(world.bridge, "ctl-1")).value(), std::nullopt);
}

TEST_F(NativeMeditechBridgeTest, FailuresAreLoggedFirstAndEveryTenthInARow) {
  // Twenty failures give three lines, at 1, 10 and 20, so a host that keeps failing doesn't flood
  // the log. The first success writes how many failures it ended and sets the count back to 0. The
  // durations are 0ms because the fake clock doesn't move between call and answer.
  for (int i = 0; i < 20; ++i) world.answer({hostError()});
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(app::test::finishedValue(world.bridge.getCurrentControl()).value(), std::nullopt);
  }
  EXPECT_EQ(world.diag.failuresInRow("meditechGetCurrentControl"), 20);
  world.answer({hostAnswer("ctl-2")});
  EXPECT_EQ(app::test::finishedValue(world.bridge.getCurrentControl()).value(), std::optional<std::string>("ctl-2"));
  EXPECT_EQ(world.lines(),
            (std::vector<std::string>{
                "MEDITECH RPC meditechGetCurrentControl failed (#1 in a row) after 0ms: meditech_error: busy, "
                "link down",
                "MEDITECH RPC meditechGetCurrentControl failed (#10 in a row) after 0ms: meditech_error: busy, "
                "link down",
                "MEDITECH RPC meditechGetCurrentControl failed (#20 in a row) after 0ms: meditech_error: busy, "
                "link down",
                "MEDITECH RPC meditechGetCurrentControl recovered after 20 failure(s)"}));
  EXPECT_EQ(world.diag.failuresInRow("meditechGetCurrentControl"), 0);
}

TEST_F(NativeMeditechBridgeTest, ASlowCallAndATimeOutAndNoAnswer) {
  app::test::ManualGate gate;
  // The gate holds back the scripted answer, which lets the clock run to 1600 ms while the call is
  // pending. The call still succeeds when the gate opens; being slow only adds a log line.
  world.host.gate = &gate;
  world.answer({hostAnswer(true)});
  std::optional<bool> wrote;
  // The bridge and the result pointer are parameters, not captures: a coroutine frame keeps its
  // own parameters, whereas captures live in the lambda object.
  auto run = [](app::meditech::NativeMeditechBridge& bridge, std::optional<bool>* out) -> QCoro::Task<> {
    *out = co_await bridge.write("ctl-1", 0, 0, app::toText("hi"));
  };
  auto writing = run(world.bridge, &wrote);
  world.scheduler.advance(1600ms);
  gate.open();
  EXPECT_EQ(wrote, std::optional<bool>(true));
  EXPECT_EQ(world.lines(), std::vector<std::string>{"MEDITECH RPC meditechWrite slow: 1600ms"});
  EXPECT_EQ(world.host.calls[0].arguments,
            ChannelValue(ChannelMap{{"controlId", "ctl-1"}, {"point", std::int64_t{0}}, {"extent", std::int64_t{0}},
                                    {"text", "hi"}}));

  app::test::ManualGate held;
  world.host.gate = &held;
  std::optional<bool> set;
  // This lambda is a temporary that is gone after the statement, while the coroutine stays
  // suspended. A captured variable would be read from a destroyed object after the resume, so what
  // it needs is passed in as arguments.
  auto setting = [](app::meditech::NativeMeditechBridge& bridge, std::optional<bool>* out) -> QCoro::Task<> {
    *out = co_await bridge.setRange("ctl-1", 1, 2);
  }(world.bridge, &set);
  // At 15 s the call gives up and reports false, without waiting for the host. The gate is still
  // closed then, so the result can only stem from the time-out.
  world.scheduler.advance(15s);
  EXPECT_EQ(set, std::optional<bool>(false));
  held.open();  // the late answer is dropped
  // The gate is a local that is destroyed before the fixture's world, and the read below must not
  // be held by it.
  world.host.gate = nullptr;
  EXPECT_EQ(world.lines().back(),
            "MEDITECH RPC meditechSetRange failed (#1 in a row) after 15000ms: timed out, link down");

  // No host answer at all (nothing scripted).
  EXPECT_EQ(app::test::finishedValue(world.bridge.read("ctl-1")).value(), std::nullopt);
  EXPECT_EQ(world.lines().back(), "MEDITECH RPC meditechRead failed (#1 in a row) after 0ms: no answer, link down");
}

TEST(RemoteMeditechBridgeTest, SameStateWithoutTheRecorder) {
  app::test::ScriptedChannel host;
  // This bridge is built from the channel function alone, with neither scheduler nor diagnostics.
  // Link, control and identity must follow the same rules: the focus connects, and unreadable
  // identity text becomes the unreported identity.
  app::meditech::RemoteMeditechBridge bridge(host.invoke());
  app::test::MeditechHostCalls calls{bridge};
  std::vector<bool> connections;
  auto sub = bridge.listenConnection([&](bool up) { connections.push_back(up); });
  calls.focus(true, std::string("ctl-9"));
  EXPECT_TRUE(bridge.connected());
  EXPECT_EQ(bridge.controlId(), std::optional<std::string>("ctl-9"));
  calls.connection(true, std::string("nope"));
  EXPECT_FALSE(bridge.identity()->reported);
  calls.send("onMeditechExtensionDiag", ChannelMap{{"json", R"({"vis":"hidden"})"}});
  calls.connection(false);
  EXPECT_FALSE(bridge.controlFocused());
  EXPECT_EQ(connections, (std::vector<bool>{true, true, false}));

  // Replies are taken in order, so the first `getRange` meets the error and gives none, and the
  // second gets point 2 with extent 1.
  host.replies.push_back(hostError());
  host.replies.push_back(app::test::rangeAnswer(2, 1));
  EXPECT_EQ(app::test::finishedValue(bridge.getRange("ctl-9")).value(), std::nullopt);
  EXPECT_EQ(app::test::finishedValue(bridge.getRange("ctl-9")).value(),
            std::optional<app::meditech::MeditechRange>(app::meditech::MeditechRange{2, 1}));
}

// Over a real channel: the host's calls reach the bridge and are answered
// null; the bridge's calls reach the host.
TEST(MeditechBridgeChannelTest, BothDirectionsTravelTheChannel) {
  using app::meditech::NativeMeditechBridge;
  // Both ends must use this one name on the same messenger to reach each other.
  const std::string name(NativeMeditechBridge::kChannel);
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel desktop(messenger, uiruntime::MessengerSide::Host, name);
  // The desktop side knows a single method and answers the others as not implemented, which the
  // bridge turns into an empty result and a logged failure.
  desktop.setMethodCallHandler([](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    if (call.method == "meditechGetCurrentControl") reply.send(uiruntime::MethodResult::success("ctl-3"));
    else reply.send(uiruntime::MethodResult::notImplemented());
  });
  // The clock, log and diagnostics are created before the bridge that is given them, and so
  // outlive it. `module` comes last and is gone before the bridge it was given.
  app::test::FakeScheduler scheduler;
  app::test::RecordedLogging logging;
  auto now = [&] { return app::test::fakeNow(scheduler); };
  app::meditech::MeditechDiag diag(logging.service, scheduler, now);
  NativeMeditechBridge bridge(
      app::meditech::MeditechCallLinks{app::channelInvoke(messenger, name), diag, scheduler, now});
  const auto module = app::meditech::listenOnChannel(messenger, name, bridge);

  const std::optional<uiruntime::MethodResult> answer = app::test::runTask(
      desktop.invoke("onMeditechFocusChanged", ChannelMap{{"focused", true}, {"controlId", "ctl-3"}}));
  EXPECT_EQ(answer, std::optional<uiruntime::MethodResult>(uiruntime::MethodResult::success()));
  EXPECT_TRUE(bridge.controlFocused());
  EXPECT_EQ(app::test::runTask(bridge.getCurrentControl()), std::optional<std::string>("ctl-3"));
  EXPECT_EQ(app::test::runTask(bridge.read("ctl-3")), std::nullopt);
  // It says "link up" because the focus event sent above named a control, which connected the
  // bridge.
  EXPECT_EQ(logging.messages(app::meditech::MeditechDiag::kTag, app::LogLevel::info).back(),
            "MEDITECH RPC meditechRead failed (#1 in a row) after 0ms: not implemented, link up");
}

// The interception's bridge resends on this bridge's reconnects, through
// its own uncounted call.
TEST_F(NativeMeditechBridgeTest, FieldNavigationInterceptionFollowsTheConnection) {
  const auto navigation = world.bridge.fieldNavigationBridge();
  app::DetachedTasks tasks;
  app::FieldNavigationIntercept intercept(*navigation, tasks);
  // The scripted reply is an error on purpose: a counted call would leave a failure count of 1 and
  // a "MEDITECH RPC" line, and both are checked to be absent.
  world.answer({hostError()});
  world.calls.connection(true);
  // Nothing but the connection event has happened, so this one call is the interception reacting
  // to the link coming up.
  ASSERT_EQ(world.host.calls.size(), 1u);
  EXPECT_EQ(world.host.calls[0].method, "meditechSetFieldNavigationIntercept");
  EXPECT_EQ(world.diag.failuresInRow("meditechSetFieldNavigationIntercept"), 0);
  world.scheduler.advance(3s);
  EXPECT_EQ(tasks.running(), 0u);
  for (const std::string& line : world.lines()) EXPECT_EQ(line.find("MEDITECH RPC"), std::string::npos) << line;
}

}  // namespace
