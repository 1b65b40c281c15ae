#pragma once
// What each turn's commits put on screen, so that the turn's reconcile can
// be laid over that text rather than over the recogniser's. The join
// reproduces the app's own seam handling as it inserts commits (its removal
// of the preceding span, its resolution of two marks that meet, its
// leading-space rule): a join spaced differently from the screen would be
// written over the screen.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One commit as the app applied it.
struct InjectedCommitText {
  std::u32string text;
  // Characters of the preceding text the app removed first; 0 or less: none.
  std::int64_t back_delete_count = 0;
  // When set, the one character expected before the caret, removed only
  // when it is there; when empty the removal is a blind span.
  std::u32string back_delete_char = {};
  // Inserted flush against what precedes it.
  bool joins_previous = false;

  bool operator==(const InjectedCommitText&) const = default;
};

// The commits of one turn joined as the app spaced them.
std::u32string join_injected_commits(std::span<const InjectedCommitText> commits);
// One commit typed after `joined` as the app types it: its back-delete,
// then the seam rules. A commit without text changes nothing.
void append_injected_commit(std::u32string& joined, const InjectedCommitText& commit);

// The ledger of the commits typed per recogniser turn, bounded to RETENTION
// turns. `record` runs on whichever thread emits a commit; one lock guards
// the map for each whole operation.
class TurnInjectedTexts {
 public:
  static constexpr std::size_t RETENTION = 8;
  // A record this far below the highest turn held comes from a new upstream
  // session, which numbers its turns from 0 again.
  static constexpr std::int64_t RESTART_GAP = 5;

  // Nothing for a commit without a turn or text. A record more than
  // RESTART_GAP below the highest turn held clears the ledger first; beyond
  // RETENTION turns the lowest goes, never the one just recorded.
  void record(std::optional<std::int64_t> turn_order, std::u32string_view text, std::int64_t back_delete_count = 0,
              std::u32string_view back_delete_char = {}, bool joins_previous = false);
  // Removes the turn's commits and returns them joined; empty for no turn
  // or a turn without records.
  std::u32string take(std::optional<std::int64_t> turn_order);
  bool contains(std::int64_t turn_order) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::vector<InjectedCommitText>> turns_;
};

}  // namespace corvane
