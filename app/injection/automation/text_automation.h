#pragma once
// TextAutomation: the one door through which the module reads and edits
// the field that takes dictation. Each operation asks the datasource its
// provider gives for this call and returns a TextTask: nothing happens
// until the task is called, and each call runs the operation again on a
// fresh QCoro task (QCoro tasks start at once, so a caller that retries or
// starts later keeps the TextTask, not a task). A run yields the value or a
// failure, never an error: operations that promise an effect turn a false
// reply into a failure, and a write the native side could not confirm
// becomes TextWriteUnverifiedFailure so that nobody retries or undoes it.
// Log lines carry lengths, offsets and flags, never field or dictated text.
// UI thread only; operations are not serialised here.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/core/failures/failures.h"
#include "app/injection/automation/text_datasource.h"

namespace app {

class LoggingService;

template <class T>
using TextTask = DeferredTask<T>;

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// The dictation key a dictation-mode switch may name.
struct DareduzivModeKeys {
  std::optional<int> vkCode{};
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// The window of a focused-text read; none for either size leaves the
// window to the datasource.
struct FocusedTextWindow {
  std::optional<std::int64_t> windowBeforeChars{};
  std::optional<std::int64_t> windowAfterChars{};
  bool preferLocalWindow = false;
};

class TextAutomation {
 public:
  // The datasource for one call; asked again for every operation.
  using DatasourceProvider = std::function<std::shared_ptr<TextDatasource>()>;

  static constexpr std::string_view kLogTag = "TextAutomation";

  TextAutomation(DatasourceProvider provider, LoggingService& logging);

  // The datasource in use now, with the debug line naming it. Throws when
  // the provider gives none.
  std::shared_ptr<TextDatasource> activeDatasource() const;

  TextTask<Unit> simulateKeyPress(int vkCode, KeyModifiers modifiers = {}) const;
  // The chord `count` times (Alt never held), in one datasource call where
  // the datasource has batches, else press by press on the same datasource.
  // Nothing for a count below 1.
  TextTask<Unit> simulateKeyPressBatch(int vkCode, int count, bool shift, bool ctrl = false) const;
  // A false reply is not a failure.
  TextTask<Unit> setTabInterceptActive(bool active) const;
  TextTask<Unit> setMacroMode(bool active) const;
  TextTask<bool> tabNavigate(bool forward) const;
  TextTask<std::optional<FocusedTextInfo>> getFocusedTextInfo(FocusedTextWindow window = {}) const;
  TextTask<Unit> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText = {}) const;
  TextTask<SelectionByTextResult> setSelectionByText(SelectionByTextQuery query) const;
  TextTask<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool forward, int windowAfterChars,
                                                                    int windowBeforeChars, int maxPasses = 1) const;
  TextTask<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() const;
  TextTask<Unit> replaceSelection(Text text) const;
  TextTask<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest request) const;
  TextTask<Unit> moveCaretTo(std::int64_t position) const;
  TextTask<Unit> collapseSelectionToEnd() const;
  TextTask<Unit> applyShortPunctuationKeys(Text text) const;
  // A false reply is the value, not a failure.
  TextTask<bool> saveFocusedWindow() const;
  TextTask<Unit> insertText(Text text) const;
  TextTask<Unit> setDareduzivMode(bool active, DareduzivModeKeys keys = {}) const;
  TextTask<std::optional<FormatAttributes>> getSelectionFormatAttributes() const;
  TextTask<Unit> sendKeys(Text text) const;

  // What every task holds: the provider and the logger, shared so that a
  // task may outlive the repository object that made it.
  struct Context {
    DatasourceProvider provider;
    LoggingService* logging;

    std::shared_ptr<TextDatasource> activeDatasource() const;
    void debug(const std::string& line) const;
    void info(const std::string& line) const;
  };
  // Turns what a body threw into the task's failure, logging it.
  using Mapper = std::function<FailurePtr(const Context&, std::exception_ptr)>;

 private:
  template <class T>
  TextTask<T> task(std::function<QCoro::Task<T>(const Context&)> body, Mapper mapper) const;

  std::shared_ptr<const Context> context_;
};

}  // namespace app
