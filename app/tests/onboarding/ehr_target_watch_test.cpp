// The EHR target as the program watches it: the watch creates the notifier
// for its first watcher, publishes to every watcher, follows the mode and
// the site profile only while it lives, and disposes it after the last.
// Then the tour world over the program's sources: the start dialog shows
// the detected target and keeps it fresh, "Try in your EHR" moves the tour
// on and brings the EHR window forward through the desktop program's
// calls, the extension link opens the store page while the dialog offers
// it, and nothing is scanned once the tour no longer shows the target.
#include "app/onboarding/ehr_target_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/injection/datasources/local_text_datasource.h"
#include "app/onboarding/tour_app_seams.h"
#include "app/onboarding/tour_controller.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/targets/ehr_windows/ehr_window_switcher.h"
#include "app/tests/account/signin/fakes/scripted_auth.h"
#include "app/tests/onboarding/tour_fakes.h"
#include "app/tests/onboarding/tour_world_rig.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

// Change feeds a test fires by hand.
using Feed = Listened;

struct ScriptedDetection {
  std::set<std::string> running;
  EhrSiteView site{{SiteEhr::eClinicalWorks}, {}};
  int scans = 0;

  static QCoro::Task<std::set<std::string>> scan(ScriptedDetection* self, std::vector<std::string> names) {
    ++self->scans;
    std::set<std::string> found;
    for (const std::string& name : names) {
      if (self->running.contains(name)) found.insert(name);
    }
    co_return found;
  }
  EhrTargetWatchDeps deps(Feed& mode, Feed& profile) {
    EhrTargetWatchDeps out;
    out.sources.site = [this] { return site; };
    out.sources.findRunningApps = [this](std::vector<std::string> names) { return scan(this, std::move(names)); };
    out.listenModeState = mode.listen();
    out.listenSiteProfile = profile.listen();
    return out;
  }
};

class EhrTargetWatchTest : public ::testing::Test {
 protected:
  void tick(int times = 1) {
    for (int i = 0; i < times; ++i) scheduler.advance(EhrTargetNotifier::kRefreshPeriod);
  }

  ScriptedDetection detection;
  Feed mode;
  Feed profile;
  FakeScheduler scheduler;
  DetachedTasks tasks;
  EhrTargetWatch watch{detection.deps(mode, profile), scheduler, tasks};
};

TEST_F(EhrTargetWatchTest, TheFirstWatcherStartsTheRefreshAndTheLastOneEndsIt) {
  tick(3);
  EXPECT_EQ(detection.scans, 0) << "scanned while nothing watched";
  EXPECT_FALSE(watch.watched());
  EXPECT_TRUE(mode.listeners.empty());

  int firstHeard = 0;
  int secondHeard = 0;
  const std::function<void()> first = watch.watch([&] { ++firstHeard; });
  ASSERT_TRUE(watch.watched());
  EXPECT_EQ(detection.scans, 1);
  EXPECT_EQ(mode.listeners.size(), 1u);
  EXPECT_EQ(profile.listeners.size(), 1u);
  EXPECT_EQ(watch.target()->readiness, EhrReadiness::browserOrUnknown);

  // The EHR program starts: the next refresh publishes it as ready.
  detection.running = {"eclinicalworks"};
  tick();
  EXPECT_EQ(watch.target(), EhrTarget({.readiness = EhrReadiness::ready, .name = U"eClinicalWorks"}));
  EXPECT_EQ(firstHeard, 1);

  const std::function<void()> second = watch.watch([&] { ++secondHeard; });
  EXPECT_EQ(detection.scans, 2) << "a second watcher starts a second notifier";
  first();
  first();
  ASSERT_TRUE(watch.watched()) << "the second watcher lost the target";
  detection.running.clear();
  tick();
  EXPECT_EQ(watch.target()->readiness, EhrReadiness::browserOrUnknown);
  EXPECT_EQ(firstHeard, 1);
  EXPECT_EQ(secondHeard, 1);

  second();
  EXPECT_FALSE(watch.watched());
  EXPECT_TRUE(mode.listeners.empty());
  EXPECT_TRUE(profile.listeners.empty());
  const int scans = detection.scans;
  detection.running = {"eclinicalworks"};
  tick(4);
  mode.tell();
  EXPECT_EQ(detection.scans, scans) << "a refresh ran after the last watcher left";
  EXPECT_EQ(secondHeard, 1);
  EXPECT_EQ(watch.target(), EhrTarget{});
  EXPECT_EQ(scheduler.pendingCount(), 0u) << "the refresh timer outlived the notifier";
}

TEST_F(EhrTargetWatchTest, TheSiteProfileIsFollowedAtOnceWhileWatched) {
  detection.running = {"eclinicalworks"};
  int heard = 0;
  const std::function<void()> cancel = watch.watch([&] { ++heard; });
  ASSERT_EQ(watch.target()->readiness, EhrReadiness::ready);
  // Another site's EHR: the program no longer counts, without a refresh.
  detection.site = {{SiteEhr::athena}, {}};
  profile.tell();
  EXPECT_EQ(watch.target(), EhrTarget({.readiness = EhrReadiness::browserOrUnknown,
                                       .name = U"Athena",
                                       .nothingOpen = true,
                                       .opensDefaultBrowser = true}));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(detection.scans, 1);
  cancel();
}

TEST_F(EhrTargetWatchTest, AWatcherLeavingWhileItHearsEndsTheNotifierAfterTheCall) {
  std::function<void()> cancel;
  int heard = 0;
  cancel = watch.watch([&] {
    ++heard;
    cancel();
  });
  detection.running = {"eclinicalworks"};
  tick();
  EXPECT_EQ(heard, 1);
  scheduler.advance(std::chrono::milliseconds(0));
  EXPECT_FALSE(watch.watched());
  const int scans = detection.scans;
  tick(3);
  EXPECT_EQ(detection.scans, scans);
}

// The desktop program's window calls as the text automation channel
// answers them: the named programs that run (or have a window), and the
// window of the first running one brought forward.
struct ScriptedDesktop {
  std::set<std::string> running;
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;

  static std::vector<std::string> namesIn(const ChannelValue& value) {
    std::vector<std::string> out;
    if (const ChannelList* list = value.list()) {
      for (const ChannelValue& item : *list) out.push_back(item.string() ? *item.string() : "?");
    }
    return out;
  }
  static QCoro::Task<std::optional<MethodResult>> answer(ScriptedDesktop* self, std::string method,
                                                         ChannelValue arguments) {
    const ChannelMap* map = arguments.map();
    const ChannelValue* exes = map != nullptr ? map->find("exes") : nullptr;
    const std::vector<std::string> names = namesIn(exes != nullptr ? *exes : arguments);
    self->calls.emplace_back(method, names);
    ChannelList found;
    for (const std::string& name : names) {
      if (self->running.contains(name)) found.emplace_back(name);
    }
    if (method == "bringAppWindowForward") {
      co_return MethodResult::success(found.empty() ? ChannelValue("") : found.front());
    }
    if (method == "openDefaultBrowserWindow") co_return MethodResult::success(ChannelValue(false));
    co_return MethodResult::success(ChannelValue(std::move(found)));
  }
  ChannelInvoke invoke() {
    return [this](std::string method, ChannelValue arguments) { return answer(this, std::move(method), std::move(arguments)); };
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.first);
    return out;
  }
};

UserProfile siteOf(std::vector<Text> ehrTypes) {
  return UserProfile({.tarvikAccountId = 7, .email = U"jane@clinic.health", .siteEhrTypes = List<Text>(std::move(ehrTypes))});
}

class EhrStartProgramTest : public ::testing::Test {
 protected:
  static constexpr char kExtensionStore[] = "https://extensions.example/ovelin-orbisk";

  void build() {
    TourWorldDeps deps = rig.deps();
    deps.siteEhrSupportsTours = [] { return true; };
    deps.logger = &logger;
    deps.cardWindow = TourCardWindowHost{
        .show = [this](std::optional<RecordingBarTourCard> card) -> QCoro::Task<> {
          shown.push_back(card ? toUtf8((*card)->title) : std::string("hidden"));
          co_return;
        },
        .setActionHandler = [](std::function<void(const std::string&)>) {},
        .clearActionHandler = [] {}};
    EhrTargetWatchDeps target = programEhrTargetSources(
        ProgramEhrTargetParts{.auth = &auth, .targets = nullptr, .local = local, .logging = rig.logging.service});
    // The default browser is the switcher's scripted one here.
    deps.ehrTarget = std::move(target);
    deps.bringEhrForward = programBringEhrForward(switcher, &auth, rig.tasks);
    deps.openExtensionStore = externalLinkOpener(&links, kExtensionStore);
    world = std::make_unique<TourWorld>(std::move(deps));
  }
  std::string step() const {
    const std::optional<WalkthroughStep> current = currentStep(world->controller().state());
    return current ? toUtf8((*current)->id) : std::string();
  }
  bool dialogShows(EhrReadiness readiness) {
    return waitUntil([&] {
      drainEvents();
      return world->host().layerView().ehrTarget()->readiness == readiness;
    });
  }
  std::size_t broughtForward() const {
    const std::vector<std::string> methods = desktop.methods();
    return static_cast<std::size_t>(std::count(methods.begin(), methods.end(), "bringAppWindowForward"));
  }

  TourWorldRig rig;
  CapturingLogger logger;
  ScriptedAuth auth;
  ScriptedDesktop desktop;
  std::shared_ptr<LocalTextDatasource> local = std::make_shared<LocalTextDatasource>(desktop.invoke(), &rig.logging.service);
  uiruntime::FakeUrlLauncher launcher;
  UrlLauncherService links{launcher, rig.logging.service};
  int minimized = 0;
  EhrAppWindowControl control{*local, links, [this] { ++minimized; }};
  RegistryReader browser{true, []() -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; }};
  EhrWindowSwitcher switcher{control, browser, rig.logging.service};
  std::vector<std::string> shown;
  std::unique_ptr<TourWorld> world;
};

TEST_F(EhrStartProgramTest, TheStartDialogShowsTheDetectedEhrAndTryBringsItsWindowForward) {
  auth.profile = siteOf({U"E_CLINICAL_WORKS"});
  build();
  drainEvents();
  EXPECT_TRUE(desktop.calls.empty()) << "scanned while no tour showed the target";

  world->controller().beginTour(U"ehr_try");
  ASSERT_EQ(step(), "ehr_try_start");
  ASSERT_TRUE(world->ehrTarget()->watched());
  // Nothing runs yet: Try would open the desktop's browser (no default
  // browser is known here), and the dialog says so.
  ASSERT_TRUE(dialogShows(EhrReadiness::browserOrUnknown));
  TourLayerView& dialog = world->host().layerView();
  EXPECT_EQ(dialog.ehrHint().toStdString(), "Try opens your browser. Go to eClinicalWorks there and open a patient's note.");
  EXPECT_EQ(dialog.ehrPrimaryLabel().toStdString(), "Try in eClinicalWorks");
  // The EHR program starts; the next refresh tells the dialog.
  desktop.running = {"eclinicalworks"};
  rig.scheduler.advance(EhrTargetNotifier::kRefreshPeriod);
  ASSERT_TRUE(dialogShows(EhrReadiness::ready));
  EXPECT_TRUE(dialog.ehrHint().isEmpty());
  // The user info names another EHR: the dialog follows at once, without a
  // scan, and back again.
  const std::size_t scans = desktop.calls.size();
  auth.publishProfile(siteOf({U"ATHENA"}));
  EXPECT_EQ(dialog.ehrTarget()->readiness, EhrReadiness::browserOrUnknown);
  EXPECT_EQ(dialog.ehrPrimaryLabel().toStdString(), "Try in Athena");
  auth.publishProfile(siteOf({U"E_CLINICAL_WORKS"}));
  EXPECT_EQ(dialog.ehrTarget()->readiness, EhrReadiness::ready);
  EXPECT_EQ(desktop.calls.size(), scans);

  // Try: the tour moves on to its first card and the EHR's window comes
  // forward through the desktop program.
  const std::size_t before = desktop.calls.size();
  world->host().primary();
  EXPECT_EQ(step(), "ehr_try_dareduziv");
  ASSERT_TRUE(waitUntil([&] {
    drainEvents();
    return broughtForward() == 1 && !shown.empty() && shown.back() == "Starting a Dareduziv";
  }));
  const std::vector<std::pair<std::string, std::vector<std::string>>> run(desktop.calls.begin() + before,
                                                                          desktop.calls.end());
  ASSERT_EQ(run.size(), 3u);
  EXPECT_EQ(run[0].first, "findRunningApps");
  EXPECT_NE(std::find(run[0].second.begin(), run[0].second.end(), "eclinicalworks"), run[0].second.end());
  EXPECT_EQ(run[1].first, "findAppsWithOpenWindows");
  EXPECT_EQ(run[2], (std::pair<std::string, std::vector<std::string>>{"bringAppWindowForward", {"eclinicalworks"}}));
  EXPECT_EQ(minimized, 0);
  EXPECT_EQ(rig.logging.messages("EhrWindowSwitcher", LogLevel::info),
            std::vector<std::string>{"Brought eclinicalworks forward for the EHR tour"});

  // The card watches the target; once the tour ends nothing is scanned.
  EXPECT_TRUE(world->ehrTarget()->watched());
  world->controller().dismiss();
  drainEvents();
  EXPECT_FALSE(world->ehrTarget()->watched());
  const std::size_t calls = desktop.calls.size();
  rig.scheduler.advance(EhrTargetNotifier::kRefreshPeriod * 4);
  drainEvents();
  EXPECT_EQ(desktop.calls.size(), calls);
  world.reset();
  EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
}

// The dialog's extension link opens the store page, but only while the
// dialog offers it: a MEDITECH site whose browser lacks the extension.
TEST_F(EhrStartProgramTest, TheExtensionLinkOpensTheStorePageOnlyWhileTheDialogOffersIt) {
  auth.profile = siteOf({U"E_CLINICAL_WORKS"});
  build();
  world->host().extensionLinkClicked();
  world->controller().beginTour(U"ehr_try");
  ASSERT_TRUE(dialogShows(EhrReadiness::browserOrUnknown));
  TourLayerView& dialog = world->host().layerView();
  ASSERT_FALSE(dialog.ehrExtensionLink());
  world->host().extensionLinkClicked();
  EXPECT_TRUE(launcher.launched().empty());

  dialog.setEhrTarget(EhrTarget({.readiness = EhrReadiness::meditechExtensionMissing, .name = U"MEDITECH Expanse"}));
  ASSERT_TRUE(dialog.ehrExtensionLink());
  world->host().extensionLinkClicked();
  EXPECT_EQ(launcher.launched(), std::vector<QUrl>{QUrl(kExtensionStore)});
  // Past the dialog the link is gone.
  world->host().primary();
  ASSERT_NE(step(), "ehr_try_start");
  world->host().extensionLinkClicked();
  EXPECT_EQ(launcher.launched().size(), 1u);
  world.reset();
  EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
}

TEST_F(EhrStartProgramTest, TryFollowsTheTargetsStartAction) {
  struct Row {
    const char* label;
    std::vector<Text> site;
    std::set<std::string> running;
    EhrReadiness readiness;
    std::string stepAfter;
    std::size_t broughtForward;
    int minimized;
  };
  const std::vector<Row> rows = {
      // The remote-session client runs without its plugin: Try is disabled.
      {"plugin missing", {U"E_CLINICAL_WORKS"}, {"wfica"}, EhrReadiness::citrixPluginMissing, "ehr_try_start", 0, 0},
      // No window to find: the tour moves on and the main window goes down.
      {"nothing to bring forward", {U"E_CLINICAL_WORKS"}, {}, EhrReadiness::browserOrUnknown, "ehr_try_dareduziv", 0,
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auth.profile = siteOf(row.site);
    desktop.running = row.running;
    desktop.calls.clear();
    minimized = 0;
    build();
    world->controller().beginTour(U"ehr_try");
    ASSERT_TRUE(dialogShows(row.readiness));
    world->host().primary();
    EXPECT_TRUE(waitUntil([&] {
      drainEvents();
      return minimized == row.minimized && rig.tasks.running() == 0;
    }));
    EXPECT_EQ(step(), row.stepAfter);
    EXPECT_EQ(broughtForward(), row.broughtForward);
    world.reset();
  }
}

}  // namespace
}  // namespace app::test
