#pragma once
// What the injection of one commit, or the replacement of one turn, did to
// the field besides typing the commit's text: the text it deleted before
// and after that text, the blocks it inserted (a macro's lead and body),
// the line breaks its actions typed ("next line" at the end of the text),
// the changes its other voice commands made to the field's text ("delete
// that", "undo") and the turn it replaced. The injection fills it; the controller takes
// each list (which empties it) to bring the session's transcript up to
// date.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct InsertedBlock {
  std::string lead;
  std::string body;
  bool operator==(const InsertedBlock&) const = default;
};

// A line break an action typed between the commit's written pieces: `at`
// code points into the commit's written text (which does not hold it).
struct TypedBreak {
  std::size_t at = 0;
  std::string text;
  bool operator==(const TypedBreak&) const = default;
};

// The commit's written text with its actions' line breaks put back where
// they were typed, in the order they were recorded.
std::string withTypedBreaks(const std::u32string& written, const std::vector<TypedBreak>& breaks);

// A change a voice command made to the field's text, as the field read
// before and after it shows it: `removed` gave way to `inserted` where
// `before` ends (the field's last characters ahead of the change) and
// `after` begins (its first characters behind it).
struct FieldEdit {
  std::string before{};
  std::string removed{};
  std::string inserted{};
  std::string after{};
  bool operator==(const FieldEdit&) const = default;
};

struct ReconciledTurn {
  std::int64_t turnOrder = 0;
  std::string text;
  bool operator==(const ReconciledTurn&) const = default;
};

// The blocks composed with joinLeadBodyTail and joined with
// joinWithSmartSpace, from the empty text.
std::string insertedBlocksText(const std::vector<InsertedBlock>& blocks);

class TranscriptEditLog {
 public:
  void recordDeletionBefore(std::string text) { deletionsBefore_.push_back(std::move(text)); }
  void recordInsertedBlock(InsertedBlock block) { insertedBlocks_.push_back(std::move(block)); }
  void recordDeletionAfter(std::string text) { deletionsAfter_.push_back(std::move(text)); }
  void recordTypedBreak(TypedBreak typed) { typedBreaks_.push_back(std::move(typed)); }
  void recordFieldEdit(FieldEdit edit) { fieldEdits_.push_back(std::move(edit)); }
  // The turn's new text stands for everything the reconcile wrote: blocks,
  // breaks or edits an earlier step recorded would be shown twice.
  void setPendingReconciledTurn(ReconciledTurn turn) {
    pendingTurn_ = std::move(turn);
    insertedBlocks_.clear();
    typedBreaks_.clear();
    fieldEdits_.clear();
  }

  std::vector<std::string> takeDeletions() { return std::exchange(deletionsBefore_, {}); }
  std::vector<InsertedBlock> takeInsertedBlocks() { return std::exchange(insertedBlocks_, {}); }
  std::vector<std::string> takeLateDeletions() { return std::exchange(deletionsAfter_, {}); }
  std::vector<TypedBreak> takeTypedBreaks() { return std::exchange(typedBreaks_, {}); }
  std::vector<FieldEdit> takeFieldEdits() { return std::exchange(fieldEdits_, {}); }
  std::optional<ReconciledTurn> takePendingReconciledTurn() { return std::exchange(pendingTurn_, std::nullopt); }

  // Clears the lists; a pending turn stays.
  void clearLists() {
    deletionsBefore_.clear();
    insertedBlocks_.clear();
    deletionsAfter_.clear();
    typedBreaks_.clear();
    fieldEdits_.clear();
  }
  // The start of a reconcile: the lists and the pending turn. A turn a
  // failed reconcile left pending would otherwise rewrite the transcript
  // after the next one.
  void resetForReconcile() {
    clearLists();
    pendingTurn_.reset();
  }

 private:
  std::vector<std::string> deletionsBefore_;
  std::vector<InsertedBlock> insertedBlocks_;
  std::vector<std::string> deletionsAfter_;
  std::vector<TypedBreak> typedBreaks_;
  std::vector<FieldEdit> fieldEdits_;
  std::optional<ReconciledTurn> pendingTurn_;
};

}  // namespace app
