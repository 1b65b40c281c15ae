#pragma once
// The developer screen for trying the text automation and the placeholder
// service by hand against another program's text field. Actions that act
// on the focused field wait 2 s first (time to click back into the
// target), or run at once from the screen's four global hotkeys, which
// leave the target focused. The screen registers its hotkeys when it
// opens and unregisters only those four when it closes, so the user's own
// hotkeys keep working. GUI thread only.
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/placeholder_records.h"

namespace uiruntime {
class GlobalHotkeys;
}

namespace app {

class Scheduler;
class TextAutomation;

// The placeholder operations the screen tries; a seam until the
// placeholder service exists (the null form has no macro).
class TestScreenPlaceholders {
 public:
  virtual ~TestScreenPlaceholders() = default;
  // The number of placeholders tracked.
  virtual QCoro::Task<Outcome<std::int64_t>> insertMacro(Text macroTemplate) = 0;
  virtual QCoro::Task<Outcome<Unit>> next() = 0;
  virtual QCoro::Task<Outcome<Unit>> previous() = 0;
  // Writes "Test Value" into the current placeholder.
  virtual QCoro::Task<Outcome<Unit>> runFillEdit() = 0;
  virtual QCoro::Task<Outcome<Unit>> clearMacro() = 0;
  // Called with each new tracked macro (none when it ends) until the
  // returned handle is dropped.
  virtual std::shared_ptr<void> trackedMacroChanges(std::function<void(std::optional<PlaceholderSession>)> listener) = 0;
};

class NullTestScreenPlaceholders final : public TestScreenPlaceholders {
 public:
  QCoro::Task<Outcome<std::int64_t>> insertMacro(Text macroTemplate) override;
  QCoro::Task<Outcome<Unit>> next() override;
  QCoro::Task<Outcome<Unit>> previous() override;
  QCoro::Task<Outcome<Unit>> runFillEdit() override;
  QCoro::Task<Outcome<Unit>> clearMacro() override;
  std::shared_ptr<void> trackedMacroChanges(std::function<void(std::optional<PlaceholderSession>)>) override {
    return nullptr;
  }
};

struct TextAutomationTestScreenDeps {
  const TextAutomation& automation;
  TestScreenPlaceholders& placeholders;
  uiruntime::GlobalHotkeys& hotkeys;
  Scheduler& scheduler;
};

class TextAutomationTestScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY statusChanged)
  Q_PROPERTY(QString result READ result NOTIFY resultChanged)
  Q_PROPERTY(QString macroTemplate READ macroTemplate WRITE setMacroTemplate NOTIFY macroTemplateChanged)
  Q_PROPERTY(QString textToInsert READ textToInsert WRITE setTextToInsert NOTIFY textToInsertChanged)
  Q_PROPERTY(bool macroTracked READ macroTracked NOTIFY trackedMacroChanged)
  Q_PROPERTY(QString activeMacroText READ activeMacroText NOTIFY trackedMacroChanged)
  Q_PROPERTY(QString currentPlaceholderText READ currentPlaceholderText NOTIFY trackedMacroChanged)
  Q_PROPERTY(QStringList instructionLines READ instructionLines CONSTANT)
  Q_PROPERTY(QString fillButtonLabel READ fillButtonLabel CONSTANT)

 public:
  static constexpr std::chrono::milliseconds kClickBackDelay{2000};
  // The screen's own hotkey identifiers, Ctrl+Alt with 1 to 4.
  static const QStringList& hotkeyIdentifiers();

  // Opens the screen: the hotkeys are registered and the tracked macro
  // followed from now on.
  explicit TextAutomationTestScreen(TextAutomationTestScreenDeps deps, QObject* parent = nullptr);
  // Closes it: only its own hotkeys are unregistered. Unregistering every
  // global hotkey would leave the user's dictation hotkeys dead until the
  // program starts again.
  ~TextAutomationTestScreen() override;

  QString status() const { return status_; }
  bool statusIsError() const { return status_.contains(QStringLiteral("Error")); }
  QString result() const { return result_; }
  QString macroTemplate() const { return macroTemplate_; }
  void setMacroTemplate(const QString& text);
  QString textToInsert() const { return textToInsert_; }
  void setTextToInsert(const QString& text);
  bool macroTracked() const { return trackedMacro_.has_value(); }
  QString activeMacroText() const;
  QString currentPlaceholderText() const;
  QStringList instructionLines() const;
  QString fillButtonLabel() const;

  // The buttons.
  Q_INVOKABLE void getFocusedInfo() { run(getFocusedInfoTask(false)); }
  Q_INVOKABLE void insertText() { run(insertTextTask(true)); }
  Q_INVOKABLE void sendKeys() { run(sendKeysTask()); }
  Q_INVOKABLE void insertMacro() { run(insertMacroTask(true)); }
  Q_INVOKABLE void previousPlaceholder() { run(previousTask()); }
  Q_INVOKABLE void nextPlaceholder() { run(nextTask()); }
  Q_INVOKABLE void fillPlaceholder() { run(fillTask(false)); }
  Q_INVOKABLE void clearMacro() { run(clearTask()); }
  // "Tab", "Enter", "Ctrl+A", "Ctrl+Home" or "Shift+End".
  Q_INVOKABLE void simulateKey(const QString& name) { run(simulateKeyTask(name)); }

  // The tasks behind them, for callers that wait for the end.
  QCoro::Task<> getFocusedInfoTask(bool fromHotkey);
  QCoro::Task<> insertTextTask(bool fromButton);
  QCoro::Task<> sendKeysTask();
  QCoro::Task<> insertMacroTask(bool fromButton);
  QCoro::Task<> previousTask();
  QCoro::Task<> nextTask();
  QCoro::Task<> fillTask(bool fromHotkey);
  QCoro::Task<> clearTask();
  QCoro::Task<> simulateKeyTask(QString name);

  // The result text of a read (none: no focused text element).
  static QString describeRead(const std::optional<FocusedTextInfo>& info);

 signals:
  void statusChanged();
  void resultChanged();
  void macroTemplateChanged();
  void textToInsertChanged();
  void trackedMacroChanged();

 private:
  void run(QCoro::Task<> task);
  void setStatus(const QString& status);
  void setResult(const QString& result);
  void fail(const Failure& failure);
  void registerHotkeys();

  TextAutomationTestScreenDeps deps_;
  QString status_;
  QString result_;
  QString macroTemplate_;
  QString textToInsert_;
  std::optional<PlaceholderSession> trackedMacro_;
  std::shared_ptr<void> trackedSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  DetachedTasks tasks_;
};

}  // namespace app
