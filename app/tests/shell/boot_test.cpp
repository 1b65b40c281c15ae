#include "app/shell/boot.h"

#include <time.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/crash_reporting/fake_crash_reporting.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace {

using namespace std::chrono;
using app::BootLog;
using app::BootRoute;
using app::BuildFlags;

const BuildFlags kShipped{"true", "false", "true", ""};

// Local time is UTC here, so that the texts are fixed.
class BootTest : public ::testing::Test {
 protected:
  BootTest() : tz_{{"TZ", "UTC"}} { tzset(); }
  ~BootTest() override { tzset(); }

  static system_clock::time_point at(std::int64_t epoch_micros) {
    return system_clock::time_point(duration_cast<system_clock::duration>(microseconds(epoch_micros)));
  }

  platform::env::ScopedEnv tz_;
  app::ErrorHandlerSet handlers;
};

// 2026-03-02T08:15:30 UTC.
constexpr std::int64_t kBootSecond = 1772439330;

struct TimeCase {
  std::int64_t micros_after;
  const char* expected;
};

TEST_F(BootTest, BootTimeHasMillisecondsAndMicrosecondsOnlyWhenThereAreAny) {
  const std::array cases{
      TimeCase{123456, "2026-03-02T08:15:30.123456"},
      TimeCase{123000, "2026-03-02T08:15:30.123"},
      TimeCase{0, "2026-03-02T08:15:30.000"},
      TimeCase{1, "2026-03-02T08:15:30.000001"},
      TimeCase{999999, "2026-03-02T08:15:30.999999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::isoLocalTime(at(kBootSecond * 1000000 + c.micros_after)), c.expected) << c.micros_after;
  }
}

struct Captured {
  std::vector<std::string> console;
  std::ostringstream* file = nullptr;
};

BootLog captureLog(Captured& captured, bool with_file, system_clock::time_point now) {
  std::unique_ptr<std::ostream> file;
  if (with_file) {
    auto stream = std::make_unique<std::ostringstream>();
    captured.file = stream.get();
    file = std::move(stream);
  }
  return BootLog([&captured](std::string_view line) { captured.console.emplace_back(line); }, std::move(file),
                 [now] { return now; });
}

struct RouteCase {
  const char* name;
  BuildFlags flags;
  std::vector<std::string> arguments;
  BootRoute route;
  std::vector<std::string> lines;
};

TEST_F(BootTest, BootLinesNameTheFlagsAndArgumentsAndTheFirstScreen) {
  const std::array cases{
      RouteCase{"shipped flags, no arguments",
                kShipped,
                {},
                BootRoute::MainApp,
                {"[Main] === Boot diagnostics started ===", "[Main] AUTO_LAUNCH_ENGINE raw=\"true\" \u2192 true",
                 "[Main] ENABLE_FILE_LOGGING \u2192 false", "[Main] RECORD_SESSIONS \u2192 true",
                 "[Main] RECORD_BUT_DONT_UPLOAD_SESSIONS \u2192 false", "[Main] args=[]",
                 "[TLS] Could not trust bundled root ISRG Root YR: not carried in this build",
                 "[TLS] Could not trust bundled root ISRG Root YE: not carried in this build",
                 "[TLS] Trusted 2 of 4 bundled root certificates",
                 "[Main] Running as main app \u2013 showing splash"}},
      RouteCase{"test-mode arguments and upper-case flags",
                BuildFlags{"TRUE", "True", "yes", "1"},
                {"--test-mode", "--test-mode-port=9900"},
                BootRoute::MainApp,
                {"[Main] === Boot diagnostics started ===", "[Main] AUTO_LAUNCH_ENGINE raw=\"TRUE\" \u2192 true",
                 "[Main] ENABLE_FILE_LOGGING \u2192 true", "[Main] RECORD_SESSIONS \u2192 false",
                 "[Main] RECORD_BUT_DONT_UPLOAD_SESSIONS \u2192 false", "[Main] args=[--test-mode, --test-mode-port=9900]",
                 "[TLS] Could not trust bundled root ISRG Root YR: not carried in this build",
                 "[TLS] Could not trust bundled root ISRG Root YE: not carried in this build",
                 "[TLS] Trusted 2 of 4 bundled root certificates",
                 "[Main] Running as main app \u2013 showing splash"}},
      RouteCase{"--overlay anywhere runs the overlay and shows no splash",
                BuildFlags{"", "false", "true", ""},
                {"--background", "--overlay"},
                BootRoute::Overlay,
                {"[Main] === Boot diagnostics started ===", "[Main] AUTO_LAUNCH_ENGINE raw=\"\" \u2192 false",
                 "[Main] ENABLE_FILE_LOGGING \u2192 false", "[Main] RECORD_SESSIONS \u2192 true",
                 "[Main] RECORD_BUT_DONT_UPLOAD_SESSIONS \u2192 false", "[Main] args=[--background, --overlay]",
                 "[TLS] Could not trust bundled root ISRG Root YR: not carried in this build",
                 "[TLS] Could not trust bundled root ISRG Root YE: not carried in this build",
                 "[TLS] Trusted 2 of 4 bundled root certificates",
                 "[Main] Running as overlay (detected via --overlay arg)"}},
      RouteCase{"an argument that only contains --overlay is not it",
                kShipped,
                {"--overlay=1"},
                BootRoute::MainApp,
                {"[Main] === Boot diagnostics started ===", "[Main] AUTO_LAUNCH_ENGINE raw=\"true\" \u2192 true",
                 "[Main] ENABLE_FILE_LOGGING \u2192 false", "[Main] RECORD_SESSIONS \u2192 true",
                 "[Main] RECORD_BUT_DONT_UPLOAD_SESSIONS \u2192 false", "[Main] args=[--overlay=1]",
                 "[TLS] Could not trust bundled root ISRG Root YR: not carried in this build",
                 "[TLS] Could not trust bundled root ISRG Root YE: not carried in this build",
                 "[TLS] Trusted 2 of 4 bundled root certificates",
                 "[Main] Running as main app \u2013 showing splash"}},
  };
  const auto now = at(kBootSecond * 1000000 + 5000);
  for (const auto& c : cases) {
    Captured captured;
    BootLog log = captureLog(captured, false, now);
    EXPECT_EQ(app::bootToFirstScreen(log, c.flags, c.arguments, handlers), c.route) << c.name;
    std::vector<std::string> expected;
    for (const auto& line : c.lines) expected.push_back("2026-03-02T08:15:30.005 " + line);
    EXPECT_EQ(captured.console, expected) << c.name;
  }
}

TEST_F(BootTest, TheDiagnosticsFileGetsEveryLineTheConsoleGets) {
  Captured captured;
  BootLog log = captureLog(captured, true, at(kBootSecond * 1000000));
  app::bootToFirstScreen(log, kShipped, {"--overlay"}, handlers);
  ASSERT_NE(captured.file, nullptr);
  std::string console;
  for (const auto& line : captured.console) console += line + "\n";
  EXPECT_EQ(captured.file->str(), console);
  EXPECT_EQ(captured.console.size(), 10u);
}

// The file opened when the boot comes to it gets the lines from then on.
TEST_F(BootTest, ADiagnosticsFileAttachedLaterGetsTheLinesFromThenOn) {
  Captured captured;
  BootLog log = captureLog(captured, false, at(kBootSecond * 1000000));
  log.write("[Main] before the file");
  auto stream = std::make_unique<std::ostringstream>();
  std::ostringstream* file = stream.get();
  log.attachDiagnostics(std::move(stream));
  log.write("[Main] after it");
  EXPECT_EQ(file->str(), "2026-03-02T08:15:30.000 [Main] after it\n");
  EXPECT_EQ(captured.console.size(), 2u);
}

// The main entry as the host runs it: crash reporting starts before
// anything else of the boot, so that a boot that cannot even register its
// services is reported, and the tags follow once the boot has run.
TEST_F(BootTest, CrashReportingRunsTheBootAndReportsAStartThatFailsBeforeTheServices) {
  namespace names = uiruntime::plugin_names;
  uiruntime::Engine engine(uiruntime::Engine::Options{"main", {}, nullptr});
  auto crash = std::make_shared<uiruntime::FakeCrashReporting>();
  auto window = std::make_shared<uiruntime::FakeWindowManager>();
  engine.plugins().add<uiruntime::CrashReporting>(names::kCrashReporting, crash);
  engine.plugins().add<uiruntime::WindowManager>(names::kWindowManager, window);
  app::runBoot(engine);
  ASSERT_TRUE(crash->started());
  ASSERT_EQ(crash->sent().size(), 1u);
  EXPECT_EQ(crash->sent()[0].event.level, QStringLiteral("fatal"));
  EXPECT_EQ(crash->sent()[0].event.exception_text,
            QStringLiteral("[Main] initServiceLocator() FAILED: the host registered no window manager, tray or "
                           "database"));
  EXPECT_EQ(crash->tags().value(QStringLiteral("app")), QStringLiteral("ovelin-dictation"));
}

TEST_F(BootTest, TheDiagnosticsFileIsNamedForTheBootSecond) {
  platform::testing::TempDir dir;
  const auto logs = dir.path() / "state" / "Ovelin" / "Ovelin Dareduziv" / "logs";
  auto file = app::openBootDiagnosticsFile(logs, at(kBootSecond * 1000000 + 250000));
  ASSERT_NE(file, nullptr);
  *file << "line\n";
  file.reset();
  std::ifstream written(logs / "boot_diag_2026-03-02T08-15-30.log");
  std::string text;
  std::getline(written, text);
  EXPECT_EQ(text, "line");

  // A folder that cannot be made leaves the file out.
  const auto blocked = dir.write("a-file", "x") / "logs";
  EXPECT_EQ(app::openBootDiagnosticsFile(blocked, at(kBootSecond * 1000000)), nullptr);
}

struct FlagCase {
  const char* text;
  bool on;
};

TEST(BuildFlags, OnlyTrueInAnyCaseIsOn) {
  const std::array cases{FlagCase{"true", true},  FlagCase{"TRUE", true},  FlagCase{"tRuE", true},
                         FlagCase{"", false},     FlagCase{"1", false},    FlagCase{"yes", false},
                         FlagCase{" true", false}, FlagCase{"true ", false}, FlagCase{"truer", false}};
  for (const auto& c : cases) EXPECT_EQ(app::flagOn(c.text), c.on) << '"' << c.text << '"';
}

}  // namespace
