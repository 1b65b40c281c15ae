#include "app/hotkeys/hotkey_settings_vm.h"

#include <algorithm>
#include <utility>

#include <QKeyEvent>
#include <QQuickItem>
#include <QRegularExpression>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/field_nav_keys.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/shell/registration/pending_services.h"
#include "app/telemetry/analytics.h"
#include "base/json.h"

namespace app {

namespace {

constexpr std::string_view kTag = "HotkeySettingsVM";

std::string valueName(HotkeyAction action) { return std::string(hotkeyActionValueName(action)); }

Text text(const QString& s) { return s.toStdU32String(); }

QString qtext(const Text& s) { return QString::fromStdU32String(s); }

std::optional<HotkeyAction> actionAt(int index) {
  const std::span<const HotkeyAction> all = allMembers<HotkeyAction>();
  if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return std::nullopt;
  return all[static_cast<std::size_t>(index)];
}

int indexOf(HotkeyAction action) {
  const std::span<const HotkeyAction> all = allMembers<HotkeyAction>();
  return static_cast<int>(std::find(all.begin(), all.end(), action) - all.begin());
}

bool isModifierKey(KeyId key) { return uiruntime::modifierGroupOf(key).has_value(); }

}  // namespace

QString hotkeyActionDescription(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::startDareduziv: return QStringLiteral("Start recording. Use Stop hotkey to end and finalize.");
    case HotkeyAction::stopDareduziv: return QStringLiteral("Stop recording and finalize. Can use same key as Start.");
    case HotkeyAction::pressAndHold: return QStringLiteral("Hold key to record, release to stop and finalize.");
    case HotkeyAction::cancelDareduziv: return QStringLiteral("Cancel current dictation without saving transcript.");
    case HotkeyAction::contextualEdit: return QStringLiteral("Speak an instruction to revise existing text with AI.");
    case HotkeyAction::undoEdit: return QStringLiteral("Revert the last contextual edit to restore original text.");
    case HotkeyAction::flowMode: return QStringLiteral("Dictate freely and auto-fill macro fields by meaning.");
    case HotkeyAction::nextField: return QStringLiteral("Accept the current placeholder and jump to the next one.");
    case HotkeyAction::previousField: return QStringLiteral("Jump back to the previous placeholder.");
  }
  return {};
}

std::optional<QString> fieldNavigationRefusal(const HotkeyBinding& candidate) {
  const QString name = hotkeyActionDisplayName(candidate->action);
  const std::set<uiruntime::ModifierGroup> groups = modifierNames(candidate);
  if (groups.contains(uiruntime::ModifierGroup::meta)) {
    return name + QStringLiteral(
                      " can't use the Windows key, because Windows keeps it for its own shortcuts. Try Ctrl or Alt "
                      "instead.");
  }
  if (candidate->key == uiruntime::keyids::kTab && groups.contains(uiruntime::ModifierGroup::alt)) {
    return QStringLiteral("Alt + Tab switches windows, so it can't be used for ") + name + QStringLiteral(".");
  }
  if (!FieldNavKeys::virtualKeyCodeFor(candidate->key)) {
    return uiruntime::keyDisplayName(candidate->key) + QStringLiteral(" can't be used for ") + name +
           QStringLiteral(" on this keyboard. Try a different key.");
  }
  static const QRegularExpression singleLetterOrDigit(QStringLiteral("^[\\p{L}\\p{N}]$"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
  const bool ctrlOrAlt = groups.contains(uiruntime::ModifierGroup::ctrl) || groups.contains(uiruntime::ModifierGroup::alt);
  if (!ctrlOrAlt && (candidate->key == uiruntime::keyids::kSpace ||
                     singleLetterOrDigit.match(uiruntime::keyLabel(candidate->key)).hasMatch())) {
    return name + QStringLiteral(
                      " can't be a letter, number or Space on its own, or it would jump fields while you type. Try "
                      "Tab, [ or ], an F-key or a numpad key, or add Ctrl or Alt.");
  }
  return std::nullopt;
}

HotkeySettingsVM::HotkeySettingsVM(HotkeyRepo& repo, HotkeyService& service, LoggingService& logging,
                                   AnalyticsService& analytics, QObject* parent)
    : QObject(parent), repo_(repo), service_(service), logging_(logging), analytics_(analytics) {
  tasks_.spawn([this]() -> QCoro::Task<> { return load(); });
}

HotkeySettingsVM::~HotkeySettingsVM() {
  *alive_ = false;
  detachKeyListener();
}

void HotkeySettingsVM::startWork(bool loading) {
  HotkeySettingsStateFields f = fields();
  (loading ? f.isLoading : f.isSaving) = true;
  f.error.reset();
  f.successMessage.reset();
  setState(std::move(f));
}

void HotkeySettingsVM::endRecording(HotkeySettingsStateFields& f) {
  f.isRecording = false;
  f.recordingAction.reset();
  f.recordedKeyIds = Set<std::int64_t>();
}

void HotkeySettingsVM::setState(HotkeySettingsStateFields fields) {
  state_ = HotkeySettingsState(std::move(fields));
  emit stateChanged();
}

QCoro::Task<> HotkeySettingsVM::load() {
  const std::shared_ptr<bool> alive = alive_;
  startWork(true);
  HotkeySettingsStateFields f;
  const Outcome<std::vector<HotkeyBinding>> loaded = co_await repo_.getBindings();
  if (!*alive) co_return;
  f = fields();
  f.isLoading = false;
  if (loaded.ok()) {
    std::vector<HotkeyBinding> bindings = loaded.value();
    f.bindings = List<HotkeyBinding>(std::move(bindings));
  } else {
    logging_.warning("Failed to load hotkeys: " + toUtf8(loaded.failure().message()), kTag, {});
    f.error = HotkeySettingsError({.message = U"Couldn't load your hotkeys. Try again in a moment.", .action = {}});
  }
  setState(std::move(f));
}

QCoro::Task<> HotkeySettingsVM::startRecording(HotkeyAction action) {
  const std::shared_ptr<bool> alive = alive_;
  logging_.debug("Started recording for " + valueName(action), kTag);
  co_await service_.pause();
  if (!*alive) co_return;
  logging_.debug("Paused global hotkeys for settings", kTag);
  HotkeySettingsStateFields f = fields();
  f.isRecording = true;
  f.recordingAction = action;
  f.recordedKeyIds = Set<std::int64_t>();
  f.error.reset();
  f.successMessage.reset();
  setState(std::move(f));
  emit focusRequested();
}

void HotkeySettingsVM::recordKey(uiruntime::KeyId key) {
  if (!state_->isRecording || state_->recordedKeyIds.contains(key)) return;
  HotkeySettingsStateFields f = fields();
  std::vector<std::int64_t> keys(f.recordedKeyIds.begin(), f.recordedKeyIds.end());
  keys.push_back(key);
  f.recordedKeyIds = Set<std::int64_t>(std::move(keys));
  setState(std::move(f));
}

bool HotkeySettingsVM::recordKeyEvent(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  // Shift + Tab comes as a key of its own (Backtab): the key is Tab.
  const int qtKey = event.key() == Qt::Key_Backtab ? Qt::Key_Tab : event.key();
  const std::optional<uiruntime::KeyId> key =
      uiruntime::keyIdForQtKeyEvent(qtKey, event.modifiers(), event.nativeVirtualKey());
  if (!key) return false;
  recordKey(*key);
  return true;
}

bool HotkeySettingsVM::leavesRecorder(const QKeyEvent& event) const {
  if (!state_->isRecording || event.type() != QEvent::KeyPress) return false;
  if (event.key() != Qt::Key_Tab && event.key() != Qt::Key_Escape) return false;
  constexpr Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
  if ((event.modifiers() & held) != Qt::NoModifier) return false;
  // Tab before any key moves on to the panel's buttons: the user who
  // moves through the page would else record it.
  if (event.key() == Qt::Key_Tab && state_->recordedKeyIds.empty()) return true;
  return std::any_of(state_->recordedKeyIds.begin(), state_->recordedKeyIds.end(),
                     [](KeyId key) { return uiruntime::knownKey(key) != nullptr && !isModifierKey(key); });
}

QCoro::Task<> HotkeySettingsVM::resumeHotkeys() {
  const std::shared_ptr<bool> alive = alive_;
  co_await service_.resume();
  if (!*alive) co_return;
  logging_.debug("Resumed global hotkeys after settings", kTag);
}

QCoro::Task<> HotkeySettingsVM::cancelRecording() {
  logging_.debug("Cancelled recording", kTag);
  HotkeySettingsStateFields f = fields();
  endRecording(f);
  setState(std::move(f));
  co_await resumeHotkeys();
}

QCoro::Task<> HotkeySettingsVM::saveRecording() {
  if (!state_->isRecording || !state_->recordingAction) co_return;
  const std::shared_ptr<bool> alive = alive_;
  const HotkeyAction action = *state_->recordingAction;
  const QString name = hotkeyActionDisplayName(action);
  if (state_->recordedKeyIds.empty()) {
    HotkeySettingsStateFields f = fields();
    f.error = HotkeySettingsError({.message = U"Press the keys you want to use, then Save.", .action = action});
    setState(std::move(f));
    co_return;
  }
  std::vector<KeyId> modifiers;
  std::vector<KeyId> mainKeys;
  for (KeyId key : state_->recordedKeyIds) {
    if (uiruntime::knownKey(key) == nullptr) continue;
    (isModifierKey(key) ? modifiers : mainKeys).push_back(key);
  }
  std::optional<QString> refusal;
  std::optional<HotkeyBinding> candidate;
  if (mainKeys.empty()) {
    refusal = QStringLiteral(
        "Add a key to go with the modifier, for example Ctrl + D. Ctrl, Alt, Shift and Win can't be used on their "
        "own.");
  } else if (mainKeys.size() > 1) {
    QStringList names;
    for (KeyId key : mainKeys) names << uiruntime::keyDisplayName(key);
    refusal = QStringLiteral("Use one main key, plus Ctrl, Alt, Shift or Win if you like. You pressed: ") +
              names.join(QStringLiteral(", ")) + QStringLiteral(".");
  } else {
    const auto it = std::find_if(state_->bindings.begin(), state_->bindings.end(),
                                 [&](const HotkeyBinding& b) { return b->action == action; });
    const HotkeyBinding base =
        it != state_->bindings.end()
            ? *it
            : HotkeyBinding({.action = action, .modifiers = {}, .key = uiruntime::keyids::kSpace, .isEnabled = true});
    candidate = withKey(withModifiers(base, modifiers), mainKeys.front());
    if (isFieldNavigationAction(action)) refusal = fieldNavigationRefusal(*candidate);
    if (!refusal) refusal = combinationConflict(*candidate, state_->bindings.view());
  }
  if (refusal) {
    HotkeySettingsStateFields f = fields();
    f.isRecording = false;
    f.recordingAction.reset();
    f.recordedKeyIds = Set<std::int64_t>();
    f.error = HotkeySettingsError({.message = text(*refusal), .action = action});
    setState(std::move(f));
    co_await resumeHotkeys();
    co_return;
  }
  HotkeySettingsStateFields f = fields();
  f.isSaving = true;
  endRecording(f);
  setState(std::move(f));
  const Outcome<Unit> saved = co_await service_.updateBinding(*candidate);
  if (!*alive) co_return;
  f = fields();
  f.isSaving = false;
  if (!saved.ok()) {
    logging_.warning("Failed to save " + valueName(action) + ": " + toUtf8(saved.failure().message()), kTag, {});
    f.error = HotkeySettingsError({.message = text(QStringLiteral("Couldn't save ") + name + QStringLiteral(". Try again.")),
                                   .action = action});
    setState(std::move(f));
  } else {
    std::vector<HotkeyBinding> bindings(f.bindings.begin(), f.bindings.end());
    for (HotkeyBinding& b : bindings) {
      if (b->action == action) b = *candidate;
    }
    f.bindings = List<HotkeyBinding>(std::move(bindings));
    f.successMessage = text(QStringLiteral("Updated ") + name + QStringLiteral(" to ") + formatHotkeyCombo(*candidate));
    setState(std::move(f));
    analytics_.track("hotkeyConfigured", base::Json{{"action", valueName(action)}, {"has_modifiers", !modifiers.empty()}});
  }
  co_await resumeHotkeys();
}

QCoro::Task<> HotkeySettingsVM::toggleBinding(HotkeyAction action, bool enabled) {
  const std::shared_ptr<bool> alive = alive_;
  startWork(false);
  HotkeySettingsStateFields f;
  const Outcome<Unit> changed = co_await service_.setEnabled(action, enabled);
  if (!*alive) co_return;
  const QString name = hotkeyActionDisplayName(action);
  f = fields();
  f.isSaving = false;
  if (!changed.ok()) {
    logging_.warning("Failed to toggle " + valueName(action) + ": " + toUtf8(changed.failure().message()), kTag, {});
    f.error = HotkeySettingsError(
        {.message = text(QStringLiteral("Couldn't turn ") + name + (enabled ? QStringLiteral(" on") : QStringLiteral(" off")) +
                         QStringLiteral(". Try again.")),
         .action = action});
  } else {
    std::vector<HotkeyBinding> bindings(f.bindings.begin(), f.bindings.end());
    for (HotkeyBinding& b : bindings) {
      if (b->action == action) b = withEnabled(b, enabled);
    }
    f.bindings = List<HotkeyBinding>(std::move(bindings));
    f.successMessage = text(name + (enabled ? QStringLiteral(" enabled") : QStringLiteral(" disabled")));
  }
  setState(std::move(f));
}

QCoro::Task<> HotkeySettingsVM::resetToDefaults() {
  const std::shared_ptr<bool> alive = alive_;
  startWork(false);
  HotkeySettingsStateFields f;
  Outcome<Unit> outcome = co_await repo_.resetToDefaults();
  if (!*alive) co_return;
  if (outcome.ok()) {
    outcome = co_await service_.reload();
    if (!*alive) co_return;
  }
  if (!outcome.ok()) {
    logging_.warning("Failed to reset hotkeys: " + toUtf8(outcome.failure().message()), kTag, {});
    f = fields();
    f.isSaving = false;
    f.error = HotkeySettingsError({.message = U"Couldn't reset hotkeys to their defaults. Try again.", .action = {}});
    setState(std::move(f));
    co_return;
  }
  co_await load();
  if (!*alive) co_return;
  f = fields();
  f.isSaving = false;
  f.successMessage = U"Reset to default hotkeys";
  setState(std::move(f));
  analytics_.track("hotkeyReset", base::Json::object());
}

void HotkeySettingsVM::clearError() {
  HotkeySettingsStateFields f = fields();
  f.error.reset();
  f.successMessage.reset();
  setState(std::move(f));
}

// A recording stays open when the screen goes: the global hotkeys stay
// paused until the user comes back and cancels or saves it.
void HotkeySettingsVM::screenClosed() { detachKeyListener(); }

void HotkeySettingsVM::attachKeyListener(QQuickItem* listener) {
  detachKeyListener();
  listener_ = listener;
  if (listener_) listener_->installEventFilter(this);
}

void HotkeySettingsVM::detachKeyListener() {
  if (listener_) listener_->removeEventFilter(this);
  listener_.clear();
}

bool HotkeySettingsVM::eventFilter(QObject* watched, QEvent* event) {
  if (watched != listener_.data() || !state_->isRecording) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // The key reaches the listener, not a shortcut.
      event->accept();
      return true;
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(*event);
      if (leavesRecorder(key)) {
        // Escape ends the recording as Cancel does; Tab goes on to the
        // panel's Cancel and Save.
        if (key.key() == Qt::Key_Escape) {
          requestCancelRecording();
        } else {
          emit recorderLeft();
        }
      } else {
        recordKeyEvent(key);
      }
      event->accept();
      return true;
    }
    case QEvent::KeyRelease:
      event->accept();
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}

void HotkeySettingsVM::requestStartRecording(int action) {
  if (const std::optional<HotkeyAction> a = actionAt(action)) {
    tasks_.spawn([this, a = *a]() -> QCoro::Task<> { return startRecording(a); });
  }
}

void HotkeySettingsVM::requestCancelRecording() {
  tasks_.spawn([this]() -> QCoro::Task<> { return cancelRecording(); });
}

void HotkeySettingsVM::requestSaveRecording() {
  tasks_.spawn([this]() -> QCoro::Task<> { return saveRecording(); });
}

void HotkeySettingsVM::requestToggle(int action, bool enabled) {
  if (const std::optional<HotkeyAction> a = actionAt(action)) {
    tasks_.spawn([this, a = *a, enabled]() -> QCoro::Task<> { return toggleBinding(a, enabled); });
  }
}

void HotkeySettingsVM::requestReset() {
  tasks_.spawn([this]() -> QCoro::Task<> { return resetToDefaults(); });
}

void HotkeySettingsVM::requestScreenClosed() { screenClosed(); }

QVariantList HotkeySettingsVM::rows() const {
  QVariantList out;
  for (const HotkeyBinding& b : state_->bindings) {
    out << QVariantMap{{QStringLiteral("action"), indexOf(b->action)},
                       {QStringLiteral("name"), hotkeyActionDisplayName(b->action)},
                       {QStringLiteral("combo"), formatHotkeyCombo(b)},
                       {QStringLiteral("enabled"), b->isEnabled},
                       {QStringLiteral("description"), hotkeyActionDescription(b->action)},
                       {QStringLiteral("navigation"), isFieldNavigationAction(b->action)}};
  }
  return out;
}

QVariantList HotkeySettingsVM::enabledRows() const {
  QVariantList out;
  for (const HotkeyBinding& b : state_->bindings) {
    if (!b->isEnabled) continue;
    out << QVariantMap{{QStringLiteral("name"), hotkeyActionDisplayName(b->action)},
                       {QStringLiteral("combo"), formatHotkeyCombo(b)}};
  }
  return out;
}

int HotkeySettingsVM::recordingActionIndex() const {
  return state_->recordingAction ? indexOf(*state_->recordingAction) : -1;
}

QString HotkeySettingsVM::recordingName() const {
  return state_->recordingAction ? hotkeyActionDisplayName(*state_->recordingAction) : QString();
}

QString HotkeySettingsVM::recordedKeysText() const {
  QStringList names;
  for (KeyId key : state_->recordedKeyIds) names << uiruntime::keyDisplayName(key);
  return names.join(QStringLiteral(" + "));
}

QString HotkeySettingsVM::bannerError() const {
  return state_->error && !(*state_->error)->action ? qtext((*state_->error)->message) : QString();
}

int HotkeySettingsVM::errorActionIndex() const {
  return state_->error && (*state_->error)->action ? indexOf(*(*state_->error)->action) : -1;
}

QString HotkeySettingsVM::rowError() const {
  return state_->error && (*state_->error)->action ? qtext((*state_->error)->message) : QString();
}

QString HotkeySettingsVM::successMessageText() const {
  return state_->successMessage ? qtext(*state_->successMessage) : QString();
}

QString HotkeySettingsVM::comboOfFirstEnabled(HotkeyAction action) const {
  for (const HotkeyBinding& b : state_->bindings) {
    if (b->action == action && b->isEnabled) return formatHotkeyCombo(b);
  }
  return formatHotkeyCombo(defaultBindingFor(action));
}

QString HotkeySettingsVM::nextFieldCombo() const { return comboOfFirstEnabled(HotkeyAction::nextField); }

QString HotkeySettingsVM::previousFieldCombo() const { return comboOfFirstEnabled(HotkeyAction::previousField); }

void HotkeySettingsVM::setDictationBusy(bool busy) {
  if (busy == dictationBusy_) return;
  dictationBusy_ = busy;
  emit dictationBusyChanged();
}

}  // namespace app

// The meta-object is compiled with this file, not in the module's shared
// meta-object unit, which also holds the home panel's types.
#include "moc_hotkey_settings_vm.cpp"
