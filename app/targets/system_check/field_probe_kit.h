#pragma once
// What the system check's field probes do to the user's note field: the
// same reads and writes live dictation makes, through the text automation
// of the current target and the voice commands' deletion.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class TextAutomation;
class TextDeletion;

class FieldProbeKit {
 public:
  virtual ~FieldProbeKit() = default;

  // The field around the caret (local window preferred); none: no field.
  virtual QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> readCaretWindow(std::int64_t before,
                                                                               std::int64_t after) = 0;
  // The field around a document range, with some context on both sides.
  virtual QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> readRange(std::int64_t start, std::int64_t end) = 0;
  virtual QCoro::Task<Outcome<Unit>> insertText(Text text) = 0;
  virtual QCoro::Task<Outcome<Unit>> collapseSelectionToEnd() = 0;
  virtual QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t offset) = 0;
  virtual QCoro::Task<Outcome<Unit>> setSelection(std::int64_t start, std::int64_t end, Text expected) = 0;
  virtual QCoro::Task<Outcome<Unit>> replaceSelection(Text text) = 0;
  // Selects the nearest placeholder forward of the selection; the read
  // after it, or none when nothing was selected.
  virtual QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> selectNearestPlaceholder(int before, int after) = 0;
  // Deletes up to `count` characters before the caret.
  virtual QCoro::Task<Outcome<Unit>> deleteCharacters(std::int64_t count) = 0;
  // The foreground application's executable; none when unknown or the
  // app's own.
  virtual QCoro::Task<std::optional<std::string>> foregroundExecutable() = 0;
  virtual TextAutomationMode targetMode() = 0;
};

class AutomationFieldProbeKit final : public FieldProbeKit {
 public:
  using Foreground = std::function<QCoro::Task<std::optional<std::string>>()>;
  using Mode = std::function<TextAutomationMode()>;

  AutomationFieldProbeKit(const TextAutomation& automation, TextDeletion& deletion, Foreground foreground, Mode mode)
      : automation_(automation), deletion_(deletion), foreground_(std::move(foreground)), mode_(std::move(mode)) {}

  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> readCaretWindow(std::int64_t before,
                                                                       std::int64_t after) override;
  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> readRange(std::int64_t start, std::int64_t end) override;
  QCoro::Task<Outcome<Unit>> insertText(Text text) override;
  QCoro::Task<Outcome<Unit>> collapseSelectionToEnd() override;
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t offset) override;
  QCoro::Task<Outcome<Unit>> setSelection(std::int64_t start, std::int64_t end, Text expected) override;
  QCoro::Task<Outcome<Unit>> replaceSelection(Text text) override;
  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> selectNearestPlaceholder(int before, int after) override;
  QCoro::Task<Outcome<Unit>> deleteCharacters(std::int64_t count) override;
  QCoro::Task<std::optional<std::string>> foregroundExecutable() override;
  TextAutomationMode targetMode() override;

 private:
  const TextAutomation& automation_;
  TextDeletion& deletion_;
  Foreground foreground_;
  Mode mode_;
};

}  // namespace app
