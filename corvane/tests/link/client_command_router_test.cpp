/*
 * Drives the client command router with JSON payloads and checks the answer, what reached its
 * collaborators, and what was logged. The shared fixture holds recording fakes and wires them into
 * a new router for each call of its run helper, which then drains one io_context so that
 * background work has finished before a test looks. Knobs on the fixture and its fakes make a
 * callback throw or a collaborator disappear, and they are read when the next command runs. A few
 * tests go beyond the fixture: one builds its own router so that many post-edits can wait in it at
 * once, and others watch crash reports or debug output for text that must not show up there.
 */
#include "corvane/link/client_command_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/link/event_bus.h"
#include "corvane/records/models.h"
#include "corvane/tests/fakes/fake_ws_connection.h"
#include "corvane/tests/fakes/router_fakes.h"
#include "corvane/tests/support/crash_probe.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using base::Json;
using test::FakeWsConnection;

// Turns literal test text into a value. It takes a C string, so callers that assemble their text
// first have to pass c_str().
Json J(const char* text) { return Json::parse(text); }

// Returns the keys in the map's own iteration order. The response form test compares this list as
// it stands, so a key that moves fails there just as a missing one does.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

// Captures every log line (debug included) while alive.
struct DebugLogs {
  // The capture member is built before this body runs and destroyed after the destructor body, so
  // it outlives the lowered threshold at both ends. The destructor sets info rather than the level
  // found at the start, so when two of these are nested, the end of the inner one also ends debug
  // output for the outer one.
  DebugLogs() { base::log::set_threshold(base::log::Level::debug); }
  ~DebugLogs() { base::log::set_threshold(base::log::Level::info); }
  bool contains(const std::string& message) const {
    auto all = capture.messages();
    return std::find(all.begin(), all.end(), message) != all.end();
  }
  bool any_contains(const std::string& part) const {
    for (const auto& m : capture.messages()) {
      if (m.find(part) != std::string::npos) return true;
    }
    return false;
  }
  base::log::Capture capture;
};

// The first letter of each word, upper-cased, as both codes: enough to file
// terms under codes for the router's dictionary tests.
std::pair<std::string, std::string> initial_code(std::string_view word) {
  // The word must not be empty, because its first character is read without a check. The cast to
  // unsigned char is needed since toupper is undefined for negative char values, which the bytes
  // of non-ASCII text can be. "Samara" gives "S" with an empty second code, so the index tests
  // below see a term filed under a single key.
  std::string code(1, static_cast<char>(std::toupper(static_cast<unsigned char>(word[0]))));
  return {code, ""};
}

// Fixture for the router tests. It owns the fakes and the recorded calls, and it outlives the
// routers that run builds, so state that must carry from one command to the next, such as stored
// URLs or the detector's hints, lives here and not in a router.
class RouterTest : public ::testing::Test {
 public:
  // Wires a default world in which commands succeed. The callbacks capture this and write into the
  // fixture's lists. Those with a failure knob record their argument first and throw afterwards,
  // so a test can see that a call arrived even when it failed.
  RouterTest() {
    session.session_id = "s_current";
    bus.add_client(connection);
    mic.switch_result = J(R"({"success": true, "device_name": "Desk Mic", "device_id": "ref-1",
        "windows_endpoint_id": "ep-1", "requested_device": {"device_id": "ref-1"},
        "resolved_device": {"index": 3}, "active_device": {"device_name": "Desk Mic",
        "device_id": "ref-1", "windows_endpoint_id": "ep-1"}, "fallback": false, "no_op": false,
        "fallback_reason": ""})");
    mic.context = J(R"({"requested_device": {}, "resolved_device": {}, "opened_device": {"device_name": "Desk Mic"},
        "fallback_reason": ""})");
    // Stands in for the pipeline start. A typed startup error wins over a plain failure text, and
    // the session id changes only after both checks, so a failed start leaves the old id in place.
    // A given dareduziv_uuid becomes the id; otherwise it is "s_started". Answers that show the
    // new id therefore prove that the router reads the session after the start.
    cb.start_pipeline = [this](StartPipelineArgs args) -> asio::awaitable<void> {
      starts.push_back(args);
      if (startup_error) throw *startup_error;
      if (!start_failure.empty()) throw std::runtime_error(start_failure);
      session.session_id = args.dareduziv_uuid.empty() ? "s_started" : args.dareduziv_uuid;
      co_return;
    };
    cb.stop_pipeline = [this](std::string request_id) -> asio::awaitable<void> {
      stops.push_back(request_id);
      co_return;
    };
    cb.sync_context_tail = [this](std::u32string tail) -> asio::awaitable<void> {
      tails.push_back(tail);
      if (!tail_failure.empty()) throw std::runtime_error(tail_failure);
      co_return;
    };
    cb.update_caret_context = [this](const CaretContextUpdate& update) {
      carets.push_back(update);
      if (!caret_failure.empty()) throw std::runtime_error(caret_failure);
    };
    cb.set_literal_transcript = [this](bool enabled) { literal_calls.push_back(enabled); };
    // Copies the responded flag at the moment the shutdown begins. That flag is set right after
    // handle returns, so the copy tells whether the answer existed before the shutdown ran.
    cb.graceful_shutdown = [this]() -> asio::awaitable<void> {
      shutdown_saw_response = responded;
      ++shutdowns;
      co_return;
    };
    cb.update_auth_token = [this](const base::Secret& token) { tokens.push_back(token.reveal()); };
    cb.on_macro_phrases = [this](const std::vector<std::string>& phrases) { macro_calls.push_back(phrases); };
    cb.on_device_selected = [this] {
      ++device_selected;
      if (device_selected_throws) throw std::runtime_error("prewarm failed");
    };
    cb.prime_capture = [this]() -> asio::awaitable<Json> { co_return prime_result; };
  }

  // Sends still waiting hold the connection inside their completions.
  ~RouterTest() override { connection->complete_all(); }

  // Built anew for each run, so the with_ flags and any callback swapped by a test take effect on
  // the next command. A switched-off collaborator is passed as a null pointer, which is how the
  // router learns that the feature is missing. The other parts are the fixture's own members and
  // must outlive the router.
  RouterCollaborators collaborators() {
    return RouterCollaborators{
        .mic = mic,
        .session = session,
        .boundary_detector = detector,
        .formatter = formatter,
        .event_bus = bus,
        .session_settings = urls,
        .macro_post_editor = with_post_editor ? &post_editor : nullptr,
        .phonetic_corrector = with_corrector ? &corrector : nullptr,
        .audio_thread = with_audio_thread ? &audio_thread : nullptr,
        .callbacks = cb,
    };
  }

  // Runs one command to the end, detached work included. A failure that
  // leaves the handler is rethrown.
  std::optional<Json> run(const std::string& type, Json data) {
    // A new router per command means nothing can be remembered inside it between two calls.
    // Draining the loop below before this function returns also ensures that no queued coroutine
    // still refers to this local router or to the captured locals.
    ClientCommandRouter router(collaborators());
    std::optional<Json> out;
    std::exception_ptr error;
    // Cleared for each command, so a true value left by an earlier one cannot pass for an answer
    // to this one.
    responded = false;
    // The response is taken inside the coroutine, as the server does, not in
    // the completion handler (which Asio may run on a later loop turn).
    auto call = [&]() -> asio::awaitable<void> {
      out = co_await router.handle(connection, type, std::move(data));
      responded = true;
    };
    asio::co_spawn(io, call(), [&](std::exception_ptr e) { error = e; });
    // Once run has come back for lack of work the context counts as stopped, and a later run would
    // return at once without doing anything. The restart is what lets one test send several
    // commands. The run then goes on until no work is left, including tasks the handler spawned
    // and did not wait for.
    io.restart();
    io.run();
    // Rethrown here, outside the loop, so that EXPECT_THROW in a test sees the handler's own
    // exception type.
    if (error) std::rethrow_exception(error);
    return out;
  }

  // For commands that must answer. A missing answer is recorded as a failure but does not stop the
  // test: the caller goes on with a null value, so its own checks may fail as well.
  Json respond(const std::string& type, Json data) {
    auto out = run(type, std::move(data));
    EXPECT_TRUE(out.has_value()) << type;
    return out.value_or(Json());
  }

  // The payloads of the "audio.status" events sent so far.
  std::vector<Json> audio_statuses() const {
    // Parses each frame the fake connection has collected since the fixture was built and keeps
    // the payloads of one event type. Nothing is cleared between commands, so a test that counts
    // statuses counts those of all its commands so far.
    std::vector<Json> out;
    for (const auto& frame : connection->frames) {
      Json event = Json::parse(frame);
      if (event["type"] == "audio.status") out.push_back(event["payload"]);
    }
    return out;
  }

  // As the first member it is built before and destroyed after everything else in the fixture, so
  // members that may still be tied to asynchronous work go away while the context exists.
  asio::io_context io;
  std::shared_ptr<FakeWsConnection> connection = std::make_shared<FakeWsConnection>();
  test::FakeMicCapture mic;
  Session session;
  test::RouterBoundaryDetector detector;
  test::FakeFormatter formatter;
  EventBus bus{"s_current"};
  test::FakeSessionClientSettings urls;
  test::FakePostEditPort post_editor;
  // Must stay declared before the corrector, which is constructed from it; members are built in
  // declaration order. Tests read this index directly to see what the router filed through the
  // corrector.
  PhoneticIndex index;
  PhoneticCorrector corrector{index, initial_code};
  test::FakeAudioThread audio_thread;
  // The optional collaborators. Post-editor and corrector are present by default, while the audio
  // thread is absent, so device switches run directly unless a test asks for the thread.
  bool with_post_editor = true;
  bool with_corrector = true;
  bool with_audio_thread = false;
  RouterCallbacks cb;

  std::vector<StartPipelineArgs> starts;
  std::optional<PipelineStartupError> startup_error;
  std::string start_failure;
  std::vector<std::string> stops;
  std::vector<std::u32string> tails;
  std::string tail_failure;
  std::vector<CaretContextUpdate> carets;
  std::string caret_failure;
  std::vector<bool> literal_calls;
  std::vector<std::string> tokens;
  std::vector<std::vector<std::string>> macro_calls;
  int device_selected = 0;
  bool device_selected_throws = false;
  Json prime_result = J(R"({"success": true, "warm_resume": true, "already_running": false})");
  bool responded = false;
  // Starts as true, so it means something only together with a check that a shutdown really ran.
  // The shutdown test therefore also compares the shutdowns counter with 1.
  bool shutdown_saw_response = true;
  int shutdowns = 0;
};

// ---------------------------------------------------------------------------
// Routing and the response form

TEST_F(RouterTest, UnknownTypesGetNoResponseAndADebugLine) {
  // Matching is exact: the upper-case "SESSION.START" is as unknown as an empty type. The payload
  // carries its own type "x", yet the log line must name the type passed to handle. For the empty
  // type that line ends right after the colon and its blank.
  for (const std::string type : {"inject.ack", "session.begin", "", "SESSION.START"}) {
    DebugLogs logs;
    EXPECT_FALSE(run(type, J(R"({"type": "x", "request_id": "r1"})")).has_value()) << type;
    EXPECT_TRUE(logs.contains("Unknown client command: " + type)) << type;
  }
}

// One row of the form test: the command, its payload, a change to the fixture made just before the
// command runs, and the exact key order expected in the answer.
struct FormCase {
  const char* type;
  const char* data;
  std::function<void(RouterTest&)> setup;
  std::vector<std::string> keys;
};

// Fixes key order as well as key presence. The device rows show how an answer is put together:
// keys of the switch result keep their place and missing ones are appended. A result of success
// and fallback thus yields success, fallback, device_name and so on, with error at the end, while
// a bare success yields fallback near the end instead.
TEST_F(RouterTest, EveryCommandAnswersInTheSharedFormWithItsKeysInOrder) {
  auto nothing = [](RouterTest&) {};
  const std::vector<FormCase> cases = {
      {"devices.list", "{}", nothing,
       {"type", "request_id", "devices", "current_device", "current_device_id",
        "current_windows_endpoint_id"}},
      {"audio.sync_local_devices", R"({"devices": []})", nothing,
       {"type", "request_id", "success", "count"}},
      {"audio.sync_local_devices", R"({"devices": {}})", nothing,
       {"type", "request_id", "success", "error"}},
      {"audio.select_device", R"({"device_id": "ref-1"})", nothing,
       {"type", "request_id", "success", "device_name", "device_id", "windows_endpoint_id",
        "requested_device", "resolved_device", "active_device", "no_op", "fallback",
        "fallback_reason"}},
      {"audio.select_device", R"({"device_id": "ref-9"})",
       [](RouterTest& t) { t.mic.switch_result = J(R"({"success": false, "fallback": true})"); },
       {"type", "request_id", "success", "fallback", "device_name", "device_id",
        "windows_endpoint_id", "requested_device", "resolved_device", "active_device", "no_op",
        "fallback_reason", "error"}},
      {"audio.select_device", "{}", nothing, {"type", "request_id", "success", "error"}},
      {"audio.prime_capture", "{}", nothing,
       {"type", "request_id", "success", "warm_resume", "already_running"}},
      {"audio.prime_capture", "{}", [](RouterTest& t) { t.cb.prime_capture = nullptr; },
       {"type", "request_id", "success", "warm_resume", "already_running", "error"}},
      {"engine.shutdown", "{}", nothing, {"type", "request_id", "success"}},
      {"session.start", "{}", nothing,
       {"type", "request_id", "success", "session_id", "start_attempt_id", "requested_device",
        "resolved_device", "opened_device", "fallback_reason"}},
      {"session.start", R"({"audio_source": "websocket"})", nothing,
       {"type", "request_id", "success", "session_id", "start_attempt_id"}},
      {"session.start", "{}", [](RouterTest& t) { t.start_failure = "no device"; },
       {"type", "request_id", "success", "error"}},
      {"session.stop", "{}", nothing, {"type", "request_id", "success", "session_id"}},
      {"session.set_literal_transcript", R"({"enabled": true})", nothing,
       {"type", "request_id", "success", "literal_transcript"}},
      {"session.set_literal_transcript", R"({"enabled": 1})", nothing,
       {"type", "request_id", "success", "error"}},
      {"commands.configure", "{}", nothing,
       {"type", "request_id", "success", "enabled", "first_word_count", "starter_phrase_count",
        "hold_ms", "prefix_count"}},
      {"personal_dictionary.update", R"({"entries": []})", nothing,
       {"type", "request_id", "success", "count", "enriched_count"}},
      {"context.caret", "{}", nothing, {"type", "request_id", "success"}},
      {"context.caret", R"({"text_before": 3})", nothing, {"type", "request_id", "success", "error"}},
      {"context.sync_tail", "{}", nothing, {"type", "request_id", "success"}},
      {"context.sync_tail", R"({"tail_text": null})", nothing,
       {"type", "request_id", "success", "error"}},
      {"document.post_edit", R"({"target_text": "abc"})", nothing,
       {"type", "request_id", "success", "changed", "edits", "model", "provider", "dispatch_id",
        "target_revision", "target_hash"}},
      {"document.post_edit", "{}", nothing, {"type", "request_id", "success", "error"}},
      {"macro.post_edit", R"({"macro_text": "abc"})", nothing,
       {"type", "request_id", "success", "changed", "edits", "model", "provider", "dispatch_id",
        "target_revision", "target_hash"}},
      {"macro.post_edit", "{}", nothing, {"type", "request_id", "success", "error"}},
      {"auth.token_update", R"({"token": "jwt"})", nothing,
       {"type", "request_id", "success", "cleared"}},
      {"auth.token_update", "{}", nothing, {"type", "request_id", "success", "error"}},
  };
  for (const FormCase& c : cases) {
    RouterTest& self = *this;
    // A setup may remove a callback, as the second prime_capture row does. The whole set is saved
    // here and put back after the row, so the rows that follow do not inherit the gap.
    RouterCallbacks saved = cb;
    c.setup(self);
    Json data = J(c.data);
    // Added after parsing, so the rows need not repeat it and each answer can be checked for the
    // same echo.
    data["request_id"] = "req-7";
    Json out = respond(c.type, data);
    EXPECT_EQ(keys_of(out), c.keys) << c.type << " " << c.data;
    EXPECT_EQ(out["type"], std::string(c.type) + ".response") << c.type;
    EXPECT_EQ(out["request_id"], "req-7") << c.type;
    // The device list answers without a success key, so its presence is tested before its value is
    // read. When a command does report false, it must also give a reason as text, whichever
    // command it is.
    if (out.contains("success") && out["success"] == false) {
      EXPECT_TRUE(out["error"].is_string()) << c.type;
    }
    cb = saved;
    // Leaves a bare success behind from the first row on. The later row that selects ref-1 is
    // therefore answered from this short result and not from the full one of the constructor, and
    // its key list shows what the router fills in by itself.
    mic.switch_result = J(R"({"success": true})");
    start_failure.clear();
  }
}

// The id goes back with its JSON type unchanged: 42 stays a number and is not turned into "42". A
// missing id and a null id differ, since the first comes back as an empty string and the second as
// null. Two commands are tried, one with a success key in its answer and one without.
TEST_F(RouterTest, RequestIdIsEchoedAsItCame) {
  struct Case {
    const char* data;
    Json expected;
  };
  const Case cases[] = {
      {"{}", ""},
      {R"({"request_id": 42})", 42},
      {R"({"request_id": null})", nullptr},
      {R"({"request_id": "abc"})", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(respond("engine.shutdown", J(c.data))["request_id"], c.expected) << c.data;
    EXPECT_EQ(respond("devices.list", J(c.data))["request_id"], c.expected) << c.data;
  }
}

// These four commands let a collaborator's exception pass out of handle, in contrast to
// session.start, context.caret, context.sync_tail and the post-edits, which turn it into an answer
// with an error text. The knobs stay set as the test goes on, which does no harm because each
// later command uses a different collaborator.
TEST_F(RouterTest, AFailureTheHandlerDoesNotCatchLeavesHandle) {
  mic.fail_list = true;
  EXPECT_THROW(run("devices.list", J("{}")), std::runtime_error);
  mic.fail_switch = true;
  EXPECT_THROW(run("audio.select_device", J(R"({"device_name": "x"})")), std::runtime_error);
  cb.set_literal_transcript = [](bool) { throw std::runtime_error("processor gone"); };
  EXPECT_THROW(run("session.set_literal_transcript", J(R"({"enabled": true})")), std::runtime_error);
  cb.prime_capture = []() -> asio::awaitable<Json> { throw std::runtime_error("audio thread down"); };
  EXPECT_THROW(run("audio.prime_capture", J("{}")), std::runtime_error);
  // The next command is handled normally.
  EXPECT_EQ(respond("engine.shutdown", J("{}"))["success"], true);
}

// ---------------------------------------------------------------------------
// Device and capture commands

TEST_F(RouterTest, DevicesListReportsTheCatalogAndTheCurrentSelection) {
  audio::DeviceCatalogEntry entry;
  entry.index = 2;
  entry.name = "USB Mic";
  mic.devices = {entry};
  Json out = respond("devices.list", J("{}"));
  ASSERT_EQ(out["devices"].size(), 1u);
  EXPECT_EQ(out["devices"][0]["name"], "USB Mic");
  EXPECT_EQ(out["devices"][0]["index"], 2);
  // With no current device the three keys are still present and hold null. Further down, an
  // endpoint that is known to be empty is reported as an empty string, so the two cases stay
  // distinct for the client.
  EXPECT_TRUE(out["current_device"].is_null());
  EXPECT_TRUE(out["current_device_id"].is_null());
  EXPECT_TRUE(out["current_windows_endpoint_id"].is_null());

  mic.current_name = "USB Mic";
  mic.current_id = "mme:usb mic:48000:1";
  mic.current_endpoint = "";
  out = respond("devices.list", J("{}"));
  EXPECT_EQ(out["current_device"], "USB Mic");
  EXPECT_EQ(out["current_device_id"], "mme:usb mic:48000:1");
  EXPECT_EQ(out["current_windows_endpoint_id"], "");
}

// A missing key counts as an empty list and still reaches the microphone, whereas a key that is
// present with a non-list value, null included, is refused. The expected size of 1 after the
// refusals shows that none of them got through.
TEST_F(RouterTest, SyncLocalDevicesNeedsAList) {
  mic.sync_count = 0;
  Json out = respond("audio.sync_local_devices", J("{}"));
  EXPECT_EQ(out["success"], true);
  EXPECT_EQ(out["count"], 0);
  ASSERT_EQ(mic.synced.size(), 1u);
  EXPECT_EQ(mic.synced[0], Json::array());

  for (const char* data : {R"({"devices": {"id": "a"}})", R"({"devices": "a"})", R"({"devices": null})"}) {
    out = respond("audio.sync_local_devices", J(data));
    EXPECT_EQ(out["success"], false) << data;
    EXPECT_EQ(out["error"], "devices must be a list") << data;
  }
  EXPECT_EQ(mic.synced.size(), 1u);

  // The answer's count is what the microphone reports as accepted, not the length of the list:
  // three entries go in, the empty one among them, and 2 comes out.
  mic.sync_count = 2;
  out = respond("audio.sync_local_devices", J(R"({"devices": [{"id": "a", "label": "A"}, {"id": "b", "label": "B"}, {}]})"));
  EXPECT_EQ(out["count"], 2);
  EXPECT_EQ(mic.synced.back().size(), 3u);
}

// Selectors are read by truth value, so an empty string, null and the number 0 all count as not
// given. The refusal comes before any side effect: neither a switch nor the selection callback
// happens.
TEST_F(RouterTest, SelectDeviceWithoutASelectorTouchesNothing) {
  for (const char* data : {"{}", R"({"device_name": "", "device_id": "", "windows_endpoint_id": ""})",
                           R"({"device_name": null, "device_id": 0})"}) {
    Json out = respond("audio.select_device", J(data));
    EXPECT_EQ(out["success"], false) << data;
    EXPECT_EQ(out["error"], "No device_id, windows_endpoint_id, or device_name provided") << data;
  }
  EXPECT_TRUE(mic.switches.empty());
  EXPECT_EQ(device_selected, 0);
}

TEST_F(RouterTest, SelectDevicePassesOnlyTheGivenSelectors) {
  respond("audio.select_device", J(R"({"windows_endpoint_id": "{0.0.1}", "device_name": "", "require_exact_open": "yes"})"));
  ASSERT_EQ(mic.switches.size(), 1u);
  // The empty device_name must arrive as no value and not as an empty string. The text "yes" turns
  // the exact-open flag on, because a non-empty string counts as true.
  EXPECT_EQ(mic.switches[0], (test::SwitchCall{std::nullopt, std::nullopt, "{0.0.1}", true}));
}

TEST_F(RouterTest, SelectDeviceRunsTheSwitchOnALiveAudioThread) {
  with_audio_thread = true;
  respond("audio.select_device", J(R"({"device_id": "ref-1"})"));
  EXPECT_EQ(audio_thread.runs, 1);
  EXPECT_EQ(mic.switches.size(), 1u);

  // With a dead thread the switch still happens, but directly: runs stays at 1 while the number of
  // switches grows to 2. Handing work to a thread that is gone would leave the command without a
  // result.
  audio_thread.alive = false;
  respond("audio.select_device", J(R"({"device_id": "ref-1"})"));
  EXPECT_EQ(audio_thread.runs, 1);
  EXPECT_EQ(mic.switches.size(), 2u);
}

// The log wording follows the no_op flag and whether the microphone is running: a change on a
// running microphone is "switched", one on an idle microphone is "pre-selected". The callback
// fires once in all three cases, the no-op included, so code behind it must cope with a device
// that did not change.
TEST_F(RouterTest, SuccessfulSelectionsLogTheirKindAndCallTheDeviceCallback) {
  struct Case {
    bool no_op;
    bool running;
    const char* action;
  };
  const Case cases[] = {
      {true, true, "already active (no-op)"},
      {false, true, "switched"},
      {false, false, "pre-selected"},
  };
  for (const Case& c : cases) {
    mic.switch_result["no_op"] = c.no_op;
    mic.running = c.running;
    device_selected = 0;
    DebugLogs logs;
    Json out = respond("audio.select_device", J(R"({"device_id": "ref-1", "request_id": "r9"})"));
    EXPECT_EQ(out["success"], true);
    EXPECT_EQ(out["no_op"], c.no_op);
    EXPECT_EQ(out["fallback"], false);
    EXPECT_EQ(out["device_name"], "Desk Mic");
    EXPECT_EQ(device_selected, 1) << c.action;
    EXPECT_TRUE(logs.contains(std::string("Mic device ") + c.action +
                              " to: Desk Mic (ref=ref-1, endpoint_id=ep-1, request_id=r9)"))
        << c.action;
  }
}

// By the time the callback runs the switch has already succeeded, so an exception from it is
// logged and swallowed. Letting it out would tell the client that a completed switch had failed.
TEST_F(RouterTest, AFailingDeviceCallbackDoesNotChangeTheAnswer) {
  device_selected_throws = true;
  DebugLogs logs;
  Json out = respond("audio.select_device", J(R"({"device_name": "Desk Mic"})"));
  EXPECT_EQ(out["success"], true);
  EXPECT_TRUE(logs.any_contains("on_device_selected callback raised"));
}

TEST_F(RouterTest, ASwitchResultWithoutActiveDeviceGetsOneBuiltFromTheResult) {
  // An empty name is not passed on as it is: it becomes "system default", both in the built
  // active_device and at the top level. The id comes from the result, the missing endpoint turns
  // into an empty string, and the missing device maps become empty objects.
  mic.switch_result = J(R"({"success": true, "device_name": "", "device_id": "ref-2"})");
  Json out = respond("audio.select_device", J(R"({"device_id": "ref-2"})"));
  EXPECT_EQ(out["active_device"],
            J(R"({"device_name": "system default", "device_id": "ref-2", "windows_endpoint_id": ""})"));
  EXPECT_EQ(out["device_name"], "system default");
  EXPECT_EQ(out["device_id"], "ref-2");
  EXPECT_EQ(out["windows_endpoint_id"], "");
  EXPECT_EQ(out["requested_device"], Json::object());
  EXPECT_EQ(out["resolved_device"], Json::object());
  EXPECT_EQ(out["fallback_reason"], "");
}

// The fallback text takes the requested name first and then the id, so 'Headset' wins over
// 'ref-3'. An endpoint id is not used for it, which gives the empty quotes of the third row. An
// error text supplied by the switch itself replaces all of this. The selection callback must stay
// silent after a failure.
TEST_F(RouterTest, AFailedSwitchNamesTheRequestedDevice) {
  struct Case {
    const char* data;
    const char* result;
    const char* error;
  };
  const Case cases[] = {
      {R"({"device_name": "Headset", "device_id": "ref-3"})", R"({"success": false})",
       "Device not found: 'Headset'"},
      {R"({"device_id": "ref-3"})", R"({"success": false})", "Device not found: 'ref-3'"},
      {R"({"windows_endpoint_id": "{ep}"})", R"({"success": false})", "Device not found: ''"},
      {R"({"device_id": "ref-3"})", R"({"success": false, "error": "Requested device could not be selected"})",
       "Requested device could not be selected"},
  };
  for (const Case& c : cases) {
    mic.switch_result = J(c.result);
    device_selected = 0;
    Json out = respond("audio.select_device", J(c.data));
    EXPECT_EQ(out["success"], false) << c.data;
    EXPECT_EQ(out["error"], c.error) << c.data;
    EXPECT_EQ(out["no_op"], false);
    EXPECT_EQ(device_selected, 0);
  }
}

// After a failed switch the answer describes the device still in use, here "Old Mic" from
// active_device, and not the one asked for. The log line holds both, and absent selectors appear
// as None.
TEST_F(RouterTest, AFailedSwitchLogsTheRequestAndTheFallback) {
  mic.switch_result = J(R"({"success": false, "fallback": true, "fallback_reason": "open_failed",
      "active_device": {"device_name": "Old Mic"}})");
  base::log::Capture logs;
  Json out = respond("audio.select_device", J(R"({"device_name": "New Mic"})"));
  EXPECT_EQ(out["fallback"], true);
  EXPECT_EQ(out["device_name"], "Old Mic");
  EXPECT_EQ(out["fallback_reason"], "open_failed");
  auto lines = logs.messages("corvane.client_command_router");
  ASSERT_FALSE(lines.empty());
  // Compared with the last line, so lines logged earlier by the same command do not matter, but a
  // new line added after this one would break the test.
  EXPECT_EQ(lines.back(),
            "Mic device switch failed (device_id=None windows_endpoint_id=None "
            "device_name='New Mic' request_id=none) fallback=True reason=open_failed current=Old Mic");
}

TEST_F(RouterTest, PrimeCapturePassesTheOrchestratorsResultOn) {
  // A refused prime's unknown flags stay null.
  prime_result = J(R"({"success": false, "warm_resume": null, "already_running": null, "error": "pipeline_running"})");
  Json out = respond("audio.prime_capture", J(R"({"request_id": "p1"})"));
  EXPECT_EQ(out, J(R"({"type": "audio.prime_capture.response", "request_id": "p1", "success": false,
      "warm_resume": null, "already_running": null, "error": "pipeline_running"})"));

  // A key of the result named like the router's own replaces its value.
  prime_result = J(R"({"request_id": "other", "success": true})");
  out = respond("audio.prime_capture", J(R"({"request_id": "p1"})"));
  // The overriding request_id changes the value in place: the key remains second and is not added
  // again at the end.
  EXPECT_EQ(keys_of(out), (std::vector<std::string>{"type", "request_id", "success"}));
  EXPECT_EQ(out["request_id"], "other");

  // Without the callback the router answers by itself, and its flags are false, not null as in the
  // refused case above.
  cb.prime_capture = nullptr;
  out = respond("audio.prime_capture", J("{}"));
  EXPECT_EQ(out["error"], "prime_capture_unavailable");
  EXPECT_EQ(out["warm_resume"], false);
}

// ---------------------------------------------------------------------------
// Session start, stop and shut-down

TEST_F(RouterTest, SessionStartClampsAndKeepsTheClientLimits) {
  // Each limit has a lower bound: 5 becomes 10 for idle and 30 becomes 60 for the maximum, while
  // 7200 passes unchanged. Strings are read as decimal numbers with blanks around them allowed, so
  // " 12.5 " gives 12.5 and "+90" gives 90, but "0x20" is refused. A value that cannot be read,
  // true included, leaves the stored limit as it was.
  struct Case {
    const char* data;
    std::optional<double> idle;
    std::optional<double> max;
  };
  // The holder starts each case at idle 99 and max 999.
  const Case cases[] = {
      {R"({"idle_timeout_s": 5})", 10.0, 999.0},
      {R"({"idle_timeout_s": 45})", 45.0, 999.0},
      {R"({"idle_timeout_s": "30"})", 30.0, 999.0},
      {R"({"idle_timeout_s": " 12.5 "})", 12.5, 999.0},
      {R"({"idle_timeout_s": "soon"})", 99.0, 999.0},
      {R"({"idle_timeout_s": [1]})", 99.0, 999.0},
      {R"({"idle_timeout_s": null})", 99.0, 999.0},
      {R"({"idle_timeout_s": true})", 99.0, 999.0},
      {R"({"max_duration_s": 30})", 99.0, 60.0},
      {R"({"max_duration_s": 7200})", 99.0, 7200.0},
      // Non-finite values are unreadable, not "no limit".
      {R"({"idle_timeout_s": "inf", "max_duration_s": "Infinity"})", 99.0, 999.0},
      {R"({"idle_timeout_s": "nan", "max_duration_s": "-inf"})", 99.0, 999.0},
      {R"({"idle_timeout_s": "1e999", "max_duration_s": " -1e999 "})", 99.0, 999.0},
      {R"({"idle_timeout_s": "0x20", "max_duration_s": "+90"})", 99.0, 90.0},
  };
  for (const Case& c : cases) {
    // The limits are reset for each row because an unreadable value keeps the old one. Without the
    // reset, such a row would show what the row before it had stored.
    urls.idle_timeout_s = 99.0;
    urls.max_duration_s = 999.0;
    EXPECT_EQ(respond("session.start", J(c.data))["success"], true) << c.data;
    EXPECT_EQ(urls.idle_timeout_s, c.idle) << c.data;
    EXPECT_EQ(urls.max_duration_s, c.max) << c.data;
  }
  // A non-finite number made inside the engine is refused the same way.
  Json data = Json::object();
  // JSON text has no way to write infinity or NaN as a number, so these values are placed in the
  // object directly. They test the number path, while the rows above test the same values spelled
  // as strings.
  data["idle_timeout_s"] = std::numeric_limits<double>::infinity();
  data["max_duration_s"] = std::numeric_limits<double>::quiet_NaN();
  urls.idle_timeout_s = 99.0;
  urls.max_duration_s = 999.0;
  respond("session.start", data);
  EXPECT_EQ(urls.idle_timeout_s, 99.0);
  EXPECT_EQ(urls.max_duration_s, 999.0);
}

// The URLs are stored before the pipeline is asked to start, which is why they are there although
// the start throws.
TEST_F(RouterTest, SessionStartStoresTheSignedUrlsEvenWhenTheStartFails) {
  start_failure = "device busy";
  base::log::Capture logs;
  respond("session.start", J(R"({"wav_signed_url": "https://store/a.wav?sig=1", "meta_signed_url": "https://store/a.json"})"));
  EXPECT_EQ(urls.wav.reveal(), "https://store/a.wav?sig=1");
  EXPECT_EQ(urls.meta.reveal(), "https://store/a.json");
  auto lines = logs.messages("corvane.client_command_router");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Received signed URL for recording upload"), 1);
  // The query part of a signed URL grants access to the upload, so no router line may contain it.
  // The line about the URL says only that one was received.
  for (const auto& line : lines) EXPECT_EQ(line.find("sig=1"), std::string::npos) << line;

  base::log::Capture quiet;
  respond("session.start", J(R"({"meta_signed_url": "https://store/b.json"})"));
  // A start without a recording URL clears the one from the start before, so an upload cannot go
  // to an older session's address. The metadata URL alone does not cause the log line.
  EXPECT_EQ(urls.wav.reveal(), "");
  auto none = quiet.messages("corvane.client_command_router");
  EXPECT_EQ(std::count(none.begin(), none.end(), "Received signed URL for recording upload"), 0);
}

// While a session runs, a further start must not touch its settings. Even the empty
// meta_signed_url, which would otherwise clear the stored one, is ignored, and so are two limits
// that would pass the bounds.
TEST_F(RouterTest, SessionStartWhileASessionRunsKeepsItsUrlsAndLimits) {
  urls.running = true;
  urls.wav = base::Secret("https://store/running.wav");
  urls.meta = base::Secret("https://store/running.json");
  urls.idle_timeout_s = 120.0;
  urls.max_duration_s = 3600.0;
  respond("session.start", J(R"({"wav_signed_url": "https://store/new.wav", "meta_signed_url": "",
      "idle_timeout_s": 15, "max_duration_s": 90})"));
  EXPECT_EQ(urls.wav.reveal(), "https://store/running.wav");
  EXPECT_EQ(urls.meta.reveal(), "https://store/running.json");
  EXPECT_EQ(urls.idle_timeout_s, 120.0);
  EXPECT_EQ(urls.max_duration_s, 3600.0);
  EXPECT_EQ(starts.size(), 1u);  // the orchestrator still decides about the start
}

// Covers three ways of reading an option. Modes match exact lower-case words and fall back to the
// default; flags go by truth value; text options are converted, so 3 becomes "3". Null is not
// uniform: stt_mode reads it as not given, while build_channel turns it into the text "None".
TEST_F(RouterTest, SessionStartReadsItsOptionsLeniently) {
  struct Case {
    const char* data;
    std::function<void(const StartPipelineArgs&)> check;
  };
  const std::vector<Case> cases = {
      {"{}",
       [](const StartPipelineArgs& a) {
         EXPECT_FALSE(a.use_websocket_audio);
         EXPECT_EQ(a.colon_command_mode, ColonCommandMode::STANDARD);
         EXPECT_FALSE(a.literal_transcript);
         EXPECT_FALSE(a.stt_mode.has_value());
         EXPECT_FALSE(a.disable_krisp.has_value());
         EXPECT_FALSE(a.auth_token.has_value());
         EXPECT_EQ(a.build_channel, "");
         EXPECT_EQ(a.request_id, "");
         EXPECT_FALSE(a.cerner_section_demo || a.no_auto_punctuation || a.boundary_casing ||
                      a.sync_caret_conversation_context);
       }},
      {R"({"audio_source": "websocket"})", [](const StartPipelineArgs& a) { EXPECT_TRUE(a.use_websocket_audio); }},
      {R"({"audio_source": "WebSocket"})", [](const StartPipelineArgs& a) { EXPECT_FALSE(a.use_websocket_audio); }},
      {R"({"audio_source": "phone"})", [](const StartPipelineArgs& a) { EXPECT_FALSE(a.use_websocket_audio); }},
      {R"({"colon_command_mode": "explicit"})",
       [](const StartPipelineArgs& a) { EXPECT_EQ(a.colon_command_mode, ColonCommandMode::EXPLICIT); }},
      {R"({"colon_command_mode": "Explicit"})",
       [](const StartPipelineArgs& a) { EXPECT_EQ(a.colon_command_mode, ColonCommandMode::STANDARD); }},
      {R"({"colon_command_mode": null})",
       [](const StartPipelineArgs& a) { EXPECT_EQ(a.colon_command_mode, ColonCommandMode::STANDARD); }},
      {R"({"colon_command_mode": 3})",
       [](const StartPipelineArgs& a) { EXPECT_EQ(a.colon_command_mode, ColonCommandMode::STANDARD); }},
      {R"({"disable_krisp": false})", [](const StartPipelineArgs& a) { EXPECT_EQ(a.disable_krisp, false); }},
      {R"({"disable_krisp": null})", [](const StartPipelineArgs& a) { EXPECT_FALSE(a.disable_krisp.has_value()); }},
      {R"({"disable_krisp": "false"})", [](const StartPipelineArgs& a) { EXPECT_EQ(a.disable_krisp, true); }},
      {R"({"stt_mode": 3})", [](const StartPipelineArgs& a) { EXPECT_EQ(a.stt_mode, "3"); }},
      {R"({"stt_mode": null})", [](const StartPipelineArgs& a) { EXPECT_FALSE(a.stt_mode.has_value()); }},
      {R"({"auth_token": ""})",
       [](const StartPipelineArgs& a) {
         // ASSERT returns from this lambda only, which is enough to guard the dereference below.
         // An empty token must arrive as a present but empty value, unlike the absent token of the
         // first row.
         ASSERT_TRUE(a.auth_token.has_value());
         EXPECT_EQ(a.auth_token->reveal(), "");
       }},
      {R"({"literal_transcript": "false", "cerner_section_demo": 1, "no_auto_punctuation": [0],
          "boundary_casing": {"a": 1}, "sync_caret_conversation_context": 0.0})",
       [](const StartPipelineArgs& a) {
         // The string "false" counts as true because it is not empty, and the list [0] counts as
         // true because it has one element. Of the five flags in this row, only the number 0.0 is
         // false.
         EXPECT_TRUE(a.literal_transcript);
         EXPECT_TRUE(a.cerner_section_demo);
         EXPECT_TRUE(a.no_auto_punctuation);
         EXPECT_TRUE(a.boundary_casing);
         EXPECT_FALSE(a.sync_caret_conversation_context);
       }},
      {R"({"build_channel": 7, "request_id": "r1", "start_attempt_id": "a1", "dareduziv_uuid": "u-1"})",
       [](const StartPipelineArgs& a) {
         EXPECT_EQ(a.build_channel, "7");
         EXPECT_EQ(a.request_id, "r1");
         EXPECT_EQ(a.start_attempt_id, "a1");
         EXPECT_EQ(a.dareduziv_uuid, "u-1");
       }},
      {R"({"build_channel": null})", [](const StartPipelineArgs& a) { EXPECT_EQ(a.build_channel, "None"); }},
  };
  for (const Case& c : cases) {
    // Cleared so that starts[0] belongs to this row. The size is asserted before the element is
    // read, since a command that never reached the callback would leave the list empty.
    starts.clear();
    respond("session.start", J(c.data));
    ASSERT_EQ(starts.size(), 1u) << c.data;
    SCOPED_TRACE(c.data);
    c.check(starts[0]);
  }
}

// The log shows the mode that was chosen, not the text that was sent: "EXPLICIT" does not match
// the lower-case word, so the line reads standard.
TEST_F(RouterTest, SessionStartLogsTheResolvedColonMode) {
  base::log::Capture logs;
  respond("session.start", J(R"({"colon_command_mode": "explicit", "literal_transcript": true})"));
  respond("session.start", J(R"({"colon_command_mode": "EXPLICIT", "audio_source": "websocket"})"));
  auto lines = logs.messages("corvane.client_command_router");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Session colon command mode resolved (mode=explicit literal_transcript=True)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Session colon command mode resolved (mode=standard literal_transcript=False)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Session using WebSocket audio source (phone microphone)"),
            lines.end());
}

// The answer keeps start_attempt_id as the number 5, although the start callback receives that
// field as text. The session id is the one the fake start assigned, and the device maps are copied
// from the microphone's context. A successful start sends no audio.status event.
TEST_F(RouterTest, StartedSessionAnswersWithTheNewIdAndTheSelectionContext) {
  mic.context = J(R"({"requested_device": {"device_id": "a"}, "resolved_device": {"index": 1},
      "opened_device": {"device_name": "A"}, "fallback_reason": "exact_open_failed"})");
  Json out = respond("session.start", J(R"({"request_id": "r1", "start_attempt_id": 5, "dareduziv_uuid": "dz-1"})"));
  EXPECT_EQ(out, J(R"({"type": "session.start.response", "request_id": "r1", "success": true,
      "session_id": "dz-1", "start_attempt_id": 5, "requested_device": {"device_id": "a"},
      "resolved_device": {"index": 1}, "opened_device": {"device_name": "A"},
      "fallback_reason": "exact_open_failed"})"));
  EXPECT_TRUE(audio_statuses().empty());
}

// The error carries two texts for two audiences: the user message goes into the answer and the
// event, the detail "handshake timed out" goes into the log line. The start_attempt_id is echoed
// in the event but not in the failed answer, so a client matches a failed attempt through the
// event.
TEST_F(RouterTest, AStartupErrorAnswersWithItsUserMessageAndOneStatusEvent) {
  startup_error.emplace("stt_start_failure",
                        "Failed to connect to transcription service. Check your network connection and try again.",
                        "handshake timed out");
  base::log::Capture logs;
  Json out = respond("session.start", J(R"({"request_id": "r1", "start_attempt_id": "a1"})"));
  EXPECT_EQ(out, J(R"({"type": "session.start.response", "request_id": "r1", "success": false,
      "error": "Failed to connect to transcription service. Check your network connection and try again."})"));
  auto statuses = audio_statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], J(R"({"kind": "stt_start_failure", "level": "error",
      "message": "Failed to connect to transcription service. Check your network connection and try again.",
      "code": "stt_start_failure", "overflow_count": 0, "request_id": "r1", "start_attempt_id": "a1"})"));
  auto lines = logs.messages("corvane.client_command_router");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed to start audio pipeline: handshake timed out"),
            lines.end());
}

// For an untyped failure the answer gives a general hint, while the exception text appears in the
// event. The command had no ids here, and the event then leaves those keys out instead of sending
// them empty.
TEST_F(RouterTest, AnyOtherStartFailureAnswersWithTheMicrophoneTexts) {
  start_failure = "Invalid device";
  Json out = respond("session.start", J("{}"));
  EXPECT_EQ(out["success"], false);
  EXPECT_EQ(out["error"], "Failed to start microphone. Check audio device and permissions.");
  auto statuses = audio_statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], J(R"({"kind": "mic_start_failure", "level": "error",
      "message": "Failed to start microphone: Invalid device", "code": "mic_start_failure",
      "overflow_count": 0})"));
}

TEST_F(RouterTest, SessionStopAnswersAtOnceAndStopsInTheBackground) {
  Json out = respond("session.stop", J(R"({"request_id": "stop-1"})"));
  EXPECT_EQ(out, J(R"({"type": "session.stop.response", "request_id": "stop-1", "success": true,
      "session_id": "s_current"})"));
  // respond drains the loop, so the stop that was started in the background has finished by the
  // time this list is read. The request id is passed along to it, and a command without one passes
  // an empty string.
  EXPECT_EQ(stops, (std::vector<std::string>{"stop-1"}));

  // Without a running session the answer is the same, with the last id.
  out = respond("session.stop", J("{}"));
  EXPECT_EQ(out["success"], true);
  EXPECT_EQ(out["session_id"], "s_current");
  EXPECT_EQ(stops.back(), "");
}

TEST_F(RouterTest, SessionStopIsStartedThroughTheOrchestratorsSpawner) {
  int spawned = 0;
  // The router must hand the stop to this hook when it is set. The hook puts the task on the same
  // context, so it still completes inside run, and both the counter and the recorded stop are
  // ready when respond returns. Starting the stop a second time on its own would show up as an
  // extra entry in stops.
  cb.spawn_detached = [&](asio::awaitable<void> task) {
    ++spawned;
    asio::co_spawn(io, std::move(task), [](std::exception_ptr) {});
  };
  respond("session.stop", J(R"({"request_id": "s"})"));
  EXPECT_EQ(spawned, 1);
  EXPECT_EQ(stops, (std::vector<std::string>{"s"}));
}

// The client must get its answer while the engine can still send it. The callback noted whether
// handle had already returned, and the count of 1 proves that the callback ran at all.
TEST_F(RouterTest, EngineShutdownAnswersBeforeTheShutdownStarts) {
  base::log::Capture logs;
  Json out = respond("engine.shutdown", J(R"({"request_id": "bye"})"));
  EXPECT_EQ(out, J(R"({"type": "engine.shutdown.response", "request_id": "bye", "success": true})"));
  EXPECT_EQ(shutdowns, 1);
  EXPECT_TRUE(shutdown_saw_response);
  auto lines = logs.messages("corvane.client_command_router");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Received engine.shutdown command — initiating full shutdown"),
            lines.end());
}

// ---------------------------------------------------------------------------
// Command hints and personal dictionary

TEST_F(RouterTest, CommandHoldTakesWholePositiveValuesCapped) {
  // Values above 5000 are capped there, while zero, negative and unreadable ones keep the current
  // 900. Numbers lose their fraction, so 1500.9 gives 1500, yet the string "15.5" is refused
  // because text must hold a whole number. True is taken as 1.
  struct Case {
    const char* data;
    std::int64_t hold;
  };
  const Case cases[] = {
      {R"({"hold_ms": 1500})", 1500}, {R"({"hold_ms": 9000})", 5000},
      {R"({"hold_ms": 0})", 900},     {R"({"hold_ms": -20})", 900},
      {R"({"hold_ms": null})", 900},  {R"({"hold_ms": "soon"})", 900},
      {R"({"hold_ms": "1500"})", 1500}, {R"({"hold_ms": 1500.9})", 1500},
      {R"({"hold_ms": "15.5"})", 900}, {R"({"hold_ms": true})", 1},
      {"{}", 900},
  };
  for (const Case& c : cases) {
    detector.set_command_hold_ms(900);
    Json out = respond("commands.configure", J(c.data));
    // Read in three places, since the getter, the detector's configuration and the answer must all
    // agree after each command.
    EXPECT_EQ(detector.command_hold_ms(), c.hold) << c.data;
    EXPECT_EQ(detector.config().command_hold_ms, c.hold) << c.data;
    EXPECT_EQ(out["hold_ms"], c.hold) << c.data;
  }
  Json data = Json::object();
  data["hold_ms"] = std::numeric_limits<double>::infinity();
  detector.set_command_hold_ms(900);
  EXPECT_EQ(respond("commands.configure", data)["hold_ms"], 900);
}

// First words and starter phrases are trimmed, lower-cased and de-duplicated: " Insert " and
// "insert" become one entry, and with "Go" the count is 2. Inner whitespace in starter phrases
// shrinks to one blank, and "single" is dropped for being one word. Macro phrases lose only their
// non-string items; " wrap up " keeps its blanks. The prefix count of 42 is 40 present without
// extras plus these 2.
TEST_F(RouterTest, CommandHintsAreNormalisedAndReadBack) {
  Json out = respond("commands.configure", J(R"({"request_id": "c1",
      "first_words": [" Insert ", "", "insert", null, "Go"],
      "starter_phrases": ["Insert  Normal", "single", 5, " new\tparagraph "],
      "phrases": ["normal exam", 3, " wrap up "]})"));
  EXPECT_EQ(detector.command_first_words(), (std::set<std::string>{"go", "insert"}));
  EXPECT_EQ(detector.command_starter_phrases(), (std::set<std::string>{"insert normal", "new paragraph"}));
  EXPECT_EQ(detector.command_prefix_matcher().extra_phrases(), (std::vector<std::string>{"normal exam", " wrap up "}));
  EXPECT_TRUE(detector.command_prefix_matcher().matches_prefix(U"the normal"));
  ASSERT_EQ(macro_calls.size(), 1u);
  EXPECT_EQ(macro_calls[0], detector.command_prefix_matcher().extra_phrases());
  EXPECT_EQ(out, J(R"({"type": "commands.configure.response", "request_id": "c1", "success": true,
      "enabled": true, "first_word_count": 2, "starter_phrase_count": 2, "hold_ms": 900,
      "prefix_count": 42})"));
}

// A command without the key leaves the seeded phrases alone. An empty list is different: it clears
// them and marks the set as explicit, after which seeding has no effect. Treating the empty list
// like a missing key would bring the built-in phrases back after the app had removed them.
TEST_F(RouterTest, StarterPhrasesChangeOnlyWhenTheKeyIsPresentOrHintsAreOff) {
  detector.seed_command_starter_phrases({"seeded phrase"});
  respond("commands.configure", J(R"({"first_words": ["go"]})"));
  EXPECT_EQ(detector.command_starter_phrases(), (std::set<std::string>{"seeded phrase"}));
  EXPECT_FALSE(detector.command_starter_phrases_explicit());

  respond("commands.configure", J(R"({"starter_phrases": []})"));
  EXPECT_TRUE(detector.command_starter_phrases().empty());
  EXPECT_TRUE(detector.command_starter_phrases_explicit());
  // From the app's push on, the built-in seeding no longer applies.
  detector.seed_command_starter_phrases({"seeded phrase"});
  EXPECT_TRUE(detector.command_starter_phrases().empty());
}

// Turning hints off clears what earlier calls left behind and also ignores the lists in the same
// command. The macro callback is still called, with an empty list, so its receiver drops old
// phrases too. The hold time is independent of the switch and takes the new 1200.
TEST_F(RouterTest, DisabledHintsEmptyEverything) {
  detector.seed_command_starter_phrases({"seeded phrase"});
  detector.command_prefix_matcher().replace_extra_phrases({"earlier macro"});
  base::log::Capture logs;
  Json out = respond("commands.configure", J(R"({"enabled": false, "first_words": ["go"],
      "starter_phrases": ["new paragraph"], "phrases": ["normal exam"], "hold_ms": 1200})"));
  EXPECT_TRUE(detector.command_first_words().empty());
  EXPECT_TRUE(detector.command_starter_phrases().empty());
  EXPECT_TRUE(detector.command_prefix_matcher().extra_phrases().empty());
  EXPECT_FALSE(detector.command_prefix_matcher().matches_prefix(U"earlier"));
  ASSERT_EQ(macro_calls.size(), 1u);
  EXPECT_TRUE(macro_calls[0].empty());
  EXPECT_EQ(out["enabled"], false);
  EXPECT_EQ(out["first_word_count"], 0);
  EXPECT_EQ(out["starter_phrase_count"], 0);
  EXPECT_EQ(out["hold_ms"], 1200);
  auto lines = logs.messages("corvane.client_command_router");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Configured command hints (enabled=False, first_words=0, starter_phrases=0, "
                      "hold_ms=1200, prefix_count=40)"),
            lines.end());
}

TEST_F(RouterTest, CommandsConfigureWithoutMacroCallbackStillAnswers) {
  cb.on_macro_phrases = nullptr;
  // One extra phrase on top of the 40 gives 41, so the matcher is updated even when nobody listens
  // for macro phrases.
  EXPECT_EQ(respond("commands.configure", J(R"({"phrases": ["a b"]})"))["prefix_count"], 41);
}

// A filled preferred_display wins over correct, so the first entry is indexed as "samara". Terms
// are keyed in lower case after trimming, with the shown form kept apart: "  COPD  " is found as
// "copd" and shown as "COPD". The last entry has no text to index, which leaves four terms
// although the answer counts five entries.
TEST_F(RouterTest, PersonalDictionaryFeedsTheFormatterAndThePhoneticIndex) {
  Json out = respond("personal_dictionary.update", J(R"({"request_id": "d1", "entries": [
      {"misspelled": "samar", "correct": "Samar", "preferred_display": "Samara"},
      {"misspelled": "tna", "correct": "T&A"},
      {"misspelled": "copd", "correct": "  COPD  ", "category": "abbreviation"},
      {"misspelled": "ca", "correct": "CA", "category": "Abbreviation"},
      {"misspelled": "x", "correct": "", "preferred_display": ""}]})"));
  EXPECT_EQ(out, J(R"({"type": "personal_dictionary.update.response", "request_id": "d1",
      "success": true, "count": 5, "enriched_count": 1})"));
  EXPECT_EQ(formatter.updates, 1);
  EXPECT_EQ(formatter.entries.size(), 5u);
  EXPECT_EQ(index.valid_terms, (std::set<std::string>{"samara", "t&a", "copd", "ca"}));
  EXPECT_EQ(index.canonical_forms["copd"], "COPD");
  // "COPD" was excluded (abbreviation), "T&A" is not pronounceable: neither
  // is filed by sound. "CA" differs from "abbreviation" only in case.
  EXPECT_EQ(index.metaphone_to_terms, (std::map<std::string, std::vector<std::string>>{
                                          {"C", {"CA"}}, {"S", {"Samara"}}}));
}

TEST_F(RouterTest, AnEntryListThatIsNoListEmptiesTheDictionary) {
  respond("personal_dictionary.update", J(R"({"entries": [{"correct": "Samar"}]})"));
  // Makes sure there is something to remove; otherwise the zero counts below would prove nothing.
  // Both a map in place of the list and a missing key replace the dictionary with an empty one.
  ASSERT_EQ(index.term_count, 1);
  for (const char* data : {R"({"entries": {"correct": "x"}})", "{}"}) {
    Json out = respond("personal_dictionary.update", J(data));
    EXPECT_EQ(out["count"], 0) << data;
    EXPECT_EQ(out["enriched_count"], 0) << data;
    EXPECT_EQ(formatter.entries, Json::array()) << data;
    EXPECT_EQ(index.term_count, 0) << data;
  }
}

// The whole list is checked before either receiver is changed. The first two payloads start with a
// good entry, so a router that applied entries one at a time would leave "Lp(a)" behind. The
// update count stays at the 1 from the first command, and the exception leaves handle.
TEST_F(RouterTest, ABadEntryChangesNeitherTheFormatterNorThePhoneticIndex) {
  respond("personal_dictionary.update", J(R"({"entries": [{"correct": "Samar"}]})"));
  const Json formatter_before = formatter.entries;
  const PhoneticIndex index_before = index;
  // The longer raw string delimiter is needed because the term ends in a parenthesis followed by a
  // quote, which would close a plain raw string in the middle of the payload.
  for (const char* data : {R"~({"entries": [{"correct": "Lp(a)"}, "not a map"]})~",
                           R"~({"entries": [{"correct": "Lp(a)"}, {"correct": 42}]})~",
                           R"({"entries": [{"preferred_display": ["x"], "correct": "y"}]})"}) {
    EXPECT_THROW(run("personal_dictionary.update", J(data)), std::invalid_argument) << data;
    EXPECT_EQ(formatter.updates, 1) << data;
    EXPECT_EQ(formatter.entries, formatter_before) << data;
    EXPECT_EQ(index, index_before) << data;
  }
}

// The number 42 would be rejected with a corrector present. Here it passes and is counted, which
// shows that the check on entry texts belongs to the phonetic side and not to the formatter's.
TEST_F(RouterTest, WithoutAPhoneticCorrectorOnlyTheFormatterIsFed) {
  with_corrector = false;
  Json out = respond("personal_dictionary.update", J(R"({"entries": [{"correct": 42}]})"));
  EXPECT_EQ(out["count"], 1);
  EXPECT_EQ(formatter.updates, 1);
  EXPECT_EQ(index.term_count, 0);
}

TEST_F(RouterTest, DictionaryEntriesAreLoggedAtDebugLevelOnly) {
  const char* data = R"({"entries": [{"misspelled": "samar", "correct": "Samar",
      "preferred_display": "Samara", "category": null, "is_acronym": false}, {}]})";
  {
    // This capture lives in its own scope and ends before the debug threshold is set below. The
    // search is for the lower-case misspelling, since that is the form in which the debug line
    // quotes it.
    base::log::Capture info_only;
    respond("personal_dictionary.update", J(data));
    for (const auto& line : info_only.messages()) EXPECT_EQ(line.find("samar"), std::string::npos) << line;
  }
  DebugLogs logs;
  respond("personal_dictionary.update", J(data));
  // Missing texts appear as a question mark, missing options as None. A null category also reads
  // None, while an is_acronym that was really sent as false reads False, so the line tells not
  // given from given as false.
  EXPECT_TRUE(logs.contains("Personal dict entry received: 'samar' → 'Samar' preferred='Samara' "
                            "sentence_start=None category=None is_acronym=False"));
  EXPECT_TRUE(logs.contains("Personal dict entry received: '?' → '?' preferred=None "
                            "sentence_start=None category=None is_acronym=None"));
}

// ---------------------------------------------------------------------------
// Live context and token commands

TEST_F(RouterTest, SyncTailHandsTheTextOnOrReportsWhyNot) {
  // Missing text counts as an empty tail and is handed on, as the first recorded element shows. A
  // key that is present must hold a string, so null is refused and the callback is not reached;
  // the size of 2 below confirms it.
  EXPECT_EQ(respond("context.sync_tail", J("{}"))["success"], true);
  EXPECT_EQ(respond("context.sync_tail", J(R"({"tail_text": "Patient is stable. "})"))["success"], true);
  EXPECT_EQ(tails, (std::vector<std::u32string>{U"", U"Patient is stable. "}));

  for (const char* data : {R"({"tail_text": null})", R"({"tail_text": 5})"}) {
    EXPECT_EQ(respond("context.sync_tail", J(data))["error"], "tail_text must be a string") << data;
  }
  EXPECT_EQ(tails.size(), 2u);

  tail_failure = "context ring busy";
  base::log::Capture logs;
  Json out = respond("context.sync_tail", J(R"({"tail_text": "x"})"));
  EXPECT_EQ(out["success"], false);
  EXPECT_EQ(out["error"], "context ring busy");
  auto lines = logs.messages("corvane.client_command_router");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "context.sync_tail failed: context ring busy"),
            lines.end());
}

// A command's failure may quote dictated words: its line is written while
// the failure is handled, so no crash report carries them.
TEST_F(RouterTest, AFailedCommandsWordsReachNoCrashReport) {
  // Text as an exception might carry it, with a dictated word inside. The word is then searched
  // for in whatever the crash probe collected.
  const std::string words = "no casing entry for 'Metoprolol'";
  struct Case {
    const char* type;
    const char* data;
    std::function<void(RouterTest&, const std::string&)> fail;
  };
  const Case cases[] = {
      {"session.start", "{}", [](RouterTest& t, const std::string& text) { t.start_failure = text; }},
      {"context.sync_tail", R"({"tail_text": "x"})",
       [](RouterTest& t, const std::string& text) { t.tail_failure = text; }},
      {"document.post_edit", R"({"target_text": "abc"})",
       [](RouterTest& t, const std::string& text) { t.post_editor.failure = text; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    c.fail(*this, words);
    // Has to exist before the command runs, so that it sees anything reported along the way. The
    // failed success flag shows that the error path was really taken, and comparing with an empty
    // list makes a failing test print the reports found.
    test::CrashProbe probe;
    EXPECT_EQ(respond(c.type, J(c.data))["success"], false);
    EXPECT_EQ(probe.carrying("Metoprolol"), std::vector<std::string>{});
    // The failure texts live in the fixture and outlast the row. They are cleared so that the next
    // command fails through its own collaborator and no other.
    start_failure.clear();
    tail_failure.clear();
    post_editor.failure.clear();
  }
}

// The first commit id that counts as true wins: 0 is passed over for 12, but 7 is kept although 12
// is there as well. Ids and field keys become text, so 9 arrives as "9" and a null field key as an
// empty string.
TEST_F(RouterTest, CaretSnapshotsReadTheCommitIdsByTruthValue) {
  struct Case {
    const char* data;
    CaretContextUpdate expected;
  };
  const Case cases[] = {
      {R"({"text_before": "Hello ", "text_after": "world", "after_commit_id": 0, "observed_after_commit_id": 12})",
       {U"Hello ", U"world", "", "12"}},
      {"{}", {U"", U"", "", ""}},
      {R"({"after_commit_id": 7, "observed_after_commit_id": 12})", {U"", U"", "", "7"}},
      {R"({"after_commit_id": "k_1", "field_key": null})", {U"", U"", "", "k_1"}},
      {R"({"field_key": "notes#3"})", {U"", U"", "notes#3", ""}},
      {R"({"field_key": 9})", {U"", U"", "9", ""}},
  };
  for (const Case& c : cases) {
    carets.clear();
    EXPECT_EQ(respond("context.caret", J(c.data))["success"], true) << c.data;
    ASSERT_EQ(carets.size(), 1u) << c.data;
    EXPECT_EQ(carets[0], c.expected) << c.data;
  }
}

TEST_F(RouterTest, ACaretSideThatIsNotAStringFailsTheCommand) {
  const auto callback = cb.update_caret_context;
  // The payload is invalid as well, yet the answer speaks of missing support: the router looks for
  // the callback before it looks at the data. The callback is put back afterwards for the rest of
  // the test.
  cb.update_caret_context = nullptr;
  EXPECT_EQ(respond("context.caret", J(R"({"text_before": 3})"))["error"], "caret context is not supported");
  cb.update_caret_context = callback;
  // A side that is there must be a string; the tracker is not touched.
  for (const char* data : {R"({"text_before": 3, "text_after": "x"})", R"({"text_before": null})",
                           R"({"text_before": []})", R"({"text_before": {}})", R"({"text_before": "a", "text_after": null})",
                           R"({"text_after": ["b"]})", R"({"text_before": true, "text_after": {"b": 1}})"}) {
    carets.clear();
    const Json out = respond("context.caret", J(data));
    EXPECT_EQ(out["success"], false) << data;
    EXPECT_EQ(out.value("error", ""), "text_before/text_after must be strings") << data;
    EXPECT_TRUE(carets.empty()) << data;
  }
  // A missing side is empty; invalid UTF-8 is U+FFFD.
  carets.clear();
  EXPECT_EQ(respond("context.caret", J(R"({"text_after": "x"})"))["success"], true);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(carets[0], (CaretContextUpdate{U"", U"x", "", ""}));
  carets.clear();
  Json invalid = Json::object();
  // The broken byte is put into the value directly instead of going through parsed text. The
  // command must succeed with a replacement character, because one bad byte should not cost the
  // user the whole snapshot.
  invalid["text_before"] = std::string("ok\xff");
  EXPECT_EQ(respond("context.caret", invalid)["success"], true);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(carets[0].text_before, U"ok\ufffd");

  // A callback that fails fails the command with its text.
  caret_failure = "tracker closed";
  base::log::Capture logs;
  Json out = respond("context.caret", J(R"({"text_before": "a"})"));
  EXPECT_EQ(out, (Json{{"type", "context.caret.response"}, {"request_id", ""}, {"success", false},
                       {"error", "tracker closed"}}));
  EXPECT_EQ(logs.messages("corvane.client_command_router"), std::vector<std::string>{"context.caret failed: tracker closed"});
}

// Stricter than the option of the same name in session.start, where any true value will do: here 1
// and "true" are refused and the callback is not reached. A false value is a valid request and
// must get through, so the router has to test the type and not the truth of the field.
TEST_F(RouterTest, LiteralTranscriptNeedsABooleanAndACallback) {
  struct Case {
    const char* data;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {R"({"enabled": true})", std::nullopt},
      {R"({"enabled": false})", std::nullopt},
      {R"({"enabled": 1})", "expected a boolean 'enabled'"},
      {R"({"enabled": "true"})", "expected a boolean 'enabled'"},
      {R"({"enabled": null})", "expected a boolean 'enabled'"},
      {"{}", "expected a boolean 'enabled'"},
  };
  for (const Case& c : cases) {
    literal_calls.clear();
    Json out = respond("session.set_literal_transcript", J(c.data));
    if (c.error) {
      EXPECT_EQ(out["error"], *c.error) << c.data;
      EXPECT_TRUE(literal_calls.empty()) << c.data;
    } else {
      EXPECT_EQ(out["literal_transcript"], J(c.data)["enabled"]) << c.data;
      EXPECT_EQ(literal_calls, std::vector<bool>{J(c.data)["enabled"].get<bool>()}) << c.data;
    }
  }
  // The value 1 would be refused too, so this answer shows that the missing callback is reported
  // first.
  cb.set_literal_transcript = nullptr;
  EXPECT_EQ(respond("session.set_literal_transcript", J(R"({"enabled": 1})"))["error"],
            "literal transcript is not supported");
}

// A false token value means signing out: null, false and 0 all reach the callback as an empty
// secret, and cleared is true. A missing field is an error instead, so a malformed message cannot
// sign the user out. The debug capture spans all rows, because the token must not appear at that
// level either, nor in the answer itself.
TEST_F(RouterTest, TokenUpdatesClearOnFalseValuesAndAreNeverLogged) {
  struct Case {
    const char* data;
    bool cleared;
    std::string passed;
  };
  const Case cases[] = {
      {R"({"token": "eyJ.secret-token"})", false, "eyJ.secret-token"},
      {R"({"token": ""})", true, ""},
      {R"({"token": null})", true, ""},
      {R"({"token": false})", true, ""},
      {R"({"token": 0})", true, ""},
  };
  DebugLogs logs;
  for (const Case& c : cases) {
    tokens.clear();
    Json out = respond("auth.token_update", J(c.data));
    EXPECT_EQ(out["success"], true) << c.data;
    EXPECT_EQ(out["cleared"], c.cleared) << c.data;
    EXPECT_EQ(tokens, std::vector<std::string>{c.passed}) << c.data;
    EXPECT_EQ(out.dump().find("secret-token"), std::string::npos);
  }
  EXPECT_FALSE(logs.any_contains("secret-token"));
  EXPECT_EQ(respond("auth.token_update", J("{}"))["error"], "missing 'token' field");

  cb.update_auth_token = nullptr;
  // Without a callback the command still succeeds in form, and cleared only reflects the token
  // that was sent.
  EXPECT_EQ(respond("auth.token_update", J(R"({"token": "t"})"))["cleared"], false);
}

// ---------------------------------------------------------------------------
// Post-edit commands

TEST_F(RouterTest, PostEditOffAnswersDisabledForEveryPayload) {
  // The empty payload would be invalid and the other one valid, yet both get the same answer, so
  // the check for the feature comes before validation.
  with_post_editor = false;
  EXPECT_EQ(respond("document.post_edit", J("{}"))["error"], "Document post-edit is disabled");
  EXPECT_EQ(respond("document.post_edit", J(R"({"target_text": "a"})"))["error"], "Document post-edit is disabled");
  EXPECT_EQ(respond("macro.post_edit", J("{}"))["error"], "Macro post-edit is disabled");
}

// Covers empty text, a null where a string is due and a number in place of an id. The client
// learns only that the payload was invalid, and the single log line may give a reason but must not
// quote the text, which is dictated content. The port is not called for any of the rows.
TEST_F(RouterTest, InvalidPayloadsAreRefusedWithoutTheirDetails) {
  struct Case {
    const char* type;
    const char* data;
    const char* error;
    const char* warning;
  };
  const Case cases[] = {
      {"document.post_edit", "{}", "Invalid document.post_edit payload", "document.post_edit invalid payload: "},
      {"document.post_edit", R"({"target_text": ""})", "Invalid document.post_edit payload", "document.post_edit invalid payload: "},
      {"document.post_edit", R"({"target_text": "secret words", "profile": null})", "Invalid document.post_edit payload", "document.post_edit invalid payload: "},
      {"macro.post_edit", R"({"macro_text": ""})", "Invalid macro.post_edit payload", "macro.post_edit invalid payload: "},
      {"macro.post_edit", R"({"macro_text": "secret words", "dispatch_id": 42})", "Invalid macro.post_edit payload", "macro.post_edit invalid payload: "},
  };
  for (const Case& c : cases) {
    base::log::Capture logs;
    Json out = respond(c.type, J(c.data));
    EXPECT_EQ(out["error"], c.error) << c.data;
    auto lines = logs.messages("corvane.client_command_router");
    ASSERT_EQ(lines.size(), 1u) << c.data;
    // A reverse search limited to position 0 is a test for how the line starts; what follows the
    // colon is left open.
    EXPECT_EQ(lines[0].rfind(c.warning, 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("secret"), std::string::npos) << lines[0];
  }
  EXPECT_TRUE(post_editor.calls.empty());
}

// Shows what validation changes before the port sees a request. The text has 10 characters, so the
// anchor 25 becomes 10 and the span from 8 to 30 ends at 10. The id, the span's kind and the
// hint's key are trimmed, and the hint "yes" becomes true.
TEST_F(RouterTest, DocumentRequestsReachThePortAsValidated) {
  respond("document.post_edit", J(R"({"target_text": "0123456789", "anchor_offset": 25,
      "dispatch_id": "  d-1 ", "profile": "owned_cleanup", "preserve_numbers": false,
      "protected_spans": [{"start": 8, "end": 30, "kind": " name "}],
      "structure_hints": {" list ": "yes"}, "request_id": "r"})"));
  ASSERT_EQ(post_editor.calls.size(), 1u);
  const PostEditArguments& a = post_editor.calls[0];
  EXPECT_EQ(a.target_text, U"0123456789");
  EXPECT_EQ(a.anchor_offset, 10);
  EXPECT_EQ(a.dispatch_id, "d-1");
  EXPECT_EQ(a.profile, "owned_cleanup");
  EXPECT_FALSE(a.preserve_numbers);
  EXPECT_TRUE(a.preserve_protected_spans);
  EXPECT_EQ(a.protected_spans, (std::vector<schemas::ProtectedSpan>{{8, 10, "name"}}));
  ASSERT_TRUE(a.structure_hints.has_value());
  EXPECT_EQ(*a.structure_hints, (schemas::StructureHints{{"list", true}}));

  // An empty dispatch id reaches the port as absent, and a request that names no profile gets
  // "sealed_local".
  respond("document.post_edit", J(R"({"target_text": "x", "dispatch_id": ""})"));
  EXPECT_FALSE(post_editor.calls[1].dispatch_id.has_value());
  EXPECT_EQ(post_editor.calls[1].profile, "sealed_local");
}

// A macro request is rebuilt with fixed settings, so the profile, preserve_numbers and context
// sent by the client have no effect. The text has 17 characters, which pulls the cursor from 99 to
// 17. The span from 7 to 12 covers the placeholder exactly, and its kind is dropped.
TEST_F(RouterTest, MacroRequestsBecomeMacroProfileDocumentRequests) {
  respond("macro.post_edit", J(R"({"macro_text": "Pt has [***] pain", "cursor_offset": 99,
      "placeholder_spans": [{"start": 7, "end": 12, "kind": "blank"}], "dispatch_id": " m-1 ",
      "profile": "owned_cleanup", "preserve_numbers": false, "context_before": "ignored"})"));
  ASSERT_EQ(post_editor.calls.size(), 1u);
  const PostEditArguments& a = post_editor.calls[0];
  EXPECT_EQ(a.target_text, U"Pt has [***] pain");
  EXPECT_EQ(a.anchor_offset, 17);
  EXPECT_EQ(a.protected_spans, (std::vector<schemas::ProtectedSpan>{{7, 12, ""}}));
  EXPECT_EQ(a.profile, "macro");
  EXPECT_TRUE(a.preserve_numbers);
  EXPECT_TRUE(a.preserve_protected_spans);
  EXPECT_EQ(a.dispatch_id, "m-1");
  EXPECT_EQ(a.context_before, U"");
  EXPECT_EQ(a.max_span_chars, 2000);
}

// The target hash comes from the port's result, while the dispatch id and revision, which the
// result leaves unset, are filled from the request. The edit with the numeral reason is rewritten
// from "grade 3/6" to "grade III/VI" with its offsets unchanged. The log gives only the lengths, 9
// and 12, and the edit that was not rewritten gets no line.
TEST_F(RouterTest, PostEditAnswersNormaliseNumeralsAndEchoIds) {
  post_editor.result.changed = true;
  post_editor.result.model = "m";
  post_editor.result.provider = "proxy";
  post_editor.result.target_hash = "h-result";
  post_editor.result.edits = {{4, 13, U"grade 3/6", "numeral"}, {20, 22, U"ok", ""}};
  base::log::Capture logs;
  Json out = respond("document.post_edit", J(R"({"target_text": "the grade three murmur okk",
      "dispatch_id": "d-req", "target_revision": "rev-req", "target_hash": "h-req", "request_id": 3})"));
  EXPECT_EQ(out, J(R"({"type": "document.post_edit.response", "request_id": 3, "success": true,
      "changed": true, "edits": [
        {"start": 4, "end": 13, "replacement_text": "grade III/VI", "reason": "numeral"},
        {"start": 20, "end": 22, "replacement_text": "ok", "reason": ""}],
      "model": "m", "provider": "proxy", "dispatch_id": "d-req", "target_revision": "rev-req",
      "target_hash": "h-result"})"));
  auto lines = logs.messages("corvane.client_command_router");
  EXPECT_EQ(lines, (std::vector<std::string>{"Post-edit normalization: \u20399 chars\u203a → \u203912 chars\u203a"}));
}

// The changed flag is taken from the result and not worked out from the number of edits. With no
// id on either side, dispatch_id is an empty string.
TEST_F(RouterTest, APostEditResultWithoutEditsKeepsItsChangedFlag) {
  post_editor.result.changed = true;
  Json out = respond("macro.post_edit", J(R"({"macro_text": "abc"})"));
  EXPECT_EQ(out["edits"], Json::array());
  EXPECT_EQ(out["changed"], true);
  EXPECT_EQ(out["dispatch_id"], "");
}

TEST_F(RouterTest, APortFailureIsAnsweredWithItsText) {
  post_editor.failure = "worker stopped";
  for (const char* type : {"document.post_edit", "macro.post_edit"}) {
    base::log::Capture logs;
    const std::string field = std::string(type) == "document.post_edit" ? "target_text" : "macro_text";
    Json data = Json::object();
    data[field] = "abc";
    Json out = respond(type, data);
    // J takes a C string, and the joined text is a temporary that lives until the end of this
    // whole expression, so the pointer stays valid while it is parsed.
    EXPECT_EQ(out, J((std::string(R"({"type": ")") + type +
                      R"(.response", "request_id": "", "success": false, "error": "worker stopped"})")
                         .c_str()));
    auto lines = logs.messages("corvane.client_command_router");
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(type) + " failed: worker stopped"}));
  }
}

// A port whose calls wait until the test opens the gate; a call that
// throws leaves the router as one that answers does.
class HeldPostEditPort : public PostEditPort {
 public:
  // The timer is set to the latest possible time and so does not run out by itself; it serves as a
  // gate that opens only when cancelled. Cancelling wakes the calls waiting at that moment but
  // leaves the expiry as it is, so a later call waits again and the same port can serve several
  // rounds.
  explicit HeldPostEditPort(asio::io_context& io) : gate_(io, asio::steady_timer::time_point::max()) {}
  asio::awaitable<PostEditResult> post_edit(PostEditArguments) override {
    ++waiting;
    boost::system::error_code ignored;
    // A cancelled wait ends with an error code. Redirecting it into the ignored variable keeps it
    // from being thrown, so the fail flag alone decides whether this call throws.
    co_await gate_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    // Counted down before the throw, so the counter returns to zero whether the call answers or
    // fails.
    --waiting;
    if (fail) throw std::runtime_error("worker stopped");
    co_return PostEditResult{};
  }
  void open() { gate_.cancel(); }
  int waiting = 0;
  bool fail = false;

 private:
  asio::steady_timer gate_;
};

// The arguments live in the coroutine's frame, not in a caller's closure.
asio::awaitable<void> ask_router(ClientCommandRouter& router, ConnectionRef connection, std::string type, Json data,
                                 std::vector<Json>& answers) {
  // The router and the answer list are taken by reference and must outlive the coroutine. A
  // missing answer is stored as null, so the list grows by one for each call that returns.
  std::optional<Json> out = co_await router.handle(std::move(connection), std::move(type), std::move(data));
  answers.push_back(out.value_or(Json()));
}

// One router serves both rounds, unlike the helper that builds a new one per command. In the first
// round all 12 calls fail and in the second they succeed, so if a failed call kept something back
// in the router, fewer than 12 would be waiting in the second round. Odd numbers go out as macro
// requests, so both commands share the load.
TEST_F(RouterTest, PostEditsInFlightAllReachThePortHoweverManyWait) {
  HeldPostEditPort held(io);
  RouterCollaborators parts = collaborators();
  parts.macro_post_editor = &held;
  ClientCommandRouter router(std::move(parts));
  std::vector<Json> answers;
  auto send = [&](int i) {
    const bool macro = i % 2 == 1;
    Json data = macro ? Json{{"macro_text", "abc"}} : Json{{"target_text", "abc"}};
    data["request_id"] = i;
    asio::co_spawn(io, ask_router(router, connection, macro ? "macro.post_edit" : "document.post_edit", data, answers),
                   asio::detached);
  };
  // Polls instead of running: while the gate is closed the timer counts as pending work, and run
  // would block for good. poll does what is ready and returns, leaving the calls suspended at the
  // gate.
  auto settle = [&] {
    io.restart();
    io.poll();
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    answers.clear();
    held.fail = round == 0;
    for (int i = 0; i < 12; ++i) send(i);
    settle();
    // All 12 must be inside the port at the same time with no answer given yet. A limit or queue
    // in the router would hold some of them back and show a smaller number here.
    EXPECT_EQ(held.waiting, 12);
    EXPECT_TRUE(answers.empty());
    held.open();
    settle();
    EXPECT_EQ(held.waiting, 0);
    ASSERT_EQ(answers.size(), 12u);
    for (const Json& answer : answers) EXPECT_EQ(answer["success"], !held.fail);
  }
}

// ---------------------------------------------------------------------------
// Outside text in log lines

TEST_F(RouterTest, TextFromTheAppOrTheModelIsClippedWithItsLengthInEveryLogLine) {
  // Long enough that an unclipped copy is certain to break the line limit checked below.
  const std::string huge(100'000, 'q');
  // Each clipped text ends in its whole length, 100,000 and a few.
  struct Case {
    const char* name;
    std::function<void(RouterTest&)> arrange;
    std::string type;
    Json data;
    const char* line_start;
    // What the line must hold: the clipped text's length, or for dictated
    // text its shape.
    std::string note = "\u2026 (1000";
  };
  // The rows share the fixture and run in order, so changes stay: the failing switch result set by
  // the third row is still there afterwards, and the last row has to clear the failure text of the
  // row before it. In that last row the text is 100,000 characters plus 10 for " grade 3/6", and
  // the Roman form is 3 longer, hence 100010 and 100013.
  const std::vector<Case> cases{
      {"an unknown command", nullptr, huge, Json::object(), "Unknown client command: "},
      {"a device switched to", nullptr, "audio.select_device", Json{{"device_id", huge}, {"request_id", huge}},
       "Mic device switched to: "},
      {"a device switch failed",
       [](RouterTest& t) { t.mic.switch_result = J(R"({"success": false, "fallback": true})"); },
       "audio.select_device", Json{{"device_name", huge}, {"request_id", huge}}, "Mic device switch failed "},
      {"a dictionary entry", nullptr, "personal_dictionary.update",
       Json{{"entries", Json::array({Json{{"misspelled", huge}, {"correct", huge}, {"category", huge}}})}},
       "Personal dict entry received: "},
      {"a failed post-edit", [&huge](RouterTest& t) { t.post_editor.failure = huge; }, "document.post_edit",
       Json{{"target_text", "abc"}}, "document.post_edit failed: "},
      {"a model's replacement",
       [&huge](RouterTest& t) {
         t.post_editor.failure.clear();
         t.post_editor.result.edits = {{0, 3, base::utf8_to_u32(huge + " grade 3/6"), "numeral"}};
       },
       "document.post_edit", Json{{"target_text", "abc"}}, "Post-edit normalization: ",
       "\u2039100010 chars\u203a \u2192 \u2039100013 chars\u203a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes a successful selection log "switched", the wording that the second row looks for; an
    // idle microphone would log "pre-selected".
    mic.running = true;
    if (c.arrange) c.arrange(*this);
    // Debug level is needed because unknown commands and dictionary entries are logged there. At
    // the normal level those rows would find no line.
    DebugLogs logs;
    run(c.type, c.data);
    bool found = false;
    for (const std::string& line : logs.capture.messages()) {
      // Applies to every captured line, not only the expected one, so a long text that slips into
      // some other message fails too. The failure output is itself cut to 120 characters.
      EXPECT_LT(line.size(), 4096u) << line.substr(0, 120);
      if (line.starts_with(c.line_start)) {
        found = true;
        EXPECT_NE(line.find(c.note), std::string::npos) << line.substr(0, 120);
      }
    }
    // Without this a row would pass when the expected line is not written at all, since the check
    // inside the loop would then never run.
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace corvane
