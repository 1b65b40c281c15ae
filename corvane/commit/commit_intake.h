#pragma once
// The one door through which a numbered commit enters the rest of the commit
// path, and the ordered emit at its end.
//
// A producer on the event loop gets back at once: the commit is finished by
// one task per commit, which runs the pre-inject hop (on a copy, on a
// worker) beside the commit's spellcheck, merges the two on the loop and
// waits for its `emit_seq` turn. A producer on any other thread runs the hop
// and the spellcheck on its own thread, then hands the ordered emit to the
// loop and waits for it, within a bound.
//
// Every stage fails open: a hop, spellcheck or merge that fails leaves the
// text as the stage before made it, and the commit still takes its turn. A
// commit that cannot reach its turn (cancelled before or while waiting)
// releases its number at once, with an audit row, so the commits behind it
// do not wait for the watchdog.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "base/task_group.h"
#include "corvane/commit/commit_emit_gate.h"
#include "corvane/commit/commit_ports.h"
#include "corvane/commit/commit_spellcheck.h"
#include "corvane/commit/spellcheck_results.h"
#include "corvane/records/models.h"

namespace corvane {

class CommitPath {
 public:
  struct Setup {
    CommitSpellcheck* spellcheck = nullptr;
    std::shared_ptr<PreInjectHop> hop;
    std::shared_ptr<CommitEmitter> emitter;
    SpellcheckResultContext results;
    // The gate-wait stamp of a commit's turn-timing row.
    std::function<void(std::string_view commit_id, const CommitStageReport& report)> stamp_stage;
    std::shared_ptr<LoopClock> clock;
    // The engine's loop; null until the engine started.
    boost::asio::io_context* loop = nullptr;
    // Whether that loop runs now (a loop that is set but not run yet, or
    // detached, cannot carry a frame); absent means it does.
    std::function<bool()> loop_running;
    // A commit that could not be handed to the loop for its emit: it is
    // lost, and the owner counts it.
    std::function<void(const InjectCommit&)> on_lost;
    // Where the hop runs for commits cut on the loop.
    boost::asio::any_io_executor worker;
    // How long a producer thread waits for its ordered emit: past the
    // watchdog's time rule and one poll, so only a wedged loop reaches it.
    double thread_wait_bound_s = 12.0;
    EmitWatchdog::Limits watchdog_limits = {};
  };

  explicit CommitPath(Setup setup);
  ~CommitPath();
  CommitPath(const CommitPath&) = delete;
  CommitPath& operator=(const CommitPath&) = delete;

  // A fresh gate, ledger and (with a loop) running watchdog for a new
  // session. A previous session's watchdog still attached is asked to stop
  // once its gate has drained. Loop only.
  std::shared_ptr<EmitSession> start_session();
  // The current session's ordering; null before the first start. Any
  // thread.
  std::shared_ptr<EmitSession> current_session() const;
  // Detaches the current session's watchdog for the session stop.
  std::shared_ptr<EmitWatchdog> detach_watchdog();

  // Hands a numbered commit over. From the loop it returns at once; from
  // any other thread once the commit was emitted or dropped (or the wait
  // bound passed).
  void on_commit(InjectCommit commit, std::int64_t buffer_age_ms = 0);
  // The commit tasks running on the loop. Loop only.
  std::vector<base::TaskHandle> inflight_commit_tasks() const;

  // The loop path of one commit.
  boost::asio::awaitable<void> spellcheck_and_inject(InjectCommit commit, std::int64_t buffer_age_ms,
                                                     std::shared_ptr<EmitSession> session,
                                                     base::CancelToken token = {});
  // Waits for the commit's turn on its session's gate, emits it and
  // advances the gate once the frame is queued. Errors of the emit reach the
  // caller after the gate advanced.
  boost::asio::awaitable<void> ordered_inject(InjectCommit commit, std::int64_t buffer_age_ms,
                                              std::shared_ptr<EmitSession> session, base::CancelToken token = {});
  // The watchdog's hook: the synthesised audit row of a skipped number.
  // Never raises.
  boost::asio::awaitable<void> on_emit_timeout(EmitSeqLedger& ledger, std::int64_t stuck_seq, double elapsed_s,
                                               std::string kind);

  bool should_run_spellcheck(const InjectCommit& commit) const;
  bool needs_standalone_spellcheck(const InjectCommit& commit, bool combined_ran) const;
  boost::asio::awaitable<void> merge_spellcheck_after_hop(InjectCommit& commit, const StandaloneSpellcheck& answer,
                                                          const std::u32string& input_text);
  void adopt_standalone_spellcheck(InjectCommit& commit, const StandaloneSpellcheck& answer);

 private:
  void run_thread_path(InjectCommit commit, std::int64_t buffer_age_ms, std::shared_ptr<EmitSession> session);
  void thread_https_spellcheck(InjectCommit& commit);
  boost::asio::awaitable<bool> hop_on_copy(InjectCommit& commit);
  void emit_unordered(InjectCommit commit, std::int64_t buffer_age_ms);
  void record_stage_failure(const InjectCommit& commit, const std::u32string& input_text, std::string_view stage,
                            const std::exception_ptr& error);

  Setup setup_;
  mutable std::mutex session_mutex_;
  std::shared_ptr<EmitSession> session_;
  std::map<std::uint64_t, base::TaskHandle> inflight_;
  std::uint64_t next_task_id_ = 0;
  // Guards the loop-side callbacks of tasks that outlive the path.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
