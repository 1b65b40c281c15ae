#pragma once
// The ordered end of a turn on the UI link: a reconcile or a seal waits
// for its own number at the emit gate like a commit, so it leaves after
// every commit of its turn and before the next turn's. Once the gate turn
// is its own, the recogniser's revisions are laid over what the turn's
// commits actually typed, the reconcile spellcheck runs, and the head's
// casing is settled from the head commit's verdict, the closed-class rule
// or the seam hop. A failure on the way ends the task with nothing sent;
// the gate is released whatever happens. Loop only.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "corvane/commit/commit_emit_gate.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/link/event_bus.h"
#include "corvane/records/stream_spellcheck.h"
#include "corvane/turns/reconcile_injected_merge.h"
#include "corvane/turns/turn_head_ledger.h"
#include "corvane/turns/turn_seam_resolution.h"

namespace corvane {

// One turn's reconcile or seal, owned by its task.
struct TurnReconcileJob {
  std::optional<std::int64_t> turn_order = {};
  // Recogniser-only; empty for a seal.
  std::u32string text = {};
  std::set<std::int64_t> command_positions = {};
  std::int64_t emit_seq = 0;
  bool words_only = false;
  bool no_change = false;
  std::optional<TurnSeamRequest> seam_request = {};
  // Only the seam wanted this reconcile: a text that matches what was
  // typed goes out as a seal.
  bool seal_when_unchanged = false;
  // The streamed turn formatted like the reconcile.
  std::u32string streamed_text = {};
  std::optional<ProxySpellcheck> upstream_spellcheck = {};
  // The session whose turn it is, as the job was made: a next session may
  // have started by the time it is sent (empty: the current one's).
  std::string session_id = {};

  bool operator==(const TurnReconcileJob&) const = default;
};

// What the ordered task reaches of the engine.
class TurnReconcileEmitHost {
 public:
  virtual ~TurnReconcileEmitHost() = default;
  // The current session's gate; null: none, the task goes on at once.
  virtual std::shared_ptr<OrderedEmitGate> emit_gate() = 0;
  // The turn's typed commits joined, used up.
  virtual std::u32string take_injected_text(std::optional<std::int64_t> turn_order) = 0;
  virtual InjectedMergeResult apply_final_revisions(std::u32string_view streamed, std::u32string_view final_text,
                                                    std::u32string_view injected) = 0;
  // The reconcile spellcheck; fails open.
  virtual boost::asio::awaitable<std::pair<std::u32string, std::vector<std::int64_t>>> spellcheck_reconcile_text(
      std::u32string text, std::vector<std::int64_t> command_positions,
      std::optional<ProxySpellcheck> upstream) = 0;
  virtual std::optional<TurnHeadDecision> turn_head_decision_for(std::optional<std::int64_t> turn_order) = 0;
  // Never raises but cancellation.
  virtual boost::asio::awaitable<TurnSeamResolution> resolve_turn_seam(TurnSeamRequest request) = 0;
  virtual void on_reconcile(const ReconcileStamp& stamp) = 0;
  // Throws when there is no current session.
  virtual std::string session_id() const = 0;
  virtual void emit_turn_reconcile(const TurnReconcileEvent& event) = 0;
};

class TurnReconcileEmitter {
 public:
  explicit TurnReconcileEmitter(TurnReconcileEmitHost& host) : host_(host) {}

  boost::asio::awaitable<void> emit_ordered(TurnReconcileJob job);

 private:
  // The text to send, laid over what was typed and with its head settled.
  boost::asio::awaitable<void> settle_text(TurnReconcileJob& job);
  void settle_head_from_decision(TurnReconcileJob& job, const TurnHeadDecision& decision);
  boost::asio::awaitable<void> settle_head_by_seam(TurnReconcileJob& job,
                                                   const std::optional<TurnHeadDecision>& decision);
  void send(const TurnReconcileJob& job);

  TurnReconcileEmitHost& host_;
};

}  // namespace corvane
