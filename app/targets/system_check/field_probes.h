#pragma once
// The system check's field step: the six checks that find the user's note
// field, type a synthetic test note into it, move the caret, delete,
// replace in place and jump to a blank, each verified at the offsets it
// wrote; and the removal of everything they wrote once the step ends.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/system_check_records.h"

namespace app {

class FieldProbeKit;

// What the probes of one step wrote, as one range of the field: where it
// starts and the text it should hold now. Lost once a write could not be
// verified, so that nothing but exactly that text is ever removed.
struct FieldProbeWrites {
  std::optional<std::int64_t> start;
  Text text;
  bool lost = false;

  bool tracked() const { return start.has_value() && !lost; }
  // A write of `inserted` over [at, at + removed) of the field, when it
  // falls inside or at either end of the range; else the range is lost.
  void apply(std::int64_t at, std::int64_t removed, const Text& inserted);
};

DiagnosticFocusKeyParts parseFocusKey(const Text& focusKey);
// "Edit", "Document", "Text", "Combo box", "Control <id>"; none for none.
std::optional<Text> controlTypeLabel(const std::optional<Text>& typeId);
std::string surfaceSummary(const DiagnosticFieldSurfaceSnapshot& surface);
Text syntheticNoteText(const std::string& runLabel);
// The whole expected text, or its first non-blank line, in the read text
// (line endings normalised).
bool containsSyntheticMarker(const Text& expected, const Text& read);

// The focused field as the field step remembers it.
QCoro::Task<Outcome<DiagnosticFieldSurfaceSnapshot>> readFieldSurface(FieldProbeKit& kit);

class FieldProbes {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  FieldProbes(
      FieldProbeKit& kit, FieldProbeWrites& writes, Now now = [] { return std::chrono::steady_clock::now(); })
      : kit_(kit), writes_(writes), now_(std::move(now)) {}

  // One check of the field step by its id; never throws.
  QCoro::Task<DiagnosticCheckResult> run(std::string_view id, const std::string& runLabel);

  // Removes what the step wrote by one verified range edit while the field
  // holds exactly it; none when that worked or nothing was written, else
  // the "test_text_left" attention result. The field is the note the user
  // had open, often a patient's: left there, the sample note (a procedure
  // under "2% lidocaine", "filled" blanks) would stand in that patient's
  // record as clinical text nobody wrote.
  QCoro::Task<std::optional<DiagnosticCheckResult>> removeWrites();

 private:
  // The caret window once the field's selection is collapsed to its end;
  // a failure, and nothing written, while a selection stays.
  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> caretWithoutSelection(std::int64_t before,
                                                                             std::int64_t after);
  QCoro::Task<Outcome<DiagnosticFieldMutationResult>> injectMarker(const std::string& runLabel);
  QCoro::Task<Outcome<DiagnosticFieldMutationResult>> moveCaret();
  QCoro::Task<Outcome<DiagnosticFieldMutationResult>> deleteChars();
  QCoro::Task<Outcome<DiagnosticFieldMutationResult>> replaceInPlace();
  QCoro::Task<Outcome<DiagnosticFieldMutationResult>> fillPlaceholder();

  FieldProbeKit& kit_;
  FieldProbeWrites& writes_;
  Now now_;
};

}  // namespace app
