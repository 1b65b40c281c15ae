// The desktop program at rest: signed in against the development proxy, its
// engine up, its window closed to the tray and nobody dictating. Run it on a
// display and a session bus of its own:
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" dbus-run-session -- program_idle_bench
// From /proc it reads how often the program's main thread and the whole
// program wake (voluntary and involuntary context switches) and the CPU
// they take over 10 s once the hidden program has settled, and the
// program's resident set (all of it and the anonymous part) with its window
// shown and once it is hidden. Targets: hidden, the main thread wakes at
// most twice a second (nothing of its own to do, no frame to draw), and the
// resident set is below the shown window's.
// Counters: main_wakeups_per_s, program_wakeups_per_s, main_cpu_ms_per_s,
// shown_rss_mib, shown_anon_mib, hidden_rss_mib, hidden_anon_mib, and
// "wakeups_per_s:NAME" for each of the program's threads by its name (those
// of one name summed; the main thread is "main"), so that a thread that
// wakes on its own while nothing happens is named.
#include <QApplication>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <benchmark/benchmark.h>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/status_notifier_host.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"

namespace {

using namespace std::chrono_literals;
using runner::testing::HostProgram;
using runner::testing::SignInBackend;
using runner::testing::StatusNotifierHost;
using runner::testing::TestDesktop;
using runner::testing::UnlockedKeyring;
using runner::testing::UserFolders;
using runner::testing::XDisplay;
using runner::testing::waitUntil;

const std::string kTitle = "Ovelin Dareduziv";
constexpr auto kSettle = 10s;
constexpr auto kWindow = 10s;

QApplication& application() {
  static int argc = 1;
  static char name[] = "program_idle_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// One figure of a /proc status file ("VmRSS:", "voluntary_ctxt_switches:");
// negative when it is not there.
double statusField(const std::string& file, std::string_view field) {
  std::ifstream status(file);
  std::string key;
  while (status >> key) {
    if (key == field) {
      double value = 0;
      status >> value;
      return value;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

double mib(std::int64_t pid, std::string_view field) {
  return statusField("/proc/" + std::to_string(pid) + "/status", field) / 1024.0;
}

// Context switches of one thread.
double switchesOf(const std::string& task) {
  return statusField(task + "/status", "voluntary_ctxt_switches:") +
         statusField(task + "/status", "nonvoluntary_ctxt_switches:");
}

// Context switches of each of the process's threads, by thread id.
std::map<std::string, double> switchesByThread(std::int64_t pid) {
  std::map<std::string, double> found;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const double n = switchesOf(task.path().string());
    if (n >= 0) found[task.path().filename().string()] = n;
  }
  return found;
}

// The thread's name ("main" for the main thread).
std::string threadName(std::int64_t pid, const std::string& tid) {
  if (tid == std::to_string(pid)) return "main";
  std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + tid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "tid " + tid : name;
}

// The wake-ups of each thread within the window, summed per name: those
// of a thread that began in it all count; a thread that ended in it is not
// there to be read (counting it at the start only, as a sum over the
// process would, took its earlier switches off the figure).
std::map<std::string, double> wakeupsByName(std::int64_t pid, const std::map<std::string, double>& before,
                                            const std::map<std::string, double>& after) {
  std::map<std::string, double> found;
  for (const auto& [tid, end] : after) {
    const auto start = before.find(tid);
    found[threadName(pid, tid)] += end - (start != before.end() ? start->second : 0);
  }
  return found;
}

// The thread's user and system time in clock ticks.
double cpuTicks(const std::string& task) {
  std::ifstream in(task + "/stat");
  std::string line;
  std::getline(in, line);
  const auto end = line.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream rest(line.substr(end + 2));
  std::string field;
  double utime = 0;
  double stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return utime + stime;
}

void BM_HiddenSignedInProgramAtRest(benchmark::State& state) {
  application();
  TestDesktop desktop;
  if (!desktop.ready()) {
    state.SkipWithError(desktop.problem().c_str());
    return;
  }
  XDisplay display;
  UserFolders folders;
  UnlockedKeyring keyring(folders.environment());
  if (!folders.valid() || !display.connected() || !keyring.ready()) {
    state.SkipWithError("no display, user folders or unlocked keyring");
    return;
  }
  SignInBackend backend(folders.path("tmp") + "/backend");
  if (!backend.problem().empty()) {
    state.SkipWithError(backend.problem().c_str());
    return;
  }
  QProcessEnvironment environment = keyring.environment();
  environment.insert("OVELIN_BACKEND_BASE_URL", backend.baseUrl());
  environment.insert("AT_SPI_BUS_ADDRESS", QString::fromStdString(TestDesktop::accessibilityBusAddress()));
  environment.insert("SSL_CERT_FILE", backend.caFile());
  environment.remove("BROWSER");
  QProcess store;
  store.setProcessEnvironment(environment);
  store.setProcessChannelMode(QProcess::ForwardedChannels);
  store.start(RUNNER_STORE_LOGIN, {folders.path("data")});
  if (!store.waitForFinished(120'000) || store.exitCode() != 0) {
    state.SkipWithError("no signed-in account stored");
    return;
  }
  // The notification area on the user's session bus, where the program
  // puts its icon.
  StatusNotifierHost tray(environment.value("DBUS_SESSION_BUS_ADDRESS"));
  if (!tray.start()) {
    state.SkipWithError("the notification area's name is taken");
    return;
  }
  for (auto _ : state) {
    auto program = runner::testing::startBuiltProgram(environment);
    std::optional<std::uint32_t> window;
    const bool shown = program->waitForOut("Main app launched") && waitUntil([&] {
      window = display.findWindow(kTitle);
      return window && display.isViewable(*window) && !tray.registeredItems().isEmpty();
    });
    // The engine link up and the home shell drawn: the program as a user
    // leaves it.
    if (!shown || !program->waitForOut("Connected to dictation engine", 120s)) {
      state.SkipWithError(("the program did not come up signed in: " + program->out().right(2000).toStdString()).c_str());
      break;
    }
    std::this_thread::sleep_for(kSettle);
    const std::int64_t pid = program->pid();
    state.counters["shown_rss_mib"] = mib(pid, "VmRSS:");
    state.counters["shown_anon_mib"] = mib(pid, "RssAnon:");
    display.requestClose(*window);
    if (!program->waitForOut("Close requested \u2014 hiding to tray") ||
        !waitUntil([&] { return !display.isViewable(*window); })) {
      state.SkipWithError("the window did not hide to the tray");
      break;
    }
    std::this_thread::sleep_for(kSettle);
    const std::string main = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    const double mainBefore = switchesOf(main);
    const std::map<std::string, double> threadsBefore = switchesByThread(pid);
    const double cpuBefore = cpuTicks(main);
    std::this_thread::sleep_for(kWindow);
    const double seconds = std::chrono::duration<double>(kWindow).count();
    double programWakeups = 0;
    for (const auto& [name, wakeups] : wakeupsByName(pid, threadsBefore, switchesByThread(pid))) {
      state.counters["wakeups_per_s:" + name] = wakeups / seconds;
      programWakeups += wakeups;
    }
    state.counters["main_wakeups_per_s"] = (switchesOf(main) - mainBefore) / seconds;
    state.counters["program_wakeups_per_s"] = programWakeups / seconds;
    state.counters["main_cpu_ms_per_s"] =
        (cpuTicks(main) - cpuBefore) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    state.counters["hidden_rss_mib"] = mib(pid, "VmRSS:");
    state.counters["hidden_anon_mib"] = mib(pid, "RssAnon:");
    program->signal(SIGTERM);
    program->exitCode();
  }
}
BENCHMARK(BM_HiddenSignedInProgramAtRest)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
