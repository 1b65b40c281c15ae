#pragma once
// The target field as the app fills it from the engine's text events, for
// the main job's client: each inject.commit joined to the text before the
// caret as the app joins it (its back-delete, then the seam rules of the
// engine's own ledger), a commit that is one of the app's own caret actions
// ("next line") carried out instead of typed, and each recogniser turn's
// reconcile planned with the app's full-turn merge over the range the
// turn's commits typed. The caret stays at the end.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane::tools {

// What one inject.turn_reconcile did, and whether the client may go on.
struct ReconcileOutcome {
  std::string said;
  // The reconcile asked for something the client cannot do.
  bool unsupported = false;
};

class TypedText {
 public:
  // `action_phrases`: the spoken commands the app carries out when one
  // arrives as a commit of its own (the registry's pass-through structural
  // phrases).
  explicit TypedText(std::vector<std::u32string> action_phrases);

  // What one inject.commit payload did: "typed", "app action: <phrase>", or
  // "dropped: ..." for a commit of a turn its reconcile closed.
  std::string apply_commit(const base::Json& commit);
  // One inject.turn_reconcile payload: a turn that ran an app action other
  // than a line break keeps its text; "no_change" seals the turn; any other
  // final is planned over the turn's range and, when the plan differs,
  // written there, closing the turn.
  ReconcileOutcome apply_reconcile(const base::Json& reconcile);

  std::string text() const;
  const std::u32string& text32() const { return text_; }

 private:
  struct TurnRange {
    std::size_t start = 0;
    std::size_t end = 0;
    // A commit ran an app action: the range is not the turn's words alone.
    bool disqualified = false;
  };
  std::optional<std::u32string> action_of(std::u32string_view commit_text) const;
  // The field's text from `from` on changed; ranges of other turns past it
  // are cut back to it, the turn's own reaches from its start to the caret.
  void note_typed(std::optional<std::int64_t> turn_order, std::size_t from);
  void close(std::int64_t turn_order);

  std::vector<std::u32string> action_phrases_;
  std::u32string text_;
  std::map<std::int64_t, TurnRange> ranges_;
  std::vector<std::int64_t> closed_;
};

// The field's text after a commit that keeps its space, as the app types
// it: at the start of the field or of a line, or after a blank, the
// commit's leading blanks go; then the seam rules.
std::u32string joined_with_normal_spacing(std::u32string_view before, std::u32string_view text);

}  // namespace corvane::tools
