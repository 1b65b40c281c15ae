#pragma once
// At each end of a recogniser turn with turn replace on: whether the turn's
// typed range needs an `inject.turn_reconcile` at all, and if so the
// recogniser-only text built from its final (merged into the streamed
// words, formatted like a commit, list markers replayed from the turn's
// start, the commit path's boundary casing), the seam question frozen for
// the hop, and a number in commit order; the ordered task does the rest. A
// turn that needs nothing is sealed. A step that fails reaches the caller,
// and the turn gets neither a reconcile nor a seal from that call. Runs on
// the token intake's thread (the loop); the ordered task is only submitted.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/commands/list_tracker.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/records/models.h"
#include "corvane/session/turn_reconcile_emitter.h"
#include "corvane/turns/turn_reconcile_merge.h"
#include "corvane/turns/turn_seam_resolution.h"
#include "corvane/turns/turn_start.h"

namespace corvane {

// The cut marks the proxy's shadow stream confirmed at forced turn ends.
// The default confirms none and places nothing.
class TurnCutMarks {
 public:
  virtual ~TurnCutMarks() = default;
  virtual std::optional<char32_t> turn_trailing_mark(std::optional<std::int64_t> turn_order) {
    (void)turn_order;
    return std::nullopt;
  }
  virtual std::pair<std::u32string, std::set<std::int64_t>> reconcile_trailing_mark(
      std::optional<std::int64_t> turn_order, std::u32string text, std::set<std::int64_t> positions) {
    (void)turn_order;
    return {std::move(text), std::move(positions)};
  }
  // The shadow heard a mark at the turn's cut after the turn's words had
  // all been committed: only the reconcile can still place it.
  virtual bool owes_trailing_mark(std::optional<std::int64_t> turn_order) {
    (void)turn_order;
    return false;
  }
};

// What the builder reaches of the engine.
class TurnReconcileBuildHost {
 public:
  virtual ~TurnReconcileBuildHost() = default;
  virtual bool turn_replace_enabled() const = 0;
  // Punctuation only where spoken.
  virtual bool verbatim() const = 0;
  // The chunk formatter's tagged pass; may raise.
  virtual FormattedText format_tagged(std::u32string_view text) const = 0;
  // Null: no chunk formatter.
  virtual bool has_formatter() const = 0;
  virtual RunCanonicalizer canonicalizer() const = 0;
  // Bare spoken marks judged against the text before the turn.
  virtual FormattedText resolve_reconcile_ambiguity(const FormattedText& formatted, std::string_view path) const = 0;
  virtual TurnStart& turn_start() = 0;
  virtual bool turn_seam_may_apply(std::u32string_view turn_text) const = 0;
  virtual std::optional<TurnSeamRequest> turn_seam_request(std::optional<std::int64_t> turn_order,
                                                           std::u32string_view text,
                                                           const std::set<std::int64_t>& positions) = 0;
  virtual TurnCutMarks& cut_marks() = 0;
  // The next number of the commits' counter.
  virtual std::int64_t next_emit_seq() = 0;
  virtual void on_reconcile(const ReconcileStamp& stamp) = 0;
  // Hands the ordered task to the loop without waiting; nothing when there
  // is no loop.
  virtual void submit(TurnReconcileJob job) = 0;
};

class TurnReconcileBuilder {
 public:
  explicit TurnReconcileBuilder(TurnReconcileBuildHost& host) : host_(host) {}

  bool should_emit(const SttToken& token) const;
  // Builds and submits the reconcile, seals the turn, or does nothing.
  // Throws what a build step threw.
  void emit(const SttToken& token);
  // The token with the words a command hold carried into its turn back in
  // front of both transcripts; the carry is used up.
  SttToken with_carry_prefix(const SttToken& token);
  // A number and a seal for a turn not sealed or reconciled yet.
  void seal_unrevised(std::optional<std::int64_t> turn_order);

  // The shadow's mark of the turn can reach the page only through its
  // reconcile.
  bool owes_trailing_mark(std::optional<std::int64_t> turn_order) const;
  // The turn still ends on an unvoiced stop the reconcile must strip.
  bool should_strip_pause_punct(const SttToken& token) const;
  // The text formats to nothing but command output at its end.
  bool turn_ends_on_command_output(std::u32string_view text) const;
  // The streamed turn formatted like the reconcile; empty on any failure.
  std::u32string format_streamed_turn_text(const std::optional<std::u32string>& streamed) const;
  // The commit path's boundary casing on a reconcile text.
  std::u32string polish_casing(std::u32string_view text) const;
  bool turn_started_inside_numbered_list() const;

 private:
  void submit_seal(std::optional<std::int64_t> turn_order, std::int64_t emit_seq);

  TurnReconcileBuildHost& host_;
};

}  // namespace corvane
