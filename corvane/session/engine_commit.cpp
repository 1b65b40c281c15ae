// The engine's commit side: numbering and hand-over of built commits, the
// commit path over the engine's components, and the app's acknowledgements.
#include "corvane/session/engine_commit.h"

#include <utility>

#include <boost/asio/post.hpp>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/postedit/llm_proxy_client.h"
#include "corvane/preinject/vestrel_pre_inject_formatter.h"
#include "corvane/records/text_provenance.h"
#include "corvane/records/command_values.h"
#include "corvane/session/engine_cut_marks.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_pre_inject.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/session/engine_turn_heads.h"
#include "corvane/stt/base_stt_client.h"
#include "corvane/stt/serving_socket_client.h"
#include "corvane/stt/socket_requests.h"

namespace corvane {

using engine_detail::logger;

// -- Ports -------------------------------------------------------------------------

SttSocketSpellcheck::SttSocketSpellcheck(std::shared_ptr<SttClient> client) : client_(std::move(client)) {}

std::shared_ptr<SocketSpellcheck> SttSocketSpellcheck::over(const std::shared_ptr<SttClient>& client) {
  if (!client || !serving_socket_client(*client)) return nullptr;
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<SocketSpellcheck>(new SttSocketSpellcheck(client));
}

// Forwards the text as UTF-8 to whichever socket serves at this moment. Callers can tell two
// failures apart by type: no serving socket gives SocketUnavailable, and a request that runs out
// of time becomes SocketSpellcheckTimeout. Other exceptions pass through unchanged.
base::Json SttSocketSpellcheck::request_spellcheck(std::u32string_view text,
                                                   const std::vector<std::string>& protected_terms,
                                                   double timeout_s) {
  // Asked afresh: a failover or a reused warm socket changes which socket
  // serves the session.
  BaseSttClient* serving = serving_socket_client(*client_);
  if (!serving) throw SocketUnavailable("no recognition socket serves the session");
  BaseSttClient& client = *serving;
  try {
    return client.request_spellcheck(base::u32_to_utf8(text), protected_terms, timeout_s);
  } catch (const SocketRequestTimeout& timeout) {
    throw SocketSpellcheckTimeout(timeout.what());
  }
}

// -- Commit side -------------------------------------------------------------------

EngineCommitSide::EngineCommitSide(Corvane::Impl& impl)
    : impl_(impl), clock_(impl.services.commit_clock ? impl.services.commit_clock : steady_loop_clock()) {
  const std::shared_ptr<LoopClock> clock = clock_;
  // Shared by the spellcheck, the hop and the commit path. The tracker is looked up by commit id
  // at each report, so a late stage is not simply booked on the current session's tracker.
  const auto stamp_stage = [&impl](std::string_view commit_id, const CommitStageReport& report) {
    impl.turn_timings.for_commit(commit_id)->on_commit_stage(commit_id, report);
  };

  // The sources are callables because their answers change after construction: start_session swaps
  // the socket, and replace_colon_command_mode swaps the registry. A value captured here would go
  // stale.
  CommitSpellcheck::Setup spell;
  spell.socket = [this] { return socket(); };
  if (const std::shared_ptr<HttpsSpellcheck> https = impl_.services.commit_https_spellcheck) {
    spell.https = [https] { return https; };
  }
  // Lower-case, distinct and sorted, as the corrector files them.
  spell.personal_term_words = [&impl] {
    return impl.text.phonetic_corrector ? impl.text.phonetic_corrector->snapshot_personal_term_words()
                                        : std::vector<std::string>{};
  };
  spell.registry = [&impl]() -> std::shared_ptr<const commands::CommandRegistry> {
    return impl.text.command_processor->shared_registry();
  };
  spell.macro_keyterms = [&impl] {
    std::vector<std::u32string> phrases;
    for (const std::string& phrase : impl.recognition.macro_keyterms) phrases.push_back(base::utf8_to_u32(phrase));
    return phrases;
  };
  spell.stamp_stage = stamp_stage;
  spell.audit = &impl_.reporting.spellcheck_audit;
  spell.clock = clock;
  spell.now_wall_ms = [] { return now_ms(); };
  spell.worker = workers_.get_executor();
  spell.loop = impl_.loop.get_executor();
  spellcheck_ = std::make_unique<CommitSpellcheck>(std::move(spell));

  // The setup takes raw pointers into the engine's text side and to turn_texts in this object, so
  // these must stay valid for as long as the emission can run.
  CommitEmission::Setup emit;
  emit.post_processor = impl_.text.post_processor.get();
  emit.list_tracker = &impl_.text.list_tracker;
  emit.caret = &impl_.text.caret_tracker;
  emit.turn_texts = &turn_texts;
  emit.turn_timing_for_commit = [&impl](std::string_view commit_id) { return impl.turn_timings.for_commit(commit_id); };
  emit.send = [&impl](const InjectCommit& commit) { impl.presence.commit_hold->emit_commit(commit); };
  emit.monotonic_s = [clock] { return clock->monotonic_s(); };
  emit.carried_out_typed_text = [&impl](std::u32string_view text) -> std::optional<std::u32string> {
    // The local shared_ptr keeps this registry alive through the lookup, even if the processor is
    // given another one meanwhile.
    const std::shared_ptr<const commands::CommandRegistry> registry = impl.text.command_processor->shared_registry();
    return registry ? registry->carried_out_typed_text(text) : std::nullopt;
  };
  emission_ = std::make_shared<CommitEmission>(std::move(emit));

  CommitPath::Setup path;
  path.spellcheck = spellcheck_.get();
  // The hop is built before results_ because the refresh_turn_head callback below needs it. The
  // hop's own adoption callback reaches results_ through this and reads it when a hop runs, by
  // which time it is filled.
  hop_ = make_pre_inject_hop(stamp_stage);
  path.hop = hop_;
  path.emitter = emission_;
  results_ = spellcheck_result_context(impl_.text.phonetic_corrector.get(), impl_.text.formatter.get(),
                                       &misspellings);
  // The head's casing verdict follows a spelling correction of the head.
  results_.refresh_turn_head = [hop = hop_](const InjectCommit& commit) { hop->refresh_turn_head_decision(commit); };
  // Handed on after refresh_turn_head is set, so that the commit path and the reconcile spellcheck
  // both receive a context with that callback.
  path.results = results_;
  reconcile_spellcheck_ = std::make_unique<ReconcileSpellcheck>(
      *spellcheck_, [hop = hop_](std::u32string_view text) { return hop->commit_has_prose(text); }, results_);
  path.stamp_stage = stamp_stage;
  path.clock = clock;
  path.loop = &impl_.loop;
  path.loop_running = [&impl] { return impl.lifecycle.loop_bound; };
  path.on_lost = [this](const InjectCommit&) { ++lost_commits_; };
  path.worker = hop_workers_.get_executor();
  // Its first session (gate, ledger, watchdog) comes with the first start.
  impl_.commit_path = std::make_shared<CommitPath>(std::move(path));

  // The app's acknowledgements land on the tracker that holds the commit
  // or the turn; anything but a map counts as an empty one.
  impl_.event_bus->set_inject_ack_callback([&impl](const std::string& commit_id,
                                                   const std::optional<base::Json>& timing) {
    const base::Json stamps = timing && timing->is_object() ? *timing : base::Json::object();
    impl.turn_timings.for_commit(commit_id)->on_commit_acked(commit_id, stamps);
  });
  impl_.event_bus->set_turn_reconcile_ack_callback([&impl](std::optional<std::int64_t> turn_order,
                                                           const std::optional<base::Json>& timing) {
    std::optional<std::int64_t> applied;
    if (timing && timing->is_object()) {
      const auto found = timing->find("applied_ts_ms");
      // Only a JSON integer in the 64-bit range is a time; a real or a text
      // is no stamp of the app's.
      if (found != timing->end() && found->is_number_integer()) applied = command_values::read_int(*found);
    }
    // Reported even without a usable time: an applied_ts_ms of 1500 is passed on as 1500, while
    // 1500.5 or the text "1500" leaves applied empty.
    impl.turn_timings.for_session()->on_reconcile_applied(turn_order, applied);
  });
}

// The pools are joined in the body because spellcheck_, hop_ and results_ are declared after them
// and would be destroyed first, while jobs could still be using them. Without a stop() before it,
// join() also waits for queued jobs; after stop_workers there is nothing left to wait for.
EngineCommitSide::~EngineCommitSide() {
  impl_.event_bus->set_inject_ack_callback({});
  impl_.event_bus->set_turn_reconcile_ack_callback({});
  workers_.join();
  hop_workers_.join();
}

// Runs inside the constructor, so it may use only what is set by then: clock_ comes from the
// initialiser list, and pre_inject_socket_ and pre_inject_stats_ from their default initialisers.
std::shared_ptr<EnginePreInjectHop> EngineCommitSide::make_pre_inject_hop(
    std::function<void(std::string_view, const CommitStageReport&)> stamp_stage) {
  // The formatter is built once for the engine's life, over the socket
  // first and the proxy client's HTTPS request otherwise.
  pre_inject_config_ = PreInjectFormatterConfig::from_env(impl_.services.getenv);
  std::shared_ptr<PreInjectClient> client;
  // The cast gives null both when there is no proxy client and when it offers no pre-inject
  // requests. The factory below then receives a null client.
  if (auto https = std::dynamic_pointer_cast<PreInjectClient>(impl_.services.vestrel_llm)) {
    // The lambda shares the slot and not a socket: start_session puts each new session's socket
    // into it, and this formatter, which is not rebuilt, finds it there at its next request.
    client = std::make_shared<SocketFirstPreInjectClient>(
        std::move(https), [slot = pre_inject_socket_] { return slot->get(); });
    logger().info("Pre-inject hop over the recognition socket when the proxy accepts it, HTTPS otherwise");
  }
  // Its breaker's cool-downs run on the commit path's clock.
  pre_inject_formatter_ = create_pre_inject_formatter(pre_inject_config_, std::move(client),
                                                      [clock = clock_] { return clock->monotonic_s(); });
  logger().info(
      "Pre-inject formatter backend={} (timeout={}ms); verbatim on/off comes from the client's no_auto_punctuation flag",
      pre_inject_formatter_->backend_name(), pre_inject_config_.timeout_ms);

  PreInjectHopPorts ports;
  ports.formatter = pre_inject_formatter_;
  ports.stamp_stage = std::move(stamp_stage);
  boost::asio::io_context& loop = impl_.loop;
  EventBus* const bus = impl_.event_bus.get();
  // The hop works on its own threads, so the event is posted to the loop instead of being emitted
  // in place. The message moves into the posted job, which runs after this call has returned.
  ports.emit_unavailable = [&loop, bus](std::string message) {
    boost::asio::post(loop, [bus, message = std::move(message)] { bus->emit_pre_inject_unavailable(message); });
  };
  ports.adopt_combined_spellcheck = [this](InjectCommit& commit, const FormatOutcome& outcome,
                                           std::u32string_view input_text, std::int64_t started_at_ms) {
    adopt_combined_hop_spellcheck(commit, outcome, input_text, started_at_ms, results_, *spellcheck_);
  };
  ports.now_wall_ms = [] { return now_ms(); };
  // Without a token path the turn_heads port stays unset, so the token path has to exist before
  // this object is constructed for the hop to get one.
  if (impl_.token_path) {
    // The hop's threads read the verbatim flag from the commit's snapshot:
    // the loop rewrites the engine's own at the next session's start.
    ports.turn_heads =
        std::make_shared<EngineTurnHeads>(impl_.token_path->turn_head_ledger(), impl_.token_path->turn_start());
  }
  // The hop starts with a snapshot of the present state, so it has one before the first
  // publish_pre_inject.
  return std::make_shared<EnginePreInjectHop>(
      impl_.text.caret_tracker, pre_inject_snapshot(impl_, pre_inject_stats_, pre_inject_config_.timeout_ms),
      std::move(ports));
}

void EngineCommitSide::publish_pre_inject() {
  hop_->publish(pre_inject_snapshot(impl_, pre_inject_stats_, pre_inject_config_.timeout_ms));
}

// Each pass works on the text the one before it left, so the order decides who wins. Say "teh
// smyth" was sent, the proxy passed back "the smyth", and the dictionary turns "smyth" into
// "Smythe": the commit ends as "the Smythe", and its corrections gain the proxy's entry first and
// the dictionary's second.
void adopt_combined_hop_spellcheck(InjectCommit& commit, const FormatOutcome& outcome, std::u32string_view input_text,
                                   std::int64_t started_at_ms, const SpellcheckResultContext& results,
                                   CommitSpellcheck& spellcheck) {
  if (!outcome.spellcheck_ran) return;
  std::vector<CorrectionDetail> symspell;
  for (const PreInjectCorrection& correction : outcome.spellcheck_corrections) {
    // A correction that comes without a reason is filed as "symspell"; one with a reason keeps it.
    symspell.push_back({correction.original, correction.corrected,
                        correction.reason.empty() ? std::string("symspell") : correction.reason});
  }
  // A pass-through's text is the proxy's spellchecked version of what was
  // sent; a model-formatted one was adopted already.
  if (!outcome.is_model_formatted() && !base::unicode::strip(outcome.text).empty()) {
    // A blank text from the proxy does not get this far, so it cannot wipe the commit's words.
    rewrite_commit_text(commit, outcome.text, "combined_hop_passthrough");
  }
  auto [corrected, dictionary] = apply_personal_dictionary_final_pass(commit.final_text, symspell, results);
  // Compared first, so that a dictionary pass that changes nothing causes no rewrite under this
  // reason.
  if (corrected != commit.final_text) rewrite_commit_text(commit, std::move(corrected), "combined_hop_personal_dict");
  commit.corrections.insert(commit.corrections.end(), symspell.begin(), symspell.end());
  commit.corrections.insert(commit.corrections.end(), dictionary.begin(), dictionary.end());
  StandaloneSpellcheck answer;
  answer.input_text = std::u32string(input_text);
  // This is the text after both passes, whereas the corrections listed next are the proxy's alone.
  // The dictionary's are found in commit.corrections.
  answer.corrected = commit.final_text;
  answer.corrections = correction_maps(symspell);
  answer.latency_ms = outcome.spellcheck_latency_ms;
  answer.started_at_ms = started_at_ms;
  // Comes last because it is given the commit itself, which by now has its final text and both
  // sets of corrections.
  spellcheck.finish_combined_hop_spellcheck(commit, answer);
}

std::map<std::u32string, std::u32string> EngineCommitSide::reconcile_canonical_mappings(
    const std::vector<std::u32string>& texts) const {
  // The qualification is needed: inside the class the member of the same name hides the free
  // function.
  return corvane::reconcile_canonical_mappings(texts, results_);
}

// Returns its own share of the pointer, so a worker in the middle of a request keeps its socket
// object alive while start_session puts another in place. The lock covers the copy and not the
// request.
std::shared_ptr<SocketSpellcheck> EngineCommitSide::socket() const {
  const std::lock_guard lock(socket_mutex_);
  return socket_;
}

void EngineCommitSide::reset_pre_inject_formatter() { pre_inject_formatter_->reset_session(); }

// The commit path's new session comes first, so that commits accepted afterwards are numbered from
// the new ledger. The per-session memories are emptied before the new session's sockets are put in
// place.
void EngineCommitSide::start_session(const std::shared_ptr<SttClient>& client) {
  impl_.commit_path->start_session();
  misspellings.reset();
  turn_texts.clear();
  // Created before the lock is taken, so that a worker calling socket() waits for the pointer swap
  // and not for this work. A factory among the services takes precedence over the client's own
  // socket.
  std::shared_ptr<SocketSpellcheck> socket =
      impl_.services.commit_socket_spellcheck ? impl_.services.commit_socket_spellcheck()
                                              : SttSocketSpellcheck::over(client);
  pre_inject_socket_->set(pre_inject_socket_of(client));
  // A new object instead of cleared counters: whoever still holds the old one keeps the old
  // session's figures. The publish below must follow, because the hop gets the statistics through
  // its snapshot.
  pre_inject_stats_ = std::make_shared<PreInjectFormatStats>();
  hop_->reset_session();
  publish_pre_inject();
  const std::lock_guard lock(socket_mutex_);
  socket_ = std::move(socket);
}

void EngineCommitSide::accept(InjectCommit commit) {
  CommitPath& path = *impl_.commit_path;
  // Before the first session there is no order to keep: the commit goes
  // out unnumbered.
  const std::shared_ptr<EmitSession> session = path.current_session();
  // A number given earlier is kept: a commit that arrives with 7 stays 7, while one with 0 takes
  // the ledger's next number.
  if (session && commit.emit_seq <= 0) commit.emit_seq = session->ledger->next_seq();
  // Decides how loop-owned state is reached below: directly when already on the loop, by a posted
  // job or not at all otherwise.
  const bool on_loop = impl_.loop.get_executor().running_in_this_thread();
  const std::string_view boundary = wire_value(commit.boundary_kind);

  // Nothing here is guarded: a failure reaches the producer before the
  // hand-over, and the watchdog skips the number.
  // The list tracker lives on the loop; a commit cut elsewhere keeps the
  // marker for the next one cut there.
  if (on_loop && commit.list_prefix.empty() && commit.list_markers.empty()) {
    const std::optional<std::u32string>& pending = impl_.text.list_tracker.pending_prefix();
    // Consuming takes the marker from the tracker, so it is done only for a commit that has
    // neither a prefix nor markers of its own and can therefore carry it.
    if (pending && !pending->empty()) commit.list_prefix = impl_.text.list_tracker.consume_prefix();
  }
  if (session && commit.emit_seq > 0) {
    // Recorded before the hand-over at the end, so the ledger knows the number's text and time
    // before the commit path can act on it.
    session->ledger->record_dispatch(commit.emit_seq, commit.final_text, std::string(boundary),
                                     clock_->monotonic_s());
  }
  if (on_loop) {
    impl_.text.context_ring.push(commit.final_text);
  } else {
    // The text is copied into the job because the commit is moved away below. The ring therefore
    // receives it some time after the dispatch, in the order the loop runs its jobs.
    impl_.loop_poster()([&impl = impl_, text = commit.final_text] { impl.text.context_ring.push(text); });
  }
  impl_.turn_timings.for_session()->on_commit_dispatched(commit.commit_id, boundary, commit.word_count,
                                                         commit.final_text);
  // Read out before the move: the order in which call arguments are evaluated is not fixed, so the
  // age should not be read beside std::move(commit).
  const std::int64_t buffer_age_ms = commit.buffer_age_ms_at_dispatch;
  path.on_commit(std::move(commit), buffer_age_ms);
}

void EngineCommitSide::accept_orphan(InjectCommit commit) {
  CommitPath& path = *impl_.commit_path;
  if (const std::shared_ptr<EmitSession> session = path.current_session(); session && commit.emit_seq <= 0) {
    // The number comes from the live session's ledger, so the orphan takes its place in the same
    // sequence as the new take's commits.
    commit.emit_seq = session->ledger->next_seq();
  }
  // The age is passed as 0, whatever buffer age the commit itself carries.
  path.on_commit(std::move(commit), 0);
}

// -- Stop flush host -------------------------------------------------------------

std::u32string EngineCommitSide::pending_raw_text() const { return impl_.text.buffer_mgr->pending().raw_text; }

std::int64_t EngineCommitSide::pending_word_count() const {
  return impl_.text.buffer_mgr->pending().approx_word_count;
}

bool EngineCommitSide::final_only_commits() const { return impl_.recognition.final_only_commits; }

// A client without a pause-report policy counts as off.
bool EngineCommitSide::pause_policy_on() const {
  const std::shared_ptr<SttClient>& client = impl_.recognition.stt_client;
  if (!client) return false;
  // An absent policy and a missing client both give false, so a caller cannot tell them from a
  // policy that is switched off.
  const std::optional<VadPauseReportPolicy> policy = client->vad_pause_policy();
  return policy && is_on(*policy);
}

bool EngineCommitSide::dez_endpointing() const { return impl_.recognition.dez_endpointing; }

void EngineCommitSide::note_turn_end() { impl_.text.buffer_mgr->note_turn_end(); }

void EngineCommitSide::commit_direct_manual() {
  // Calling an empty std::function would throw std::bad_function_call. The test turns that case
  // into a log entry and leaves the buffer as it is.
  if (!commit_direct_) {
    logger().error("Stop flush: no direct commit path is installed \u2014 {} pending word(s) stay in the buffer",
                   pending_word_count());
    return;
  }
  commit_direct_(BoundaryKind::MANUAL);
}

// Clears the pending words and the detector's holds but leaves the list tracker alone, which
// reset_list empties separately.
void EngineCommitSide::reset_buffer_and_holds() {
  impl_.text.buffer_mgr->reset();
  impl_.text.boundary_detector->reset_all_holds();
}

void EngineCommitSide::reset_list() { impl_.text.list_tracker.reset(); }

// Serves as an identity to compare, not as an object to call, and is null when there is no client.
const void* EngineCommitSide::current_client() const { return impl_.recognition.stt_client.get(); }

// The buffered words' own session wins, since the engine may have moved on to another: a buffer
// from "a" in an engine now at "b" gives "a", and a buffer without an id gives "b".
std::string EngineCommitSide::orphan_session_id() const {
  const std::string& buffered = impl_.text.buffer_mgr->pending().session_id;
  return buffered.empty() ? impl_.session.session_id : buffered;
}

void EngineCommitSide::judge_superseded_final(InjectCommit& commit, const SttToken& token, const void* stt_client) {
  // Without cut marks no judgement is made and the commit stays unchanged.
  if (impl_.cut_marks) impl_.cut_marks->judge_superseded_final(commit, token, stt_client);
}

bool EngineCommitSide::stop_flush_deferred() const { return impl_.stopping.stop_flush_deferred; }

void EngineCommitSide::set_stop_flush_deferred(bool deferred) { impl_.stopping.stop_flush_deferred = deferred; }

}  // namespace corvane
