#pragma once
// The engine's commit side: where the token path and the timers hand their
// built commits (numbered here, recorded, then passed to the commit path),
// the commit path's spellcheck sources and workers, and the emission that
// types a commit once its number's turn has come. Include it only from
// corvane/session/engine_*.cpp.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "corvane/commit/commit_emission.h"
#include "corvane/commit/commit_intake.h"
#include "corvane/commit/commit_spellcheck.h"
#include "corvane/commit/reconcile_spellcheck.h"
#include "corvane/commit/spellcheck_results.h"
#include "corvane/commit/stop_flush.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/preinject/pre_inject_format_stats.h"
#include "corvane/preinject/pre_inject_formatter.h"
#include "corvane/stt/stt_ws_pre_inject.h"
#include "corvane/session/engine.h"
#include "corvane/session/engine_pre_inject_hop.h"

namespace corvane {

class SttClient;

// The recognition client's spellcheck request over its live socket.
class SttSocketSpellcheck final : public SocketSpellcheck {
 public:
  // Null when the client offers no socket requests.
  static std::shared_ptr<SocketSpellcheck> over(const std::shared_ptr<SttClient>& client);

  base::Json request_spellcheck(std::u32string_view text, const std::vector<std::string>& protected_terms,
                                double timeout_s) override;

 private:
  explicit SttSocketSpellcheck(std::shared_ptr<SttClient> client);
  std::shared_ptr<SttClient> client_;
};

// A spellcheck the proxy ran inside the pre-inject hop, adopted into the
// commit: its text on a pass-through, the personal dictionary's last word,
// the corrections, the audit row and then their report. Nothing when the
// proxy ran none. Hop workers.
void adopt_combined_hop_spellcheck(InjectCommit& commit, const FormatOutcome& outcome, std::u32string_view input_text,
                                   std::int64_t started_at_ms, const SpellcheckResultContext& results,
                                   CommitSpellcheck& spellcheck);

class EngineCommitSide final : public CommitSink, private StopFlushHost {
 public:
  // The direct commit of the whole pending buffer: the token path's entry,
  // which it installs (none: a stop flush leaves the words in the buffer
  // and says so).
  using DirectCommit = std::function<void(BoundaryKind kind)>;

  explicit EngineCommitSide(Corvane::Impl& impl);
  // Waits for the spellcheck and hop workers.
  ~EngineCommitSide() override;

  // Numbers the commit from the current session's ledger unless it has a
  // number, records its dispatch, and passes it to the commit path. The
  // side steps (list marker, dispatch record, context ring, turn timing,
  // log line) are guarded: a numbered commit always reaches the path, so
  // its number is never stranded. From the loop or any other thread.
  void accept(InjectCommit commit) override;

  // The pre-inject formatter's per-session state (its breaker) back to
  // closed; what it throws reaches the caller. Loop only.
  void reset_pre_inject_formatter();

  // A fresh gate, ledger and watchdog, the spellcheck memory emptied, the
  // current recognition client's socket requests in place, and the hop
  // with fresh statistics. Loop only.
  void start_session(const std::shared_ptr<SttClient>& client);

  // A commit of a superseded take: numbered and handed to the commit path,
  // without any of the live session's side steps.
  void accept_orphan(InjectCommit commit);

  void set_direct_commit(DirectCommit commit_direct) { commit_direct_ = std::move(commit_direct); }
  // Ends the spellcheck workers: queued calls are dropped, running ones
  // end within their own limits. Loop only, at the engine's shut-down.
  void stop_workers() {
    workers_.stop();
    hop_workers_.stop();
    workers_.join();
    hop_workers_.join();
  }

  // Commits that could not be handed to the loop for their emit.
  std::int64_t lost_commits() const { return lost_commits_.load(); }
  // The commit path's hop, which the loop hands each new command snapshot.
  EnginePreInjectHop& pre_inject_hop() { return *hop_; }
  // Hands the hop a snapshot of the engine's current state. Loop only.
  void publish_pre_inject();
  // The current session's hop statistics. Loop only.
  const std::shared_ptr<PreInjectFormatStats>& pre_inject_stats() const { return pre_inject_stats_; }

  // The commit spellcheck, for its protected terms.
  const CommitSpellcheck& spellcheck() const { return *spellcheck_; }

  // Words left at a stop and the stopped take's tail.
  StopFlush stop_flush{*this};

  MisspellingMemory misspellings;
  TurnInjectedTexts turn_texts;

  // What the turn reconcile uses of the commit side: the hop workers and
  // the hop's time budget for its seam question, the loop clock that
  // bounds the wait, the map that keeps on-screen spellings, and the
  // spellcheck of its text.
  boost::asio::any_io_executor hop_worker() { return hop_workers_.get_executor(); }
  const std::shared_ptr<LoopClock>& loop_clock() const { return clock_; }
  std::map<std::u32string, std::u32string> reconcile_canonical_mappings(const std::vector<std::u32string>& texts) const;
  ReconcileSpellcheck& reconcile_spellcheck() { return *reconcile_spellcheck_; }

 private:
  std::shared_ptr<SocketSpellcheck> socket() const;
  std::shared_ptr<EnginePreInjectHop> make_pre_inject_hop(
      std::function<void(std::string_view, const CommitStageReport&)> stamp_stage);

  // -- StopFlushHost -------------------------------------------------------------
  std::u32string pending_raw_text() const override;
  std::int64_t pending_word_count() const override;
  bool final_only_commits() const override;
  bool pause_policy_on() const override;
  bool dez_endpointing() const override;
  void note_turn_end() override;
  void commit_direct_manual() override;
  void reset_buffer_and_holds() override;
  void reset_list() override;
  const void* current_client() const override;
  std::string orphan_session_id() const override;
  void hand_over_orphan(InjectCommit commit) override { accept_orphan(std::move(commit)); }
  void judge_superseded_final(InjectCommit& commit, const SttToken& token, const void* stt_client) override;
  bool stop_flush_deferred() const override;
  void set_stop_flush_deferred(bool deferred) override;

  DirectCommit commit_direct_;

  Corvane::Impl& impl_;
  std::shared_ptr<LoopClock> clock_;
  boost::asio::thread_pool workers_{2};
  // The hops have their own threads: a blocked hop never waits behind a
  // spellcheck.
  boost::asio::thread_pool hop_workers_{2};
  PreInjectFormatterConfig pre_inject_config_;
  std::shared_ptr<PreInjectSocketSlot> pre_inject_socket_ = std::make_shared<PreInjectSocketSlot>();
  std::shared_ptr<PreInjectFormatter> pre_inject_formatter_;
  std::shared_ptr<PreInjectFormatStats> pre_inject_stats_ = std::make_shared<PreInjectFormatStats>();
  mutable std::mutex socket_mutex_;
  std::shared_ptr<SocketSpellcheck> socket_;
  std::unique_ptr<CommitSpellcheck> spellcheck_;
  std::shared_ptr<CommitEmission> emission_;
  std::shared_ptr<EnginePreInjectHop> hop_;
  SpellcheckResultContext results_;
  std::unique_ptr<ReconcileSpellcheck> reconcile_spellcheck_;
  std::atomic<std::int64_t> lost_commits_{0};
};

}  // namespace corvane
