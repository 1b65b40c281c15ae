#pragma once
// Deletes a known span of the focused field, trusting no single step:
// after each attempt it reads the field again and moves on while a
// selection is still there. On a browser surface with text patterns it
// first selects the expected text by its content; once that has touched
// the document it never falls through to the other ways, and a read
// afterwards that fails there leaves the deletion unknown (a failure).
// Elsewhere a read that gives nothing counts as the empty read, with
// nothing selected, as in the selection's deletion. A deletion that leaves
// its text selected after every way is a failure, never the collapse's
// success, so that nothing that relies on the deletion (a turn taken off
// the ledger) runs while the text is still there.
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class LoggingService;
class TextAutomation;

class DocumentRangeDeletion {
 public:
  static constexpr int kBackspace = 8;
  static constexpr int kDelete = 46;
  // Characters read on each side of the caret.
  static constexpr std::int64_t kCaretWindow = 512;

  DocumentRangeDeletion(const TextAutomation& automation, LoggingService& logging)
      : automation_(automation), logging_(logging) {}

  // Deletes [start, end) (document offsets); `expectedText` is what the
  // caller read there.
  QCoro::Task<Outcome<Unit>> deleteDocumentRange(std::int64_t start, std::int64_t end,
                                                 std::optional<Text> expectedText);
  // A read of the caret's surroundings, or of the whole field when the
  // window read gives nothing or an empty text; none when no field
  // answered.
  QCoro::Task<std::optional<FocusedTextInfo>> readCaretWindow();

 private:
  QCoro::Task<Outcome<Unit>> anchoredTier(std::int64_t start, std::int64_t end, const Text& expectedText,
                                          bool& fallThrough);
  void debug(const std::string& message) const;
  void warning(const std::string& message) const;

  const TextAutomation& automation_;
  LoggingService& logging_;
};

}  // namespace app
