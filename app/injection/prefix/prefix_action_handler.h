#pragma once
// How a commit joins the text already written: `join_previous` only drops
// the next chunk's added space; `delete_space` first deletes the named
// character (or the white space) before the caret, and keeps the
// transcript processor's tracking and the recent-edit ledger in step with
// what was deleted. A failed deletion never stops the commit: it is logged
// and the commit's text goes on unchanged. UI thread only.
#include <cstdint>

#include <qcoro/qcorotask.h>

#include "app/store/records/text.h"

namespace app {

class LoggingService;
class RecentEditLedger;
class TextDeletion;
class TranscriptProcessor;

// The commit text to type after the prefix action, and the characters the
// action deleted before the caret (empty when none went): the session's
// transcript loses them as the field did.
struct PrefixActionResult {
  Text text;
  Text deleted{};
};

// The controller's face of the prefix actions.
class PrefixActions {
 public:
  virtual ~PrefixActions() = default;
  virtual QCoro::Task<PrefixActionResult> joinPrevious(Text text) = 0;
  // A count below 1 is 1; a `character` of other than one character names
  // none.
  virtual QCoro::Task<PrefixActionResult> deleteSpace(Text text, std::int64_t count, Text character) = 0;
};

// No text field: nothing to delete, nothing tracked.
class NullPrefixActions final : public PrefixActions {
 public:
  QCoro::Task<PrefixActionResult> joinPrevious(Text text) override;
  QCoro::Task<PrefixActionResult> deleteSpace(Text text, std::int64_t count, Text character) override;
};

class PrefixActionHandler final : public PrefixActions {
 public:
  PrefixActionHandler(TranscriptProcessor& transcript, TextDeletion& deletion, RecentEditLedger& ledger,
                      LoggingService& logging)
      : transcript_(transcript), deletion_(deletion), ledger_(ledger), logging_(logging) {}

  QCoro::Task<PrefixActionResult> joinPrevious(Text text) override;
  QCoro::Task<PrefixActionResult> deleteSpace(Text text, std::int64_t count, Text character) override;

 private:
  TranscriptProcessor& transcript_;
  TextDeletion& deletion_;
  RecentEditLedger& ledger_;
  LoggingService& logging_;
};

}  // namespace app
