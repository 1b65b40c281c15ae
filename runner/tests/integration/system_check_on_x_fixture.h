// The system check's end to ends share this fixture: the real program
// signed in against the development proxy in a D-Bus session and unlocked
// keyring of the test's own, on the test desktop, its engine child hearing
// a private PulseAudio daemon; the check's page driven through the
// program's accessibility tree and XTest.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>

#include "app/tests/engine_link/fakes/pulse_audio_room.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/signed_in_program_on_x.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/support/network_manager_mock.h"
#include "runner/tests/integration/x_clipboard_reader.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

namespace runner::testing {

class SystemCheckOnX : public SignedInProgramOnX {
 protected:
  // The window's content area between its top bar and its dictation panel.
  static constexpr int kContentTop = 56;
  static constexpr int kContentBottom = 648;

  void SetUp() override {
    room_ = std::make_unique<app::test::PulseAudioRoom>(folders_.path("room").toStdString());
    ASSERT_EQ(room_->error(), "");
    network_ = std::make_unique<NetworkManagerMock>();
    ASSERT_EQ(network_->problem(), "");
    ASSERT_TRUE(clipboard_.connected());
    ASSERT_NO_FATAL_FAILURE(prepare());
    environment_.insert("PULSE_SERVER", QString::fromStdString(room_->server()));
    // The network state the program reads is the stand-in's.
    environment_.insert("DBUS_SYSTEM_BUS_ADDRESS", network_->systemBusAddress());
    adjustEnvironment(environment_);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn(backend_->app().account()));
  }

  // What a test changes in the program's environment before it starts.
  virtual void adjustEnvironment(QProcessEnvironment& /*environment*/) {}

  // Until the page shows every one of `names`.
  bool showsAll(const std::vector<std::string>& names) {
    return waitUntil(
        [&] {
          const std::vector<Shown> tree = visible();
          return std::all_of(names.begin(), names.end(), [&](const std::string& name) { return named(tree, name); });
        },
        kDesktopDeadline);
  }

  // Where an object of the page can be clicked: the content area between
  // the top bar and the dictation panel (the 1280 x 720 window's), away
  // from its edges; a top bar's object anywhere in the window. A banner
  // over the top bar (the offline strip) pushes the bar and the top of
  // the content down: the content begins below the bar's "Account".
  QRect clickable(bool topBar, const std::vector<Shown>& tree) {
    const std::optional<QRect> rect = display_.screenRect(window_);
    if (!rect) return QRect();
    if (topBar) return *rect;
    int top = rect->top() + kContentTop;
    if (const std::optional<Shown> account = named(tree, "Account")) top = std::max(top, account->box.bottom() + 8);
    return QRect(rect->left(), top + 12, rect->width(), rect->top() + kContentBottom - 12 - (top + 12));
  }
  // Turns the wheel over the page until the object named `name` lies where
  // it can be clicked, then clicks its middle. The tree holds only what
  // lies in the window: while the object is not there, the wheel goes down
  // the page and up again in turn.
  bool clickNamed(const std::string& name, bool topBar = false) {
    const std::optional<Shown> target = scrolledTo(name, topBar);
    return target && pointer_.moveTo(display_.root(), target->box.center().x(), target->box.center().y()) &&
           pointer_.click();
  }
  // The object named `name` once the wheel brought it where it can be
  // clicked; none when it never came.
  // When none came, `missed_` says why.
  std::optional<Shown> scrolledTo(const std::string& name, bool topBar = false) {
    if (!bringProgramToFront()) {
      const std::optional<std::uint32_t> active = TestDesktop::activeWindow();
      missed_ = "the program's window (" + std::to_string(window_) + ") did not come to the front before \"" + name +
                "\" was looked for; the active window is " + (active ? std::to_string(*active) : "none");
      return std::nullopt;
    }
    std::optional<Shown> target;
    std::optional<QRect> before;
    int missing = 0;
    const bool reached = waitUntil(
        [&] {
          const std::vector<Shown> tree = visible();
          target = named(tree, name);
          const QRect area = clickable(topBar, tree);
          // Where two reads in a row agree: a scroll still moving the page
          // would take the object from under the pointer.
          const std::optional<QRect> last = std::exchange(before, target ? std::optional(target->box) : std::nullopt);
          if (target && area.contains(target->box.center())) {
            // A window mapped just before (a test's note) may take the
            // front after the program was brought there; a click would
            // then land in that window.
            const QPoint at = target->box.center();
            if (!display_.within(window_, display_.topLevelAt(at.x(), at.y()))) {
              before.reset();
              bringProgramToFront();
              return false;
            }
            return last == target->box;
          }
          pointer_.moveTo(window_, 640, 360);
          if (target) {
            pointer_.turnWheel(target->box.center().y() > area.bottom() ? 2 : -2);
          } else {
            pointer_.turnWheel((missing++ / 8) % 2 == 0 ? 3 : -3);
          }
          return false;
        },
        kDesktopDeadline);
    if (!reached) {
      missed_ = "\"" + name + "\" " +
                (target ? "never stood still where it could be clicked" : "was not on the page");
    }
    return reached ? target : std::nullopt;
  }
  bool press(const std::string& button) override { return clickNamed(button); }
  // The program's window in front, as the user brings it back.
  bool bringProgramToFront() { return TestDesktop::bringToFront(display_, pointer_, window_); }

  // The DIAGNOSTIC_RUN events the proxy took, in order.
  std::vector<base::Json> diagnosticRuns() const {
    std::vector<base::Json> runs;
    for (const std::string& body : backend_->app().tracked_events()) {
      const base::Json event = base::parse_json(body);
      if (event.is_object() && event.value("action", "") == "DIAGNOSTIC_RUN") runs.push_back(event);
    }
    return runs;
  }
  // "Check setup" pressed; once its run was reported, the payload's checks
  // as "id:status[:detail_code]".
  std::vector<std::string> checkSetup() {
    return reportedChecksAfter([&] { return press("Check setup"); }, "\"Check setup\" could not be pressed", true);
  }
  // `button` pressed; once a run was reported, its checks as above.
  std::vector<std::string> reportedChecks(const std::string& button) {
    return reportedChecksAfter([&] { return press(button); }, "\"" + button + "\" could not be pressed");
  }
  // `act` done (`failure` when it could not be); once a run was reported,
  // its checks as above.
  // With `pressAgain` (the connection step only: a field step must keep
  // its note's window in front) a press the page did not take (a banner
  // coming or going moved the page under it), which starts no run, is
  // made again a few times; one while a run goes on does nothing, since
  // the check runs one at a time.
  std::vector<std::string> reportedChecksAfter(const std::function<bool()>& act, const std::string& failure,
                                               bool pressAgain = false) {
    const std::size_t before = diagnosticRuns().size();
    if (!act()) return {"(" + failure + ")"};
    std::vector<base::Json> runs;
    const auto reported = [&] { return (runs = diagnosticRuns()).size() > before || !program_->running(); };
    for (int press = 1; pressAgain && press < 4 && !waitUntil(reported, std::chrono::seconds(20)); ++press) {
      if (!act()) break;
    }
    if (!waitUntil(reported)) return {"(no DIAGNOSTIC_RUN reached the proxy)"};
    std::vector<std::string> checks;
    const base::Json payload = runs.back().value("payload", base::Json::object());
    for (const base::Json& check : payload.value("checks", base::Json::array())) {
      std::string line = check.value("id", "") + ":" + check.value("status", "");
      if (check.contains("detail_code")) line += ":" + check.value("detail_code", "");
      checks.push_back(line);
    }
    return checks;
  }
  // The connection checks of the local profile, all passing but `failing`
  // (id:status:code).
  static std::vector<std::string> connectionChecks(const std::string& failing = {}) {
    std::vector<std::string> checks;
    for (const char* id : {"network_connected", "engine_connectable", "vestrel_ws", "update_status", "app_health",
                           "logging_probe", "local_channel"}) {
      const std::string passing = std::string(id) + ":pass";
      checks.push_back(!failing.empty() && failing.starts_with(std::string(id) + ":") ? failing : passing);
    }
    return checks;
  }
  // The connection checks, all passing, then the field step's `field`.
  static std::vector<std::string> fullChecks(const std::vector<std::string>& field) {
    std::vector<std::string> checks = connectionChecks();
    checks.insert(checks.end(), field.begin(), field.end());
    return checks;
  }
  // "Copy results" pressed until the clipboard holds the report of a run
  // other than the last one copied (none is copied while a run is under
  // way); the report's checks as "id:status[:code]", in the report's own
  // names.
  std::vector<std::string> copiedChecks() {
    std::string report;
    int presses = 0;
    std::string seen = "nothing";
    const bool copied = waitUntil([&] {
      if (!press("Copy results")) return false;
      ++presses;
      const std::optional<std::string> text = clipboard_.text();
      if (!text) return false;
      const std::string runId = field(*text, "runId: ");
      seen = "run " + runId;
      if (runId.empty() || runId == lastCopiedRunId_) return false;
      lastCopiedRunId_ = runId;
      report = *text;
      return true;
    });
    if (!copied) {
      return {"(no new report reached the clipboard: " + std::to_string(presses) + " presses, last read " + seen + ")"};
    }
    std::vector<std::string> checks;
    const std::size_t list = report.find("\nchecks:\n");
    if (list == std::string::npos) return {"(the report lists no checks)"};
    for (const QByteArray& row : QByteArray::fromStdString(report.substr(list + 9)).split('\n')) {
      // "  - id [group] status[ code=...][ msg=...] Nms"
      if (!row.startsWith("  - ")) continue;
      const QList<QByteArray> words = row.mid(4).split(' ');
      if (words.size() < 3) continue;
      std::string line = words[0].toStdString() + ":" + words[2].toStdString();
      if (words.size() > 3 && words[3].startsWith("code=")) line += ":" + words[3].mid(5).toStdString();
      checks.push_back(line);
    }
    return checks;
  }
  static std::string field(const std::string& report, const std::string& name) {
    const std::size_t at = report.find("\n" + name);
    if (at == std::string::npos) return {};
    const std::size_t from = at + 1 + name.size();
    return report.substr(from, report.find('\n', from) - from);
  }
  // The checks as the report names them: the speech socket's check and
  // codes under their user-facing name.
  static std::vector<std::string> asReported(std::vector<std::string> checks) {
    for (std::string& check : checks) {
      for (std::size_t at = 0; (at = check.find("vestrel_", at)) != std::string::npos;) {
        check.replace(at, 8, "speech_cloud_");
      }
    }
    return checks;
  }

  // The program's engine child: the build's engine among its processes.
  std::optional<ProcessIdentity> engineProcess() const {
    const QString engine = QFileInfo(RUNNER_ENGINE).canonicalFilePath();
    for (const ProcessIdentity& process : program_->descendants()) {
      if (executableOf(process.pid) == engine) return process;
    }
    return std::nullopt;
  }

  // A click (XTest) into the lower half of a gtk_field window, its text
  // view, where no other window covers it.
  bool clickIntoView(const GtkField& field) {
    const std::optional<std::uint32_t> window = display_.findWindow(field.title());
    const std::optional<QRect> rect = window ? display_.screenRect(*window) : std::nullopt;
    if (!rect) return false;
    for (int y = rect->top() + rect->height() - 20; y > rect->center().y(); y -= 20) {
      for (int x = rect->left() + 20; x < rect->right() - 10; x += 40) {
        if (!display_.within(*window, display_.topLevelAt(x, y))) continue;
        return pointer_.moveTo(*window, x - rect->left(), y - rect->top()) && pointer_.click();
      }
    }
    return false;
  }
  // The check's page from the account page's row, with "Full check" chosen.
  // Empty when it opened, else what did not come.
  std::string openFullCheck() {
    missed_.clear();
    const bool opened = clickNamed("Account", true) && press("Setup") && press("Run check") && press("Full check");
    return opened ? std::string() : missed_.empty() ? std::string("the pointer could not click") : missed_;
  }
  // The Full check up to its field step: the connection step passed, the
  // user clicked once into the field's text view, and the page's watch
  // remembered that window.
  // Empty when ready, else what did not come.
  std::string readyForTheFieldStep(GtkField& field) {
    if (!press("Check setup")) return "\"Check setup\" could not be pressed";
    if (!scrolledTo("Test dictation in my note")) return "the connection step did not pass";
    // One click: a second one soon after is a double click, which selects
    // a word the check would then write over.
    if (!clickIntoView(field) || !waitUntil([&] { return field.focusedPart() == GtkPart::View; })) {
      return "no click reached the text view";
    }
    // The page's watch remembers the window while it has the focus (the
    // target card's texts are not in its accessibility tree: its log says
    // so).
    if (!waitUntil([&] {
          return output().contains(QByteArray("Saved foreground window: ") + base::text_shape(field.title()).c_str());
        })) {
      return "the field's window was not saved";
    }
    return {};
  }

  // The verdict of the last run the proxy took.
  std::string lastVerdict() const {
    const std::vector<base::Json> runs = diagnosticRuns();
    return runs.empty() ? std::string() : runs.back().value("payload", base::Json::object()).value("verdict", "");
  }

  std::unique_ptr<app::test::PulseAudioRoom> room_;
  std::unique_ptr<NetworkManagerMock> network_;
  ClipboardReader clipboard_;
  std::string lastCopiedRunId_;
  std::string missed_;
};

}  // namespace runner::testing
