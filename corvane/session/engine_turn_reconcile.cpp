/*
 * Connects the reconcile builder and emitter to the engine, which they reach through the two host
 * interfaces implemented here. While building on the loop, the builder reads the turn's start,
 * formatter, seam and emit number through these methods, and submit turns the finished job into a
 * session task. That task runs the emitter, which calls back for the gate, the typed text, the
 * final revisions, the spellcheck and the seam's answer before the event goes out. Little state is
 * held here: most calls read the engine's parts afresh, so they see the session as it is at that
 * moment.
 */
#include "corvane/session/engine_turn_reconcile.h"

#include <stdexcept>
#include <utility>

#include "corvane/commit/commit_intake.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_cut_marks.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"

namespace corvane {

EngineTurnReconcile::EngineTurnReconcile(Corvane::Impl& impl)
    : impl_(impl),
      heads_(impl.token_path->turn_head_ledger(), impl.token_path->turn_start(),
             [&impl] { return impl.text.no_auto_punct_active; }) {
  // builder_ and emitter_ are already constructed when this body runs, so their constructors must
  // not call back into seam_hop_, which is still null.
  TurnSeamHopSetup setup;
  EngineCommitSide& side = *impl.commit_side;
  setup.run_hop = [&side](std::u32string_view text, const HopOptions& options) {
    return side.pre_inject_hop().run_hop(text, options);
  };
  setup.caret = &impl.text.caret_tracker;
  // Captures a reference to the turn's start, so prev_text is read when a request is built and not
  // when the engine is set up.
  setup.text_before_turn = [&start = impl.token_path->turn_start()] { return start.prev_text(); };
  setup.worker = side.hop_worker();
  setup.clock = side.loop_clock();
  // Must be owned by a shared_ptr: resolve calls shared_from_this, which throws on an object held
  // any other way.
  seam_hop_ = std::make_shared<EngineTurnSeamHop>(std::move(setup));
}

// -- Building ------------------------------------------------------------------

bool EngineTurnReconcile::turn_replace_enabled() const { return impl_.recognition.turn_replace_enabled; }

bool EngineTurnReconcile::verbatim() const { return impl_.text.no_auto_punct_active; }

// Without a formatter the text comes back as plain; has_formatter tells that case from a formatter
// that changed nothing.
FormattedText EngineTurnReconcile::format_tagged(std::u32string_view text) const {
  if (!impl_.text.formatter) return FormattedText::from_plain(std::u32string(text));
  return impl_.text.formatter->format_tagged(text);
}

bool EngineTurnReconcile::has_formatter() const { return impl_.text.formatter != nullptr; }

// An empty function means there is no command processor, so test it before calling. Otherwise the
// lambda holds the registry itself and does not go back to impl_ when it runs.
RunCanonicalizer EngineTurnReconcile::canonicalizer() const {
  if (!impl_.text.command_processor) return {};
  return [registry = impl_.text.command_processor->shared_registry()](const std::vector<std::u32string>& words) {
    return registry->canonical_command_key(words);
  };
}

FormattedText EngineTurnReconcile::resolve_reconcile_ambiguity(const FormattedText& formatted,
                                                               std::string_view path) const {
  return impl_.commit_side->pre_inject_hop().resolve_reconcile_ambiguity(
      formatted, impl_.token_path->turn_start().prev_text(), path);
}

TurnStart& EngineTurnReconcile::turn_start() { return impl_.token_path->turn_start(); }

TurnCutMarks& EngineTurnReconcile::cut_marks() { return *impl_.cut_marks; }

bool EngineTurnReconcile::turn_seam_may_apply(std::u32string_view turn_text) const {
  return heads_.turn_seam_may_apply(turn_text);
}

// Classifies the seam from the texts alone; the verbatim flag is consulted in turn_seam_may_apply,
// not here.
std::optional<TurnSeamRequest> EngineTurnReconcile::turn_seam_request(std::optional<std::int64_t> turn_order,
                                                                      std::u32string_view text,
                                                                      const std::set<std::int64_t>& positions) {
  return seam_hop_->request(turn_order, text, positions);
}

// The commits' own counter, so that the reconcile leaves behind every
// commit of its turn.
std::int64_t EngineTurnReconcile::next_emit_seq() {
  // Either the commit path or its session may be absent; the number is then 0.
  const std::shared_ptr<EmitSession> session = impl_.commit_path ? impl_.commit_path->current_session() : nullptr;
  return session ? session->ledger->next_seq() : 0;
}

// for_session installs a default tracker when there is none, so its result needs no null check.
void EngineTurnReconcile::on_reconcile(const ReconcileStamp& stamp) {
  impl_.turn_timings.for_session()->on_reconcile(stamp);
}

void EngineTurnReconcile::submit(TurnReconcileJob job) {
  // With no loop bound the job is dropped without a log line or an error.
  if (!impl_.lifecycle.loop_bound) return;
  // Stamped before the task is spawned, so the job keeps the session it was submitted in even if
  // another starts before it runs.
  job.session_id = impl_.session.session_id;
  // The task owns its job but holds this as a bare pointer, so this object must outlive the tasks
  // spawned here.
  impl_.lifecycle.session_tasks.spawn(
      std::string(kTurnReconcileTaskName), [this, job = std::move(job)](base::CancelToken) { return emitter_.emit_ordered(job); });
}

// -- The ordered task -------------------------------------------------------------

std::shared_ptr<OrderedEmitGate> EngineTurnReconcile::emit_gate() {
  const std::shared_ptr<EmitSession> session = impl_.commit_path ? impl_.commit_path->current_session() : nullptr;
  return session ? session->gate : nullptr;
}

std::u32string EngineTurnReconcile::take_injected_text(std::optional<std::int64_t> turn_order) {
  return impl_.commit_side->turn_texts.take(turn_order);
}

InjectedMergeResult EngineTurnReconcile::apply_final_revisions(std::u32string_view streamed,
                                                               std::u32string_view final_text,
                                                               std::u32string_view injected) {
  // The mappings are looked up over all three texts together, so a spelling that occurs in just
  // one of them is still covered.
  const MisspellingMap canonical = impl_.commit_side->reconcile_canonical_mappings(
      {std::u32string(streamed), std::u32string(final_text), std::u32string(injected)});
  // The qualification is needed: inside the class the plain name finds this three-argument method
  // and hides the free function.
  return corvane::apply_final_revisions(streamed, final_text, injected, canonical);
}

boost::asio::awaitable<std::pair<std::u32string, std::vector<std::int64_t>>>
EngineTurnReconcile::spellcheck_reconcile_text(std::u32string text, std::vector<std::int64_t> command_positions,
                                               std::optional<ProxySpellcheck> upstream) {
  return impl_.commit_side->reconcile_spellcheck().spellcheck_reconcile_text(
      std::move(text), std::move(command_positions), std::move(upstream));
}

// The same ledger that heads_ was built on, looked up by turn.
std::optional<TurnHeadDecision> EngineTurnReconcile::turn_head_decision_for(std::optional<std::int64_t> turn_order) {
  return impl_.token_path->turn_head_ledger().decision_for(turn_order);
}

boost::asio::awaitable<TurnSeamResolution> EngineTurnReconcile::resolve_turn_seam(TurnSeamRequest request) {
  return seam_hop_->resolve(std::move(request));
}

// Reads the live id and throws when it is empty, so a caller outside a session gets an error and
// not a blank id.
std::string EngineTurnReconcile::session_id() const {
  if (impl_.session.session_id.empty()) throw std::runtime_error("no current session");
  return impl_.session.session_id;
}

void EngineTurnReconcile::emit_turn_reconcile(const TurnReconcileEvent& event) {
  impl_.presence.commit_hold->emit_turn_reconcile(event);
}

}  // namespace corvane
