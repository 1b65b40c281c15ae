#pragma once
// The engine's end of a recogniser turn with turn replace on: the
// reconcile builder and the ordered reconcile/seal task over the engine's
// token path (the turn's start, its head verdict), commit side (the emit
// gate's numbers, the typed commits, the reconcile spellcheck, the hop
// workers) and UI link. The token intake calls it on the loop; each
// ordered task runs in the session task group.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/session/engine.h"
#include "corvane/session/engine_turn_heads.h"
#include "corvane/session/engine_turn_seam_hop.h"
#include "corvane/session/turn_reconcile_builder.h"
#include "corvane/session/turn_reconcile_emitter.h"

namespace corvane {

// The name of each turn's reconcile or seal task in the session's tasks.
inline constexpr std::string_view kTurnReconcileTaskName = "turn_reconcile";

class EngineTurnReconcile final : private TurnReconcileBuildHost, private TurnReconcileEmitHost {
 public:
  // The token path and the commit side of `impl` must exist and outlive
  // this.
  explicit EngineTurnReconcile(Corvane::Impl& impl);

  TurnReconcileBuilder& builder() { return builder_; }
  TurnReconcileEmitter& emitter() { return emitter_; }

 private:
  // TurnReconcileBuildHost
  bool turn_replace_enabled() const override;
  bool verbatim() const override;
  FormattedText format_tagged(std::u32string_view text) const override;
  bool has_formatter() const override;
  RunCanonicalizer canonicalizer() const override;
  FormattedText resolve_reconcile_ambiguity(const FormattedText& formatted, std::string_view path) const override;
  TurnStart& turn_start() override;
  bool turn_seam_may_apply(std::u32string_view turn_text) const override;
  std::optional<TurnSeamRequest> turn_seam_request(std::optional<std::int64_t> turn_order, std::u32string_view text,
                                                   const std::set<std::int64_t>& positions) override;
  TurnCutMarks& cut_marks() override;
  std::int64_t next_emit_seq() override;
  void on_reconcile(const ReconcileStamp& stamp) override;
  void submit(TurnReconcileJob job) override;

  // TurnReconcileEmitHost
  std::shared_ptr<OrderedEmitGate> emit_gate() override;
  std::u32string take_injected_text(std::optional<std::int64_t> turn_order) override;
  InjectedMergeResult apply_final_revisions(std::u32string_view streamed, std::u32string_view final_text,
                                            std::u32string_view injected) override;
  boost::asio::awaitable<std::pair<std::u32string, std::vector<std::int64_t>>> spellcheck_reconcile_text(
      std::u32string text, std::vector<std::int64_t> command_positions,
      std::optional<ProxySpellcheck> upstream) override;
  std::optional<TurnHeadDecision> turn_head_decision_for(std::optional<std::int64_t> turn_order) override;
  boost::asio::awaitable<TurnSeamResolution> resolve_turn_seam(TurnSeamRequest request) override;
  std::string session_id() const override;
  void emit_turn_reconcile(const TurnReconcileEvent& event) override;

  Corvane::Impl& impl_;
  EngineTurnHeads heads_;
  std::shared_ptr<EngineTurnSeamHop> seam_hop_;
  TurnReconcileBuilder builder_{*this};
  TurnReconcileEmitter emitter_{*this};
};

}  // namespace corvane
