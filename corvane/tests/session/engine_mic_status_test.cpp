// The microphone's status texts through the engine, over the scripted
// capture and the real UI link: the `audio.status` events of an overflow
// run, and a lost device recovered onto the system default or reported
// lost. The statuses come from a thread of their own, as the capture's
// real-time callback sends them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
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

struct Status {
  std::string kind;
  std::string level;
  std::string message;
  std::string code;
  std::int64_t overflow_count = 0;
  bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Status& s) {
  return out << "{" << s.kind << ", " << s.level << ", \"" << s.message << "\", " << s.code << ", "
             << s.overflow_count << "}";
}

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
    const std::lock_guard hold(h.mic_script->status_lock);
    handler = h.mic_script->status_handler;
    ready = ready && handler;
  }

  // Sends the statuses from another thread, in order.
  void report(const std::vector<std::string>& statuses) {
    std::thread([this, statuses] {
      for (const std::string& status : statuses) handler(status);
    }).join();
  }

  // The next audio.status event; none after the bound.
  std::optional<Status> next_status() {
    const std::vector<Json> frames = read_until(*client, "audio.status", std::nullopt, 5s);
    if (!frames.back().is_object()) return std::nullopt;
    const Json& p = frames.back()["payload"];
    return Status{p["kind"], p["level"], p["message"], p["code"], p["overflow_count"]};
  }

  std::vector<Status> statuses(std::size_t n) {
    std::vector<Status> out;
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<Status> s = next_status();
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
  MicEngine e(false);
  ASSERT_TRUE(e.ready);
  e.report(row.statuses);
  EXPECT_EQ(e.statuses(row.events.size()), row.events);
}

const Status kOverflow1{"mic_status", "warning", "input overflow", "mic_input_overflow", 1};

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
  Status event;
};

class MicDeviceLoss : public ::testing::TestWithParam<LossCase> {};

// One recovery per burst; the dictation goes on either way; a later status
// is handled again once the recovery has ended.
TEST_P(MicDeviceLoss, RecoversOnceOntoTheDefaultOrReportsTheLoss) {
  const LossCase& row = GetParam();
  MicEngine e(true);
  ASSERT_TRUE(e.ready);
  const int starts_before = e.h.mic_script->starts.load();
  const int cold_stops_before = e.h.mic_script->cold_stops.load();
  e.h.mic_script->reset_to_default_fails = row.reset_fails;
  if (row.open_fails) e.h.mic_script->open = test::MicScript::Open::fail;
  e.report(std::vector<std::string>(static_cast<std::size_t>(row.burst), kPumpLost));
  EXPECT_EQ(e.next_status(), row.event);
  ASSERT_TRUE(e.h.run_until([&] { return !e.h.engine->impl().audio.mic_status->recovering(); }));
  EXPECT_EQ(e.h.mic_script->resets_to_default.load(), 1);
  EXPECT_EQ(e.h.mic_script->cold_stops.load(), cold_stops_before + 1);
  EXPECT_EQ(e.h.mic_script->starts.load(), starts_before + (row.reset_fails || row.open_fails ? 0 : 1));
  EXPECT_TRUE(e.h.engine->pipeline_running());
  // The next status is the first after the recovery: no second recovery
  // was queued behind the first.
  e.report({"input underflow"});
  EXPECT_EQ(e.next_status(), (Status{"mic_status", "warning", "input underflow", "", 0}));
  EXPECT_EQ(e.h.mic_script->resets_to_default.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(MicStatus, MicDeviceLoss,
                         ::testing::Values(LossCase{"recovered_on_the_default", false, false, 1, kSwitched},
                                           LossCase{"the_reset_fails", true, false, 1, kLost},
                                           LossCase{"the_default_does_not_open", false, true, 1, kLost},
                                           LossCase{"a_burst_recovers_once", false, false, 5, kSwitched}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// Nor does it break an overflow run.
TEST(MicStatus, ALostDeviceOutsideADictationChangesNothing) {
  MicEngine e(false);
  ASSERT_TRUE(e.ready);
  e.report({"input overflow", kPumpLost});
  EXPECT_EQ(e.next_status(), kOverflow1);
  ASSERT_TRUE(e.h.run_until([&] { return !e.h.engine->impl().audio.mic_status->recovering(); }));
  e.report({"input overflow"});
  EXPECT_EQ(e.next_status(), (Status{"mic_status", "warning", "input overflow", "mic_input_overflow", 2}));
  EXPECT_EQ(e.h.mic_script->resets_to_default.load(), 0);
  EXPECT_EQ(e.h.mic_script->cold_stops.load(), 0);
}

}  // namespace
}  // namespace corvane
