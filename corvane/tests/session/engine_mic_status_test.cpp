// The microphone's status texts through the engine, over the scripted
// capture and the real UI link: the `audio.status` events of an overflow
// run, and a lost device recovered onto the system default or reported
// lost. The statuses come from a thread of their own, as the capture's
// real-time callback sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::EngineHarness;
using test::read_until;
using test::send_json;

// Hands status texts to the handler the engine gave the scripted microphone and compares the
// `audio.status` events that reach the UI client. `MicEngine` starts the engine, connects the
// client, optionally starts a session, and only then picks up the handler. `report` feeds it and
// `statuses` reads the events back in order of arrival. Lost-device texts lead to background
// recoveries, so those tests also wait until `recovering` is false before they read the
// microphone's counters.
struct Status {
  std::string kind;
  std::string level;
  std::string message;
  std::string code;
  std::int64_t overflow_count = 0;
  // Compares every field, so one EXPECT_EQ on a vector checks kind, level, text, code and count of
  // each event.
  bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Status& s) {
  return out << "{" << s.kind << ", " << s.level << ", \"" << s.message << "\", " << s.code << ", "
             << s.overflow_count << "}";
}

// Test bodies check `ready` first: after a failed start `client` is still null, and without a
// handler there is nothing to report to.
struct MicEngine {
  // With `dictating`, a microphone session runs.
  explicit MicEngine(bool dictating) {
    ready = h.start();
    if (!ready) return;
    client = &h.connect();
    if (dictating) {
      ready = send_json(*client, command("session.start", "r1"));
      const std::vector<Json> frames = read_until(*client, "session.start.response", std::string("r1"));
      ready = ready && frames.back().is_object() && frames.back()["success"] == true;
    }
    // The handler is shared with the engine's side of the script, so it is read under the script's
    // lock.
    const std::lock_guard hold(h.mic_script->status_lock);
    handler = h.mic_script->status_handler;
    ready = ready && handler;
  }

  // Sends the statuses from another thread, in order.
  void report(const std::vector<std::string>& statuses) {
    // The join means every text has been handed over when `report` returns; the events themselves
    // may still be on their way to the client.
    std::thread([this, statuses] {
      for (const std::string& status : statuses) handler(status);
    }).join();
  }

  // The next audio.status event; none after the bound.
  std::optional<Status> next_status() {
    // Frames of other types that arrive first are read and dropped. If the bound passes, the last
    // element is not an object.
    const std::vector<Json> frames = read_until(*client, "audio.status", std::nullopt, 5s);
    if (!frames.back().is_object()) return std::nullopt;
    const Json& p = frames.back()["payload"];
    return Status{p["kind"], p["level"], p["message"], p["code"], p["overflow_count"]};
  }

  std::vector<Status> statuses(std::size_t n) {
    std::vector<Status> out;
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<Status> s = next_status();
      // Stops at the first missing event, so the caller gets a short list that fails its
      // comparison instead of waiting five seconds for each of the rest.
      if (!s) break;
      out.push_back(*s);
    }
    return out;
  }

  EngineHarness h;
  bool ready = false;
  test::WsTestClient* client = nullptr;
  std::function<void(const std::string&)> handler;
};

struct OverflowCase {
  std::string name;
  std::vector<std::string> statuses;
  std::vector<Status> events;
};

class MicOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(MicOverflow, CountsTheRunIntoAnError) {
  const OverflowCase& row = GetParam();
  // No session is needed: overflow runs are counted and sent outside a dictation too.
  MicEngine e(false);
  ASSERT_TRUE(e.ready);
  e.report(row.statuses);
  EXPECT_EQ(e.statuses(row.events.size()), row.events);
}

const Status kOverflow1{"mic_status", "warning", "input overflow", "mic_input_overflow", 1};

// Matching ignores case and outer blanks. " input overflow " is the fourth of its run and is sent
// trimmed, while "Input Overflow" keeps its capitals in the message but counts 1, since the
// underflow before it ended the run. Three blanks arrive as an empty message with count 0.
INSTANTIATE_TEST_SUITE_P(
    MicStatus, MicOverflow,
    ::testing::Values(
        OverflowCase{"the_third_in_a_row_is_an_error",
                     {"input overflow", "input overflow", "input overflow", " input overflow "},
                     {kOverflow1,
                      {"mic_status", "warning", "input overflow", "mic_input_overflow", 2},
                      {"mic_overflow", "error", "input overflow", "mic_input_overflow", 3},
                      {"mic_overflow", "error", "input overflow", "mic_input_overflow", 4}}},
        OverflowCase{"another_status_ends_the_run",
                     {"input overflow", "input underflow", "Input Overflow"},
                     {kOverflow1,
                      {"mic_status", "warning", "input underflow", "", 0},
                      {"mic_status", "warning", "Input Overflow", "mic_input_overflow", 1}}},
        OverflowCase{"blanks_are_a_status_and_an_empty_text_is_none",
                     {"input overflow", "", "   "},
                     {kOverflow1, {"mic_status", "warning", "", "", 0}}}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) { return info.param.name; });

const std::string kPumpLost = "Native WASAPI pump failed \u2014 Device unavailable: gone";
const Status kSwitched{"mic_device_switched", "warning", "Mic lost. Switched to \"Desk Mic\".", "mic_device_switched",
                       0};
const Status kLost{"mic_device_lost", "error", "Microphone disconnected. No devices available.", "mic_device_lost", 0};

struct LossCase {
  std::string name;
  bool reset_fails = false;
  bool open_fails = false;
  int burst = 1;
  // Expected once for each lost-device status in the burst.
  Status event;
};

class MicDeviceLoss : public ::testing::TestWithParam<LossCase> {};

// The recoveries of the engine still running.
bool recovering(EngineHarness& h) {
  // Each recovery is a background task with this name. Counters read while one is left could miss
  // a reset or a start still to come.
  for (const auto& task : h.engine->impl().lifecycle.background_tasks.tasks()) {
    if (task.name() == "mic_device_lost") return true;
  }
  return false;
}

// Each lost-device status starts its own recovery; the dictation goes on
// either way; an overflow reported meanwhile is counted and sent.
TEST_P(MicDeviceLoss, RecoversOntoTheDefaultOrReportsTheLoss) {
  const LossCase& row = GetParam();
  MicEngine e(true);
  ASSERT_TRUE(e.ready);
  // Taken once the session runs, because its own start also uses the microphone; the checks below
  // count only what the recoveries add.
  const int starts_before = e.h.mic_script->starts.load();
  const int cold_stops_before = e.h.mic_script->cold_stops.load();
  // Set after the session has opened the microphone, so the failure hits the recovery and not the
  // first start.
  e.h.mic_script->reset_to_default_fails = row.reset_fails;
  if (row.open_fails) e.h.mic_script->open = test::MicScript::Open::fail;
  std::vector<std::string> statuses;
  // A burst of 3 gives six texts, lost and overflow in turn, and so six events to read.
  for (int i = 0; i < row.burst; ++i) {
    statuses.push_back(kPumpLost);
    statuses.emplace_back("input overflow");
  }
  base::log::Capture capture;
  e.report(statuses);
  std::vector<Status> events = e.statuses(statuses.size());
  ASSERT_TRUE(e.h.run_until([&] { return !recovering(e.h); }));
  std::vector<Status> expected;
  for (int i = 0; i < row.burst; ++i) {
    expected.push_back(row.event);
    // The third overflow in a row is an error, recoveries or not.
    const bool error = i + 1 >= 3;
    // Lost-device texts in between do not end the run: with a burst of 3 the counts are 1, 2 and
    // 3, and the last is the error.
    expected.push_back({error ? "mic_overflow" : "mic_status", error ? "error" : "warning", "input overflow",
                        "mic_input_overflow", i + 1});
  }
  // Recoveries finish in their own time, so their events may fall anywhere among the overflow
  // events. Sorting both lists by kind and count removes that; the recovery events of a row are
  // all equal, so ties do not matter.
  const auto order = [](const Status& a, const Status& b) {
    return std::tie(a.kind, a.overflow_count) < std::tie(b.kind, b.overflow_count);
  };
  std::sort(events.begin(), events.end(), order);
  std::sort(expected.begin(), expected.end(), order);
  EXPECT_EQ(events, expected);
  const std::vector<std::string> lines = capture.messages("corvane.engine");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Device-lost indicator in mic status: " + kPumpLost), row.burst);
  // A reset is tried once for each lost status, even in the row where it fails.
  EXPECT_EQ(e.h.mic_script->resets_to_default.load(), row.burst);
  EXPECT_EQ(e.h.mic_script->cold_stops.load(), cold_stops_before + row.burst);
  // A start is counted only when both the reset and the open succeed: 3 more for the burst, none
  // for the two failing rows.
  EXPECT_EQ(e.h.mic_script->starts.load(), starts_before + (row.reset_fails || row.open_fails ? 0 : row.burst));
  EXPECT_TRUE(e.h.engine->pipeline_running());
}

INSTANTIATE_TEST_SUITE_P(MicStatus, MicDeviceLoss,
                         ::testing::Values(LossCase{"recovered_on_the_default", false, false, 1, kSwitched},
                                           LossCase{"the_reset_fails", true, false, 1, kLost},
                                           LossCase{"the_default_does_not_open", false, true, 1, kLost},
                                           LossCase{"a_burst_recovers_once_a_status", false, false, 3, kSwitched}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// Nor does it break an overflow run.
TEST(MicStatus, ALostDeviceOutsideADictationChangesNothing) {
  MicEngine e(false);
  ASSERT_TRUE(e.ready);
  e.report({"input overflow", kPumpLost});
  // The lost status sends no event of its own here: one would be read in place of an expected
  // overflow event, here or after the second report.
  EXPECT_EQ(e.next_status(), kOverflow1);
  ASSERT_TRUE(e.h.run_until([&] { return !recovering(e.h); }));
  e.report({"input overflow"});
  // The count goes on from 1 to 2 across the lost-device text.
  EXPECT_EQ(e.next_status(), (Status{"mic_status", "warning", "input overflow", "mic_input_overflow", 2}));
  EXPECT_EQ(e.h.mic_script->resets_to_default.load(), 0);
  EXPECT_EQ(e.h.mic_script->cold_stops.load(), 0);
}

}  // namespace
}  // namespace corvane
