/*
 * Keeps one profile state that the page's properties are computed from, and runs the logout. build
 * publishes a cached profile first and refreshes it behind, or waits for the server when the cache
 * gives none; a listener on the auth repository feeds in profiles that other loads bring. State
 * changes go through setState, which stores before it signals. A coroutine that touches the view
 * model after an await first copies the shared disposal flag into its own frame. The logout works
 * on a copy of the dependencies instead.
 */
#include "app/account/account_view_model.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/account/account_page_rows.h"
#include "app/account/auth/auth_repository.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/registration/pending_services.h"
#include "base/failure.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AccountViewModel";

std::string messageOf(const Failure& failure) { return toUtf8(failure.message()); }

LogDetails withError(std::exception_ptr error, std::optional<std::string> code = std::nullopt) {
  return LogDetails{.code = std::move(code), .context = {}, .data = {}, .error = std::move(error), .stackTrace = {}};
}

// Takes the two services rather than the view model, so a fetch still under way at disposal can
// finish and log without touching the destroyed object. The failure is logged here and also
// returned, so callers only have to decide what to show.
QCoro::Task<Outcome<UserProfile>> fetchProfileFrom(AuthRepository& auth, LoggingService& log) {
  QCoro::Task<Outcome<UserProfile>> request = auth.getUserInfo();
  Outcome<UserProfile> fetched = co_await std::move(request);
  if (!fetched.ok()) {
    log.error("Failed to load user profile", kTag,
              withError(std::make_exception_ptr(std::runtime_error(messageOf(fetched.failure())))));
    co_return fetched;
  }
  log.info("Loaded profile for " + toUtf8(fetched.value()->email), kTag);
  co_return fetched;
}

// How a guarded step of the logout ended (a task's value cannot be an
// exception_ptr itself: the task keeps its own failure as one).
struct StepEnd {
  std::exception_ptr error;
};

// Turns an exception into a value, whether step throws when called or its task throws when
// awaited, so the logout can log it and go on to the next step. step is taken by value: the
// callable then stays alive in this frame for as long as the task it started is running.
QCoro::Task<StepEnd> guardedStep(std::function<QCoro::Task<>()> step) {
  StepEnd end;
  try {
    QCoro::Task<> running = step();
    co_await std::move(running);
  } catch (...) {
    end.error = std::current_exception();
  }
  co_return end;
}

// Takes its services by value: the view model may be disposed, and gone,
// while the logout runs.
QCoro::Task<bool> runLogout(AccountViewModelDeps deps) {
  // The copied deps still hold references to the services, so auth, relay, cleaner and logging
  // themselves must outlive the logout; only the callbacks are copied.
  LoggingService& log = deps.logging;
  log.info("User initiated logout", kTag);
  // What the account dictated is saved under it while it is still the
  // signed-in one: its token goes below.
  if (deps.endDictation) {
    QCoro::Task<> ending = deps.endDictation("logout");
    co_await std::move(ending);
  }
  // Stamped before auth.logout, so that the window for rejected tokens is already open when the
  // token goes. A stamp that could not be saved is logged and does not hold up the logout.
  try {
    deps.recordManualLogout();
  } catch (...) {
    log.warning("Failed to save manual logout timestamp: " + base::failure_message(std::current_exception()), kTag,
                {});
  }
  RemoteControlServer* relay = &deps.relay;
  QCoro::Task<StepEnd> stopping = guardedStep([relay] { return relay->stop(); });
  if (const StepEnd stopped = co_await std::move(stopping); stopped.error) {
    log.warning("Failed to stop remote control server during logout: " + base::failure_message(stopped.error), kTag,
                {});
  }
  try {
    deps.clearEngineToken();
  } catch (...) {
    log.warning("Failed to clear engine auth token during logout: " + base::failure_message(std::current_exception()),
                kTag, {});
  }
  // This outcome alone decides the result. On failure the function returns false with no tracking
  // and no wipe of the user's data, while the steps above (dictation ended, relay stopped, engine
  // token cleared) are not undone.
  QCoro::Task<Outcome<Unit>> loggingOut = deps.auth.logout();
  const Outcome<Unit> loggedOut = co_await std::move(loggingOut);
  if (!loggedOut.ok()) {
    log.error("Logout failed: " + messageOf(loggedOut.failure()), kTag, {});
    co_return false;
  }
  log.info("Logout successful", kTag);
  deps.trackLogout("user_initiated");
  UserDataCleaner* cleaner = &deps.cleaner;
  // Wiping comes after a successful logout, so a failed one leaves the user's local data in place.
  // An error here is logged with its own code, yet the result stays true because the logout itself
  // went through.
  QCoro::Task<StepEnd> wiping = guardedStep([cleaner] { return cleaner->clearUserScopedData(); });
  if (const StepEnd wiped = co_await std::move(wiping); wiped.error) {
    log.error("Logout data cleanup failed: " + base::failure_message(wiped.error), kTag,
              withError(wiped.error, "logout_cleanup_failed"));
  }
  co_return true;
}

}  // namespace

std::string accountInitial(const AccountProfileState& state) {
  if (state.kind != AccountProfileState::Kind::data || !state.profile || (*state.profile)->email.empty()) return "A";
  // Text holds UTF-32 units, so the cut takes one whole code point even outside ASCII. The guard
  // above has already dealt with the empty e-mail.
  return toUtf8(base::unicode::to_upper(TextView((*state.profile)->email).substr(0, 1)));
}

namespace {

// The shared gate of the three card getters: in the loading and error states, or without a
// profile, there are no lines and each getter gives an empty string. The lines are computed again
// on each read, so they cannot lag behind state_.
std::optional<ProfileCardLines> cardLines(const AccountProfileState& state) {
  if (state.kind != AccountProfileState::Kind::data || !state.profile) return std::nullopt;
  return profileCardLines(*state.profile);
}

}  // namespace

QString AccountViewModel::displayName() const {
  const auto lines = cardLines(state_);
  return lines ? QString::fromStdString(lines->displayName) : QString();
}

QString AccountViewModel::emailLine() const {
  const auto lines = cardLines(state_);
  return lines ? QString::fromStdString(lines->emailLine) : QString();
}

QString AccountViewModel::cardInitial() const {
  const auto lines = cardLines(state_);
  return lines ? QString::fromStdString(lines->initial) : QString();
}

QString AccountViewModel::accountId() const {
  if (state_.kind != AccountProfileState::Kind::data || !state_.profile) return {};
  return QString::number((*state_.profile)->tarvikAccountId);
}

bool supportToolsVisible(bool impersonating, const FeatureFlag& flags) {
  return impersonating || flags->impersonationEnabled;
}

bool guidedOnboardingAvailable(const AccountProfileState& state, const FeatureFlag& flags) {
  return state.kind == AccountProfileState::Kind::data && state.profile && flags->guidedOnboardingEnabled;
}

AccountViewModel::AccountViewModel(AccountViewModelDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  // The app:: prefix is needed because the member of the same name hides the free function here.
  // An unset impersonating callback counts as not impersonating. The value is set directly,
  // without a signal, as nothing can be connected yet.
  supportToolsVisible_ = app::supportToolsVisible(deps_.impersonating && deps_.impersonating(), deps_.auth.currentFlags());
  // stateChanged is sent even though state_ stays the same: guidedOnboardingAvailable also depends
  // on the flags and has stateChanged as its notifier.
  flagsListener_ = deps_.auth.listenToFlags([this](const FeatureFlag&) {
    recomputeSupportTools();
    emit stateChanged();
  });
  // Whoever fetched it (the start's refresh, the window's focus, a load
  // asked again once the backend answers), the server's profile is shown.
  profileListener_ = deps_.auth.listenToProfile([this] {
    const std::optional<UserProfile> profile = deps_.auth.currentProfile();
    // A profile that did not come from the server is ignored here; the cached one reaches the
    // state through build.
    if (!profile || !deps_.auth.profileFromServer()) return;
    // Avoids a second signal for a profile already shown. In the loading and error states the
    // profile is published in any case.
    if (state_.kind == AccountProfileState::Kind::data && state_.profile == profile) return;
    setState(AccountProfileState::data(profile));
    recomputeSupportTools();
  });
}

AccountViewModel::~AccountViewModel() { dispose(); }

// Runs from the destructor too, so a second call must do nothing. The listeners have to be removed
// because their lambdas capture this, and the ids are reset once given back.
void AccountViewModel::dispose() {
  if (*disposed_) return;
  *disposed_ = true;
  if (flagsListener_) deps_.auth.stopListeningToFlags(*flagsListener_);
  flagsListener_.reset();
  if (profileListener_) deps_.auth.stopListeningToProfile(*profileListener_);
  profileListener_.reset();
  deps_.logging.debug("AccountViewModel disposed", kTag);
}

QCoro::Task<> AccountViewModel::build() {
  // The copy lives in the coroutine's frame, so the flag can still be read after the await even if
  // the view model, and its disposed_ member, are gone.
  const std::shared_ptr<bool> disposed = disposed_;
  deps_.logging.info("Loading user profile", kTag);
  QCoro::Task<Outcome<std::optional<UserProfile>>> reading = deps_.cachedProfile();
  const Outcome<std::optional<UserProfile>> cached = co_await std::move(reading);
  if (*disposed) co_return;
  if (cached.ok() && cached.value()) {
    deps_.logging.debug("Found cached profile", kTag);
    setState(AccountProfileState::data(cached.value()));
    // Spawned rather than awaited, so build ends as soon as the cached profile is shown. The
    // refresh recomputes the support tools when it succeeds.
    deps_.tasks.spawn([this] { return refreshInBackground(); });
    co_return;
  }
  QCoro::Task<bool> loading = fetchIntoState();
  // false stands for disposal as well as for a failed fetch, so after a disposal no member is
  // touched here.
  if (co_await std::move(loading)) recomputeSupportTools();
}

QCoro::Task<bool> AccountViewModel::fetchIntoState() {
  const std::shared_ptr<bool> disposed = disposed_;
  QCoro::Task<Outcome<UserProfile>> fetching = fetchProfile();
  const Outcome<UserProfile> fetched = co_await std::move(fetching);
  if (*disposed) co_return false;
  if (!fetched.ok()) {
    setState(AccountProfileState::failed(fetched.failurePtr()));
    co_return false;
  }
  setState(AccountProfileState::data(fetched.value()));
  co_return true;
}

QCoro::Task<Outcome<UserProfile>> AccountViewModel::fetchProfile() {
  return fetchProfileFrom(deps_.auth, deps_.logging);
}

QCoro::Task<> AccountViewModel::refreshInBackground() {
  if (*disposed_) co_return;
  const std::shared_ptr<bool> disposed = disposed_;
  // Taken before the await because deps_ must not be read after a disposal, while the line logged
  // in that case still needs the logger.
  LoggingService& log = deps_.logging;
  QCoro::Task<Outcome<UserProfile>> request = deps_.auth.getUserInfo();
  const Outcome<UserProfile> fetched = co_await std::move(request);
  if (*disposed) {
    log.debug("Provider disposed during refresh, skipping state update", kTag);
    co_return;
  }
  if (!fetched.ok()) {
    log.warning("Background refresh failed: " + messageOf(fetched.failure()), kTag, {});
    co_return;
  }
  log.debug("Background refresh complete", kTag);
  setState(AccountProfileState::data(fetched.value()));
  recomputeSupportTools();
}

QCoro::Task<> AccountViewModel::reload() {
  if (*disposed_) co_return;
  setState(AccountProfileState::loading());
  QCoro::Task<bool> loading = fetchIntoState();
  co_await std::move(loading);
}

void AccountViewModel::retry() {
  // The caller gets no task to await, so the reload is handed to the detached tasks to run.
  deps_.tasks.spawn([this] { return reload(); });
}

QCoro::Task<bool> AccountViewModel::logout() { return runLogout(deps_); }

QString AccountViewModel::status() const {
  switch (state_.kind) {
    case AccountProfileState::Kind::loading:
      return QStringLiteral("loading");
    case AccountProfileState::Kind::data:
      return QStringLiteral("data");
    case AccountProfileState::Kind::error:
      return QStringLiteral("error");
  }
  return {};
}

bool AccountViewModel::guidedOnboardingAvailable() const {
  return app::guidedOnboardingAvailable(state_, deps_.auth.currentFlags());
}

void AccountViewModel::setState(AccountProfileState state) {
  state_ = std::move(state);
  emit stateChanged();
}

void AccountViewModel::recomputeSupportTools() {
  const bool visible = app::supportToolsVisible(deps_.impersonating && deps_.impersonating(), deps_.auth.currentFlags());
  // Signals a real change only. For example, with the tools already visible through the flag,
  // starting an impersonation leaves the value true and sends nothing.
  if (visible == supportToolsVisible_) return;
  supportToolsVisible_ = visible;
  emit supportToolsVisibleChanged();
}

}  // namespace app
