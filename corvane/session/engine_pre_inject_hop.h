#pragma once
// The commit path's pre-inject hop over the engine: the prose test that
// gates the hop and the standalone spellcheck, the hop itself on the copy
// of a commit the path hands a hop worker (the formatter's verdict, or the
// pre-model text with the local rules, folded back into the commit), the
// once-per-session notice that verbatim formatting is unavailable, and the
// local resolution of bare spoken "colon", "period" and "quote" wherever
// no hop judges them. The hop is on in every mode, also with the disabled
// formatter (no proxy client, or the hop switched off): its pass-through
// applies the same local rules, and the session counts and times the
// "disabled" outcome like any other, while function-word turn heads are
// settled as ever.
//
// Every decision reads one immutable snapshot that the loop publishes
// (session start, `commands.configure`); each call takes it once. Log
// lines carry the path and the verdicts ("kind:source:verdict"), never the
// dictated text.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/commit/commit_ports.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/preinject/format_outcome.h"
#include "corvane/preinject/pre_inject_commands.h"
#include "corvane/preinject/pre_inject_decisions.h"
#include "corvane/preinject/pre_inject_driver.h"
#include "corvane/preinject/pre_inject_formatter.h"
#include "corvane/preinject/turn_head_port.h"
#include "corvane/records/injection_context.h"
#include "corvane/records/models.h"

namespace corvane {

// What the hop reaches outside the commit it works on.
struct PreInjectHopPorts {
  // Null: the disabled formatter.
  std::shared_ptr<PreInjectFormatter> formatter = {};
  // The commit's turn-timing stamp; none: not stamped.
  std::function<void(std::string_view commit_id, const CommitStageReport& report)> stamp_stage = {};
  // Schedules "pre_inject.unavailable" on the loop, fire-and-forget; none:
  // there is no loop.
  std::function<void(std::string message)> emit_unavailable = {};
  // Adopts a spellcheck the proxy ran inside the hop (text, corrections,
  // audit row, tracking); none: ignored.
  std::function<void(InjectCommit& commit, const FormatOutcome& outcome, std::u32string_view input_text,
                     std::int64_t started_at_ms)>
      adopt_combined_spellcheck = {};
  std::function<std::int64_t()> now_wall_ms = {};
  // Null: the port that carries no head.
  std::shared_ptr<TurnHeadPort> turn_heads = {};
};

class EnginePreInjectHop final : public PreInjectHop {
 public:
  // `context` outlives the hop.
  EnginePreInjectHop(const InjectionContextProvider& context, std::shared_ptr<const PreInjectSnapshot> snapshot,
                     PreInjectHopPorts ports = {});
  // Commands only, the disabled formatter and no ports.
  EnginePreInjectHop(const InjectionContextProvider& context, std::shared_ptr<const PreInjectCommandSnapshot> commands);

  // Loop only: the state the next decisions read.
  void publish(std::shared_ptr<const PreInjectSnapshot> snapshot);
  // The current snapshot with new commands.
  void publish(std::shared_ptr<const PreInjectCommandSnapshot> commands);
  std::shared_ptr<const PreInjectSnapshot> snapshot() const { return snapshot_.load(); }
  std::shared_ptr<const PreInjectCommandSnapshot> commands() const { return snapshot_.load()->commands; }
  // Session start: the notice may be sent again.
  void reset_session() { unavailable_emitted_.store(false); }

  bool commit_has_prose(std::u32string_view text) const override;
  // The hop for the commit's text; true when the proxy ran its spellcheck
  // inside it. Worker threads or the inject thread.
  bool apply(InjectCommit& commit) override;
  void resolve_locally(InjectCommit& commit, std::string_view reason) override;
  void refresh_turn_head_decision(const InjectCommit& commit) override;
  // The hop on a text that is no commit's (the reconcile's seam question),
  // over the same formatter, snapshot and caret. Blocking; never raises.
  std::optional<HopResult> run_hop(std::u32string_view text, const HopOptions& options) const;
  // The client hears once per verbatim session that verbatim formatting
  // is unavailable. Any thread.
  void notify_unavailable(const FormatOutcome& outcome);

  // After a hop: decides the candidates it returned without a position,
  // keeping every verdict it made.
  void finish_unjudged_candidates(InjectCommit& commit, std::string_view reason) const;
  // The turn reconcile's text judged against the text before the turn; the
  // very same value when nothing applies.
  FormattedText resolve_reconcile_ambiguity(const FormattedText& formatted, std::u32string_view turn_start_prev_text,
                                            std::string_view path = "reconcile") const;

  // Adopts `new_text` and its verdict positions (those inside it) as the
  // commit's ambiguous positions, carrying its command provenance across.
  static void merge_ambiguous_command_positions(InjectCommit& commit, std::u32string new_text,
                                                const std::vector<std::int64_t>& ambiguous_positions);
  // Verdict positions from a reply: integers only (no booleans, no reals),
  // anything else dropped.
  static std::vector<std::int64_t> positions_from_json(const base::Json& positions);
  // "[AMBIGUOUS_PUNCT] path=... verdicts=..." at info; nothing when empty.
  static void log_ambiguous_verdicts(std::string_view path, std::string_view verdicts);

 private:
  // A synchronous slice's own server-side hop, carried on the commit.
  void adopt_sync_slice_hop(InjectCommit& commit, const PreInjectSnapshot& snapshot);
  void notify_unavailable_for(const PreInjectSnapshot& snapshot, const FormatOutcome& outcome);
  // A lone head word asked about together with the words held back behind
  // it; only the head's casing comes back onto the commit.
  void judge_lone_head(InjectCommit& commit, std::u32string_view lookahead, const PreInjectSnapshot& snapshot);
  // The hop's stage timing; the answer's text only with the input it
  // differs from.
  void stamp_hop(const InjectCommit& commit, const FormatOutcome& outcome,
                 std::optional<std::u32string_view> input_text) const;

  const InjectionContextProvider& context_;
  std::atomic<std::shared_ptr<const PreInjectSnapshot>> snapshot_;
  PreInjectHopPorts ports_;
  std::atomic<bool> unavailable_emitted_{false};
};

}  // namespace corvane
