#include "app/hotkeys/handheld/handheld_mic_customization_vm.h"

#include <QVariantMap>

#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"

namespace app {
namespace {

bool isLegacy(std::optional<HandheldMicDeviceCategory> family) {
  return family == HandheldMicDeviceCategory::powerMic2 || family == HandheldMicDeviceCategory::powerMic3;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::string derivedModelLabel(const std::optional<CurrentMicrophone>& current,
                              std::optional<HandheldMicDeviceCategory> preferred) {
  const std::span<const std::string_view> labels = handheldMicModelLabels();
  if (current && isHandheldMicName(current->name)) {
    if (std::optional<std::string> detected = detectModelLabel(current->name, labels)) return *detected;
  }
  if (isLegacy(preferred)) return std::string(categoryDisplayLabel(*preferred));
  return labels.empty() ? std::string() : std::string(labels.front());
}

CurrentMicrophoneSource currentMicrophoneOf(const AudioSettingsViewModel* settings) {
  if (settings == nullptr) return [] { return std::optional<CurrentMicrophone>(); };
  return [settings]() -> std::optional<CurrentMicrophone> {
    const AudioSettingsState& state = settings->state();
    if (state.selectedDevice) {
      return CurrentMicrophone{.name = toUtf8((*state.selectedDevice)->label), .detected = !state.isSelectedMissing()};
    }
    if (state.devices.empty()) return std::nullopt;
    return CurrentMicrophone{.name = toUtf8(state.devices.front()->label), .detected = true};
  };
}

HandheldMicCustomizationVM::HandheldMicCustomizationVM(HandheldMicScreenDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  shownLabel_ = derivedModelLabel(deps_.currentMicrophone(), deps_.preferred.value());
}

HandheldMicCustomizationVM::~HandheldMicCustomizationVM() {
  *alive_ = false;
  closed();
}

QStringList HandheldMicCustomizationVM::modelLabels() const {
  QStringList out;
  for (const std::string_view label : handheldMicModelLabels()) out.push_back(qt(label));
  return out;
}

QString HandheldMicCustomizationVM::detectedLabel() const {
  const std::optional<CurrentMicrophone> current = deps_.currentMicrophone();
  if (!current || !isHandheldMicName(current->name)) return {};
  const std::optional<std::string> label = detectModelLabel(current->name, handheldMicModelLabels());
  return label ? QString::fromStdString(*label) : QString();
}

QVariantList HandheldMicCustomizationVM::rows() const {
  QVariantList out;
  if (!panel_) return out;
  for (const HandheldMicRow& row : panel_->rows()) {
    QStringList offers;
    for (const std::string& offer : row.offers) offers.push_back(QString::fromStdString(offer));
    out.push_back(QVariantMap{{"storageIndex", static_cast<int>(row.storageIndex)},
                              {"number", row.number},
                              {"button", QString::fromStdString(row.button)},
                              {"action", QString::fromStdString(row.action)},
                              {"pickerValue", QString::fromStdString(row.pickerValue)},
                              {"description", QString::fromStdString(row.description)},
                              {"hasHelpLink", row.hasHelpLink},
                              {"locked", row.locked},
                              {"assigned", row.assigned},
                              {"highlighted", row.highlighted},
                              {"offers", offers}});
  }
  return out;
}

void HandheldMicCustomizationVM::showNotice(const std::string& text) {
  notice_ = text;
  if (deps_.warn) deps_.warn(text);
  emit changed();
}

void HandheldMicCustomizationVM::recordLegacyChoice() {
  const std::optional<HandheldMicDeviceCategory> family = classifyHandheldMic(shownLabel_);
  if (!isLegacy(family)) return;
  PreferredLegacyPowerMic& preferred = deps_.preferred;
  auto alive = alive_;
  deps_.detached.spawn([this, &preferred, alive, family]() -> QCoro::Task<> {
    // Named before the co_await: g++ 12 destroys a temporary argument of
    // the awaited call twice.
    std::function<void(const std::string&)> notice = [this, alive](const std::string& text) {
      if (*alive) showNotice(text);
    };
    QCoro::Task<bool> storing = preferred.setPreferred(*family, std::move(notice));
    [[maybe_unused]] const bool stored = co_await std::move(storing);
  });
}

void HandheldMicCustomizationVM::opened() {
  if (shown_) return;
  shown_ = true;
  // A save left when the page closed does not hold the next visit's Save.
  saving_ = false;
  deps_.customizing.set(true);
  recordLegacyChoice();
  panel_ = std::make_unique<HandheldMicSettings>(
      HandheldMicSettings::Deps{.config = deps_.config,
                                .hid = deps_.hid,
                                .scheduler = deps_.scheduler,
                                .logging = deps_.logging,
                                .onPending = [this](const HandheldActionList& list) { pending_ = list; },
                                .onChanged = [this] { emit changed(); }},
      shownLabel_);
  configListener_ = deps_.config.listen([this](const HandheldConfigMap&) {
    if (panel_) panel_->configChanged();
  });
  emit changed();
}

void HandheldMicCustomizationVM::closed() {
  if (!shown_) return;
  shown_ = false;
  if (configListener_) deps_.config.cancelListener(*configListener_);
  configListener_.reset();
  panel_.reset();
  pending_.reset();
  deps_.customizing.set(false);
}

void HandheldMicCustomizationVM::chooseModel(const QString& label) {
  shownLabel_ = label.toStdString();
  picked_ = true;
  recordLegacyChoice();
  if (panel_) panel_->showLabel(shownLabel_);
  emit changed();
}

void HandheldMicCustomizationVM::microphonesChanged() {
  if (!picked_) {
    std::string derived = derivedModelLabel(deps_.currentMicrophone(), deps_.preferred.value());
    if (derived != shownLabel_) {
      shownLabel_ = std::move(derived);
      if (panel_) panel_->showLabel(shownLabel_);
    }
  }
  emit changed();
}

void HandheldMicCustomizationVM::setAction(int storageIndex, const QString& label) {
  if (panel_ && storageIndex >= 0) panel_->setAction(static_cast<std::size_t>(storageIndex), label.toStdString());
}

void HandheldMicCustomizationVM::resetToDefaults() {
  if (panel_) panel_->resetToDefaults();
}

void HandheldMicCustomizationVM::openHelp() {
  if (deps_.openHelp) deps_.openHelp();
}

void HandheldMicCustomizationVM::cancel() {
  if (!panel_) return;
  panel_->cancel();
  pending_.reset();
}

void HandheldMicCustomizationVM::save() {
  auto alive = alive_;
  deps_.detached.spawn([this, alive]() -> QCoro::Task<> {
    if (*alive) co_await runSave();
  });
}

QCoro::Task<> HandheldMicCustomizationVM::runSave() {
  if (saving_) co_return;
  const std::optional<HandheldMicDeviceCategory> family = classifyHandheldMic(shownLabel_);
  if (!family) {
    showNotice("Select a supported microphone model before saving.");
    co_return;
  }
  saving_ = true;
  emit changed();
  auto alive = alive_;
  const auto notify = [this, alive](const std::string& text) {
    if (*alive) showNotice(text);
  };
  try {
    if (isLegacy(family)) {
      [[maybe_unused]] const bool stored = co_await deps_.preferred.setPreferred(*family, notify);
      if (!*alive) co_return;
    }
    HandheldActionList list = pending_ ? *pending_ : (panel_ ? panel_->working() : defaultActionsFor(shownLabel_));
    co_await deps_.config.save(*family, std::move(list), notify);
    if (!*alive) co_return;
    deps_.scheduler.after(kSavingShownFor, [this, alive] {
      if (!*alive || !shown_) return;
      saving_ = false;
      emit changed();
    });
  } catch (...) {
    // The mark goes with the failure; the failure itself is the caller's.
    if (*alive && shown_) {
      saving_ = false;
      emit changed();
    }
    throw;
  }
}

HandheldMicrophoneCardVM::HandheldMicrophoneCardVM(CurrentMicrophoneSource current, QObject* parent)
    : QObject(parent), current_(std::move(current)) {}

bool HandheldMicrophoneCardVM::hasHandheld() const {
  const std::optional<CurrentMicrophone> current = current_ ? current_() : std::nullopt;
  return current && isHandheldMicName(current->name);
}

QString HandheldMicrophoneCardVM::deviceName() const {
  if (!hasHandheld()) return {};
  return QString::fromStdString(current_()->name);
}

QString HandheldMicrophoneCardVM::status() const {
  if (!hasHandheld()) return {};
  return current_()->detected ? QStringLiteral("Detected") : QStringLiteral("Not detected");
}

}  // namespace app
