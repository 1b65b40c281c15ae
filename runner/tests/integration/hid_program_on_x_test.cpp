// The program with its dictation microphones replayed: their recorded
// presses reach the module as "onHIDButtonEvent".
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QProcessEnvironment>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/automation_probe.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::testing::AutomationProbe;

struct Press {
  std::string button;
  bool pressed;
  bool operator==(const Press&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Press& p) { return os << p.button << (p.pressed ? " down" : " up"); }

TEST(HidProgramOnX, RecordedPressesOfEachFamilyReachTheModule) {
  struct Case {
    const char* fixture;
    const char* device;
    std::vector<Press> presses;
  };
  const std::vector<Case> cases = {
      {"powermic4_record.hidreplay", "Nuance PowerMic 4", {{"Record", true}, {"Record", false}}},
      {"speechmike_record_f1.hidreplay",
       "Philips SpeechMike",
       {{"Record", true}, {"Record", false}, {"F1", true}, {"F1", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    QTemporaryDir gate;
    ASSERT_TRUE(gate.isValid());
    QProcessEnvironment environment;
    environment.insert("OVELIN_HID_REPLAY_FIXTURE", QString(RUNNER_HID_FIXTURES "/") + c.fixture);
    environment.insert("OVELIN_HID_REPLAY_START", gate.filePath("start"));
    AutomationProbe probe(RUNNER_HID_PROGRAM, environment);
    ASSERT_TRUE(probe.waitConnected()) << probe.problem();
    // The module listens: the microphone's reports play.
    QFile start(gate.filePath("start"));
    ASSERT_TRUE(start.open(QIODevice::WriteOnly));
    start.close();
    const auto presses = [&] {
      std::vector<Press> seen;
      for (std::size_t i = 0; i < probe.events().size(); ++i) {
        if (probe.events()[i] != "onHIDButtonEvent") continue;
        const QJsonObject event = probe.eventArguments()[i].toObject();
        EXPECT_EQ(event["deviceName"].toString().toStdString(), c.device);
        EXPECT_EQ(event["source"].toString(), "direct_reader");
        seen.push_back({event["buttonName"].toString().toStdString(), event["pressed"].toBool()});
      }
      return seen;
    };
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return presses().size() >= c.presses.size(); },
                                              runner::testing::kDesktopDeadline))
        << probe.program()->ending();
    EXPECT_EQ(presses(), c.presses);
  }
}

}  // namespace
