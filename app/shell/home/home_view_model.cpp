#include "app/shell/home/home_view_model.h"

#include <ctime>
#include <random>

#include "app/shell/home/dashboard_layout.h"

namespace app {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QStringList cardNames(const std::vector<HomeCard>& cards) {
  QStringList out;
  for (const HomeCard card : cards) out << QString::fromLatin1(homeCardName(card).data(), static_cast<int>(homeCardName(card).size()));
  return out;
}

LocalMoment localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour};
}

// The header's tip, drawn once per view model from a process-wide
// generator.
int drawTipIndex() {
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<int>(std::uniform_int_distribution<int>(0, 1)(generator));
}

}  // namespace

HomeViewModel::HomeViewModel(DareduzivController& controller, HomeStartServices& startServices, Scheduler& scheduler,
                             LoggingService& log, QObject* parent)
    : QObject(parent),
      controller_(controller),
      startUp_(startServices),
      scheduler_(scheduler),
      log_(log),
      tipIndex_(drawTipIndex()) {
  panel_.show(controller_.state());
  std::weak_ptr<bool> alive = alive_;
  controller_.listen([this, alive] {
    if (alive.lock()) dictationUpdated();
  });
}

void HomeViewModel::startPreload(std::vector<HomePreloadTask> tasks) {
  preloadDone_ = false;
  emit preloadChanged();
  std::weak_ptr<bool> alive = alive_;
  HomePreload::run(std::move(tasks), scheduler_, log_, [this, alive] {
    if (!alive.lock()) return;
    preloadDone_ = true;
    emit preloadChanged();
  });
}

void HomeViewModel::setHistory(const HistoryState& history) {
  history_ = history;
  emit welcomeChanged();
}
void HomeViewModel::setFirstName(std::optional<std::string> firstName) {
  firstName_ = std::move(firstName);
  emit welcomeChanged();
}
void HomeViewModel::setWelcomeTour(bool offered, bool tourActive) {
  tourOffered_ = offered;
  tourActive_ = tourActive;
  emit welcomeChanged();
  emit dictationChanged();
}
void HomeViewModel::setInitials(const std::string& initials) {
  initials_ = initials;
  emit accountChanged();
}
void HomeViewModel::setImpersonation(bool uiEnabled, bool impersonating, const std::string& email) {
  impersonationUi_ = uiEnabled;
  impersonating_ = impersonating;
  impersonatedEmail_ = email;
  emit accountChanged();
}
void HomeViewModel::setHotkeyLabel(std::string label) {
  hotkey_ = std::move(label);
  emit chipsChanged();
}
void HomeViewModel::setRemoteSession(const RemoteSessionState& state) {
  remote_ = state;
  emit chipsChanged();
}
void HomeViewModel::setCardFlags(bool onboardingEnabled, bool showGuidesCard) {
  onboardingEnabled_ = onboardingEnabled;
  showGuidesCard_ = showGuidesCard;
  emit welcomeChanged();
}

QString HomeViewModel::welcomeTitle() const {
  return qs(welcomeTexts(history_, firstName_, tipIndex_, localNow()).title);
}

QString HomeViewModel::welcomeSubtitle() const {
  const auto texts = welcomeTexts(history_, firstName_, tipIndex_, localNow());
  QString out;
  for (const TextRun& run : texts.subtitle) {
    const QString text = qs(run.text).toHtmlEscaped();
    out += run.emphasis ? QStringLiteral("<b><i>") + text + QStringLiteral("</i></b>") : text;
  }
  return out;
}

bool HomeViewModel::showImpersonationBanner() const {
  return impersonationUi_ && impersonating_ && !impersonatedEmail_.empty();
}

QString HomeViewModel::toggleLabel() const {
  return qs(toggleButtonLook(controller_.state().status, false, false, false).semanticLabel);
}

QString HomeViewModel::errorMessage() const { return qs(controller_.state().errorMessage.value_or("")); }
QString HomeViewModel::noticeMessage() const { return qs(controller_.state().noticeMessage.value_or("")); }

bool HomeViewModel::stripsVisible() const { return dashboardStripsVisible(tourActive_, controller_.state().status); }

bool HomeViewModel::errorStripVisible() const {
  const DareduzivState& state = controller_.state();
  return dashboardErrorStripVisible(tourActive_, state.status,
                                    !std::holds_alternative<std::monostate>(state.startBlocked));
}

QVariantList HomeViewModel::modeOptions() const {
  QVariantList out;
  for (const TargetModeOption& option : targetModeOptions(remote_)) {
    out.push_back(QVariantMap{{"title", qs(option.title)},
                              {"subtitle", qs(option.subtitle)},
                              {"selected", option.selected},
                              {"loading", option.loading},
                              {"disabled", option.disabled},
                              {"autofocus", option.autofocus},
                              {"interactive", option.interactive()}});
  }
  return out;
}

QVariantMap HomeViewModel::dashboard(double availableWidth) const {
  const DashboardLayout layout = dashboardLayout(availableWidth, onboardingEnabled_, showGuidesCard_);
  return {{"wide", layout.wide},
          {"sideMargin", layout.sideMargin},
          {"contentWidth", layout.contentWidth},
          {"main", cardNames(layout.mainColumn)},
          {"side", cardNames(layout.sidePanel)}};
}

QString HomeViewModel::cardTitle(const QString& cardName) const {
  for (int i = 0; i <= static_cast<int>(HomeCard::history); ++i) {
    const auto card = static_cast<HomeCard>(i);
    if (cardName.toStdString() == homeCardName(card)) {
      return QString::fromLatin1(homeCardTitle(card).data(), static_cast<int>(homeCardTitle(card).size()));
    }
  }
  return {};
}

QVariantMap HomeViewModel::panel(double width) const {
  const PanelLayout layout = panelLayout(width);
  return {{"height", layout.height}, {"narrow", layout.narrow}, {"chipGap", layout.chipGap}};
}

QColor HomeViewModel::toggleFill(bool recording, bool pressed, bool hovered, bool focused) const {
  return toggleButtonFill(recording, pressed, hovered, focused);
}

void HomeViewModel::activateToggle() { activateToggleButton(controller_); }

void HomeViewModel::chooseMode(int optionIndex) {
  const auto options = targetModeOptions(remote_);
  if (optionIndex < 0 || optionIndex >= static_cast<int>(options.size())) return;
  const TargetModeOption& option = options[static_cast<std::size_t>(optionIndex)];
  if (!option.interactive()) return;
  if (option.onTap != ModeAction::none && modeHandler_) modeHandler_(option.onTap);
}

void HomeViewModel::clearError() {
  controller_.updateState([](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    next.errorMessage.reset();
    return next;
  });
}

void HomeViewModel::clearNotice() {
  controller_.updateState([](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    next.noticeMessage.reset();
    return next;
  });
}

void HomeViewModel::homeFirstFrame() {
  const bool before = startUp_.startedUp();
  startUp_.runAfterFirstFrame();
  if (startUp_.startedUp() != before) emit startedUpChanged();
  if (handleStartBlocked(controller_, dismissals_)) emit bannerDismissalsChanged();
}

void HomeViewModel::dictationUpdated() {
  // Only a new start-blocked event wakes the watcher.
  if (!std::holds_alternative<std::monostate>(controller_.state().startBlocked) && startUp_.startedUp()) {
    if (handleStartBlocked(controller_, dismissals_)) emit bannerDismissalsChanged();
  }
  panel_.show(controller_.state());
  emit dictationChanged();
}

}  // namespace app
