#pragma once
// The text target of a MEDITECH field, reached through the browser
// extension's speech interface. Its only primitives are the focused control,
// the control's text, its range (a point and an extent) and writing a text
// over a range; everything else (key presses, Tab navigation, window calls)
// goes to the companion datasource of the same machine or session.
//
// The control id last fetched is cached, and dropped on every focus and
// connection report of the bridge: after the user clicks another field, a
// write without a fresh read must not land in the field they left. Every
// operation without a control id answers false or none and writes nothing;
// a failed call is none or false, never an exception.
//
// Two instances exist: the local one (on this desktop's bridge, with the
// selection-read accounting) and the one inside the remote session (no
// accounting, no field-navigation interception).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/time/detached_tasks.h"
#include "app/injection/automation/text_datasource.h"
#include "app/targets/field_navigation_intercept.h"
#include "app/targets/meditech/meditech_bridge_base.h"

namespace app {

class LoggingService;

// Where the local instance keeps its selection-read accounting between
// reads (the bridge's diagnostics hold the streak for their heartbeat).
class MeditechSelectionAccount {
 public:
  virtual ~MeditechSelectionAccount() = default;
  virtual int selectionFailureStreak() const = 0;
  virtual void setSelectionFailureStreak(int streak) = 0;
  // "control|reported" of the last cached-control mismatch logged.
  virtual std::optional<std::string> lastControlMismatch() const = 0;
  virtual void setLastControlMismatch(std::optional<std::string> pair) = 0;
  virtual bool linkUp() const = 0;
  // The dictation target's summary, when known.
  virtual std::optional<std::string> routeSummary() const = 0;
};

class MeditechTextDatasource final : public TextDatasource {
 public:
  static constexpr std::string_view kDiagTag = "MeditechDiag";

  // The speech calls, the focus and connection reports and the control the
  // extension last reported are `bridge`'s; `navigation` is that bridge's
  // interception call. Both must outlive the datasource.
  MeditechTextDatasource(meditech::MeditechBridgeBase& bridge, FieldNavigationBridge& navigation,
                         std::shared_ptr<TextDatasource> companion, DetachedTasks& tasks,
                         LoggingService* logging = nullptr, MeditechSelectionAccount* account = nullptr);
  MeditechTextDatasource(const MeditechTextDatasource&) = delete;
  MeditechTextDatasource& operator=(const MeditechTextDatasource&) = delete;

  std::string_view typeName() const override { return "MeditechTextDatasource"; }

  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) override;
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) override;
  // Both switches are kept and sent with the chords; true whatever the
  // bridge answers.
  QCoro::Task<bool> setTabInterceptActive(bool active) override;
  QCoro::Task<bool> setMacroMode(bool active) override;
  QCoro::Task<bool> tabNavigate(bool forward) override;
  // The whole field; the window arguments do not apply.
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                 std::optional<std::int64_t> windowAfterChars,
                                                                 bool preferLocalWindow) override;
  // The expected text is not checked: the speech interface cannot.
  QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) override;
  // Searches from the target start (else the start), clamped to the text.
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery query) override;
  // None when the blank could not be selected.
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool forward, int maxPasses,
                                                                       int windowAfterChars,
                                                                       int windowBeforeChars) override;
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override;
  QCoro::Task<bool> replaceSelection(Text text) override;
  // Always the whole field, from a fresh control id.
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) override;
  QCoro::Task<bool> moveCaretTo(std::int64_t position) override;
  QCoro::Task<bool> collapseSelectionToEnd() override;
  QCoro::Task<bool> applyShortPunctuationKeys(Text text) override;
  QCoro::Task<bool> saveFocusedWindow() override;
  QCoro::Task<bool> restoreFocusedWindow() override;
  QCoro::Task<> startForegroundAppPolling() override;
  // Over the current range, as a replacement; false without a range, so
  // that dictation never lands at the start of the note.
  QCoro::Task<bool> insertText(Text text) override;
  QCoro::Task<bool> setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) override;
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override;
  QCoro::Task<bool> sendKeys(Text text) override;

  // The bridge's answer to the new chords.
  QCoro::Task<bool> setFieldNavigationKeys(FieldNavigationKeys keys);
  const FieldNavigationKeys& fieldNavigationKeys() const { return intercept_.keys(); }
  // The focused control as the extension answers now, not cached.
  QCoro::Task<std::optional<std::string>> currentControl();
  const std::optional<std::string>& cachedControlId() const { return cachedControlId_; }

 private:
  QCoro::Task<std::optional<std::string>> controlId();
  QCoro::Task<std::optional<std::string>> freshControlId();
  void accountSelectionRead(const std::optional<std::string>& control, bool succeeded, bool wasCached);

  meditech::MeditechBridgeBase& bridge_;
  std::shared_ptr<TextDatasource> companion_;
  LoggingService* logging_;
  MeditechSelectionAccount* account_;
  FieldNavigationIntercept intercept_;
  std::optional<std::string> cachedControlId_;
  meditech::Subscription focusSubscription_;
  meditech::Subscription connectionSubscription_;
};

}  // namespace app
