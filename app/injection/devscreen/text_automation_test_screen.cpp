#include "app/injection/devscreen/text_automation_test_screen.h"

#include <exception>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "app/injection/automation/text_automation.h"
#include "uiruntime/plugins/hotkeys/global_hotkeys.h"

namespace app {

namespace {

QString qtext(const Text& text) { return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())); }

Text textOf(const QString& text) {
  Text out;
  for (const char32_t c : text.toUcs4()) out.push_back(c);
  return out;
}

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

QCoro::Task<Outcome<Unit>> noMacro() { co_return makeFailure<ValidationFailure>("No active macro"); }

// The keys of the key-simulation buttons.
struct SimulatedKey {
  const char* name;
  int vkCode;
  KeyModifiers modifiers;
};
constexpr SimulatedKey kSimulatedKeys[] = {
    {"Tab", 9, {}},
    {"Enter", 13, {}},
    {"Ctrl+A", 65, {.ctrl = true}},
    {"Ctrl+Home", 36, {.ctrl = true}},
    {"Shift+End", 35, {.shift = true}},
};

}  // namespace

QCoro::Task<Outcome<std::int64_t>> NullTestScreenPlaceholders::insertMacro(Text) {
  co_return makeFailure<ValidationFailure>("Not available yet");
}
QCoro::Task<Outcome<Unit>> NullTestScreenPlaceholders::next() { return noMacro(); }
QCoro::Task<Outcome<Unit>> NullTestScreenPlaceholders::previous() { return noMacro(); }
QCoro::Task<Outcome<Unit>> NullTestScreenPlaceholders::runFillEdit() { return noMacro(); }
QCoro::Task<Outcome<Unit>> NullTestScreenPlaceholders::clearMacro() { co_return Unit(); }

const QStringList& TextAutomationTestScreen::hotkeyIdentifiers() {
  static const QStringList identifiers{QStringLiteral("text-automation-test-1"), QStringLiteral("text-automation-test-2"),
                                       QStringLiteral("text-automation-test-3"),
                                       QStringLiteral("text-automation-test-4")};
  return identifiers;
}

TextAutomationTestScreen::TextAutomationTestScreen(TextAutomationTestScreenDeps deps, QObject* parent)
    : QObject(parent),
      deps_(deps),
      status_(QStringLiteral("Ready to test")),
      result_(QStringLiteral("Click \"Get Focused Info\" while another app has focus")),
      macroTemplate_(QStringLiteral(
          "Patient: [name]\nChief Complaint: [chief complaint]\nAssessment: [assessment]\nPlan: [plan]")),
      textToInsert_(QStringLiteral("Hello from Skein UI Automation!")) {
  registerHotkeys();
  trackedSubscription_ = deps_.placeholders.trackedMacroChanges(
      [this, alive = std::weak_ptr<bool>(alive_)](std::optional<PlaceholderSession> macro) {
        if (alive.expired()) return;
        trackedMacro_ = std::move(macro);
        emit trackedMacroChanged();
      });
}

TextAutomationTestScreen::~TextAutomationTestScreen() {
  *alive_ = false;
  trackedSubscription_.reset();
  for (const QString& identifier : hotkeyIdentifiers()) deps_.hotkeys.unregister(identifier);
}

void TextAutomationTestScreen::registerHotkeys() {
  using uiruntime::HotkeyModifier;
  const std::vector<HotkeyModifier> ctrlAlt{HotkeyModifier::control, HotkeyModifier::alt};
  const std::function<void()> actions[] = {
      [this] { run(getFocusedInfoTask(true)); },
      [this] { run(insertTextTask(false)); },
      [this] { run(insertMacroTask(false)); },
      [this] { run(fillTask(true)); },
  };
  for (int i = 0; i < 4; ++i) {
    // The logical keys of the digits 1 to 4.
    const uiruntime::Hotkey hotkey{.identifier = hotkeyIdentifiers()[i], .key = '1' + i, .modifiers = ctrlAlt};
    try {
      deps_.hotkeys.register_hotkey(hotkey, actions[i], {});
    } catch (const std::exception& e) {
      setStatus(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
  }
}

void TextAutomationTestScreen::run(QCoro::Task<> task) {
  auto held = std::make_shared<QCoro::Task<>>(std::move(task));
  tasks_.spawn([held]() -> QCoro::Task<> { co_await *held; });
}

void TextAutomationTestScreen::setStatus(const QString& status) {
  if (status_ == status) return;
  status_ = status;
  emit statusChanged();
}

void TextAutomationTestScreen::setResult(const QString& result) {
  if (result_ == result) return;
  result_ = result;
  emit resultChanged();
}

void TextAutomationTestScreen::fail(const Failure& failure) {
  setStatus(QStringLiteral("Error: ") + qtext(failure.message()));
}

void TextAutomationTestScreen::setMacroTemplate(const QString& text) {
  if (macroTemplate_ == text) return;
  macroTemplate_ = text;
  emit macroTemplateChanged();
}

void TextAutomationTestScreen::setTextToInsert(const QString& text) {
  if (textToInsert_ == text) return;
  textToInsert_ = text;
  emit textToInsertChanged();
}

QString TextAutomationTestScreen::activeMacroText() const {
  if (!trackedMacro_) return QString();
  return QStringLiteral("Active Macro: %1 placeholders").arg((*trackedMacro_)->placeholders.size());
}

QString TextAutomationTestScreen::currentPlaceholderText() const {
  if (!trackedMacro_) return QString();
  const auto& placeholders = (*trackedMacro_)->placeholders;
  const std::int64_t index = (*trackedMacro_)->activeIndex;
  const QString label = index >= 0 && index < static_cast<std::int64_t>(placeholders.size())
                            ? qtext((*placeholders[static_cast<std::size_t>(index)])->label)
                            : QStringLiteral("none");
  return QStringLiteral("Current: %1 (%2/%3)")
      .arg(label, QString::number(index + 1), QString::number(static_cast<qsizetype>(placeholders.size())));
}

QStringList TextAutomationTestScreen::instructionLines() const {
  return {QStringLiteral("🎯 TEST WITH HOTKEYS (Keep Notepad focused!)"),
          QStringLiteral("1. Open Notepad, type some text, keep it focused"),
          QStringLiteral("2. Press these hotkeys while IN NOTEPAD:"),
          QStringLiteral("   Ctrl+Alt+1 → Get focused text info"),
          QStringLiteral("   Ctrl+Alt+2 → Insert test text"),
          QStringLiteral("   Ctrl+Alt+3 → Insert macro with placeholders"),
          QStringLiteral("Results will appear below. Notepad stays focused!")};
}

QString TextAutomationTestScreen::fillButtonLabel() const { return QStringLiteral("Fill \"Test Value\""); }

QString TextAutomationTestScreen::describeRead(const std::optional<FocusedTextInfo>& info) {
  if (!info) return QStringLiteral("No focused text element found");
  const QString text = qtext((*info)->text);
  const auto length = static_cast<qsizetype>((*info)->text.size());
  // Cut by characters, never inside a pair.
  const QString shown = length >= 101 ? qtext((*info)->text.substr(0, 100)) + QStringLiteral("...") : text;
  // One pass over all the values: a "%1" in the field's text stays text.
  return QStringLiteral("Text (%1 chars): \"%2\"\nCaret Position: %3\nSelection: %4-%5\nTextPattern: %6\nValuePattern: %7\n")
      .arg(QString::number(length), shown, QString::number((*info)->caret), QString::number((*info)->selectionStart),
           QString::number((*info)->selectionEnd), flag((*info)->textPattern), flag((*info)->valuePattern));
}

QCoro::Task<> TextAutomationTestScreen::getFocusedInfoTask(bool fromHotkey) {
  auto alive = alive_;
  if (!fromHotkey) setStatus(QStringLiteral("Getting focused text info..."));
  const Outcome<std::optional<FocusedTextInfo>> read = co_await deps_.automation.getFocusedTextInfo()();
  if (!*alive) co_return;
  if (!read.ok()) {
    setResult(QStringLiteral("Failed to get info"));
    fail(read.failure());
    co_return;
  }
  setStatus(fromHotkey ? QStringLiteral("Success via Ctrl+Alt+1!") : QStringLiteral("Success!"));
  setResult(describeRead(read.value()));
}

QCoro::Task<> TextAutomationTestScreen::insertTextTask(bool fromButton) {
  auto alive = alive_;
  if (fromButton) {
    setStatus(QStringLiteral("Inserting text..."));
    co_await sleepFor(deps_.scheduler, kClickBackDelay);
    if (!*alive) co_return;
  }
  const Outcome<Unit> inserted = co_await deps_.automation.insertText(textOf(textToInsert_))();
  if (!*alive) co_return;
  if (!inserted.ok()) co_return fail(inserted.failure());
  setStatus(fromButton ? QStringLiteral("Text inserted successfully!") : QStringLiteral("Text inserted via Ctrl+Alt+2!"));
}

QCoro::Task<> TextAutomationTestScreen::sendKeysTask() {
  auto alive = alive_;
  setStatus(QStringLiteral("Sending keys (fallback method)..."));
  co_await sleepFor(deps_.scheduler, kClickBackDelay);
  if (!*alive) co_return;
  const Outcome<Unit> sent = co_await deps_.automation.sendKeys(textOf(textToInsert_))();
  if (!*alive) co_return;
  if (!sent.ok()) co_return fail(sent.failure());
  setStatus(QStringLiteral("Keys sent successfully!"));
}

QCoro::Task<> TextAutomationTestScreen::insertMacroTask(bool fromButton) {
  auto alive = alive_;
  if (fromButton) {
    setStatus(QStringLiteral("Inserting macro..."));
    co_await sleepFor(deps_.scheduler, kClickBackDelay);
    if (!*alive) co_return;
  }
  const Outcome<std::int64_t> inserted = co_await deps_.placeholders.insertMacro(textOf(macroTemplate_));
  if (!*alive) co_return;
  if (!inserted.ok()) co_return fail(inserted.failure());
  setStatus((fromButton ? QStringLiteral("Macro inserted! %1 placeholders")
                        : QStringLiteral("Macro inserted via Ctrl+Alt+3! %1 placeholders"))
                .arg(inserted.value()));
}

QCoro::Task<> TextAutomationTestScreen::previousTask() {
  auto alive = alive_;
  const Outcome<Unit> moved = co_await deps_.placeholders.previous();
  if (!*alive) co_return;
  if (!moved.ok()) co_return fail(moved.failure());
  setStatus(QStringLiteral("Moved to previous placeholder"));
}

QCoro::Task<> TextAutomationTestScreen::nextTask() {
  auto alive = alive_;
  const Outcome<Unit> moved = co_await deps_.placeholders.next();
  if (!*alive) co_return;
  if (!moved.ok()) co_return fail(moved.failure());
  setStatus(QStringLiteral("Moved to next placeholder"));
}

QCoro::Task<> TextAutomationTestScreen::fillTask(bool fromHotkey) {
  auto alive = alive_;
  const Outcome<Unit> filled = co_await deps_.placeholders.runFillEdit();
  if (!*alive) co_return;
  if (!filled.ok()) co_return fail(filled.failure());
  setStatus(fromHotkey ? QStringLiteral("Filled placeholder via Ctrl+Alt+4!")
                       : QStringLiteral("Filled placeholder with \"Test Value\""));
}

QCoro::Task<> TextAutomationTestScreen::clearTask() {
  auto alive = alive_;
  // Awaited: a failed clear is shown, not reported as done.
  const Outcome<Unit> cleared = co_await deps_.placeholders.clearMacro();
  if (!*alive) co_return;
  if (!cleared.ok()) co_return fail(cleared.failure());
  setStatus(QStringLiteral("Macro cleared"));
}

QCoro::Task<> TextAutomationTestScreen::simulateKeyTask(QString name) {
  auto alive = alive_;
  const SimulatedKey* key = nullptr;
  for (const SimulatedKey& k : kSimulatedKeys) {
    if (name == QLatin1String(k.name)) key = &k;
  }
  if (key == nullptr) co_return;
  setStatus(QStringLiteral("Simulating key in 2s..."));
  co_await sleepFor(deps_.scheduler, kClickBackDelay);
  if (!*alive) co_return;
  const Outcome<Unit> pressed = co_await deps_.automation.simulateKeyPress(key->vkCode, key->modifiers)();
  if (!*alive) co_return;
  if (!pressed.ok()) co_return fail(pressed.failure());
  setStatus(QStringLiteral("Key simulated!"));
}

}  // namespace app
