/*
 * Checks how detected programs, Citrix state, extension and site profile become one EHR target,
 * and how the notifier keeps that target fresh. The first tests are tables over free functions:
 * the rule order, the browser behind a desktop id, and the output of real short-lived commands.
 * The notifier tests then run on scripted sources and a fake clock, so a refresh happens only when
 * a test advances time or calls the notifier. The scripted tasks finish without suspending unless
 * a gate is set, which is why results can be checked right after a tick.
 */
#include "app/onboarding/ehr_target_notifier.h"

#include <fstream>
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using R = EhrReadiness;
using C = CitrixConnectionState;
using test::runTask;

TEST(EhrTargetCompute, DecidesByTheFirstRuleThatApplies) {
  // Inputs a row leaves out keep their defaults, so each row names only what its rule depends on.
  struct Row {
    const char* name;
    EhrTargetInputs in;
    EhrTarget expected;
  };
  const EhrSiteView meditech{{SiteEhr::meditechExpanse}, {}};
  // With two EHRs configured the target carries no name, and a missing extension becomes a
  // suggestion instead of the readiness, since the user may work in the other EHR.
  const EhrSiteView meditechAndAthena{{SiteEhr::meditechExpanse, SiteEhr::athena}, {}};
  // The login address is what turns opensDefaultBrowser into opensSignInPage: the eClinicalWorks
  // row has none and expects the default browser.
  const EhrSiteView athena{{SiteEhr::athena}, "https://ehr.example.org/login"};
  // A running EHR program counts only where the site configures that EHR or configures none:
  // eclinicalworks gives ready with an empty site but is ignored on the Athena site. It also
  // outranks the remote-session client, as wfica alone gives citrixPluginMissing and both together
  // give ready.
  const Row rows[] = {
      {"only MEDITECH, extension not installed",
       {.extensionInstall = ExtensionInstall::notInstalled, .site = meditech},
       EhrTarget({.readiness = R::meditechExtensionMissing, .name = U"MEDITECH Expanse"})},
      {"only MEDITECH, install unknown", {.site = meditech},
       EhrTarget({.readiness = R::meditechExtensionNotConnected, .name = U"MEDITECH Expanse"})},
      {"only MEDITECH, extension connected through the bridge",
       {.extensionConnected = true, .extensionInstall = ExtensionInstall::notInstalled, .site = meditech},
       EhrTarget({.readiness = R::ready, .name = U"MEDITECH Expanse"})},
      {"MEDITECH and Athena, nothing open",
       {.extensionInstall = ExtensionInstall::notInstalled, .site = meditechAndAthena},
       EhrTarget({.readiness = R::browserOrUnknown,
                  .suggestsMeditechExtension = true,
                  .nothingOpen = true,
                  .opensDefaultBrowser = true})},
      {"only Athena, no browser window",
       {.site = athena},
       EhrTarget({.readiness = R::browserOrUnknown, .name = U"Athena", .nothingOpen = true, .opensSignInPage = true})},
      {"only Athena, a browser open",
       {.runningPrograms = {"firefox-esr"}, .site = athena},
       EhrTarget({.readiness = R::browserOrUnknown, .name = U"Athena"})},
      {"only eClinicalWorks, nothing open", {.site = {{SiteEhr::eClinicalWorks}, {}}},
       EhrTarget({.readiness = R::browserOrUnknown,
                  .name = U"eClinicalWorks",
                  .nothingOpen = true,
                  .opensDefaultBrowser = true})},
      {"no EHR configured, nothing open", {},
       EhrTarget({.readiness = R::browserOrUnknown, .nothingOpen = true})},
      {"remote-session client without the link",
       {.runningPrograms = {"wfica"}, .site = {{SiteEhr::eClinicalWorks}, {}}},
       EhrTarget({.readiness = R::citrixPluginMissing, .name = U"eClinicalWorks"})},
      {"remote-session client and the EHR program",
       {.runningPrograms = {"wfica", "eclinicalworks"}, .site = {{SiteEhr::eClinicalWorks}, {}}},
       EhrTarget({.readiness = R::ready, .name = U"eClinicalWorks"})},
      {"the EHR program on a site that configures none", {.runningPrograms = {"eclinicalworks"}},
       EhrTarget({.readiness = R::ready})},
      {"the EHR program on a site of another EHR", {.runningPrograms = {"eclinicalworks"}, .site = athena},
       EhrTarget({.readiness = R::browserOrUnknown, .name = U"Athena", .nothingOpen = true, .opensSignInPage = true})},
      {"session connected, no EHR configured", {.citrixState = C::connected}, EhrTarget({.readiness = R::ready})},
      {"session connected over a connected extension on another site",
       {.citrixState = C::connected,
        .extensionInstall = ExtensionInstall::notInstalled,
        .site = meditechAndAthena},
       EhrTarget({.readiness = R::ready, .suggestsMeditechExtension = true})},
      {"session connecting", {.citrixState = C::connecting, .site = meditech},
       EhrTarget({.readiness = R::citrixConnecting, .name = U"MEDITECH Expanse"})},
      {"link available, connection lost", {.citrixAvailable = true, .citrixState = C::connectionLost},
       EhrTarget({.readiness = R::citrixReconnect})},
      {"link available, failed", {.citrixAvailable = true, .citrixState = C::failed},
       EhrTarget({.readiness = R::citrixBridgeUnreachable})},
      {"link available, disconnected", {.citrixAvailable = true}, EhrTarget({.readiness = R::citrixAvailable})},
      {"extension connected on a site without MEDITECH",
       {.extensionConnected = true, .site = athena},
       EhrTarget({.readiness = R::browserOrUnknown, .name = U"Athena", .nothingOpen = true, .opensSignInPage = true})},
      {"unsupported EHR only", {.site = {{SiteEhr::unsupported}, {}}},
       EhrTarget({.readiness = R::browserOrUnknown, .nothingOpen = true})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Whole targets are compared, so a flag set by mistake fails the row even when the readiness
    // is right.
    EXPECT_EQ(computeEhrTarget(row.in), row.expected);
  }
}

TEST(EhrTargetCompute, DefaultBrowserFromTheDesktopId) {
  struct Row {
    std::string output;
    std::optional<std::string> program;
  };
  // Only the first line counts, trimmed and without regard to case. "  firefox-esr.desktop  "
  // followed by a chromium line gives firefox-esr, while a blank first line gives nothing even
  // with a known browser on the second. An id outside the known browsers gives nothing too.
  const Row rows[] = {
      {"google-chrome.desktop\n", "chrome"},
      {"microsoft-edge.desktop", "msedge"},
      {"  firefox-esr.desktop  \nchromium.desktop\n", "firefox-esr"},
      {"firefox_firefox.desktop", "firefox"},
      {"chromium-browser.desktop", "chromium"},
      {"brave-browser.desktop", "brave"},
      {"Google-Chrome.desktop", "chrome"},
      {"org.gnome.Epiphany.desktop", std::nullopt},
      {"\ngoogle-chrome.desktop", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    EXPECT_EQ(browserProgramForDesktopId(row.output), row.program);
  }
}

TEST(EhrTargetCompute, CommandOutputIsTheFirstLineOfASuccessfulRun) {
  QTemporaryDir dir;
  const auto script = [&dir](const char* name, const std::string& body) {
    const std::string path = dir.filePath(name).toStdString();
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  struct Row {
    const char* name;
    std::string program;
    std::optional<std::string> line;
  };
  // The doubled backslashes leave the escapes for the shell's printf to expand. In the hanging
  // script, exec replaces the shell with sleep, so killing the process leaves no child running.
  const Row rows[] = {
      {"two lines", script("two", "printf '  brave-browser.desktop \\nother\\n'"), "brave-browser.desktop"},
      {"failing", script("failing", "echo google-chrome.desktop; exit 3"), std::nullopt},
      {"silent", script("silent", "exit 0"), std::nullopt},
      {"blank first line", script("blank", "printf '\\ngoogle-chrome.desktop\\n'"), std::nullopt},
      // Past the limit the command is killed and says nothing.
      {"never ends", script("hangs", "echo google-chrome.desktop; exec sleep 60"), std::nullopt},
      {"missing", dir.filePath("absent").toStdString(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The 300 ms limit applies to each command and is what ends the sleeping one. The failing
    // script prints a usable id, yet its exit code 3 discards it.
    EXPECT_EQ(runTask(firstOutputLine(row.program, {"get", "default-web-browser"}, std::chrono::milliseconds(300))),
              row.line);
  }
}

// The notifier's world: what runs, the site and the probe, scripted; a
// gate a scan may wait at.
struct Scripted {
  // These defaults make the first refresh report meditechExtensionMissing, and they are the
  // combination in which the notifier probes.
  EhrSiteView site{{SiteEhr::meditechExpanse}, {}};
  std::set<std::string> running;
  std::set<std::string> windows;
  // While this is unset, every tick refreshes.
  std::optional<std::string> tourStep;
  bool extensionConnected = false;
  ExtensionInstall install = ExtensionInstall::notInstalled;
  // Not owned; it must outlive any scan waiting at it. Null lets the scan run straight through.
  test::ManualGate* scanGate = nullptr;
  int scans = 0;
  int probes = 0;
  std::vector<std::vector<std::string>> askedRunning;
  std::vector<std::vector<std::string>> askedWindows;

  // A static coroutine taking its arguments by value keeps them in its own frame, so they survive
  // a wait at the gate after the calling lambda has returned.
  static QCoro::Task<std::set<std::string>> findRunning(Scripted* s, std::vector<std::string> names) {
    ++s->scans;
    s->askedRunning.push_back(names);
    if (test::ManualGate* gate = s->scanGate) co_await gate->wait();
    // Read after the gate, so a waiting scan reports what the test set in the meantime.
    co_return s->running;
  }
  static QCoro::Task<std::set<std::string>> findWindows(Scripted* s, std::vector<std::string> names) {
    s->askedWindows.push_back(names);
    co_return s->windows;
  }
  static QCoro::Task<ExtensionInstall> probe(Scripted* s) {
    ++s->probes;
    co_return s->install;
  }

  EhrTargetSources sources() {
    // The lambdas hold this object's address, so it must stay in place while a notifier uses them.
    // The Citrix sources stay unset; the test that needs them adds its own.
    return {.site = [this] { return site; },
            .findRunningApps = [this](std::vector<std::string> names) { return findRunning(this, std::move(names)); },
            .findAppsWithOpenWindows = [this](std::vector<std::string> names) { return findWindows(this, names); },
            .localExtensionConnected = [this] { return extensionConnected; },
            .tourStepId = [this] { return tourStep; },
            .probeExtension = [this] { return probe(this); }};
  }
};

class EhrTargetNotifierTest : public ::testing::Test {
 protected:
  // Returned by pointer so that a test can destroy the notifier halfway through.
  std::unique_ptr<EhrTargetNotifier> start() {
    auto notifier = std::make_unique<EhrTargetNotifier>(world.sources(), clock, tasks);
    notifier->setListener([this] { ++published; });
    return notifier;
  }
  void tick(int times = 1) {
    for (int i = 0; i < times; ++i) clock.advance(EhrTargetNotifier::kRefreshPeriod);
  }

  Scripted world;
  test::FakeScheduler clock;
  DetachedTasks tasks;
  int published = 0;
};

TEST_F(EhrTargetNotifierTest, ScansTheProgramListsAndPublishesOnlyChanges) {
  auto notifier = start();
  EXPECT_EQ(notifier->state(), EhrTarget({.readiness = R::meditechExtensionMissing, .name = U"MEDITECH Expanse"}));
  EXPECT_EQ(world.askedRunning.front(), (std::vector<std::string>{"eclinicalworks", "wfica"}));
  EXPECT_EQ(world.askedWindows.front(), ehrBrowserPrograms());
  // Counting from here leaves out whatever the start published.
  const int before = published;
  tick(2);
  EXPECT_EQ(published, before);

  // A live connection outranks the scripted notInstalled result, so the target changes to ready.
  world.extensionConnected = true;
  tick();
  EXPECT_EQ(notifier->state()->readiness, R::ready);
  EXPECT_EQ(published, before + 1);
}

TEST_F(EhrTargetNotifierTest, ProbesOnTheFirstRefreshThenEveryFifth) {
  auto notifier = start();
  EXPECT_EQ(world.probes, 1);
  // Refreshes one to four after the first probe must not probe again; the fifth does.
  tick(4);
  EXPECT_EQ(world.probes, 1);
  tick();
  EXPECT_EQ(world.probes, 2);
  // A new site profile probes at the next refresh.
  tick();
  // Only one refresh has passed since the last probe, so the third probe can only come from the
  // profile change.
  notifier->onSiteProfileChanged();
  tick();
  EXPECT_EQ(world.probes, 3);
  // Not while the extension is connected, nor on a site without MEDITECH.
  world.extensionConnected = true;
  // Ten refreshes span two turns of the probe, so a missing check would show in the count.
  tick(10);
  world.extensionConnected = false;
  world.site = {{SiteEhr::athena}, {}};
  notifier->onSiteProfileChanged();
  tick(10);
  EXPECT_EQ(world.probes, 3);
}

TEST_F(EhrTargetNotifierTest, OtherTourStepsRefreshOnEveryThirdTickWithoutProbing) {
  world.tourStep = "welcome_play";
  auto notifier = start();
  EXPECT_EQ(world.scans, 1);
  EXPECT_EQ(world.probes, 0);
  tick(2);
  EXPECT_EQ(world.scans, 1);
  tick();
  EXPECT_EQ(world.scans, 2);
  world.tourStep = "ehr_try_start";
  // On the third-tick rhythm these two ticks would scan nothing. Two more scans show that the
  // start step refreshes on every tick, and the first probe is made now.
  tick(2);
  EXPECT_EQ(world.scans, 4);
  EXPECT_EQ(world.probes, 1);
}

TEST_F(EhrTargetNotifierTest, ModeChangesRecomputeAtOnce) {
  // Captured by reference and declared before the notifier, so they outlive it.
  bool citrixAvailable = false;
  CitrixConnectionState citrix = C::disconnected;
  EhrTargetSources sources = world.sources();
  sources.citrixAvailable = [&citrixAvailable] { return citrixAvailable; };
  sources.citrixState = [&citrix] { return citrix; };
  EhrTargetNotifier notifier(std::move(sources), clock, tasks);
  citrix = C::connected;
  // The clock doesn't move, so the new state must come from this call and not from a timed
  // refresh.
  notifier.onModeStateChanged();
  EXPECT_EQ(notifier.state()->readiness, R::ready);
  citrixAvailable = true;
  citrix = C::connectionLost;
  notifier.onModeStateChanged();
  EXPECT_EQ(notifier.state()->readiness, R::citrixReconnect);
}

TEST_F(EhrTargetNotifierTest, ARefreshEndingAfterTheNotifierIsGoneChangesNothing) {
  test::ManualGate gate;
  world.scanGate = &gate;
  auto notifier = start();
  ASSERT_TRUE(gate.waiting());
  // The scan is still suspended in a detached task, which now has to end without touching the
  // destroyed notifier.
  notifier.reset();
  world.running = {"eclinicalworks"};
  gate.open();
  tick(3);
  // The first scan is the only one: the timer went with the notifier, and the resumed refresh
  // stopped before its probe.
  EXPECT_EQ(world.scans, 1);
  EXPECT_EQ(world.probes, 0);
  EXPECT_EQ(tasks.running(), 0u);
}

}  // namespace
}  // namespace app
