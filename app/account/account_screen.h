#pragma once
// The account page's own actions: logging out, impersonating and ending
// an impersonation, saving the specialty, the dictation switches and the
// tab choice, with the page's busy flags, and what the page's rows show
// (the Setup tab's switches, the specialty section, the developer tools).
// One lives per sign-in beside its profile view model; `leave` ends it,
// and an action that was waiting then touches neither its state nor the
// snackbar.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include "app/account/account_screen_hooks.h"
#include "app/engine_link/one_shot.h"
#include "app/store/enums/tour_enums.h"
#include "app/store/records/preference_records.h"

namespace app {

class AccountViewModel;
class AppSnackbar;
class AuthRepository;
class BackgroundEditEnabled;
class DemoSettingStore;
class DetachedTasks;
class DeveloperToolsViewModel;
class LoggingService;
class MicStartTriggersSetting;
class NoAutoPunctuation;
class PreferencesLocalDataSource;
class ScratchpadAlwaysOn;
class ScratchpadEnabled;
class SpecialtySettingsViewModel;
class UnsentDictations;

struct AccountScreenDeps {
  AccountViewModel& account;
  AuthRepository& auth;
  AppSnackbar& snackbar;
  DetachedTasks& tasks;
  // Each may be none where the program has no such setting; its action
  // then does nothing.
  SpecialtySettingsViewModel* specialty = nullptr;
  NoAutoPunctuation* punctuation = nullptr;
  BackgroundEditEnabled* cleanUp = nullptr;
  ScratchpadEnabled* scratchpad = nullptr;
  MicStartTriggersSetting* micTriggers = nullptr;
  ScratchpadAlwaysOn* alwaysOn = nullptr;
  // The cached account preferences the tiles read their locks from.
  PreferencesLocalDataSource* preferences = nullptr;
  LoggingService* logging = nullptr;
  // The developer tools' demo switch; without it the Advanced tab has no
  // developer tools.
  DemoSettingStore* demo = nullptr;
  // Whether an impersonation token is stored, and the impersonated e-mail
  // ("" when none).
  std::function<bool()> impersonating;
  std::function<std::string()> impersonatedEmail;
  // Rebuilds every per-account state holder for the account now active
  // (this page and its view model among them).
  std::function<void()> resetUserScoped;
  // Ends the running dictation and waits for its end before the acting
  // account changes (an impersonation starting or ending); none: nothing
  // dictates.
  std::function<QCoro::Task<>(std::string trigger)> endDictation = {};
  // The account's dictations the server has not taken yet; none: the
  // program keeps none.
  UnsentDictations* unsent = nullptr;
  std::function<void(std::string_view route)> navigate;
  // Replays a guided tour (and shows its first page); none: the program
  // runs no tours and the Setup tab lists none.
  std::function<void(DareduzivGuide guide)> replayGuide;
  // The site's EHR supports the tours, so its guide is offered too.
  std::function<bool()> siteEhrSupportsTours = [] { return false; };
};

class AccountScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* profile READ profile CONSTANT)
  Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
  Q_PROPERTY(bool impersonationBusy READ impersonationBusy NOTIFY changed)
  // "profile", "setup" or "advanced".
  Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY changed)
  Q_PROPERTY(bool advancedTabOffered READ advancedTabOffered NOTIFY changed)
  // The tab whose content shows: the selected one, profile while the
  // selected Advanced tab is not offered.
  Q_PROPERTY(QString shownTab READ shownTab NOTIFY changed)
  Q_PROPERTY(QObject* developerTools READ developerTools CONSTANT)
  // The Setup tab.
  Q_PROPERTY(bool scratchpadOn READ scratchpadOn NOTIFY setupChanged)
  Q_PROPERTY(bool alwaysOnShown READ alwaysOnShown NOTIFY setupChanged)
  Q_PROPERTY(bool alwaysOnValue READ alwaysOnValue NOTIFY setupChanged)
  Q_PROPERTY(bool alwaysOnEnabled READ alwaysOnEnabled NOTIFY setupChanged)
  Q_PROPERTY(QString alwaysOnText READ alwaysOnText NOTIFY setupChanged)
  Q_PROPERTY(bool punctuationShown READ punctuationShown NOTIFY setupChanged)
  Q_PROPERTY(bool punctuationEnabled READ punctuationEnabled NOTIFY setupChanged)
  Q_PROPERTY(QString punctuationText READ punctuationText NOTIFY setupChanged)
  Q_PROPERTY(bool punctuationOn READ punctuationOn NOTIFY setupChanged)
  Q_PROPERTY(bool cleanUpOn READ cleanUpOn NOTIFY setupChanged)
  // "pressHold", "tap" or "both"; "" without the setting.
  Q_PROPERTY(QString micStartTriggers READ micStartTriggers NOTIFY setupChanged)
  // The line under the selector for the current value.
  Q_PROPERTY(QString micStartTriggersLine READ micStartTriggersLine NOTIFY setupChanged)
  // The guided-tours section: shown once guided onboarding is offered to
  // the signed-in account; each row {guide, title, description, icon}.
  Q_PROPERTY(bool guidesShown READ guidesShown NOTIFY setupChanged)
  Q_PROPERTY(QVariantList guides READ guides NOTIFY setupChanged)
  // A logout posting the account's unsent dictations first, and how far
  // it got ("" when none is under way).
  Q_PROPERTY(QString unsentProgress READ unsentProgress NOTIFY unsentChanged)
  // What the logout asks when dictations are still unsent after that: the
  // dialog's text ("" while it does not ask).
  Q_PROPERTY(QString unsentQuestion READ unsentQuestion NOTIFY unsentChanged)
  // The specialty section: "loading", "data", "error" or "none" (the
  // program has no specialty settings).
  Q_PROPERTY(QString specialtyStatus READ specialtyStatus NOTIFY specialtyChanged)
  Q_PROPERTY(QStringList specialtyLabels READ specialtyLabels NOTIFY specialtyChanged)
  // The selected specialty's label, "" when none.
  Q_PROPERTY(QString specialtySelected READ specialtySelected NOTIFY specialtyChanged)
  Q_PROPERTY(bool specialtyCanSave READ specialtyCanSave NOTIFY specialtyChanged)
  Q_PROPERTY(bool specialtySaving READ specialtySaving NOTIFY specialtyChanged)
  // The form's error line, or the load failure's text; "" when none.
  Q_PROPERTY(QString specialtyError READ specialtyError NOTIFY specialtyChanged)

 public:
  explicit AccountScreen(AccountScreenDeps deps, QObject* parent = nullptr);
  ~AccountScreen() override;

  // How long a logout posts the unsent dictations before it asks.
  static constexpr std::chrono::seconds kUnsentPostBound{20};

  // A second call while a logout runs is ignored. The running dictation
  // ends and the account's unsent dictations are posted first; when some
  // are still unsent the page asks, and the logout goes on only once the
  // user chose to sign out and delete them.
  QCoro::Task<> logoutTask();
  QCoro::Task<> endImpersonationTask();
  QCoro::Task<> saveSpecialtyTask();
  // The e-mail trimmed; an empty one, or a second call while one runs,
  // does nothing.
  QCoro::Task<> impersonateTask(std::string email);
  Q_INVOKABLE void logout();
  // The answers to the unsent dictations' question.
  Q_INVOKABLE void staySignedIn();
  Q_INVOKABLE void signOutAndDelete();
  Q_INVOKABLE void endImpersonation();
  Q_INVOKABLE void saveSpecialty();
  Q_INVOKABLE void impersonate(const QString& email);
  // Speak-your-own-punctuation and automatic clean-up are never on
  // together: turning either on turns the other off first, with a notice.
  Q_INVOKABLE void onSpeakOwnPunctuationChanged(bool value);
  Q_INVOKABLE void onAutomaticCleanUpChanged(bool value);
  Q_INVOKABLE void onScratchpadEnabledChanged(bool value);
  Q_INVOKABLE void onScratchpadAlwaysOnChanged(bool value);
  // By member name; an unknown one changes nothing.
  Q_INVOKABLE void setMicStartTriggers(const QString& member);
  // An unknown label changes nothing.
  Q_INVOKABLE void selectSpecialty(const QString& label);
  Q_INVOKABLE void retrySpecialty();
  Q_INVOKABLE QStringList specialtyMatches(const QString& typed) const;
  // An unknown tab name changes nothing.
  Q_INVOKABLE void selectTab(const QString& tab);
  // The route's "tab" value (none: the route is another page's): a new
  // value toward setup or advanced shows that section.
  void followRouteTab(std::optional<std::string_view> tab);
  // A guide row's "Replay", by the guide's member name; an unknown one
  // does nothing.
  Q_INVOKABLE void replayGuide(const QString& guide);
  // The page is gone; a question still open is taken as "stay".
  void leave();

  QObject* profile() const;
  bool loggingOut() const { return loggingOut_; }
  bool impersonationBusy() const { return impersonationBusy_; }
  QString unsentProgress() const { return unsentProgress_; }
  QString unsentQuestion() const { return unsentQuestion_; }
  QString selectedTab() const;
  bool advancedTabOffered() const;
  QString shownTab() const;
  QObject* developerTools() const;
  bool scratchpadOn() const;
  bool alwaysOnShown() const;
  bool alwaysOnValue() const;
  bool alwaysOnEnabled() const;
  QString alwaysOnText() const;
  bool punctuationShown() const;
  bool punctuationEnabled() const;
  QString punctuationText() const;
  bool punctuationOn() const;
  bool cleanUpOn() const;
  QString micStartTriggers() const;
  QString micStartTriggersLine() const;
  bool guidesShown() const;
  QVariantList guides() const;
  QString specialtyStatus() const;
  QStringList specialtyLabels() const;
  QString specialtySelected() const;
  bool specialtyCanSave() const;
  bool specialtySaving() const;
  QString specialtyError() const;

 signals:
  void changed();
  void unsentChanged();
  void setupChanged();
  void specialtyChanged();

 private:
  // The reset for the account now active; a failure of it is its own to
  // log and ends nothing here.
  void resetUserScoped();
  static void resetQuietly(const std::function<void()>& reset);
  // True when the logout goes on: nothing is left unsent, or the user
  // chose to delete what is (deleted then).
  QCoro::Task<bool> settleUnsent();
  void showUnsent(QString progress, QString question);
  void setImpersonationBusy(bool busy);
  // The developer tools follow the flags, the stored impersonation and the
  // page's busy flag.
  void syncDeveloperTools();
  std::optional<Preference> cachedPreference(std::string_view name) const;
  void watch();
  void unwatch();

  AccountScreenDeps deps_;
  std::unique_ptr<DeveloperToolsViewModel> developerTools_;
  bool usersLoadStarted_ = false;
  std::vector<std::function<void()>> unwatch_;
  bool loggingOut_ = false;
  bool impersonationBusy_ = false;
  QString unsentProgress_;
  QString unsentQuestion_;
  // The answer to the question: true to sign out and delete.
  OneShot<bool> unsentChoice_;
  AccountSectionFollower section_{std::nullopt};
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
};

}  // namespace app
