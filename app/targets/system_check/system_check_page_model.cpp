/*
 * Connects the run configuration and the run controller to the Qt page, and the onboarding card's
 * health state to a small model of its own. A change in either state holder calls refresh(), which
 * rebuilds values_ and emits changed(); most getters convert those cached values, while a few read
 * the holders' state directly. Actions go the other way: they call the notifier or the controller
 * and leave values_ alone, so their effect reaches the page through the listeners. The two checks
 * and the reset to the detected setup run as spawned tasks.
 */
#include "app/targets/system_check/system_check_page_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>

#include "app/targets/system_check/system_check_controller.h"
#include "app/targets/system_check/system_check_report.h"
#include "app/targets/system_check/system_check_texts.h"

namespace app {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SystemCheckPageModel::SystemCheckPageModel(SystemCheckController& controller, SystemCheckConfigNotifier& config)
    : controller_(controller), config_(config) {
  // Filled before the listeners are set, so the getters have complete values before the first
  // change arrives.
  values_ = systemCheckPageValues(config_.state(), controller_.state());
  controller_.setListener([this] { refresh(); });
  config_.setListener([this] { refresh(); });
}

// The state holders outlive the page's model; they stop calling it.
SystemCheckPageModel::~SystemCheckPageModel() {
  controller_.setListener({});
  config_.setListener({});
}

// Rebuilds the whole struct instead of patching it, because one change can move many values: a
// toggled group can alter the mode line, the button states and the sections shown.
void SystemCheckPageModel::refresh() {
  values_ = systemCheckPageValues(config_.state(), controller_.state());
  emit changed();
}

QString SystemCheckPageModel::suggestedSetup() const { return qs(values_.suggestedSetup); }
bool SystemCheckPageModel::citrixProfile() const { return isCitrixProfile(config_.state()->selectedProfile); }
QString SystemCheckPageModel::meditechChoiceText() const {
  return qs(app::meditechChoiceText(config_.state()->selectedProfile));
}
bool SystemCheckPageModel::meditechControlDetected() const { return controller_.state()->meditechControlDetected; }
bool SystemCheckPageModel::connectionPassed() const { return controller_.state()->connectionPassed; }
QString SystemCheckPageModel::modeLine() const { return qs(values_.modeLine); }

QVariantList SystemCheckPageModel::groupChips() const {
  QVariantList chips;
  // The order written here is the order of the chips. The connection group is left out, and a new
  // group gets no chip until it is added. The "group" string is the name toggleGroup() turns back
  // into a member.
  for (const DiagnosticCheckGroup group :
       {DiagnosticCheckGroup::inject, DiagnosticCheckGroup::caret, DiagnosticCheckGroup::delete_,
        DiagnosticCheckGroup::backgroundEdit, DiagnosticCheckGroup::placeholderNav}) {
    chips.append(QVariantMap{{"group", qs(std::string(memberName(group)))},
                             {"label", qs(std::string(checkGroupLabel(group)))},
                             {"selected", config_.state()->enabledGroups.contains(group)}});
  }
  return chips;
}

QString SystemCheckPageModel::instruction() const { return qs(values_.instruction); }
QString SystemCheckPageModel::targetStatus() const { return qs(values_.targetStatus); }
QString SystemCheckPageModel::targetDetail() const { return qs(values_.targetDetail); }
QString SystemCheckPageModel::errorMessage() const { return qs(values_.errorMessage.value_or("")); }
QString SystemCheckPageModel::verdictTitle() const { return qs(values_.verdictTitle); }
QString SystemCheckPageModel::verdictTone() const { return qs(values_.verdictTone); }
QString SystemCheckPageModel::summary() const { return qs(values_.summary); }

QVariantList SystemCheckPageModel::rows() const {
  QVariantList rows;
  for (const SystemCheckResultRow& row : values_.rows) {
    rows.append(QVariantMap{{"id", qs(row.id)},
                            {"title", qs(row.title)},
                            {"subtitle", qs(row.subtitle)},
                            {"mark", qs(row.mark)},
                            {"detail", qs(row.detail)},
                            {"remedy", qs(row.remedy)},
                            {"offersExtension", row.offersExtension}});
  }
  return rows;
}

void SystemCheckPageModel::setExtensionStoreUrl(const QUrl& url) {
  // An equal URL emits nothing, so bindings are not evaluated again for no change.
  if (url == extensionStoreUrl_) return;
  extensionStoreUrl_ = url;
  emit extensionStoreUrlChanged();
}

void SystemCheckPageModel::checkSetup() {
  // The task captures a pointer to the controller and not `this`, so its body does not touch the
  // model; the controller has to live as long as the task runs.
  SystemCheckController* controller = &controller_;
  tasks_.spawn([controller] { return controller->runConnectionCheck(); });
}

void SystemCheckPageModel::testDictation() {
  SystemCheckController* controller = &controller_;
  tasks_.spawn([controller] { return controller->runFieldCheck(); });
}

void SystemCheckPageModel::continueAnyway() { controller_.continueWithoutFocus(); }

void SystemCheckPageModel::chooseCitrix(bool citrix) {
  // nullopt keeps the other half of the profile: with localMeditech selected, chooseCitrix(true)
  // selects citrixMeditech.
  config_.selectProfile(profileWith(config_.state()->selectedProfile, citrix, std::nullopt));
}

void SystemCheckPageModel::chooseMeditech(bool meditech) {
  config_.selectProfile(profileWith(config_.state()->selectedProfile, std::nullopt, meditech));
}

void SystemCheckPageModel::useSuggestedSetup() {
  SystemCheckConfigNotifier* config = &config_;
  tasks_.spawn([config] { return config->resetToDetected(); });
}

void SystemCheckPageModel::selectConnectionOnly() { config_.selectConnectionOnly(); }
void SystemCheckPageModel::selectFullCheck() { config_.selectFullCheck(); }

void SystemCheckPageModel::toggleGroup(const QString& group, bool enabled) {
  // The name comes from the page as free text. One that matches no group, or a group
  // isFieldGroup() rejects, is dropped without a change to the configuration.
  const std::optional<DiagnosticCheckGroup> member = memberByName<DiagnosticCheckGroup>(group.toStdString());
  if (member && isFieldGroup(*member)) config_.toggleGroup(*member, enabled);
}

bool SystemCheckPageModel::copyResults() {
  const std::optional<DiagnosticReport>& report = controller_.state()->report;
  if (!report) return false;
  QGuiApplication::clipboard()->setText(qs(formatDiagnosticReport(*report)));
  emit resultsCopied(QString::fromUtf8(kResultsCopied));
  return true;
}

SystemCheckCardModel::SystemCheckCardModel(QObject* parent)
    : QObject(parent), parts_(systemCheckCardParts(OnboardingHealthState{})) {}

void SystemCheckCardModel::setHealth(const OnboardingHealthState& health, const std::string& duplicateText,
                                     const std::string& checkedLine) {
  // Replaces all the parts at once. A call that omits `duplicateText` passes an empty one, so an
  // earlier header about duplicates disappears.
  parts_ = systemCheckCardParts(health, duplicateText, checkedLine);
  emit changed();
}

QString SystemCheckCardModel::badge() const { return qs(parts_.badge); }

QVariantList SystemCheckCardModel::headers() const {
  QVariantList headers;
  for (const SystemCheckStatusHeader& header : parts_.headers) {
    headers.append(QVariantMap{{"kind", qs(header.kind)}, {"title", qs(header.title)}, {"line", qs(header.line)}});
  }
  return headers;
}

}  // namespace app
