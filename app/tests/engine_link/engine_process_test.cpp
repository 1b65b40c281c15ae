// EngineProcess over a scripted launcher, sockets and clock: starts,
// readiness, restarts, stops, and the races between them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/engine_link/engine_process.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_engine_process.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;

// The port the scripted picker hands out. Probes are told apart by port: the stale check asks
// kDefaultEnginePort, while the readiness wait asks this one, so the two numbers must differ.
constexpr int kEnginePort = 40123;

// Runs a real EngineProcess, journal and bookkeeper against fakes for sockets, launcher, killer
// and time. Nothing moves by itself: a test calls start() or ensureRunning(), lets the stale-port
// check run out with passStaleCheck(), and only then can answerReadiness() find the probe that
// follows the launch.
class EngineProcessTest : public ::testing::Test {
 protected:
  EngineProcessTest() {
    std::filesystem::create_directories(dir.path() / "engine");
    // An empty file is enough, since the executable only has to exist: the fake launcher never
    // runs it.
    options.paths.installedExecutable = dir.write("engine/corvane", "");
    options.pickPort = [] { return std::variant<int, std::string>(kEnginePort); };
    options.inheritedEnvironment = [] { return EnvironmentEntries{{"HOME", "/home/user"}}; };
    options.buildEnvironment = [] {
      EngineEnvironment env;
      env.set("PARENT_PID", "7");
      return Outcome<EngineEnvironment>(env);
    };
  }

  // Built on first use, so a test can still change `options` before its first call. After
  // process_.reset() the next call builds a new process from the options as they then stand.
  EngineProcess& process() {
    if (!process_) {
      process_ = std::make_unique<EngineProcess>(
          EngineProcessServices{clock, launcher, probe, sender, killer, bookkeeper, logs.service}, options);
    }
    return *process_;
  }

  // The error messages the state carried, in order (the restart's copy
  // clears the message again).
  std::vector<std::string> stateMessages() {
    std::vector<std::string> out;
    for (const EngineProcessState& state : states) {
      // States without a message are skipped, so the result can be shorter than `states`.
      if (state->errorMessage) out.push_back(toUtf8(*state->errorMessage));
    }
    return out;
  }
  // Recording covers what happens after this call, so a test that cares only about an exit calls
  // it once the engine runs. It also builds the process if there is none yet, which fixes the
  // moment by which `options` must be ready.
  void recordStates() {
    process().listenState([this](const EngineProcessState& state) { states.push_back(state); });
  }

  // Compares the whole message, not a part of it, and counts, so that expecting 1 also proves that
  // nothing was logged twice.
  int logged(std::string_view message) const {
    return static_cast<int>(std::count_if(logs.sink->records.begin(), logs.sink->records.end(),
                                          [&](const LogRecord& r) { return r.message == message; }));
  }
  // The newest probe of `port` that is still waiting.
  test::FakeSocketState* probeOf(int port) {
    // Searched from the newest back, because sockets of earlier probes of the same port stay in
    // the factory's list. A socket whose `opened` callback is set is still being waited on.
    for (auto it = sockets.sockets.rbegin(); it != sockets.sockets.rend(); ++it) {
      if ((*it)->port == port && (*it)->events.opened) return it->get();
    }
    return nullptr;
  }
  // Lets the stale-port probe run out (nothing listens there).
  void passStaleCheck() { clock.advance(1000ms); }
  // Works only once a launch has put a readiness probe on kEnginePort. The assertion leaves this
  // helper and not the calling test, which carries on with the failure recorded.
  void answerReadiness() {
    test::FakeSocketState* probe = probeOf(kEnginePort);
    ASSERT_NE(probe, nullptr);
    test::openSocket(*probe);
  }

  platform::testing::TempDir dir;
  test::FakeEngineClock clock;
  test::FakeSocketFactory sockets;
  test::RecordedLogging logs;
  test::FakeEngineLauncher launcher;
  test::FakeKiller killer;
  // With no link to ask, the probe opens sockets of its own through `sockets`, which is where
  // probeOf() looks for them.
  EnginePortProbe probe{clock, sockets, {}, {}};
  test::FakeShutdownSender sender{clock, sockets, {}};
  // There is no client behind the sender, so exits are journalled but their reports cannot go out.
  CrashClientEngineCrashSender reports{nullptr};
  EngineLifecycleJournal journal{dir.path() / "data/engine_lifecycle.json", "0.6.82",
                                 [] { return TimePoint::local(5'000'000); }};
  EngineCrashBookkeeper bookkeeper{journal, reports, logs.service, "0.6.82",
                                   [] { return TimePoint::local(5'000'000); }};
  EngineProcessOptions options;
  // Declared after the clock, launcher and other services it is built on, so it is destroyed
  // before them.
  std::unique_ptr<EngineProcess> process_;
  std::vector<EngineProcessState> states;
};

TEST_F(EngineProcessTest, AStartSpawnsWithPortTokenAndUnbufferedOutputThenRuns) {
  auto started = process().ensureRunning();
  // Still idle: the start waits for the stale-port check first and launches nothing until that has
  // run out.
  EXPECT_EQ(process().state()->status, EngineProcessStatus::idle);
  passStaleCheck();
  ASSERT_EQ(launcher.launches(), 1u);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::starting);
  // A second ensureRunning while starting starts nothing.
  auto again = process().ensureRunning();
  // The second call completes before readiness is answered, so its success means that a start is
  // under way, not that the engine is running.
  EXPECT_TRUE(awaitTask(std::move(again))->ok());
  answerReadiness();
  ASSERT_TRUE(awaitTask(std::move(started))->ok());
  EXPECT_EQ(process().state()->status, EngineProcessStatus::running);
  EXPECT_EQ(process().state()->wsPort, std::optional<std::int64_t>(kEnginePort));
  EXPECT_EQ(launcher.launches(), 1u);

  const EnvironmentEntries& env = launcher.environments[0];
  // Returns the first entry of that name, or nothing, which keeps a missing variable distinct from
  // an empty one.
  auto value = [&](std::string_view name) -> std::optional<std::string> {
    for (const auto& [n, v] : env) {
      if (n == name) return v;
    }
    return std::nullopt;
  };
  // HOME comes from the inherited environment; the port, the unbuffered flag and the token are
  // added on top of it for the launch.
  EXPECT_EQ(value("HOME"), "/home/user");
  EXPECT_EQ(value("WS_PORT"), std::to_string(kEnginePort));
  EXPECT_EQ(value("CORVANE_UNBUFFERED"), "1");
  ASSERT_TRUE(value("CORVANE_LINK_TOKEN"));
  EXPECT_EQ(*value("CORVANE_LINK_TOKEN"), process().linkToken()->reveal());
  // The token goes to the child through its environment and must not turn up in any recorded log
  // message.
  for (const LogRecord& r : logs.sink->records) {
    EXPECT_EQ(r.message.find(process().linkToken()->reveal()), std::string::npos) << r.message;
  }
  EXPECT_EQ(journal.read().value().value()->state, EngineLifecycleState::running);
}

TEST_F(EngineProcessTest, AutoLaunchOffStartsNothing) {
  // Has to be set before the first process() call, which builds the process from these options.
  options.autoLaunchOverride = false;
  EXPECT_TRUE(awaitTask(process().ensureRunning())->ok());
  EXPECT_EQ(logged("Auto-launch disabled — assuming engine is running externally"), 1);
  EXPECT_EQ(launcher.launches(), 0u);
}

TEST_F(EngineProcessTest, NoEngineExecutableIsNotFoundWithoutRestart) {
  // Both candidates point at files that do not exist, and the failure message has to name both
  // paths.
  options.paths.installedExecutable = dir.path() / "nowhere/corvane";
  options.paths.developmentExecutable = dir.path() / "build/corvane";
  auto started = process().start();
  passStaleCheck();
  const auto result = awaitTask(std::move(started));
  EXPECT_EQ(process().state()->status, EngineProcessStatus::notFound);
  EXPECT_EQ(toUtf8(result->failure().message()), "Engine not found.\n  Bundled: " +
                                                     (dir.path() / "nowhere/corvane").string() + "\n  Dev venv: " +
                                                     (dir.path() / "build/corvane").string());
  // Unlike a failed launch, a missing executable leaves no restart scheduled.
  EXPECT_FALSE(process().restartPending());
}

TEST_F(EngineProcessTest, WithoutABundledEngineTheDevelopmentEngineIsStarted) {
  options.paths.installedExecutable = dir.path() / "nowhere/corvane";
  std::filesystem::create_directories(dir.path() / "build");
  options.paths.developmentExecutable = dir.write("build/corvane", "");
  auto started = process().start();
  passStaleCheck();
  answerReadiness();
  ASSERT_TRUE(awaitTask(std::move(started))->ok());
  EXPECT_EQ(logged("Bundled engine not found — using dev venv: " + (dir.path() / "build/corvane").string()), 1);
  EXPECT_EQ(launcher.launches(), 1u);
}

TEST_F(EngineProcessTest, SixFailedStartsRestartFiveTimesThenGiveUp) {
  // One first start and five restarts make six launches, all of them failing.
  launcher.failNext = 6;
  auto first = process().start();
  // Each round is one attempt: 1000 ms ends the stale check and lets the launch fail, then 3000 ms
  // fires the restart. The sixth failure finds all five restarts used up, so the last 3000 ms
  // launch nothing.
  for (int i = 0; i < 6; ++i) {
    passStaleCheck();
    clock.advance(3000ms);
  }
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(logged("Scheduling restart " + std::to_string(n) + "/5 in 3s"), 1) << n;
  EXPECT_EQ(logged("Max restart attempts (5) reached — giving up"), 1);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::stopped);
  EXPECT_EQ(process().state()->errorMessage, std::optional<Text>(U"Max restart attempts reached"));
  EXPECT_EQ(launcher.launches(), 6u);
}

TEST_F(EngineProcessTest, AShutdownDuringTheRestartWaitCancelsTheRestart) {
  launcher.failNext = 1;
  auto first = process().start();
  passStaleCheck();
  ASSERT_TRUE(process().restartPending());
  EXPECT_TRUE(awaitTask(process().shutdown())->ok());
  // Ten seconds is well beyond the 3 s restart delay plus the 1 s stale check, so a restart that
  // survived the shutdown would show up as a second launch.
  clock.advance(10s);
  EXPECT_EQ(launcher.launches(), 1u);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::stopped);
}

TEST_F(EngineProcessTest, AStopDuringAStartsWaitsKeepsItFromSpawning) {
  auto started = process().start();
  // The start is waiting on the stale-port probe when the quit begins.
  EXPECT_TRUE(awaitTask(process().shutdown())->ok());
  // Lets the suspended start go on; it has to notice the shutdown and fail instead of launching.
  passStaleCheck();
  EXPECT_FALSE(awaitTask(std::move(started))->ok());
  EXPECT_EQ(launcher.launches(), 0u);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::stopped);

  // A start after the shutdown runs one engine.
  auto later = process().start();
  passStaleCheck();
  answerReadiness();
  EXPECT_TRUE(awaitTask(std::move(later))->ok());
  // Time enough for a leftover of the first start to show itself. The single launch counted below
  // belongs to the later start.
  clock.advance(30s);
  EXPECT_EQ(launcher.launches(), 1u);
}

// The engine link's world may end while the program is still being started
// (a quit right after the boot): the start's end then touches nothing of it.
TEST_F(EngineProcessTest, AStartThatAnswersAfterTheProcessObjectWentTouchesNothing) {
  // Keeps the launcher's answer back, so the process object can be destroyed while its start is
  // still waiting for it.
  launcher.hold();
  auto started = process().start();
  passStaleCheck();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return launcher.launches() == 1; }));
  process_.reset();
  // The answer now arrives for an object that is gone. The start must still complete, with a
  // failure, so that whoever awaits it is not left hanging.
  launcher.release();
  const auto outcome = awaitTask(std::move(started));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->ok());
}

TEST_F(EngineProcessTest, AStartCancelsAPendingRestartSoOnlyOneEngineRuns) {
  launcher.failNext = 1;
  auto first = process().start();
  passStaleCheck();
  ASSERT_TRUE(process().restartPending());
  auto manual = process().start();
  // The pending restart is dropped within the start() call itself, before the clock moves.
  EXPECT_FALSE(process().restartPending());
  passStaleCheck();
  answerReadiness();
  EXPECT_TRUE(awaitTask(std::move(manual))->ok());
  clock.advance(10s);
  // The failed launch and the manual one. The cancelled restart would have made a third within the
  // ten seconds.
  EXPECT_EQ(launcher.launches(), 2u);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::running);
}

TEST_F(EngineProcessTest, AChildDyingDuringTheReadinessWaitEndsTheWait) {
  auto first = process().start();
  passStaleCheck();
  ASSERT_EQ(launcher.children.size(), 1u);
  // The child exits while its readiness probe is unanswered; the crash is noted at once, without
  // waiting for the probe's limit.
  launcher.children[0]->exit(1);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::crashed);
  EXPECT_TRUE(process().restartPending());
  // The restart spawns the next engine, which answers.
  clock.advance(3000ms);
  passStaleCheck();
  ASSERT_EQ(launcher.children.size(), 2u);
  answerReadiness();
  // The first start's wait ended without touching the state.
  EXPECT_FALSE(awaitTask(std::move(first))->ok());
  EXPECT_EQ(process().state()->status, EngineProcessStatus::running);
  // The pid is the second child's, which shows that the end of the first start did not overwrite
  // the newer state.
  EXPECT_EQ(process().state()->pid, std::optional<std::int64_t>(launcher.children[1]->pid()));
  EXPECT_FALSE(process().restartPending());
}

TEST_F(EngineProcessTest, AnEngineThatNeverAnswersCrashesAfterThirtySecondsKeepingItsPid) {
  recordStates();
  auto started = process().start();
  passStaleCheck();
  // Stops as soon as a restart is pending, before its 3 s delay can launch another child and
  // replace the pid checked below. The bound of 40 steps exceeds the 30 s limit, so a timeout that
  // never comes fails the test instead of looping forever.
  for (int i = 0; i < 40 && !process().restartPending(); ++i) clock.advance(1000ms);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::crashed);
  EXPECT_EQ(stateMessages(), std::vector<std::string>{"Engine WS server did not become reachable within timeout"});
  EXPECT_EQ(process().state()->pid, std::optional<std::int64_t>(launcher.children[0]->pid()));
}

TEST_F(EngineProcessTest, AnUnexpectedExitIsJournalledAndRestarted) {
  auto started = process().start();
  passStaleCheck();
  answerReadiness();
  ASSERT_TRUE(awaitTask(std::move(started))->ok());
  // The second log line is cut in the middle, "[ERR" here and "OR]" in the next chunk. The tail
  // has to join the pieces, giving two lines and not three.
  launcher.children[0]->output("10:00:00 [WARNING] corvane.engine: low memory\n10:00:01 [ERR", true);
  launcher.children[0]->output("OR] corvane.engine: failing\n", true);
  recordStates();
  // 128 plus a signal number is the usual exit code for a death by signal. Here 128 + 11 gives the
  // 139 in the message, and signal 11, a segmentation fault, is classed as a native crash.
  launcher.children[0]->exit(128 + 11);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::crashed);
  EXPECT_EQ(stateMessages(), std::vector<std::string>{"Process exited with code 139"});
  EXPECT_EQ(bookkeeper.tail().size(), 2u);
  const auto record = journal.read();
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record.value().value()->state, EngineLifecycleState::exitedUnexpectedly);
  EXPECT_EQ(record.value().value()->exitClass, std::optional<EngineExitClass>(EngineExitClass::nativeCrash));
  // The null crash-report sender fails, so nothing is marked reported.
  EXPECT_FALSE(record.value().value()->reported);
  EXPECT_TRUE(process().restartPending());
}

TEST_F(EngineProcessTest, AGracefulShutdownStopsAndJournalsStopped) {
  auto started = process().start();
  passStaleCheck();
  answerReadiness();
  ASSERT_TRUE(awaitTask(std::move(started))->ok());
  // The child exits from within the send, as an engine obeying the command would, so the shutdown
  // completes without the clock moving.
  sender.onSend = [this] { launcher.children[0]->exit(0); };
  EXPECT_TRUE(awaitTask(process().shutdown())->ok());
  EXPECT_EQ(sender.ports, std::vector<int>{kEnginePort});
  EXPECT_EQ(logged("Engine exited gracefully"), 1);
  EXPECT_EQ(process().state()->status, EngineProcessStatus::stopped);
  EXPECT_EQ(journal.read().value().value()->state, EngineLifecycleState::stopped);
  // Twice: the second call sends nothing.
  EXPECT_TRUE(awaitTask(process().shutdown())->ok());
  // Still the one port from the first call.
  EXPECT_EQ(sender.ports.size(), 1u);
}

// The engine keeps one client: a link that finishes connecting after a
// socket of the process's own sent the command evicts that socket, and the
// command can be lost with it. A shutdown while the link connects waits for
// the link and sends on it; a link that never settles is waited for no
// longer than its connect limit.
TEST_F(EngineProcessTest, AShutdownWhileTheLinkConnectsGoesOnTheLinkOnceItOpens) {
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "the link opens" : "the link is disposed while it connects");
    // Both cases share the fixture, so the process, children and recorded ports of the previous
    // round are cleared. Without a reset, process() would hand back the object built with the
    // earlier link.
    process_.reset();
    launcher.children.clear();
    sender.ports.clear();
    test::FakeSocketFactory linkSockets;
    CorvaneClient link(clock, linkSockets, logs.service);
    options.link = [&link] { return &link; };
    auto started = process().start();
    passStaleCheck();
    answerReadiness();
    ASSERT_TRUE(awaitTask(std::move(started))->ok());
    // The fixture does not connect the process to the link, so the running state is passed on by
    // hand; that is what makes the link start connecting.
    link.onEngineProcessState(process().state());
    ASSERT_TRUE(link.connecting());
    auto stopping = process().shutdown();
    // While the link is still connecting, nothing may go out through the process's own sender.
    EXPECT_TRUE(sender.ports.empty());
    if (opens) {
      test::openSocket(linkSockets.last());
      const std::vector<std::string>& sent = linkSockets.last().sent;
      EXPECT_NE(std::find(sent.begin(), sent.end(), std::string(kEngineShutdownCommand)), sent.end());
      EXPECT_TRUE(sender.ports.empty());
    } else {
      link.dispose();
      // Only once the connect limit has passed does the shutdown fall back to its own sender and
      // the engine's port.
      clock.advance(CorvaneClient::kConnectLimit);
      EXPECT_EQ(sender.ports, std::vector<int>{kEnginePort});
    }
    launcher.children.back()->exit(0);
    EXPECT_TRUE(awaitTask(std::move(stopping))->ok());
    EXPECT_EQ(process().state()->status, EngineProcessStatus::stopped);
    // `link` is local to this round while `options` outlives it, so the getter must stop referring
    // to it. The process is then destroyed while the link still exists.
    options.link = [] { return static_cast<CorvaneClient*>(nullptr); };
    process_.reset();
  }
}

TEST_F(EngineProcessTest, AnEngineIgnoringTheCommandIsKilled) {
  auto started = process().start();
  passStaleCheck();
  answerReadiness();
  ASSERT_TRUE(awaitTask(std::move(started))->ok());
  // The child survives a terminate, and no onSend is set, so the shutdown command has no effect
  // either. Only the kill is left.
  launcher.children[0]->exitOnTerminate = false;
  auto stopping = process().shutdown();
  // The first 5000 ms use up the graceful wait. The further 1000 ms below cover the child's
  // refusal to terminate, after which it is killed together with its process tree.
  clock.advance(5000ms);
  EXPECT_EQ(logged("Process did not exit within graceful timeout — killing"), 1);
  clock.advance(1000ms);
  const auto result = awaitTask(std::move(stopping));
  EXPECT_TRUE(result->ok());
  EXPECT_TRUE(launcher.children[0]->terminated);
  EXPECT_TRUE(launcher.children[0]->killed);
  EXPECT_EQ(killer.trees, std::vector<long>{launcher.children[0]->pid()});
  EXPECT_EQ(process().state()->status, EngineProcessStatus::stopped);
}

TEST_F(EngineProcessTest, AStaleEngineThatRefusesOurTokenIsShutThenKilledOnItsPort) {
  // The shutdown command fails to reach the stale engine, which leaves force as the only way to
  // free the port.
  sender.fail = true;
  auto started = process().start();
  // A 401 means that something still answers on the port, so the check does not pass and asks
  // again. Every round needs a fresh waiting probe; seven rounds take 3500 ms of clock time.
  for (int i = 0; i < 7; ++i) {
    test::FakeSocketState* stale = probeOf(kDefaultEnginePort);
    ASSERT_NE(stale, nullptr) << i;
    test::failSocket(*stale, "Unhandled http status code: 401 (Unauthorized)", 401);
    clock.advance(500ms);
  }
  EXPECT_EQ(logged("Stale engine did not exit — force-killing corvane"), 1);
  // The stale engine is not a child of this process, so it is killed by the port it listens on.
  // The command was tried once on that same port before.
  EXPECT_EQ(killer.listenerPorts, std::vector<int>{kDefaultEnginePort});
  EXPECT_EQ(sender.ports, std::vector<int>{kDefaultEnginePort});
  ASSERT_EQ(launcher.launches(), 1u);
  answerReadiness();
  EXPECT_TRUE(awaitTask(std::move(started))->ok());
}

TEST_F(EngineProcessTest, DisposeKillsTheChildWithoutTouchingTheJournal) {
  auto started = process().start();
  passStaleCheck();
  answerReadiness();
  ASSERT_TRUE(awaitTask(std::move(started))->ok());
  process().dispose();
  EXPECT_TRUE(launcher.children[0]->killed);
  // Unlike shutdown(), dispose() records no stop: the journal still says running although the
  // child has been killed.
  EXPECT_EQ(journal.read().value().value()->state, EngineLifecycleState::running);
}

}  // namespace
}  // namespace app
