/*
 * Carries a cut commit through the pre-inject hop and spellcheck to an emit in `emit_seq` order.
 * on_commit picks the route by calling thread: spellcheck_and_inject as a loop task, or
 * run_thread_path on the producer's thread; both end in ordered_inject, which waits on the
 * session's gate, emits and advances it. start_session must have run first for ordering to exist,
 * since the gate, ledger and watchdog belong to the session. The session pointer is shared between
 * threads under session_mutex_, while the task map and its id counter have no lock and rely on
 * being used from the loop. Stages leave audit rows through the spellcheck object, also for
 * failed, dropped and timed-out numbers.
 */
#include "corvane/commit/commit_intake.h"

#include <chrono>
#include <exception>
#include <future>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "base/failure.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/worker_call.h"
#include "corvane/commit/commit_log.h"
#include "corvane/format/spellcheck_labels.h"
#include "corvane/format/spellcheck_merge.h"
#include "corvane/records/text_provenance.h"

namespace corvane {
namespace {

using commit_detail::start_on_worker;
using commit_detail::wait_call;
using commit_log::logger;

// Counts the changes from whitespace to non-whitespace, so runs of spaces add nothing: "ab  cd"
// gives 2, "- a" also gives 2 because punctuation counts as a word, and empty or blank text gives
// 0.
std::int64_t count_words(std::u32string_view text) {
  std::int64_t words = 0;
  bool in_word = false;
  for (const char32_t c : text) {
    const bool space = base::unicode::is_whitespace(c);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// Stops at the first letter; empty text and text of digits or punctuation alone give false, which
// should_run_spellcheck uses to skip such commits.
bool has_letter(std::u32string_view text) {
  for (const char32_t c : text) {
    if (base::unicode::is_letter(c)) return true;
  }
  return false;
}

// Keeps what stands before the first ": " of the description: "timeout: host: gone" becomes
// "timeout". A description without that separator is returned whole.
std::string failure_type(const std::exception_ptr& error) {
  const std::string described = base::describe_failure(error);
  const std::size_t colon = described.find(": ");
  return colon == std::string::npos ? described : described.substr(0, colon);
}

// Ends a number's bookkeeping however the ordered emit ends.
struct LedgerCleanup {
  // Held by reference, so the session that owns the ledger must outlive this object.
  // ordered_inject ensures that by keeping the session pointer as a parameter in its coroutine
  // frame.
  EmitSeqLedger& ledger;
  std::int64_t seq;
  ~LedgerCleanup() { ledger.erase(seq); }
};

}  // namespace

CommitPath::CommitPath(Setup setup) : setup_(std::move(setup)) {
  // The fallback has to be set on the member, as the parameter was moved from. Later code
  // dereferences the clock without a null check.
  if (!setup_.clock) setup_.clock = steady_loop_clock();
}

// Asks the loop tasks to cancel and halts the watchdog, without waiting for either. The guarded
// callbacks test whether alive_ has expired, which happens after this body: alive_ is declared
// last and so is destroyed before inflight_, session_ and setup_. Keep it last when adding
// members.
CommitPath::~CommitPath() {
  *alive_ = false;
  for (auto& [id, task] : inflight_) task.cancel();
  const std::lock_guard lock(session_mutex_);
  if (session_ && session_->watchdog) session_->watchdog->halt();
}

// -- Sessions ------------------------------------------------------------------

std::shared_ptr<EmitSession> CommitPath::start_session() {
  auto session = std::make_shared<EmitSession>();
  // The hooks capture the ledger and not the session. The session owns the watchdog, which is
  // given the hooks, so capturing the session would close a reference cycle and keep all of them
  // alive.
  const std::shared_ptr<EmitSeqLedger> ledger = session->ledger;
  EmitWatchdog::Hooks hooks;
  hooks.highest_dispatched_seq = [ledger] { return ledger->highest_dispatched(); };
  hooks.dispatch_mono = [ledger](std::int64_t seq) { return ledger->dispatch_mono(seq); };
  std::weak_ptr<bool> alive = alive_;
  hooks.on_emit_timeout = [this, alive, ledger](std::int64_t seq, double elapsed_s,
                                                std::string kind) -> boost::asio::awaitable<void> {
    // `this` may be used only after this check, because the watchdog can be held elsewhere, for
    // example after detach_watchdog, and outlive the path.
    if (alive.expired()) co_return;
    co_await on_emit_timeout(*ledger, seq, elapsed_s, std::move(kind));
  };
  session->watchdog = std::make_shared<EmitWatchdog>(session->gate, std::move(hooks), setup_.clock,
                                                     setup_.watchdog_limits);
  // Without a loop the watchdog exists but is not started, so nothing times out a stuck number in
  // that session.
  if (setup_.loop) session->watchdog->start(setup_.loop->get_executor());

  std::shared_ptr<EmitSession> previous;
  {
    const std::lock_guard lock(session_mutex_);
    // Only the swap happens under the lock; the old session is dealt with afterwards, so other
    // threads calling current_session are not held up by its shutdown.
    previous = std::exchange(session_, session);
  }
  if (previous && previous->watchdog && setup_.loop) {
    // Its session was not stopped through the stop phases: stopped and
    // forgotten here.
    const std::shared_ptr<EmitWatchdog> old = std::exchange(previous->watchdog, nullptr);
    // The task's own pointer keeps the old watchdog alive until stop() has finished, since the
    // previous session has just given up its pointer.
    base::spawn_task(setup_.loop->get_executor(), "emit_watchdog_stop",
                     [old](base::CancelToken) -> boost::asio::awaitable<void> { co_await old->stop(); });
  }
  return session;
}

// The returned pointer shares ownership, so a commit that took it keeps its gate and ledger even
// when start_session installs a new session meanwhile.
std::shared_ptr<EmitSession> CommitPath::current_session() const {
  const std::lock_guard lock(session_mutex_);
  return session_;
}

// The session stays current and keeps its gate and ledger; only the watchdog leaves it. A second
// call returns null, and neither start_session nor the destructor will then stop that watchdog, so
// this becomes the caller's duty.
std::shared_ptr<EmitWatchdog> CommitPath::detach_watchdog() {
  const std::lock_guard lock(session_mutex_);
  if (!session_) return nullptr;
  return std::exchange(session_->watchdog, nullptr);
}

// Returns copies of the handles, so the caller can wait on them while finished tasks remove
// themselves from the map. Ordered emits started for producer threads are not listed, because
// run_thread_path does not register them.
std::vector<base::TaskHandle> CommitPath::inflight_commit_tasks() const {
  std::vector<base::TaskHandle> tasks;
  for (const auto& [id, task] : inflight_) tasks.push_back(task);
  return tasks;
}

// -- Intake ----------------------------------------------------------------------

void CommitPath::on_commit(InjectCommit commit, std::int64_t buffer_age_ms) {
  // The gate that sequenced the commit travels with it.
  std::shared_ptr<EmitSession> session = current_session();
  // The thread decides the route because the thread path blocks: on the loop's own thread it would
  // wait for an emit that only this loop can run. A path without a loop also takes the thread
  // route, which reports the commit as lost.
  if (setup_.loop && setup_.loop->get_executor().running_in_this_thread()) {
    const std::uint64_t id = next_task_id_++;
    std::weak_ptr<bool> alive = alive_;
    base::TaskHandle task = base::spawn_task(
        setup_.loop->get_executor(), "commit " + commit.commit_id,
        [this, commit = std::move(commit), buffer_age_ms, session](base::CancelToken token) mutable
        -> boost::asio::awaitable<void> {
          co_await spellcheck_and_inject(std::move(commit), buffer_age_ms, std::move(session), std::move(token));
        },
        [this, id, alive](const base::TaskHandle& done) {
          // The map belongs to the path, so it must not be touched once the path is gone.
          if (alive.expired()) return;
          inflight_.erase(id);
          // A cancelled task ends silently, as cancelling is part of normal shutdown; other errors
          // would go unnoticed without this log line.
          if (done.error() && !done.cancelled()) {
            logger().error("commit task failed\n{}", base::describe_failure(done.error()));
          }
        });
    // The done callback erases this id, so the entry has to be in the map before that callback
    // runs; otherwise a finished task would stay listed.
    inflight_.emplace(id, std::move(task));
    return;
  }
  run_thread_path(std::move(commit), buffer_age_ms, std::move(session));
}

// Works in three guarded steps: hop, spellcheck, then a hand-over to the loop with a bounded wait.
// An exception in either of the first two is logged and audited, and the commit moves on to the
// next step.
void CommitPath::run_thread_path(InjectCommit commit, std::int64_t buffer_age_ms,
                                 std::shared_ptr<EmitSession> session) {
  CommitSpellcheck& spellcheck = *setup_.spellcheck;
  // Stays false when the hop throws, so a failed hop still lets the commit have its standalone
  // spellcheck.
  bool combined_ran = false;
  // Copied before the hop can rewrite the commit, so that a failure row can show the text the
  // stage was given. checked_text does the same for the spellcheck step.
  const std::u32string cut_text = commit.final_text;
  try {
    if (setup_.hop->commit_has_prose(commit.final_text)) {
      combined_ran = setup_.hop->apply(commit);
    } else {
      // Text without prose skips the full hop and is resolved in place; combined_ran stays false,
      // so the spellcheck below still decides for itself whether to run.
      setup_.hop->resolve_locally(commit, PreInjectHop::local_resolution_reason());
    }
  } catch (...) {
    logger().warning("pre-inject hop failed (sync path) \u2014 keeping the text as cut [commit={}]\n{}",
                     commit.commit_id, base::describe_failure(std::current_exception()));
    record_stage_failure(commit, cut_text, "pre_inject", std::current_exception());
  }
  const std::u32string checked_text = commit.final_text;
  try {
    // Asks for an upstream spellcheck only if the commit does not already carry one, so a request
    // made earlier is not repeated.
    if (!commit.upstream_spellcheck && needs_standalone_spellcheck(commit, combined_ran)) {
      commit.upstream_spellcheck = spellcheck.request_proxy_spellcheck(commit.final_text);
    }
    // Tested again because the request above may have yielded nothing. Once this branch is taken,
    // an empty answer leaves the text as it is and the HTTPS branch is not tried.
    if (commit.upstream_spellcheck && needs_standalone_spellcheck(commit, combined_ran)) {
      if (auto answer = spellcheck.proxy_spellcheck_for_commit(commit, commit.final_text)) {
        adopt_standalone_spellcheck(commit, *answer);
      }
    } else if (!spellcheck.has_proxy_client()) {
      // Without a proxy client needs_standalone_spellcheck is false, so this branch is what leaves
      // a trace of the missing check.
      spellcheck.record_no_proxy_client(commit);
    } else if (setup_.loop && needs_standalone_spellcheck(commit, combined_ran)) {
      thread_https_spellcheck(commit);
    }
  } catch (...) {
    logger().warning("spellcheck failed (sync path) \u2014 passing through uncorrected [commit={}]\n{}",
                     commit.commit_id, base::describe_failure(std::current_exception()));
    record_stage_failure(commit, checked_text, "spellcheck", std::current_exception());
  }

  // An absent loop_running counts as running, so only a callback that returns false blocks the
  // hand-over here. Posting to a loop that does not run would leave this thread waiting for the
  // full bound.
  if (!setup_.loop || setup_.loop->stopped() || (setup_.loop_running && !setup_.loop_running())) {
    // Nothing can carry the frame: no loop runs to emit it or to advance a
    // gate, so no order can be kept or broken.
    logger().error("ordered inject failed (sync path) \u2014 no event loop, commit={} seq={} not emitted (lost)",
                   commit.commit_id, commit.emit_seq);
    // Called on the producer's thread, so the owner's handler must cope with calls from outside
    // the loop.
    if (setup_.on_lost) setup_.on_lost(commit);
    return;
  }
  // Shared between this thread and the loop, since either may finish first: after a timed-out wait
  // the loop still has a valid promise to fulfil.
  auto finished = std::make_shared<std::promise<std::exception_ptr>>();
  std::future<std::exception_ptr> outcome = finished->get_future();
  std::weak_ptr<bool> alive = alive_;
  // Copied now because the commit is moved into the posted handler, and the log lines below still
  // need its id.
  const std::string commit_id = commit.commit_id;
  boost::asio::post(*setup_.loop, [this, alive, finished, commit = std::move(commit), buffer_age_ms,
                                   session = std::move(session)]() mutable {
    if (alive.expired()) {
      // The promise is fulfilled here too, or the producer would sit out the whole bound for a
      // path that no longer exists.
      finished->set_value(nullptr);
      return;
    }
    base::spawn_task(
        setup_.loop->get_executor(), "ordered inject " + commit.commit_id,
        [this, commit = std::move(commit), buffer_age_ms, session](base::CancelToken token) mutable
        -> boost::asio::awaitable<void> {
          co_await ordered_inject(std::move(commit), buffer_age_ms, std::move(session), std::move(token));
        },
        [finished](const base::TaskHandle& done) { finished->set_value(done.error()); });
  });
  // Bounded: the watchdog releases a stuck number long before, so only a
  // wedged loop runs into it; the commit then stays with the loop and is
  // never re-emitted around the gate.
  if (outcome.wait_for(std::chrono::duration<double>(setup_.thread_wait_bound_s)) != std::future_status::ready) {
    logger().error("ordered inject did not finish within {:.1f}s (sync path) \u2014 leaving commit={} to the loop",
                   setup_.thread_wait_bound_s, commit_id);
    return;
  }
  // The error travels as the future's value, so get() hands it over instead of throwing it. Null
  // means that the task ended without an error.
  const std::exception_ptr error = outcome.get();
  if (error && !base::is_cancellation(error)) {
    // The emit was reached and failed after the gate advanced: emitting
    // again here would duplicate or reorder it.
    logger().error("ordered inject failed (sync path) \u2014 not re-emitting commit={}\n{}", commit_id,
                   base::describe_failure(error));
  }
}

// Runs one blocking HTTPS spellcheck within kSpellcheckBudgetS and applies the answer to the
// commit. Failures end in an audit row and not in an exception, so the caller goes on to the
// ordered emit with the commit.
void CommitPath::thread_https_spellcheck(InjectCommit& commit) {
  CommitSpellcheck& spellcheck = *setup_.spellcheck;
  const std::shared_ptr<HttpsSpellcheck> https = spellcheck.setup().https ? spellcheck.setup().https() : nullptr;
  const std::u32string input = commit.final_text;
  const std::int64_t started_at_ms = spellcheck.now_wall_ms();
  // The duration comes from the steady clock, which a change of the system time cannot bend; the
  // wall time above only dates the row.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed_ms = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  SpellcheckOutcome row;
  row.input_text = input;
  row.started_at_ms = started_at_ms;
  try {
    // Thrown on purpose inside the try, so that a missing client takes the same recording route as
    // a failed request.
    if (!https) throw std::logic_error("no proxy client configured");
    HttpsSpellcheckAnswer answer = https->spellcheck_sync(input, kSpellcheckBudgetS, spellcheck.protected_terms_for(input));
    row.latency_ms = elapsed_ms();
    // An answer that changes nothing skips the results step but is still finished below, so the
    // check is recorded as done.
    if (!answer.corrections.empty() || answer.corrected_text != input) {
      apply_spellcheck_results(commit, answer.corrected_text, correction_details(answer.corrections), nullptr,
                               setup_.results);
    }
    StandaloneSpellcheck finished;
    finished.input_text = input;
    finished.corrected = answer.corrected_text;
    // Moved only after correction_details has read the corrections above; moving them earlier
    // would apply an empty list.
    finished.corrections = std::move(answer.corrections);
    finished.latency_ms = row.latency_ms;
    finished.started_at_ms = started_at_ms;
    spellcheck.finish_standalone_spellcheck(commit, finished);
    return;
  } catch (...) {
    row.latency_ms = elapsed_ms();
    spellcheck.record_https_failure(commit, std::move(row), std::current_exception(),
                                    CommitSpellcheck::HttpsPath::kProducerThread);
  }
}

// -- Loop path ---------------------------------------------------------------------

bool CommitPath::should_run_spellcheck(const InjectCommit& commit) const {
  // A commit from a sync slice whose hop status is "ok" or "noop" is not checked again. With
  // another status, such as an error, it goes on to the text tests.
  if (commit.from_sync_slice && (commit.pre_inject_status == "ok" || commit.pre_inject_status == "noop")) {
    return false;
  }
  const std::u32string_view text = base::unicode::strip(commit.final_text);
  if (!has_letter(text)) return false;
  // A parameterized command names its target as the document spells it.
  if (setup_.spellcheck->command_starter(text)) return true;
  return setup_.hop->commit_has_prose(text);
}

// The cheap tests come first, and the text is examined only if they pass. Callers that do not know
// the hop's outcome yet pass false for combined_ran.
bool CommitPath::needs_standalone_spellcheck(const InjectCommit& commit, bool combined_ran) const {
  // Only with a proxy client, whichever source then answers first.
  return !combined_ran && setup_.spellcheck->has_proxy_client() && should_run_spellcheck(commit);
}

boost::asio::awaitable<bool> CommitPath::hop_on_copy(InjectCommit& commit) {
  // The worker rewrites its own copy while the loop may still read the
  // commit for an audit row; the result is applied here, on the loop.
  // Made apart from the co_await: g++ 12 mishandles a lambda's init-capture
  // in a full-expression that also awaits.
  std::function<std::pair<InjectCommit, bool>()> hop = [hop = setup_.hop, copy = commit]() mutable {
    // The closure owns the copy and shares the hop, so the worker touches neither the path nor the
    // caller's commit.
    const bool combined = hop->apply(copy);
    return std::pair{std::move(copy), combined};
  };
  auto call = co_await start_on_worker(setup_.worker, std::move(hop));
  co_await wait_call(call, *setup_.clock, std::nullopt);
  // Rethrown before anything is assigned, so after a failed hop the caller's commit still has the
  // text it had.
  if (call->error) std::rethrow_exception(call->error);
  auto& [hopped, combined] = *call->value;
  // The spellcheck side owns the verdict it may have stored meanwhile.
  hopped.upstream_spellcheck = std::move(commit.upstream_spellcheck);
  commit = std::move(hopped);
  co_return combined;
}

// Runs the hop on the worker and the spellcheck as a second loop task side by side, then merges
// them and enters the ordered emit. Text without prose takes a plain sequence instead: local
// resolution, then spellcheck.
boost::asio::awaitable<void> CommitPath::spellcheck_and_inject(InjectCommit commit, std::int64_t buffer_age_ms,
                                                               std::shared_ptr<EmitSession> session,
                                                               base::CancelToken token) {
  // The steps report network failures as results; anything else they raise
  // ends the task before the ordered emit, and the watchdog skips the
  // number.
  CommitSpellcheck& spellcheck = *setup_.spellcheck;
  // A copy, because the hop replaces the commit while the spellcheck and the later merge still
  // need the text as it was at the start.
  const std::u32string input_text = commit.final_text;
  const bool takes_hop = setup_.hop->commit_has_prose(input_text);
  // Decided before the hop's result is known. If the hop then reports a combined run, the answer
  // fetched in parallel is dropped at the merge below; that is the price of not waiting for the
  // hop first.
  const bool needed = needs_standalone_spellcheck(commit, false);

  if (takes_hop) {
    auto answer = std::make_shared<std::optional<StandaloneSpellcheck>>();
    base::TaskHandle spell_task;
    if (needed) {
      const boost::asio::any_io_executor loop = co_await boost::asio::this_coro::executor;
      spell_task = base::spawn_task(loop, "spellcheck " + commit.commit_id,
                                    [&, answer](base::CancelToken) -> boost::asio::awaitable<void> {
                                      *answer = co_await spellcheck.spellcheck_commit_text(commit, input_text);
                                    });
    }
    bool combined = false;
    std::exception_ptr hop_failure;
    try {
      combined = co_await hop_on_copy(commit);
    } catch (...) {
      // Stored and not handled on the spot, because C++ forbids co_await inside a catch handler
      // and the spellcheck task must still be awaited.
      hop_failure = std::current_exception();
    }
    if (spell_task.valid()) {
      // Always awaited, also after a failed hop: the task works on this
      // frame's commit.
      co_await spell_task.wait();
    }
    if (hop_failure) std::rethrow_exception(hop_failure);
    if (spell_task.valid()) {
      if (spell_task.error()) std::rethrow_exception(spell_task.error());
      if (*answer && !combined) co_await merge_spellcheck_after_hop(commit, **answer, input_text);
    }
  } else {
    // Runs before the spellcheck and may change the commit, which is why the check below reads the
    // commit's present text and not input_text.
    setup_.hop->resolve_locally(commit, PreInjectHop::local_resolution_reason());
    if (needed) {
      const std::optional<StandaloneSpellcheck> answer =
          co_await spellcheck.spellcheck_commit_text(commit, commit.final_text);
      if (answer) adopt_standalone_spellcheck(commit, *answer);
    }
  }
  // Both tests count: `needed` was fixed before the awaits, so a commit that did ask for a
  // spellcheck gets no "no client" row even if the client has gone since.
  if (!needed && !spellcheck.has_proxy_client()) {
    spellcheck.record_no_proxy_client(commit);
  }
  co_await ordered_inject(std::move(commit), buffer_age_ms, std::move(session), std::move(token));
}

// Joins a spellcheck made on the text before the hop with the text after it. There are three
// cases: no change, a changed head word, which repeats the hop, and other changes, which are
// merged word by word. Each case ends in the same finishing call.
boost::asio::awaitable<void> CommitPath::merge_spellcheck_after_hop(InjectCommit& commit,
                                                                    const StandaloneSpellcheck& answer,
                                                                    const std::u32string& input_text) {
  // Edge whitespace is ignored, so " the cat" answered by "the cat" without corrections counts as
  // no change.
  const bool nothing = answer.corrections.empty() &&
                       base::unicode::strip(answer.corrected) == base::unicode::strip(input_text);
  if (!nothing && head_word_changed(input_text, answer.corrected)) {
    // The model judged the casing of a head word the spellcheck replaced.
    logger().info("pre-inject re-run: spellcheck changed the head word [commit={} {} -> {}]", commit.commit_id,
                  base::text_shape(head_word(input_text)), base::text_shape(head_word(answer.corrected)));
    // The original text's edge whitespace is put back around the corrected text, so that the
    // commit still joins its neighbours as before.
    rewrite_commit_text(commit, with_edge_whitespace(input_text, answer.corrected), "spellcheck_head_rerun");
    co_await hop_on_copy(commit);
    // The text passed is the commit's own after the second hop, so this call contributes the
    // correction details and no new wording.
    apply_spellcheck_results(commit, commit.final_text, correction_details(answer.corrections), nullptr,
                             setup_.results);
  } else if (!nothing) {
    // The corrected text cannot simply replace the commit's, as that would undo the hop's
    // rewriting. The corrections are placed into the hop's text, and only those that landed are
    // reported.
    const WordMerge merge = apply_word_corrections(commit.final_text, correction_details(answer.corrections));
    if (!merge.landed.empty() || merge.text != commit.final_text) {
      apply_spellcheck_results(commit, merge.text, merge.landed, &merge.replacements, setup_.results);
    }
  }
  setup_.spellcheck->finish_standalone_spellcheck(commit, answer);
}

// Takes the corrected text whole, since no hop rewrote the text in parallel. The comparison is
// exact here: "a " answered by "a" is applied, unlike in merge_spellcheck_after_hop.
void CommitPath::adopt_standalone_spellcheck(InjectCommit& commit, const StandaloneSpellcheck& answer) {
  if (!answer.corrections.empty() || answer.corrected != answer.input_text) {
    apply_spellcheck_results(commit, answer.corrected, correction_details(answer.corrections), nullptr,
                             setup_.results);
  }
  setup_.spellcheck->finish_standalone_spellcheck(commit, answer);
}

// -- Ordered emit --------------------------------------------------------------------

void CommitPath::emit_unordered(InjectCommit commit, std::int64_t buffer_age_ms) {
  if (!setup_.loop) {
    logger().error("inject failed \u2014 no event loop, commit={} not emitted (lost)", commit.commit_id);
    if (setup_.on_lost) setup_.on_lost(commit);
    return;
  }
  base::spawn_task(setup_.loop->get_executor(), "inject " + commit.commit_id,
                   [emitter = setup_.emitter, commit = std::move(commit),
                    buffer_age_ms](base::CancelToken) mutable -> boost::asio::awaitable<void> {
                     co_await emitter->emit(std::move(commit), buffer_age_ms);
                   });
}

boost::asio::awaitable<void> CommitPath::ordered_inject(InjectCommit commit, std::int64_t buffer_age_ms,
                                                        std::shared_ptr<EmitSession> session,
                                                        base::CancelToken token) {
  const std::int64_t seq = commit.emit_seq;
  // Zero and negative values mean that the commit has no place in the order, so it bypasses the
  // gate and leaves the ledger alone.
  if (seq <= 0) {
    emit_unordered(std::move(commit), buffer_age_ms);
    co_return;
  }
  // A commit handed over before a session existed gets a second chance with the session that is
  // current now.
  if (!session || !session->gate) session = current_session();
  if (!session || !session->gate) {
    logger().warning("ordered_inject: no gate available \u2014 emitting commit={} seq={} without ordering",
                     commit.commit_id, seq);
    emit_unordered(std::move(commit), buffer_age_ms);
    co_return;
  }
  OrderedEmitGate& gate = *session->gate;
  // Declared before the wait, so the ledger entry is erased on each way out from here: emitted,
  // dropped, cancelled or failed.
  const LedgerCleanup cleanup{*session->ledger, seq};
  const double waited_from = setup_.clock->monotonic_s();
  // A cancellation here leaves the gate where it is: the watchdog skips the
  // number.
  const bool turn = co_await gate.wait_turn(seq, token);
  // Stamped before the turn is examined, so dropped commits report their wait too. The inner cast
  // cuts to whole milliseconds: a wait of 0.0127 s is reported as 12.
  if (setup_.stamp_stage) {
    CommitStageReport report;
    report.gate_wait_ms =
        static_cast<double>(static_cast<std::int64_t>((setup_.clock->monotonic_s() - waited_from) * 1000.0));
    setup_.stamp_stage(commit.commit_id, report);
  }
  // The gate has already moved past this number, so the commit leaves an audit row with its text
  // and must not advance the gate again.
  if (!turn) {
    SpellcheckOutcome row;
    row.status = "dropped_post_force_skip";
    row.input_text = commit.final_text;
    row.error_kind = "watchdog_force_skipped_seq";
    row.started_at_ms = setup_.spellcheck->now_wall_ms();
    setup_.spellcheck->record_audit_entry(commit, std::move(row));
    logger().warning(
        "ordered_inject: dropping seq={} commit={} \u2014 watchdog already force-skipped this seq, emitting now "
        "would violate wire ordering",
        seq, commit.commit_id);
    co_return;
  }
  std::exception_ptr failure;
  try {
    co_await setup_.emitter->emit(std::move(commit), buffer_age_ms);
  } catch (...) {
    // Kept until the gate has advanced. Letting it escape here would leave the commits behind this
    // number waiting for the watchdog.
    failure = std::current_exception();
  }
  // Uses the copied seq, as the commit itself was moved into the emitter.
  co_await gate.commit(seq);
  if (failure) std::rethrow_exception(failure);
}

// Builds the audit row from what the ledger knows about the number, because the commit itself is
// not at hand here. Any exception is logged and swallowed, so a failed row does not reach the
// watchdog that called.
boost::asio::awaitable<void> CommitPath::on_emit_timeout(EmitSeqLedger& ledger, std::int64_t stuck_seq,
                                                         double elapsed_s, std::string kind) {
  try {
    const EmitSeqLedger::Dispatch dispatch = ledger.take(stuck_seq);
    SpellcheckEntry entry;
    entry.emit_seq = stuck_seq;
    // The real commit id is not taken from the ledger, so a substitute is made from the number: 7
    // gives "stuck_seq_7".
    entry.commit_id = "stuck_seq_" + std::to_string(stuck_seq);
    entry.boundary_kind = dispatch.boundary_kind.value_or("unknown");
    // When the ledger holds no text the row carries an empty one and a word count of 0. The output
    // repeats the input, as no corrected text is known.
    entry.input_text = dispatch.input_text.value_or(std::u32string());
    entry.word_count = count_words(entry.input_text);
    entry.output_text = entry.input_text;
    // Seconds become milliseconds: 10.5 gives a latency of 10500, while the detail below reads
    // "stuck_seconds=10.500".
    entry.latency_ms = elapsed_s * 1000.0;
    entry.status = "emit_timeout";
    entry.error_kind = std::move(kind);
    entry.error_detail = fmt::format("stuck_seconds={:.3f}", elapsed_s);
    entry.started_at_ms = setup_.spellcheck->now_wall_ms();
    if (SpellcheckAuditCollector* audit = setup_.spellcheck->setup().audit) audit->record(std::move(entry));
  } catch (...) {
    logger().error("Failed to record emit_timeout audit entry\n{}", base::describe_failure(std::current_exception()));
  }
  co_return;
}

// Called from inside the catch blocks of run_thread_path. The input is the text before the failed
// stage and the output is the commit's present text, so the row shows what the commit goes on
// with.
void CommitPath::record_stage_failure(const InjectCommit& commit, const std::u32string& input_text,
                                      std::string_view stage, const std::exception_ptr& error) {
  SpellcheckOutcome row;
  row.status = "error";
  row.input_text = input_text;
  row.output_text = commit.final_text;
  // Stage and failure type are joined, as in "spellcheck:timeout", so that rows can be grouped by
  // either part.
  row.error_kind = std::string(stage) + ":" + failure_type(error);
  // Cut by characters, so the row stays valid text.
  row.error_detail = base::u32_to_utf8(base::utf8_to_u32(base::failure_message(error)).substr(0, 200));
  row.started_at_ms = setup_.spellcheck->now_wall_ms();
  setup_.spellcheck->record_audit_entry(commit, std::move(row));
}

}  // namespace corvane
