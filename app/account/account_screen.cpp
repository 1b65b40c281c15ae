#include "app/account/account_screen.h"

#include <string>
#include <utility>
#include <variant>

#include <QVariantMap>

#include "app/account/account_page_rows.h"
#include "app/account/account_view_model.h"
#include "app/account/auth/auth_repository.h"
#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/account/settings/medical_field_settings.h"
#include "app/account/settings/mic_start_triggers_setting.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/account/signin/developer_tools.h"
#include "app/core/time/detached_tasks.h"
#include "app/history/history_repo.h"
#include "app/onboarding/tour_offers.h"
#include "app/shell/controls/app_snackbar.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr char kAlwaysOnText[] = "Use the scratchpad for every dictation, in every app.";

const SpecialtySettings* loadedSpecialty(const SpecialtySettingsViewModel* model) {
  return model == nullptr ? nullptr : std::get_if<SpecialtySettings>(&model->state());
}

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

QString unsentProgressText(int posted, int of) {
  const QString dictations = of == 1 ? QStringLiteral("dictation") : QStringLiteral("dictations");
  if (posted == 0) return QStringLiteral("Saving %1 %2 to your history\u2026").arg(of).arg(dictations);
  return QStringLiteral("Saved %1 of %2 %3 to your history\u2026").arg(posted).arg(of).arg(dictations);
}

QString unsentQuestionText(std::int64_t count) {
  if (count == 1) {
    return QStringLiteral(
        "1 dictation could not be saved to your history yet. It is kept on this computer and is saved as soon as "
        "the server takes it. If you sign out now, it will be deleted.");
  }
  return QStringLiteral(
             "%1 dictations could not be saved to your history yet. They are kept on this computer and are saved "
             "as soon as the server takes them. If you sign out now, they will be deleted.")
      .arg(count);
}

}  // namespace

AccountScreen::AccountScreen(AccountScreenDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  if (deps_.demo != nullptr) {
    developerTools_ = std::make_unique<DeveloperToolsViewModel>(DeveloperToolsServices{
        .auth = deps_.auth,
        .demo = *deps_.demo,
        .snackbar = deps_.snackbar,
        .tasks = deps_.tasks,
        .impersonate = [this](const std::string& email) { impersonate(QString::fromStdString(email)); },
        .endImpersonation = [this] { endImpersonation(); },
    });
  }
  watch();
  syncDeveloperTools();
}

AccountScreen::~AccountScreen() {
  leave();
  unwatch();
}

void AccountScreen::watch() {
  const auto onSetup = [this](const auto&...) { emit setupChanged(); };
  // Each setting holder that is there tells the Setup tab of its changes.
  const auto follow = [this, onSetup](auto* setting) {
    if (setting == nullptr) return;
    const uiruntime::ListenerId id = setting->listen(onSetup);
    unwatch_.emplace_back([setting, id] { setting->cancel(id); });
  };
  follow(deps_.punctuation);
  follow(deps_.cleanUp);
  follow(deps_.scratchpad);
  follow(deps_.micTriggers);
  follow(deps_.alwaysOn);
  if (deps_.preferences != nullptr) {
    const uiruntime::ListenerId id = deps_.preferences->listen(onSetup);
    unwatch_.emplace_back([cache = deps_.preferences, id] { cache->unlisten(id); });
  }
  if (deps_.specialty != nullptr) {
    const uiruntime::ListenerId id = deps_.specialty->listen([this] { emit specialtyChanged(); });
    unwatch_.emplace_back([model = deps_.specialty, id] { model->unlisten(id); });
  }
  // Guided onboarding is offered once a profile is there.
  connect(&deps_.account, &AccountViewModel::stateChanged, this, [this] { emit setupChanged(); });
  const uiruntime::ListenerId flags = deps_.auth.listenToFlags([this](const FeatureFlag&) {
    syncDeveloperTools();
    emit changed();
    emit setupChanged();
  });
  unwatch_.emplace_back([auth = &deps_.auth, flags] { auth->stopListeningToFlags(flags); });
}

void AccountScreen::unwatch() {
  for (const std::function<void()>& stop : unwatch_) stop();
  unwatch_.clear();
}

QObject* AccountScreen::profile() const { return &deps_.account; }

QObject* AccountScreen::developerTools() const { return developerTools_.get(); }

QString AccountScreen::selectedTab() const { return QString::fromUtf8(memberName(section_.section()).data()); }

bool AccountScreen::advancedTabOffered() const {
  return app::advancedTabOffered(deps_.impersonating && deps_.impersonating(), deps_.auth.currentFlags());
}

QString AccountScreen::shownTab() const {
  if (section_.section() == AccountSettingsTab::advanced && !advancedTabOffered()) return QStringLiteral("profile");
  return selectedTab();
}

void AccountScreen::syncDeveloperTools() {
  if (!developerTools_) return;
  const FeatureFlag flags = deps_.auth.currentFlags();
  const bool impersonating = deps_.impersonating && deps_.impersonating();
  developerTools_->setVisibility(supportToolsVisible(impersonating, flags), flags->developerEnabled,
                                 flags->impersonationEnabled && flags->developerEnabled);
  developerTools_->setImpersonation(impersonating, deps_.impersonatedEmail ? deps_.impersonatedEmail() : "");
  developerTools_->setBusy(impersonationBusy_);
  // The account list is asked for once, when the section first shows its
  // impersonation controls.
  if (!usersLoadStarted_ && shownTab() == QStringLiteral("advanced") && developerTools_->showImpersonationControls()) {
    usersLoadStarted_ = true;
    DeveloperToolsViewModel* tools = developerTools_.get();
    deps_.tasks.spawn([tools] { return tools->loadUsers(); });
  }
}

void AccountScreen::setImpersonationBusy(bool busy) {
  impersonationBusy_ = busy;
  if (developerTools_) developerTools_->setBusy(busy);
  emit changed();
}

void AccountScreen::selectTab(const QString& tab) {
  const std::optional<AccountSettingsTab> chosen = memberByName<AccountSettingsTab>(tab.toStdString());
  if (!chosen || *chosen == section_.section()) return;
  section_.select(*chosen);
  syncDeveloperTools();
  emit changed();
}

void AccountScreen::followRouteTab(std::optional<std::string_view> tab) {
  const AccountSettingsTab before = section_.section();
  section_.rebuiltWithTab(tab);
  if (section_.section() == before) return;
  syncDeveloperTools();
  emit changed();
}

bool AccountScreen::guidesShown() const {
  return deps_.replayGuide && deps_.account.guidedOnboardingAvailable();
}

QVariantList AccountScreen::guides() const {
  QVariantList rows;
  for (const DareduzivGuide guide : allGuides(deps_.siteEhrSupportsTours())) {
    const GuideTexts texts = guideTexts(guide);
    const std::string_view name = memberName(guide);
    rows.append(QVariantMap{{QStringLiteral("guide"), QString::fromUtf8(name.data(), name.size())},
                            {QStringLiteral("title"), QString::fromUtf8(texts.title.data(), texts.title.size())},
                            {QStringLiteral("description"),
                             QString::fromUtf8(texts.description.data(), texts.description.size())},
                            {QStringLiteral("icon"), QString::fromUcs4(&texts.icon, 1)}});
  }
  return rows;
}

void AccountScreen::replayGuide(const QString& guide) {
  const std::optional<DareduzivGuide> chosen = memberByName<DareduzivGuide>(guide.toStdString());
  if (!chosen || !deps_.replayGuide) return;
  deps_.replayGuide(*chosen);
}

void AccountScreen::leave() {
  *mounted_ = false;
  unsentChoice_.set(false);
}

void AccountScreen::showUnsent(QString progress, QString question) {
  if (progress == unsentProgress_ && question == unsentQuestion_) return;
  unsentProgress_ = std::move(progress);
  unsentQuestion_ = std::move(question);
  emit unsentChanged();
}

QCoro::Task<bool> AccountScreen::settleUnsent() {
  const std::shared_ptr<bool> mounted = mounted_;
  UnsentDictations* unsent = deps_.unsent;
  // The running dictation ends first: a save of it that the server
  // refuses is one more to post.
  if (deps_.endDictation) {
    QCoro::Task<> ending = deps_.endDictation("logout");
    co_await std::move(ending);
    if (!*mounted) co_return false;
  }
  const std::int64_t kept = unsent->unsentCount();
  if (kept == 0) co_return true;
  showUnsent(unsentProgressText(0, static_cast<int>(kept)), {});
  // The progress stops showing once the wait is over, even when the
  // posting goes on alone.
  auto showing = std::make_shared<bool>(true);
  const auto progress = [this, mounted, showing](int posted, int of) {
    if (*mounted && *showing) showUnsent(unsentProgressText(posted, of), {});
  };
  QCoro::Task<> posting = unsent->postUnsent(kUnsentPostBound, progress);
  co_await std::move(posting);
  if (!*mounted) co_return false;
  *showing = false;
  const std::int64_t left = unsent->unsentCount();
  if (left == 0) {
    showUnsent({}, {});
    co_return true;
  }
  unsentChoice_ = OneShot<bool>();
  const OneShot<bool> choice = unsentChoice_;
  showUnsent({}, unsentQuestionText(left));
  auto answered = choice.wait();
  const bool signOut = co_await answered;
  if (!*mounted) co_return false;
  showUnsent({}, {});
  if (signOut) unsent->discardUnsent();
  co_return signOut;
}

void AccountScreen::staySignedIn() { unsentChoice_.set(false); }

void AccountScreen::signOutAndDelete() { unsentChoice_.set(true); }

QCoro::Task<> AccountScreen::logoutTask() {
  if (loggingOut_) co_return;
  const std::shared_ptr<bool> mounted = mounted_;
  loggingOut_ = true;
  emit changed();
  if (deps_.unsent != nullptr) {
    QCoro::Task<bool> settling = settleUnsent();
    const bool goOn = co_await std::move(settling);
    if (!*mounted) co_return;
    if (!goOn) {
      loggingOut_ = false;
      emit changed();
      co_return;
    }
  }
  QCoro::Task<bool> loggingOut = deps_.account.logout();
  const bool loggedOut = co_await std::move(loggingOut);
  if (!*mounted) co_return;
  if (loggedOut) {
    // The reset ends this page with its view model; what follows must not
    // reach through `this`. The flag stays set: the page is leaving.
    const auto navigate = deps_.navigate;
    resetUserScoped();
    navigate("/login");
    co_return;
  }
  loggingOut_ = false;
  emit changed();
  deps_.snackbar.showError("Logout failed. Please try again.");
}

QCoro::Task<> AccountScreen::impersonateTask(std::string email) {
  const std::string trimmed = toUtf8(base::unicode::strip(toText(email)));
  if (trimmed.empty() || impersonationBusy_) co_return;
  const std::shared_ptr<bool> mounted = mounted_;
  setImpersonationBusy(true);
  if (deps_.endDictation) {
    QCoro::Task<> ending = deps_.endDictation("impersonation_start");
    co_await std::move(ending);
    if (!*mounted) co_return;
  }
  QCoro::Task<Outcome<Unit>> starting = deps_.auth.impersonate(trimmed);
  const Outcome<Unit> started = co_await std::move(starting);
  if (!*mounted) co_return;
  setImpersonationBusy(false);
  if (!started.ok()) {
    deps_.snackbar.showError("Impersonation failed", toUtf8(started.failure().message()));
    co_return;
  }
  const auto navigate = deps_.navigate;
  resetUserScoped();
  navigate("/");
}

QCoro::Task<> AccountScreen::endImpersonationTask() {
  const std::shared_ptr<bool> mounted = mounted_;
  // The reset outlives the page: the impersonated account's state goes
  // once the impersonation ended, whether or not the page is still there.
  const std::function<void()> reset = deps_.resetUserScoped;
  // The end request goes also when the page went during the dictation's
  // stop (the account world dropped): the app-wide repository holds the
  // impersonation, and only the notice and the navigation need the page.
  AuthRepository& auth = deps_.auth;
  setImpersonationBusy(true);
  if (deps_.endDictation) {
    QCoro::Task<> stopping = deps_.endDictation("impersonation_end");
    co_await std::move(stopping);
  }
  QCoro::Task<Outcome<Unit>> ending = auth.stopImpersonation();
  const Outcome<Unit> ended = co_await std::move(ending);
  if (!ended.ok()) {
    if (!*mounted) co_return;
    setImpersonationBusy(false);
    deps_.snackbar.showError("Failed to end impersonation", toUtf8(ended.failure().message()));
    co_return;
  }
  if (!*mounted) {
    resetQuietly(reset);
    co_return;
  }
  setImpersonationBusy(false);
  const auto navigate = deps_.navigate;
  resetUserScoped();
  navigate("/");
}

void AccountScreen::resetUserScoped() { resetQuietly(deps_.resetUserScoped); }

void AccountScreen::resetQuietly(const std::function<void()>& reset) {
  // A failure is the reset's to log; the page's sequence goes on.
  try {
    if (reset) reset();
  } catch (...) {
  }
}

QCoro::Task<> AccountScreen::saveSpecialtyTask() {
  if (deps_.specialty == nullptr) co_return;
  const std::shared_ptr<bool> mounted = mounted_;
  QCoro::Task<bool> saving = deps_.specialty->save();
  const bool saved = co_await std::move(saving);
  if (!*mounted) co_return;
  if (!saved) {
    // Nothing chosen, or a save already running, is no error to show.
    const auto* settings = std::get_if<SpecialtySettings>(&deps_.specialty->state());
    if (settings != nullptr && (*settings)->errorMessage) {
      deps_.snackbar.showError("Could not update specialty", "Please try again.");
    }
    co_return;
  }
  // The profile carries the specialty.
  QCoro::Task<> refreshing = deps_.account.refreshInBackground();
  co_await std::move(refreshing);
  if (!*mounted) co_return;
  deps_.snackbar.showSuccess("Specialty updated");
}

void AccountScreen::logout() {
  deps_.tasks.spawn([this] { return logoutTask(); });
}

void AccountScreen::endImpersonation() {
  deps_.tasks.spawn([this] { return endImpersonationTask(); });
}

void AccountScreen::saveSpecialty() {
  deps_.tasks.spawn([this] { return saveSpecialtyTask(); });
}

void AccountScreen::impersonate(const QString& email) {
  deps_.tasks.spawn([this, email = email.toStdString()] { return impersonateTask(email); });
}

void AccountScreen::onAutomaticCleanUpChanged(bool value) {
  if (deps_.punctuation == nullptr || deps_.cleanUp == nullptr) return;
  AppSnackbar* snackbar = &deps_.snackbar;
  switchAutomaticCleanUp(value, *deps_.punctuation, *deps_.cleanUp,
                         SettingNotices{.info = [snackbar](const std::string& title,
                                                           const std::string& message) {
                                          snackbar->show(title, message, AlertType::info);
                                        },
                                        .error = [snackbar](const std::string& message) {
                                          snackbar->showError(message);
                                        }});
}

void AccountScreen::onScratchpadEnabledChanged(bool value) {
  if (deps_.scratchpad == nullptr) return;
  AppSnackbar* snackbar = &deps_.snackbar;
  deps_.scratchpad->setEnabled(value, [snackbar](const std::string& message) { snackbar->showError(message); });
}

void AccountScreen::onScratchpadAlwaysOnChanged(bool value) {
  if (deps_.alwaysOn == nullptr) return;
  AppSnackbar* snackbar = &deps_.snackbar;
  deps_.alwaysOn->setValue(value, [snackbar](const std::string& message) { snackbar->showError(message); });
}

std::optional<Preference> AccountScreen::cachedPreference(std::string_view name) const {
  if (deps_.preferences == nullptr || deps_.logging == nullptr) return std::nullopt;
  const std::optional<Preferences> cached = readCachedPreferences(*deps_.preferences, *deps_.logging);
  if (!cached) return std::nullopt;
  return findPreference(*cached, name);
}

bool AccountScreen::scratchpadOn() const { return deps_.scratchpad != nullptr && deps_.scratchpad->value(); }

bool AccountScreen::alwaysOnShown() const {
  return deps_.alwaysOn != nullptr && deps_.alwaysOn->value() && !(*deps_.alwaysOn->value())->hidden;
}

bool AccountScreen::alwaysOnValue() const { return deps_.alwaysOn != nullptr && deps_.alwaysOn->alwaysOn(); }

bool AccountScreen::alwaysOnEnabled() const {
  if (!alwaysOnShown()) return false;
  const Preference& record = *deps_.alwaysOn->value();
  return scratchpadOn() && record->editable && !record->locked;
}

QString AccountScreen::alwaysOnText() const {
  if (deps_.alwaysOn == nullptr || !deps_.alwaysOn->value()) return QString::fromUtf8(kAlwaysOnText);
  const std::optional<Text>& reason = (*deps_.alwaysOn->value())->reasonIfNotEditable;
  return reason ? qtext(toUtf8(*reason)) : QString::fromUtf8(kAlwaysOnText);
}

bool AccountScreen::punctuationShown() const {
  if (deps_.punctuation == nullptr) return false;
  return punctuationTile(deps_.auth.currentFlags()->qwenNoAutoPunctEnabled,
                         cachedPreference(kNoAutoPunctuationPreference))
      .shown;
}

bool AccountScreen::punctuationEnabled() const {
  return punctuationTile(true, cachedPreference(kNoAutoPunctuationPreference)).enabled;
}

QString AccountScreen::punctuationText() const {
  return qtext(punctuationTile(true, cachedPreference(kNoAutoPunctuationPreference)).text);
}

bool AccountScreen::punctuationOn() const { return deps_.punctuation != nullptr && deps_.punctuation->value(); }

QString AccountScreen::micStartTriggers() const {
  if (deps_.micTriggers == nullptr) return {};
  return QString::fromUtf8(memberName(deps_.micTriggers->value()).data());
}

QString AccountScreen::micStartTriggersLine() const {
  if (deps_.micTriggers == nullptr) return {};
  return QString::fromUtf8(micStartTriggersLineFor(deps_.micTriggers->value()).data());
}

void AccountScreen::setMicStartTriggers(const QString& member) {
  const std::optional<MicStartTriggers> chosen = memberByName<MicStartTriggers>(member.toStdString());
  if (deps_.micTriggers == nullptr || !chosen) return;
  AppSnackbar* snackbar = &deps_.snackbar;
  deps_.micTriggers->set(*chosen, [snackbar](const std::string& message) { snackbar->showError(message); });
}

bool AccountScreen::cleanUpOn() const { return deps_.cleanUp != nullptr && deps_.cleanUp->value(); }

QString AccountScreen::specialtyStatus() const {
  if (deps_.specialty == nullptr) return QStringLiteral("none");
  const SpecialtyState& state = deps_.specialty->state();
  if (std::holds_alternative<SpecialtyLoading>(state)) return QStringLiteral("loading");
  return std::holds_alternative<SpecialtySettings>(state) ? QStringLiteral("data") : QStringLiteral("error");
}

QStringList AccountScreen::specialtyLabels() const {
  QStringList labels;
  if (const SpecialtySettings* settings = loadedSpecialty(deps_.specialty)) {
    for (const MedicalSpecialty& specialty : (*settings)->specialties) labels << qtext(specialtyLabel(specialty));
  }
  return labels;
}

QString AccountScreen::specialtySelected() const {
  const SpecialtySettings* settings = loadedSpecialty(deps_.specialty);
  if (settings == nullptr || !(*settings)->selectedSpecialty) return {};
  return qtext(specialtyLabel(*(*settings)->selectedSpecialty));
}

bool AccountScreen::specialtyCanSave() const {
  const SpecialtySettings* settings = loadedSpecialty(deps_.specialty);
  return settings != nullptr && !(*settings)->isSaving && specialtyHasChanges(*settings);
}

bool AccountScreen::specialtySaving() const {
  const SpecialtySettings* settings = loadedSpecialty(deps_.specialty);
  return settings != nullptr && (*settings)->isSaving;
}

QString AccountScreen::specialtyError() const {
  if (deps_.specialty == nullptr) return {};
  if (const auto* failure = std::get_if<FailurePtr>(&deps_.specialty->state())) {
    return *failure ? qtext(specialtyLoadErrorText(**failure)) : QString();
  }
  const SpecialtySettings* settings = loadedSpecialty(deps_.specialty);
  return settings != nullptr && (*settings)->errorMessage ? qtext(toUtf8(*(*settings)->errorMessage)) : QString();
}

void AccountScreen::selectSpecialty(const QString& label) {
  const SpecialtySettings* settings = loadedSpecialty(deps_.specialty);
  if (settings == nullptr) return;
  for (const MedicalSpecialty& specialty : (*settings)->specialties) {
    if (qtext(specialtyLabel(specialty)) == label) {
      deps_.specialty->selectSpecialty(specialty);
      return;
    }
  }
}

void AccountScreen::retrySpecialty() {
  if (deps_.specialty == nullptr) return;
  SpecialtySettingsViewModel* model = deps_.specialty;
  deps_.tasks.spawn([model] { return model->reload(); });
}

QStringList AccountScreen::specialtyMatches(const QString& typed) const {
  std::vector<std::string> labels;
  for (const QString& label : specialtyLabels()) labels.push_back(label.toStdString());
  QStringList matches;
  for (const std::string& label :
       app::specialtyMatches(labels, typed.toStdString(), specialtySelected().toStdString())) {
    matches << qtext(label);
  }
  return matches;
}

void AccountScreen::onSpeakOwnPunctuationChanged(bool value) {
  if (deps_.punctuation == nullptr || deps_.cleanUp == nullptr) return;
  AppSnackbar* snackbar = &deps_.snackbar;
  switchOwnPunctuation(value, *deps_.punctuation, *deps_.cleanUp,
                       SettingNotices{.info = [snackbar](const std::string& title,
                                                         const std::string& message) {
                                        snackbar->show(title, message, AlertType::info);
                                      },
                                      .error = [snackbar](const std::string& message) {
                                        snackbar->showError(message);
                                      }});
}

}  // namespace app
