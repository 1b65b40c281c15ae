#pragma once
// The commit path's pre-inject hop over the engine: the prose test that
// gates the hop and the standalone spellcheck, and the local resolution of
// bare spoken "colon", "period" and "quote" wherever no hop judges them.
// No hop request runs in this build (`active` is false), so every commit
// with a candidate is resolved here against the caret context. The backstop
// after a hop, the merge of verdict positions and the reconcile variant
// are here for the hop and the turn reconcile.
//
// Every decision reads one immutable command snapshot that the loop
// publishes; each call takes it once. Log lines carry the path and the
// verdicts ("kind:source:verdict"), never the dictated text.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/commit/commit_ports.h"
#include "corvane/records/injection_context.h"
#include "corvane/records/models.h"
#include "corvane/session/pre_inject_commands.h"

namespace corvane {

class EnginePreInjectHop final : public PreInjectHop {
 public:
  // `context` outlives the hop.
  EnginePreInjectHop(const InjectionContextProvider& context, std::shared_ptr<const PreInjectCommandSnapshot> commands);

  // Loop only: the state the next decisions read.
  void publish(std::shared_ptr<const PreInjectCommandSnapshot> commands);
  std::shared_ptr<const PreInjectCommandSnapshot> commands() const { return commands_.load(); }

  bool active() const override { return false; }
  bool commit_has_prose(std::u32string_view text) const override;
  // No request goes out: the commit is resolved as a skipped hop.
  bool apply(InjectCommit& commit) override;
  void resolve_locally(InjectCommit& commit, std::string_view reason) override;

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
  const InjectionContextProvider& context_;
  std::atomic<std::shared_ptr<const PreInjectCommandSnapshot>> commands_;
};

}  // namespace corvane
