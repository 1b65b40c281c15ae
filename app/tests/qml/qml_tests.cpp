// Qt Quick Test over the module's screens: every tst_*.qml file in this
// folder. The screens come from libapp.so, which this program links, as the
// QML module Ovelin.App. Their view models come from the signed-in fixture
// below (context property "fixture"), on a fake clock.
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>
#include <stdexcept>

#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include "app/account/signin/developer_tools.h"
#include "app/account/signin/sign_in_screens.h"
#include "app/core/logging/logging_service.h"
#include "app/tests/account/signin/sign_in_fixture.h"
#include "app/shell/controls/app_theme.h"
#include "app/shell/home/shell_view_models.h"
#include "app/shell/routing/route_guards.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/qml/accessibility_probe.h"
#include "app/tests/qml/audio_settings_fixture.h"
#include "app/tests/qml/dareduziv_panel_fixture.h"
#include "app/tests/qml/dictionary_screens_fixture.h"
#include "app/tests/qml/handheld_mic_fixture.h"
#include "app/tests/qml/hotkey_settings_fixture.h"
#include "app/tests/qml/macro_screens_fixture.h"
#include "app/tests/qml/overlay_screen_fixture.h"
#include "app/tests/qml/history_screen_fixture.h"
#include "app/tests/qml/learn_toast_fixture.h"
#include "app/tests/qml/rating_dialog_fixture.h"
#include "app/tests/qml/system_check_fixture.h"
#include "app/tests/shell/home/fakes/recording_home_services.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/devscreen/text_automation_test_screen.h"
#include "app/injection/devscreen/text_automation_test_screens.h"
#include "app/history/history_screen_model.h"
#include "app/shell/search/page_search_dialogs.h"
#include "app/shell/search/shell_search_handlers.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/plugins/hotkeys/global_hotkeys.h"
#include "uiruntime/plugins/hotkeys/null_global_hotkeys.h"

namespace {

class SettableLogin : public app::StoredLogin {
 public:
  bool hasStoredLogin() override { return signedIn; }
  bool signedIn = true;
};



// The text automation test screen's world: no desktop program, no global
// hotkeys, and a macro of three placeholders tracked when asked for.
class NoHotkeys final : public uiruntime::GlobalHotkeys {
 public:
  void register_hotkey(const uiruntime::Hotkey&, uiruntime::HotkeyHandler, uiruntime::HotkeyHandler) override {}
  void unregister(const QString&) override {}
  void unregister_all() override {}
};

class TrackedMacroPlaceholders final : public app::TestScreenPlaceholders {
 public:
  explicit TrackedMacroPlaceholders(bool tracked) : tracked_(tracked) {}
  QCoro::Task<app::Outcome<std::int64_t>> insertMacro(app::Text) override { co_return std::int64_t{3}; }
  QCoro::Task<app::Outcome<app::Unit>> next() override { co_return app::Unit(); }
  QCoro::Task<app::Outcome<app::Unit>> previous() override { co_return app::Unit(); }
  QCoro::Task<app::Outcome<app::Unit>> runFillEdit() override { co_return app::Unit(); }
  QCoro::Task<app::Outcome<app::Unit>> clearMacro() override { co_return app::Unit(); }
  std::shared_ptr<void> trackedMacroChanges(
      std::function<void(std::optional<app::PlaceholderSession>)> listener) override {
    if (tracked_) {
      std::vector<app::Shared<app::Placeholder>> placeholders;
      const char32_t* labels[] = {U"name", U"chief complaint", U"plan"};
      for (std::int64_t i = 0; i < 3; ++i) {
        placeholders.push_back(app::Shared<app::Placeholder>::make(app::Placeholder({.index = i, .label = labels[i]})));
      }
      listener(app::PlaceholderSession(
          {.placeholders = app::List<app::Shared<app::Placeholder>>(std::move(placeholders)), .activeIndex = 0}));
    }
    return nullptr;
  }

 private:
  bool tracked_;
};

// The text automation over a desktop program that answers no call.
app::TextAutomation unansweredAutomation(app::LoggingService& logging) {
  return app::TextAutomation(
      [] {
        return std::make_shared<app::LocalTextDatasource>(
            [](std::string, uiruntime::ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
              co_return std::nullopt;
            });
      },
      logging);
}

struct TestScreenWorld {
  explicit TestScreenWorld(bool tracked) : placeholders(tracked) {}
  app::test::RecordedLogging logging;
  app::TextAutomation automation = unansweredAutomation(logging.service);
  TrackedMacroPlaceholders placeholders;
  NoHotkeys hotkeys;
  app::test::FakeScheduler scheduler;
  std::unique_ptr<app::TextAutomationTestScreen> screen = std::make_unique<app::TextAutomationTestScreen>(
      app::TextAutomationTestScreenDeps{.automation = automation, .placeholders = placeholders, .hotkeys = hotkeys,
                                        .scheduler = scheduler});
};

// The shell's opener of the test screen, over the user's own dictation
// hotkey on fake hotkeys, or over the form that refuses every hotkey.
struct ShellTestScreensWorld {
  ShellTestScreensWorld(bool withHotkeys, app::Scheduler& scheduler) {
    if (withHotkeys) {
      fake = std::make_shared<uiruntime::FakeGlobalHotkeys>();
      fake->register_hotkey({.identifier = QStringLiteral("dareduziv"), .key = 'D',
                             .modifiers = {uiruntime::HotkeyModifier::control, uiruntime::HotkeyModifier::alt}},
                            [] {}, {});
      hotkeys = fake;
    } else {
      hotkeys = std::make_shared<uiruntime::NullGlobalHotkeys>();
    }
    screens = std::make_unique<app::TextAutomationTestScreens>(app::TextAutomationTestScreenDeps{
        .automation = automation, .placeholders = placeholders, .hotkeys = *hotkeys, .scheduler = scheduler});
  }
  app::test::RecordedLogging logging;
  app::TextAutomation automation = unansweredAutomation(logging.service);
  app::NullTestScreenPlaceholders placeholders;
  std::shared_ptr<uiruntime::FakeGlobalHotkeys> fake;
  std::shared_ptr<uiruntime::GlobalHotkeys> hotkeys;
  std::unique_ptr<app::TextAutomationTestScreens> screens;
};

// Search dialogs that note the title they were opened with and close
// without a choice.
class NotedSearchDialogs final : public app::SearchDialogs {
 public:
  QCoro::Task<std::optional<app::HistorySearchHit>> showHistorySearch(std::string title) override {
    titles << QString::fromStdString(title);
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<app::DictionarySearchChoice>> showDictionarySearch(std::string title) override {
    titles << QString::fromStdString(title);
    co_return std::nullopt;
  }
  QStringList titles;
};

// The history page's search dialog while the page's model is there.
QCoro::Task<std::optional<app::HistorySearchHit>> showSearchOf(QPointer<app::HistoryScreenModel> screen) {
  if (!screen) co_return std::nullopt;
  auto shown = screen->showSearch();
  std::optional<app::HistorySearchHit> hit = co_await std::move(shown);
  co_return hit;
}

QCoro::Task<> waitAt(app::test::ManualGate* gate) { co_await gate->wait(); }
QCoro::Task<> failAt(app::test::ManualGate* gate) {
  co_await gate->wait();
  throw std::runtime_error("task failed");
}

}  // namespace

// One signed-in main window's view models per test.
class ShellFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString artifactsDir READ artifactsDir CONSTANT)
  Q_PROPERTY(int startUps READ startUps)
  Q_PROPERTY(int focusChecks READ focusChecks)
  Q_PROPERTY(int starts READ starts)
  Q_PROPERTY(int stops READ stops)
  Q_PROPERTY(QStringList logLines READ logLines)
  Q_PROPERTY(QStringList authCalls READ authCalls)
  Q_PROPERTY(QStringList tracked READ tracked)
  Q_PROPERTY(bool ssoWaiting READ ssoWaiting)

 public:
  QString artifactsDir() const {
    QDir().mkpath(QStringLiteral(APP_ARTIFACTS_DIR));
    return QStringLiteral(APP_ARTIFACTS_DIR);
  }
  int startUps() const { return start_ ? start_->count("hotkeys") : 0; }
  int focusChecks() const { return start_ ? start_->count("check home 15") : 0; }
  int starts() const { return controller_ ? controller_->count("start") : 0; }
  int stops() const { return controller_ ? controller_->count("stop") : 0; }
  QStringList logLines() const {
    QStringList out;
    if (logging_) {
      for (const auto& record : logging_->records()) out << QString::fromStdString(record.message);
    }
    return out;
  }

  QStringList authCalls() const {
    QStringList out;
    if (signInWorld_) {
      for (const auto& call : signInWorld_->auth.calls) out << QString::fromStdString(call);
    }
    return out;
  }
  QStringList tracked() const {
    QStringList out;
    if (signInWorld_) {
      for (const auto& event : signInWorld_->tracked()) out << QString::fromStdString(event);
    }
    return out;
  }
  bool ssoWaiting() const { return signInWorld_ && signInWorld_->sso.waiting(); }

  // The sign-in pages' backend, scripted per test.
  Q_INVOKABLE void scriptSso(const QString& url) {
    signInWorld_->auth.ssoCheckAnswer = app::SSOCheckResult({.ssoEnabled = true, .ssoUrl = url.toStdU32String()});
  }
  Q_INVOKABLE void scriptAccountMissing() {
    signInWorld_->auth.ssoCheckAnswer = app::SSOCheckResult({.emailExists = false});
  }
  Q_INVOKABLE void scriptLoginFailure(const QString& kind, const QString& message) {
    signInWorld_->auth.loginAnswer = app::test::failure(kind.toStdString(), message.toStdString());
  }
  Q_INVOKABLE void scriptCodeFailure(const QString& message) {
    signInWorld_->auth.otpAnswer = app::test::failure("server", message.toStdString());
  }
  Q_INVOKABLE void scriptSignupFailure(const QString& message) {
    signInWorld_->auth.signupAnswer = app::test::failure("server", message.toStdString());
  }
  Q_INVOKABLE void holdAuth() {
    authGate_ = std::make_unique<app::test::ManualGate>();
    signInWorld_->auth.gate = authGate_.get();
  }
  Q_INVOKABLE void releaseAuth() {
    signInWorld_->auth.gate = nullptr;
    if (authGate_) authGate_->open();
  }
  Q_INVOKABLE void deliverSsoToken(const QString& token) {
    signInWorld_->sso.deliverToken(signInWorld_->sso.attempts.size() - 1, token.toStdString());
  }
  Q_INVOKABLE void setClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }
  // Whether `font`, with the system's fallbacks, has a glyph for every
  // character of `text`: a character none has is drawn as an empty box.
  Q_INVOKABLE bool drawsEveryGlyph(const QFont& font, const QString& text) const {
    const QFontMetrics metrics(font);
    for (const char32_t c : text.toUcs4()) {
      if (!metrics.inFontUcs4(c)) return false;
    }
    return true;
  }

  // The text automation test screen's model, with or without a tracked
  // macro.
  Q_INVOKABLE QObject* newTextAutomationScreen(bool tracked) {
    testScreen_ = std::make_unique<TestScreenWorld>(tracked);
    QQmlEngine::setObjectOwnership(testScreen_->screen.get(), QQmlEngine::CppOwnership);
    return testScreen_->screen.get();
  }
  // The screen's clock: its 2 s waits end.
  Q_INVOKABLE void advanceTestScreen(int ms) { testScreen_->scheduler.advance(std::chrono::milliseconds(ms)); }

  // The shell's route to the test screen opens it from now on.
  Q_INVOKABLE void giveShellTestScreens(bool withHotkeys) {
    shell_->setTextAutomationTest(nullptr);
    shellTestScreens_ = std::make_unique<ShellTestScreensWorld>(withHotkeys, *scheduler_);
    shell_->setTextAutomationTest(shellTestScreens_->screens.get());
  }
  // The identifiers registered on the fake hotkeys, in order.
  Q_INVOKABLE QStringList registeredHotkeys() const {
    QStringList out;
    if (shellTestScreens_ && shellTestScreens_->fake) {
      for (const auto& hotkey : shellTestScreens_->fake->registered()) out << hotkey.identifier;
    }
    return out;
  }
  // The shell shows the Audio Settings page over this model from now on.
  Q_INVOKABLE void giveShellAudioSettings(QObject* model) { shell_->setAudioSettings(model); }
  // The shell shows this history page, and its search shortcuts the page's
  // search dialog, as the program's shell has them.
  Q_INVOKABLE void giveShellHistory(QObject* model) {
    shell_->setHistory(model);
    auto dialogs = std::make_shared<app::PageSearchDialogs>();
    if (auto* screen = qobject_cast<app::HistoryScreenModel*>(model)) {
      dialogs->setHistory([screen = QPointer<app::HistoryScreenModel>(screen)] { return showSearchOf(screen); });
    }
    shell_->searchHandlers().setDialogs(std::move(dialogs));
  }
  Q_INVOKABLE void giveShellRemoteSessionBanners(QObject* model) { shell_->setRemoteSessionBanners(model); }
  Q_INVOKABLE void giveShellUpdateBanner(QObject* model) { shell_->setUpdateBanner(model); }
  // The shell shows the hotkey settings over this model from now on.
  Q_INVOKABLE void giveShellHotkeySettings(QObject* model) { shell_->setHotkeySettings(model); }
  Q_INVOKABLE void giveShellHandheldMic(QObject* page, QObject* card) { shell_->setHandheldMic(page, card); }
  // The shell's search shortcuts show these dialogs from now on.
  Q_INVOKABLE void noteSearchDialogs() {
    searchDialogs_ = std::make_shared<NotedSearchDialogs>();
    shell_->searchHandlers().setDialogs(searchDialogs_);
  }
  Q_INVOKABLE QStringList searchDialogTitles() const { return searchDialogs_ ? searchDialogs_->titles : QStringList(); }

  // The developer-tools section over `userCount` accounts, every part shown.
  Q_INVOKABLE QObject* newDeveloperTools(int userCount, bool impersonating) {
    developerTools_.reset();
    std::vector<std::string> users;
    for (int i = 1; i <= userCount; ++i) users.push_back("user" + std::to_string(i) + "@clinic.org");
    signInWorld_->auth.usersAnswer = std::move(users);
    developerTools_ = std::make_unique<app::DeveloperToolsViewModel>(app::DeveloperToolsServices{
        .auth = signInWorld_->auth,
        .demo = demo_,
        .snackbar = shell_->snackbar(),
        .tasks = signInWorld_->tasks,
        .impersonate = [this](const std::string& email) { impersonated_ << QString::fromStdString(email); },
        .endImpersonation = [] {},
    });
    developerTools_->setVisibility(true, true, true);
    developerTools_->setImpersonation(impersonating, impersonating ? "jane@clinic.health" : "");
    signInWorld_->tasks.spawn([model = developerTools_.get()]() { return model->loadUsers(); });
    QQmlEngine::setObjectOwnership(developerTools_.get(), QQmlEngine::CppOwnership);
    return developerTools_.get();
  }
  Q_INVOKABLE QStringList impersonated() const { return impersonated_; }

  // A fresh shell: signed in or not, its preload done.
  Q_INVOKABLE QObject* newShell(bool signedIn) {
    releaseGates();
    shell_.reset();
    shellTestScreens_.reset();
    searchDialogs_.reset();
    developerTools_.reset();
    signIn_.reset();
    if (authGate_) authGate_->open();
    signInWorld_.reset();
    authGate_.reset();
    impersonated_.clear();
    logging_ = std::make_unique<app::test::RecordedLogging>();
    scheduler_ = std::make_unique<app::test::FakeScheduler>();
    controller_ = std::make_unique<app::test::RecordingDareduzivController>();
    start_ = std::make_unique<app::test::RecordingStartServices>();
    login_.signedIn = signedIn;
    shell_ = std::make_unique<app::ShellViewModels>(login_, logging_->service, *scheduler_, *controller_, *start_);
    auto& home = shell_->homeModel();
    home.setInitials("JD");
    home.setFirstName(std::string("Jordan"));
    home.startPreload({});
    signInWorld_ = std::make_unique<app::test::SignInWorld>();
    signIn_ = std::make_unique<app::SignInScreens>(signInWorld_->services());
    shell_->setSignIn(signIn_.get());
    QQmlEngine::setObjectOwnership(shell_.get(), QQmlEngine::CppOwnership);
    return shell_.get();
  }
  Q_INVOKABLE void setSignedIn(bool signedIn) { login_.signedIn = signedIn; }
  // Why the stored sign-in is asked for again, as the shell says it.
  Q_INVOKABLE void setStoredSignInNotice(const QString& notice) { signIn_->setStoredSignInNotice(notice); }
  // How many dictations the store keeps for the server, as the sign-in
  // page reads it when it opens.
  Q_INVOKABLE void setUnsentCount(int count) {
    signIn_->setUnsentCount([count] { return std::int64_t{count}; });
  }
  Q_INVOKABLE void advance(int ms) { scheduler_->advance(std::chrono::milliseconds(ms)); }
  Q_INVOKABLE void setStatus(const QString& status) {
    const auto parsed = app::memberByName<app::DareduzivStatus>(status.toStdString());
    controller_->updateState([&](const app::DareduzivState& s) {
      auto next = s;
      next.status = parsed.value_or(app::DareduzivStatus::idle);
      return next;
    });
  }
  Q_INVOKABLE void setTranscript(const QString& text) {
    controller_->updateState([&](const app::DareduzivState& s) {
      auto next = s;
      next.transcript = text.toStdString();
      return next;
    });
  }
  Q_INVOKABLE void setNotice(const QString& text) {
    controller_->updateState([&](const app::DareduzivState& s) {
      auto next = s;
      next.noticeMessage = text.toStdString();
      return next;
    });
  }
  Q_INVOKABLE void setError(const QString& text) {
    controller_->updateState([&](const app::DareduzivState& s) {
      auto next = s;
      next.errorMessage = text.toStdString();
      return next;
    });
  }
  Q_INVOKABLE void setRemote(const QString& state, bool available) {
    shell_->homeModel().setRemoteSession(
        {app::memberByName<app::CitrixConnectionState>(state.toStdString())
             .value_or(app::CitrixConnectionState::disconnected),
         available});
  }
  Q_INVOKABLE void setHotkeyLoaded() {
    shell_->homeModel().setHotkeyLabel("Ctrl + Shift + D");
  }
  Q_INVOKABLE void setImpersonatedEmail(const QString& email) {
    shell_->homeModel().setImpersonation(true, true, email.toStdString());
  }
  // A preload of one task that fails when `failGate` opens and one that
  // waits for `slowGate`.
  Q_INVOKABLE void startPreload() {
    failGate_ = std::make_unique<app::test::ManualGate>();
    slowGate_ = std::make_unique<app::test::ManualGate>();
    shell_->homeModel().startPreload({{"FailingTask", [this] { return failAt(failGate_.get()); }},
                                      {"SlowTask", [this] { return waitAt(slowGate_.get()); }}});
  }
  Q_INVOKABLE void failPreloadTask() { failGate_->open(); }
  ~ShellFixture() override {
    releaseGates();
    shell_.reset();
    shellTestScreens_.reset();
    developerTools_.reset();
    signIn_.reset();
    if (authGate_) authGate_->open();
    signInWorld_.reset();
  }

 private:
  SettableLogin login_;
  std::unique_ptr<app::test::RecordedLogging> logging_;
  std::unique_ptr<app::test::FakeScheduler> scheduler_;
  std::unique_ptr<app::test::RecordingDareduzivController> controller_;
  std::unique_ptr<app::test::RecordingStartServices> start_;
  std::unique_ptr<app::ShellViewModels> shell_;
  // The sign-in pages' world outlives their view models.
  std::unique_ptr<app::test::SignInWorld> signInWorld_;
  std::unique_ptr<app::test::ManualGate> authGate_;
  std::unique_ptr<app::SignInScreens> signIn_;
  app::test::ScriptedDemoSetting demo_;
  std::unique_ptr<app::DeveloperToolsViewModel> developerTools_;
  std::unique_ptr<TestScreenWorld> testScreen_;
  // Outlives the screens it opens, which the tests' pages own.
  std::unique_ptr<ShellTestScreensWorld> shellTestScreens_;
  std::shared_ptr<NotedSearchDialogs> searchDialogs_;
  QStringList impersonated_;
  std::unique_ptr<app::test::ManualGate> failGate_;
  std::unique_ptr<app::test::ManualGate> slowGate_;

  // Lets every waiting task end, so that no coroutine outlives its test.
  void releaseGates() {
    if (failGate_) failGate_->open();
    if (slowGate_) slowGate_->open();
    failGate_.reset();
    slowGate_.reset();
  }
};

class ScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    // The windows' own control style, as the program's entry points set it.
    app::installAppControlStyle();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &fixture_);
    engine->rootContext()->setContextProperty(QStringLiteral("dareduzivPanel"), &panel_);
    engine->rootContext()->setContextProperty(QStringLiteral("hotkeyWorld"), &hotkeys_);
    engine->rootContext()->setContextProperty(QStringLiteral("handheldWorld"), &handheld_);
    engine->rootContext()->setContextProperty(QStringLiteral("dictionaryWorld"), &dictionary_);
    engine->rootContext()->setContextProperty(QStringLiteral("audioWorld"), &audio_);
    engine->rootContext()->setContextProperty(QStringLiteral("macroWorld"), &macros_);
    engine->rootContext()->setContextProperty(QStringLiteral("overlayWorld"), &overlay_);
    engine->rootContext()->setContextProperty(QStringLiteral("ratingWorld"), &rating_);
    engine->rootContext()->setContextProperty(QStringLiteral("historyWorld"), &history_);
    engine->rootContext()->setContextProperty(QStringLiteral("systemCheckWorld"), &systemCheck_);
    engine->rootContext()->setContextProperty(QStringLiteral("learnToastWorld"), &learnToast_);
    engine->rootContext()->setContextProperty(QStringLiteral("accessibility"), &accessibility_);
  }

 private:
  ShellFixture fixture_;
  DareduzivPanelFixture panel_;
  HotkeySettingsFixture hotkeys_;
  HandheldMicFixture handheld_;
  DictionaryScreensFixture dictionary_;
  AudioSettingsFixture audio_;
  MacroScreensFixture macros_;
  OverlayScreenFixture overlay_;
  RatingDialogFixture rating_;
  HistoryScreenFixture history_;
  SystemCheckFixture systemCheck_;
  LearnToastFixture learnToast_;
  AccessibilityProbe accessibility_;
};

QUICK_TEST_MAIN_WITH_SETUP(app_qml_tests, ScreensSetup)

#include "qml_tests.moc"
