// The account page's profile and actions over scripted services: the
// cache-first load with its background refresh (and a refresh outliving
// the view model), the server's load and its failure, Retry, the logout's
// order with each guarded step failing, the page's logout with a second
// click, the end of an impersonation, the specialty save's notices and
// the derived values, impersonating from the developer tools and the
// Advanced tab's offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/account/account_screen.h"
#include "app/account/account_view_model.h"
#include "app/account/auth/track_logout.h"
#include "app/account/settings/medical_field_settings.h"
#include "app/account/signin/developer_tools.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/registration/pending_services.h"
#include "app/tests/account/signin/sign_in_fixture.h"
#include "app/tests/macros/fakes/kept_toasts.h"

namespace app::test {
namespace {

using Steps = std::vector<std::string>;
using uiruntime::testing::waitUntil;

UserProfile profileOf(std::u32string email, std::optional<std::u32string> firstName = std::nullopt) {
  return UserProfile({.tarvikAccountId = 7, .email = std::move(email), .providerFirstName = std::move(firstName)});
}

class StepRelay final : public RemoteControlServer {
 public:
  explicit StepRelay(Steps& steps) : steps_(steps) {}
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> stop() override {
    if (fails) throw std::runtime_error("relay unreachable");
    steps_.push_back("relay stopped");
    co_return;
  }
  QCoro::Task<> onIdentityChanged() override { co_return; }
  bool fails = false;

 private:
  Steps& steps_;
};

class StepCleaner final : public UserDataCleaner {
 public:
  explicit StepCleaner(Steps& steps) : steps_(steps) {}
  QCoro::Task<> clearUserScopedData() override {
    if (fails) throw std::runtime_error("store closed");
    steps_.push_back("user data cleared");
    co_return;
  }
  bool fails = false;

 private:
  Steps& steps_;
};

struct AccountRig : SignInWorld {
  AccountRig() {
    auth.onLogout = [this] { steps.push_back("logout"); };
  }

  AccountViewModel& make() {
    model = std::make_unique<AccountViewModel>(AccountViewModelDeps{
        .auth = auth,
        .relay = relay,
        .cleaner = cleaner,
        .logging = log.service,
        .tasks = tasks,
        .cachedProfile = [this]() -> QCoro::Task<Outcome<std::optional<UserProfile>>> {
          Outcome<std::optional<UserProfile>> answer = cached;
          co_return answer;
        },
        .impersonating = [this] { return impersonating; },
        .recordManualLogout =
            [this] {
              if (stampFails) throw std::runtime_error("keyring locked");
              steps.push_back("manual logout stamped");
            },
        .clearEngineToken =
            [this] {
              if (engineFails) throw std::runtime_error("engine gone");
              steps.push_back("engine token cleared");
            },
        .trackLogout =
            [this](std::string_view reason) {
              steps.push_back("LOGOUT " + std::string(reason));
              trackLogout(events, reason);
            },
    });
    // "kind email first-name" of every state, in order.
    QObject::connect(model.get(), &AccountViewModel::stateChanged, [this, m = model.get()] {
      const AccountProfileState& s = m->state();
      std::string line = m->status().toStdString();
      if (s.profile) {
        line += " " + toUtf8((*s.profile)->email) + " " + toUtf8((*s.profile)->providerFirstName.value_or(U"-"));
      }
      if (s.error) line += " " + toUtf8(s.error->message());
      states.push_back(line);
    });
    return *model;
  }

  bool settled() {
    return waitUntil([this] { return tasks.running() == 0; });
  }
  std::vector<std::string> lines(LogLevel level) const { return log.messages("AccountViewModel", level); }
  int userInfoCalls() const {
    int n = 0;
    for (const std::string& call : auth.calls) n += call == "getUserInfo" ? 1 : 0;
    return n;
  }

  Steps steps;
  StepRelay relay{steps};
  StepCleaner cleaner{steps};
  Outcome<std::optional<UserProfile>> cached = std::optional<UserProfile>();
  bool impersonating = false;
  bool stampFails = false;
  bool engineFails = false;
  std::vector<std::string> states;
  std::unique_ptr<AccountViewModel> model;
};

TEST(AccountViewModelTest, TheCachedProfileShowsFirstAndTheServersFollows) {
  struct Case {
    const char* name;
    Outcome<std::optional<UserProfile>> cached;
    Outcome<UserProfile> server;
    std::vector<std::string> states;
    std::vector<std::string> debug;
    std::vector<std::string> info;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
  };
  const UserProfile stored = profileOf(U"jane@clinic.health");
  const UserProfile fresh = profileOf(U"jane@clinic.health", U"Jane");
  const std::vector<Case> cases{
      {"a cached profile, then the server's", std::optional<UserProfile>(stored), fresh,
       {"data jane@clinic.health -", "data jane@clinic.health Jane"},
       {"Found cached profile", "Background refresh complete"},
       {"Loading user profile"},
       {},
       {}},
      {"a cached profile, the refresh failing", std::optional<UserProfile>(stored),
       makeFailure<NetworkFailure>("offline"),
       {"data jane@clinic.health -"},
       {"Found cached profile"},
       {"Loading user profile"},
       {"Background refresh failed: offline"},
       {}},
      {"no cached profile", std::optional<UserProfile>(), fresh,
       {"data jane@clinic.health Jane"},
       {},
       {"Loading user profile", "Loaded profile for jane@clinic.health"},
       {},
       {}},
      // A cache that cannot be read is no cache.
      {"the cache unreadable", makeFailure<StorageFailure>("Failed to get cached profile"), fresh,
       {"data jane@clinic.health Jane"},
       {},
       {"Loading user profile", "Loaded profile for jane@clinic.health"},
       {},
       {}},
      {"no cached profile, the server failing", std::optional<UserProfile>(), makeFailure<ServerFailure>("down"),
       {"error down"},
       {},
       {"Loading user profile"},
       {},
       {"Failed to load user profile"}},
  };
  for (const Case& c : cases) {
    AccountRig rig;
    rig.cached = c.cached;
    rig.auth.userInfoAnswer = c.server;
    AccountViewModel& model = rig.make();
    EXPECT_EQ(model.status(), "loading") << c.name;
    ASSERT_TRUE(finish(model.build())) << c.name;
    ASSERT_TRUE(rig.settled()) << c.name;
    EXPECT_EQ(rig.states, c.states) << c.name;
    EXPECT_EQ(rig.userInfoCalls(), 1) << c.name;
    EXPECT_EQ(rig.lines(LogLevel::fine), c.debug) << c.name;
    EXPECT_EQ(rig.lines(LogLevel::info), c.info) << c.name;
    EXPECT_EQ(rig.lines(LogLevel::warning), c.warnings) << c.name;
    EXPECT_EQ(rig.lines(LogLevel::severe), c.errors) << c.name;
  }
}

TEST(AccountViewModelTest, ARefreshEndingAfterTheViewModelWentChangesNothing) {
  AccountRig rig;
  rig.cached = std::optional<UserProfile>(profileOf(U"jane@clinic.health"));
  rig.auth.userInfoAnswer = profileOf(U"jane@clinic.health", U"Jane");
  ManualGate server;
  rig.auth.gate = &server;
  AccountViewModel& model = rig.make();
  ASSERT_TRUE(finish(model.build()));
  ASSERT_EQ(rig.userInfoCalls(), 1);
  rig.model.reset();
  server.open();
  ASSERT_TRUE(rig.settled());
  EXPECT_EQ(rig.states, std::vector<std::string>{"data jane@clinic.health -"});
  EXPECT_EQ(rig.lines(LogLevel::fine),
            (std::vector<std::string>{"Found cached profile", "AccountViewModel disposed",
                                      "Provider disposed during refresh, skipping state update"}));
}

// The start's own refresh failed (the backend down): the server's profile
// that a later load brings, whoever asked for it, is shown then; a load
// that fell back to the cached row again shows nothing new.
TEST(AccountViewModelTest, AServerProfileFetchedElsewhereIsShownAsItLands) {
  AccountRig rig;
  rig.cached = std::optional<UserProfile>(profileOf(U"jane@clinic.health"));
  rig.auth.userInfoAnswer = makeFailure<NetworkFailure>("Connection refused");
  QCoro::Task<> building = rig.make().build();
  ASSERT_TRUE(rig.settled());
  ASSERT_EQ(rig.states, (std::vector<std::string>{"data jane@clinic.health -"}));

  rig.auth.publishProfile(profileOf(U"jane@clinic.health"), false);
  EXPECT_EQ(rig.states.size(), 1u) << "the cached row again is nothing new";
  rig.auth.publishProfile(profileOf(U"jane@clinic.health", U"Jane"));
  EXPECT_EQ(rig.states.back(), "data jane@clinic.health Jane");
  rig.model->dispose();
  rig.auth.publishProfile(profileOf(U"sam@clinic.health", U"Sam"));
  EXPECT_EQ(rig.states.back(), "data jane@clinic.health Jane") << "a disposed view model follows nothing";
}

TEST(AccountViewModelTest, RetryShowsLoadingThenTheServersAnswer) {
  for (const bool recovers : {true, false}) {
    AccountRig rig;
    rig.auth.userInfoAnswer = makeFailure<NetworkFailure>("offline");
    AccountViewModel& model = rig.make();
    ASSERT_TRUE(finish(model.build()));
    if (recovers) rig.auth.userInfoAnswer = profileOf(U"jane@clinic.health", U"Jane");
    model.retry();
    ASSERT_TRUE(rig.settled());
    const std::string last = recovers ? "data jane@clinic.health Jane" : "error offline";
    EXPECT_EQ(rig.states, (std::vector<std::string>{"error offline", "loading", last})) << recovers;
  }
}

TEST(AccountViewModelTest, LogoutRunsInOrderAndOnlyTheRepositoryDecides) {
  struct Case {
    const char* name;
    bool stampFails;
    bool relayFails;
    bool engineFails;
    bool repositoryFails;
    bool wipeFails;
    bool result;
    Steps steps;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
  };
  const Steps all{"manual logout stamped", "relay stopped", "engine token cleared", "logout",
                  "LOGOUT user_initiated", "user data cleared"};
  const std::vector<Case> cases{
      {"every step succeeds", false, false, false, false, false, true, all, {}, {}},
      {"the stamp fails", true, false, false, false, false, true,
       {"relay stopped", "engine token cleared", "logout", "LOGOUT user_initiated", "user data cleared"},
       {"Failed to save manual logout timestamp: keyring locked"},
       {}},
      {"the relay fails", false, true, false, false, false, true,
       {"manual logout stamped", "engine token cleared", "logout", "LOGOUT user_initiated", "user data cleared"},
       {"Failed to stop remote control server during logout: relay unreachable"},
       {}},
      {"the engine fails", false, false, true, false, false, true,
       {"manual logout stamped", "relay stopped", "logout", "LOGOUT user_initiated", "user data cleared"},
       {"Failed to clear engine auth token during logout: engine gone"},
       {}},
      {"all three fail", true, true, true, false, false, true,
       {"logout", "LOGOUT user_initiated", "user data cleared"},
       {"Failed to save manual logout timestamp: keyring locked",
        "Failed to stop remote control server during logout: relay unreachable",
        "Failed to clear engine auth token during logout: engine gone"},
       {}},
      {"the repository fails", false, false, false, true, false, false,
       {"manual logout stamped", "relay stopped", "engine token cleared", "logout"},
       {},
       {"Logout failed: backend down"}},
      {"the wipe fails", false, false, false, false, true, true,
       {"manual logout stamped", "relay stopped", "engine token cleared", "logout", "LOGOUT user_initiated"},
       {},
       {"Logout data cleanup failed: store closed"}},
  };
  for (const Case& c : cases) {
    AccountRig rig;
    rig.stampFails = c.stampFails;
    rig.relay.fails = c.relayFails;
    rig.engineFails = c.engineFails;
    rig.cleaner.fails = c.wipeFails;
    if (c.repositoryFails) rig.auth.logoutAnswer = makeFailure<ServerFailure>("backend down");
    AccountViewModel& model = rig.make();
    const std::optional<bool> result = uiruntime::testing::awaitTask(model.logout());
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(*result, c.result) << c.name;
    ASSERT_TRUE(rig.settled()) << c.name;
    EXPECT_EQ(rig.steps, c.steps) << c.name;
    EXPECT_EQ(rig.lines(LogLevel::warning), c.warnings) << c.name;
    EXPECT_EQ(rig.lines(LogLevel::severe), c.errors) << c.name;
    EXPECT_EQ(rig.tracked(), c.repositoryFails ? std::vector<std::string>{}
                                               : std::vector<std::string>{R"(LOGOUT {"reason":"user_initiated"})"})
        << c.name;
    for (const LogRecord& record : rig.log.records()) {
      if (!record.message.starts_with("Logout data cleanup failed")) continue;
      ASSERT_TRUE(record.object.has_value()) << c.name;
      EXPECT_EQ(record.object->code, "logout_cleanup_failed") << c.name;
      EXPECT_TRUE(record.error != nullptr) << c.name;
    }
  }
}

TEST(AccountViewModelTest, TheDerivedValues) {
  const auto data = [](std::u32string email) { return AccountProfileState::data(profileOf(std::move(email))); };
  const struct {
    const char* name;
    AccountProfileState state;
    const char* initial;
  } initials[] = {
      {"loading", AccountProfileState::loading(), "A"},
      {"failed", AccountProfileState::failed(makeFailure<NetworkFailure>("offline")), "A"},
      {"no profile", AccountProfileState::data(std::nullopt), "A"},
      {"an empty e-mail", data(U""), "A"},
      {"a lower-case e-mail", data(U"jane@clinic.health"), "J"},
      {"an accented e-mail", data(U"\u00e9lise@clinic.health"), "\u00c9"},
  };
  for (const auto& c : initials) EXPECT_EQ(accountInitial(c.state), c.initial) << c.name;

  const FeatureFlag off(FeatureFlagFields{});
  const FeatureFlag mayImpersonate({.impersonationEnabled = true});
  const FeatureFlag guided({.guidedOnboardingEnabled = true});
  EXPECT_FALSE(supportToolsVisible(false, off));
  EXPECT_TRUE(supportToolsVisible(true, off));
  EXPECT_TRUE(supportToolsVisible(false, mayImpersonate));

  const struct {
    const char* name;
    AccountProfileState state;
    const FeatureFlag& flags;
    bool available;
  } onboarding[] = {
      {"loading, the flag on", AccountProfileState::loading(), guided, false},
      {"failed, the flag on", AccountProfileState::failed(makeFailure<NetworkFailure>("offline")), guided, false},
      {"a profile, the flag off", data(U"jane@clinic.health"), off, false},
      {"a profile, the flag on", data(U"jane@clinic.health"), guided, true},
  };
  for (const auto& c : onboarding) EXPECT_EQ(guidedOnboardingAvailable(c.state, c.flags), c.available) << c.name;
}

TEST(AccountViewModelTest, TheDerivedValuesFollowTheLoadAndTheFlags) {
  AccountRig rig;
  AccountViewModel& model = rig.make();
  EXPECT_FALSE(model.supportToolsVisible());
  EXPECT_EQ(model.accountInitialText(), "A");
  // The user info just fetched may have started an impersonation.
  rig.impersonating = true;
  ASSERT_TRUE(finish(model.build()));
  EXPECT_TRUE(model.supportToolsVisible());
  EXPECT_EQ(model.accountInitialText(), "J");
  EXPECT_FALSE(model.guidedOnboardingAvailable());
  rig.impersonating = false;
  rig.auth.publishFlags(FeatureFlag({.guidedOnboardingEnabled = true}));
  EXPECT_TRUE(model.guidedOnboardingAvailable());
  EXPECT_FALSE(model.supportToolsVisible());
}

// The page's actions over a scripted account view model, with the page's
// reset and navigation recorded as steps.
struct ScreenRig : AccountRig {
  ScreenRig() {
    make();
    screen = std::make_unique<AccountScreen>(AccountScreenDeps{
        .account = *model,
        .auth = auth,
        .snackbar = snackbar,
        .tasks = tasks,
        .specialty = &specialty,
        .punctuation = nullptr,
        .cleanUp = nullptr,
        .demo = &demo,
        .impersonating = [this] { return impersonating; },
        .impersonatedEmail = [this] { return impersonating ? std::string("dr@clinic.health") : std::string(); },
        .resetUserScoped = [this] { steps.push_back("reset"); },
        .endDictation = [this](std::string) { return stopDictation(dictationGate); },
        .navigate = [this](std::string_view route) { steps.push_back("go " + std::string(route)); },
        .replayGuide = [this](DareduzivGuide guide) { steps.push_back("replay " + std::string(memberName(guide))); },
        .siteEhrSupportsTours = [this] { return siteEhr; },
    });
  }
  bool siteEhr = false;
  // The dictation's stop before the acting account changes waits on this
  // while it is set.
  ManualGate* dictationGate = nullptr;
  static QCoro::Task<> stopDictation(ManualGate* gate) {
    if (gate != nullptr) co_await gate->wait();
  }

  class Specialties final : public SpecialtyRepository {
   public:
    QCoro::Task<Outcome<SpecialtySettings>> getSpecialtySettings() override {
      co_return specialtySettingsFrom({"CARDIOLOGY", "UROLOGY"}, "CARDIOLOGY");
    }
    QCoro::Task<Outcome<Unit>> setSpecialty(MedicalSpecialty) override {
      if (refusal) co_return refusal;
      co_return Unit{};
    }
    FailurePtr refusal;
  };

  class Demo final : public DemoSettingStore {
   public:
    bool cernerDemoEnabled() const override { return false; }
    QCoro::Task<Outcome<Unit>> setCernerDemoEnabled(bool) override { co_return Unit{}; }
  };

  KeptToasts toasts;
  AppSnackbar snackbar{toasts, log.service};
  Demo demo;
  Specialties specialties;
  SpecialtySettingsViewModel specialty{specialties, log.service};
  std::unique_ptr<AccountScreen> screen;
};

Steps without(Steps steps, const Steps& dropped) {
  std::erase_if(steps, [&](const std::string& s) { return std::find(dropped.begin(), dropped.end(), s) != dropped.end(); });
  return steps;
}

TEST(AccountScreenTest, LogOutOnceWhateverTheClicks) {
  const Steps guarded{"manual logout stamped", "relay stopped", "engine token cleared", "LOGOUT user_initiated",
                      "user data cleared"};
  struct Case {
    const char* name;
    bool refused;
    bool pageLeft;
    Steps steps;
    std::vector<std::string> toasts;
    bool loggingOut;
  };
  const std::vector<Case> cases{
      // The flag stays set: the page is on its way out.
      {"the logout succeeds", false, false, {"logout", "reset", "go /login"}, {}, true},
      {"the repository refuses", true, false, {"logout"}, {"Logout failed. Please try again."}, false},
      {"it succeeds after the page left", false, true, {"logout"}, {}, true},
      {"it is refused after the page left", true, true, {"logout"}, {}, true},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    ManualGate answer;
    rig.auth.logoutGate = &answer;
    if (c.refused) rig.auth.logoutAnswer = makeFailure<ServerFailure>("backend down");
    rig.screen->logout();
    ASSERT_TRUE(waitUntil([&] { return rig.auth.called("logout"); })) << c.name;
    EXPECT_TRUE(rig.screen->loggingOut()) << c.name;
    rig.screen->logout();
    if (c.pageLeft) rig.screen->leave();
    answer.open();
    ASSERT_TRUE(rig.settled()) << c.name;
    EXPECT_EQ(without(rig.steps, guarded), c.steps) << c.name;
    EXPECT_EQ(rig.toasts.shown, c.toasts) << c.name;
    EXPECT_EQ(rig.screen->loggingOut(), c.loggingOut) << c.name;
  }
}

// The impersonated account's state goes once the impersonation ended,
// also when the page was left meanwhile; only the navigation and the
// notice need the page.
TEST(AccountScreenTest, EndingAnImpersonation) {
  struct Case {
    const char* name;
    bool refused;
    bool pageLeft;
    Steps steps;
    std::vector<std::string> toasts;
  };
  const std::vector<Case> cases{
      {"it ends", false, false, {"reset", "go /"}, {}},
      {"it is refused", true, false, {}, {"Failed to end impersonation | Stop impersonation failed: locked"}},
      {"it ends after the page left", false, true, {"reset"}, {}},
      {"it is refused after the page left", true, true, {}, {}},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    if (c.refused) rig.auth.stopImpersonationAnswer = makeFailure<UnknownFailure>("Stop impersonation failed: locked");
    if (c.pageLeft) rig.auth.onStopImpersonation = [&rig] { rig.screen->leave(); };
    rig.screen->endImpersonation();
    ASSERT_TRUE(rig.settled()) << c.name;
    if (!c.pageLeft) {
      EXPECT_FALSE(rig.screen->impersonationBusy()) << c.name;
    }
    EXPECT_EQ(rig.steps, c.steps) << c.name;
    EXPECT_EQ(rig.toasts.shown, c.toasts) << c.name;
  }

  // The account world dropped while the dictation stops: the end request
  // still goes, and the impersonated account's state with it.
  ScreenRig rig;
  ManualGate stopping;
  rig.dictationGate = &stopping;
  rig.screen->endImpersonation();
  ASSERT_TRUE(waitUntil([&] { return stopping.waiting(); }));
  rig.screen.reset();
  stopping.open();
  ASSERT_TRUE(rig.settled());
  EXPECT_EQ(std::count(rig.auth.calls.begin(), rig.auth.calls.end(), "stopImpersonation"), 1);
  EXPECT_EQ(rig.steps, Steps{"reset"});
  EXPECT_TRUE(rig.toasts.shown.empty());
}

TEST(AccountScreenTest, SavingTheSpecialtyRefreshesTheProfileOrSaysWhy) {
  struct Case {
    const char* name;
    bool loaded;
    bool refused;
    std::vector<std::string> toasts;
    int refreshes;
  };
  const std::vector<Case> cases{
      {"saved", true, false, {"Specialty updated"}, 1},
      {"refused", true, true, {"Could not update specialty | Please try again."}, 0},
      // Nothing to save yet: no error to show.
      {"not loaded", false, false, {}, 0},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    if (c.refused) rig.specialties.refusal = makeFailure<NetworkFailure>("offline");
    if (c.loaded) {
      ASSERT_TRUE(finish(rig.specialty.reload())) << c.name;
      rig.specialty.selectSpecialty(*medicalSpecialtyFromWire("UROLOGY"));
    }
    rig.screen->saveSpecialty();
    ASSERT_TRUE(rig.settled()) << c.name;
    EXPECT_EQ(rig.toasts.shown, c.toasts) << c.name;
    EXPECT_EQ(rig.userInfoCalls(), c.refreshes) << c.name;
  }
}

TEST(AccountScreenTest, TheTabChoice) {
  ScreenRig rig;
  EXPECT_EQ(rig.screen->selectedTab(), "profile");
  rig.screen->selectTab("advanced");
  EXPECT_EQ(rig.screen->selectedTab(), "advanced");
  rig.screen->selectTab("billing");
  EXPECT_EQ(rig.screen->selectedTab(), "advanced");
  // Without impersonation or a support flag the chosen Advanced tab shows
  // the profile, until a flag offers it.
  EXPECT_FALSE(rig.screen->advancedTabOffered());
  EXPECT_EQ(rig.screen->shownTab(), "profile");
  rig.auth.publishFlags(FeatureFlag({.developerEnabled = true}));
  EXPECT_TRUE(rig.screen->advancedTabOffered());
  EXPECT_EQ(rig.screen->shownTab(), "advanced");
}

// The guided tours show once a profile is loaded and the account's flag
// offers them, and follow both; each row replays its guide.
TEST(AccountScreenTest, TheGuidedToursFollowTheProfileAndTheFlag) {
  ScreenRig rig;
  int setupChanges = 0;
  QObject::connect(rig.screen.get(), &AccountScreen::setupChanged, [&] { ++setupChanges; });
  rig.auth.publishFlags(FeatureFlag({.guidedOnboardingEnabled = true}));
  EXPECT_FALSE(rig.screen->guidesShown()) << "shown before a profile was there";
  const int before = setupChanges;
  ASSERT_TRUE(finish(rig.model->build()));
  EXPECT_GT(setupChanges, before) << "the loaded profile was not told";
  rig.auth.publishFlags(FeatureFlag({.guidedOnboardingEnabled = true}));
  EXPECT_TRUE(rig.screen->guidesShown());
  rig.auth.publishFlags(FeatureFlag());
  EXPECT_FALSE(rig.screen->guidesShown());

  const auto names = [&rig] {
    std::vector<std::string> out;
    for (const QVariant& row : rig.screen->guides()) out.push_back(row.toMap()["guide"].toString().toStdString());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"basics", "flow", "macro"}));
  rig.siteEhr = true;
  EXPECT_EQ(names().back(), "ehr");
  EXPECT_EQ(rig.screen->guides()[1].toMap()["title"], "Autofill");

  rig.steps.clear();
  rig.screen->replayGuide("macro");
  rig.screen->replayGuide("tour");
  rig.screen->replayGuide("basics");
  EXPECT_EQ(rig.steps, (Steps{"replay macro", "replay basics"}));
}

TEST(AccountScreenTest, ImpersonatingAnotherAccount) {
  struct Case {
    const char* name;
    std::string typed;
    FailurePtr refusal;
    std::vector<std::string> calls;
    Steps steps;
    std::vector<std::string> toasts;
  };
  const std::vector<Case> cases{
      {"started", "  dr@clinic.health ", nullptr, {"impersonate dr@clinic.health"}, {"reset", "go /"}, {}},
      {"refused", "dr@clinic.health", makeFailure<UnknownFailure>("No such user"), {"impersonate dr@clinic.health"},
       {}, {"Impersonation failed | No such user"}},
      {"only spaces", "   ", nullptr, {}, {}, {}},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    if (c.refusal) rig.auth.impersonateAnswer = c.refusal;
    rig.auth.calls.clear();
    rig.screen->impersonate(QString::fromStdString(c.typed));
    ASSERT_TRUE(rig.settled()) << c.name;
    std::vector<std::string> impersonations;
    for (const std::string& call : rig.auth.calls) {
      if (call.starts_with("impersonate ")) impersonations.push_back(call);
    }
    EXPECT_EQ(impersonations, c.calls) << c.name;
    EXPECT_EQ(rig.steps, c.steps) << c.name;
    EXPECT_EQ(rig.toasts.shown, c.toasts) << c.name;
    EXPECT_FALSE(rig.screen->impersonationBusy()) << c.name;
  }
}

// The Advanced tab's developer tools run the page's own actions and show
// the page's busy flag and the stored impersonation.
TEST(AccountScreenTest, TheDeveloperToolsRunThePagesActions) {
  ScreenRig rig;
  rig.impersonating = true;
  rig.auth.publishFlags(FeatureFlag({.impersonationEnabled = true}));
  auto* tools = qobject_cast<DeveloperToolsViewModel*>(rig.screen->developerTools());
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->showImpersonationControls());
  EXPECT_TRUE(tools->impersonating());
  EXPECT_EQ(tools->impersonatedEmail(), "dr@clinic.health");
  tools->endImpersonation();
  ASSERT_TRUE(rig.settled());
  EXPECT_TRUE(rig.auth.called("stopImpersonation"));
  EXPECT_EQ(rig.steps, (Steps{"reset", "go /"}));
  EXPECT_FALSE(tools->busy());
}

}  // namespace
}  // namespace app::test
