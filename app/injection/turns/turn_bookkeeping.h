#pragma once
// The injection orchestrator's per-turn bookkeeping for one dictation
// session: which commits belong to each recognition turn, which turns may
// no longer be reconciled (disqualified), which are finished (closed: their
// later commits are dropped as late), and the newest turn order seen.
// Commit intake fills it, turn reconcile reads and closes it; the
// orchestrator owns one and forwards its own calls to it.
//
// A turn is released when its range leaves the RecentEditLedger's reconcile
// tracking, so that no reconcile or clean-up looks for it any more; the
// ledger keeps its take-back range, so that "scratch that" still finds it.
// Sealing a turn releases it but does not close it: later commits of a
// sealed turn are still typed. A turn whose write could not be verified is
// disqualified and released, not closed, so the rest of the turn's words
// are still typed.
//
// The engine numbers turns from 0 in every session: each session's turns
// have a bookkeeping of their own and a stretch of the ledger's turn keys
// of their own (kTurnKeysPerSession from `firstLedgerKey`), so that a
// stopped session's late reconcile finds its own turn, not the next
// session's turn of the same number.
//
// Runs on the UI thread; no call suspends.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/store/records/injection_records.h"

namespace app {

class LoggingService;
class RecentEditLedger;

// What a commit executed besides plain typing, for the disqualification
// line: "a macro insertion", "an inline macro [a, b]" or
// "action command(s) [a, b]".
std::string summarizeExecutedCommands(const InjectionResult& result, bool hasReplacements);

class TurnBookkeeping {
 public:
  // A regression of the turn order by more than this clears the tracking:
  // the recogniser reconnected and counts afresh.
  static constexpr std::int64_t kRegressionTolerance = 5;
  // Turns older than the newest minus this are pruned.
  static constexpr std::int64_t kTurnsKept = 20;

  // `trackingCleared` runs whenever the tracking is cleared, so that the
  // owner can reset its own per-session state with it.
  TurnBookkeeping(RecentEditLedger& ledger, LoggingService& logging, std::function<void()> trackingCleared = {},
                  std::int64_t firstLedgerKey = 0);
  TurnBookkeeping(const TurnBookkeeping&) = delete;
  TurnBookkeeping& operator=(const TurnBookkeeping&) = delete;

  // Follows the newest turn order: a regression clears all tracking, and
  // turns far behind the newest are pruned.
  void noteTurnOrder(std::int64_t turnOrder);
  // Forgets the turn as a reconcile candidate and releases it; it stays
  // open.
  void sealTurn(std::int64_t turnOrder);
  // True when the turn is closed, so the late commit must not be typed.
  // Notes the turn order either way.
  bool dropLateCommitForReconciledTurn(std::int64_t turnOrder, const Text& commitId);
  // Widens the turn's ledger range by the windows the commit wrote, unless
  // a boundary-straddling edit invalidated the range. False when the ledger
  // holds no window of the commit (and the range was not invalidated).
  bool recordCommitInTurnRange(std::int64_t turnOrder, const Text& commitId);
  // The turn's share of an injection's outcome: a plain commit joins its
  // turn; one that executed an action command or a macro, whose write was
  // not verified, that failed after writing part of its text, or whose
  // written text left no window in the ledger (its place in the field is
  // unknown, so the turn's range would miss it), disqualifies the turn and
  // releases it.
  void noteInjection(std::int64_t turnOrder, const Text& commitId, const InjectionResult& result);
  // A reconciled turn: its later commits are dropped.
  void closeTurn(std::int64_t turnOrder);
  // The turn's tracked commits, forgotten here: a reconcile consumes them.
  std::vector<Text> takeCommitIds(std::int64_t turnOrder);
  // Removes the turn's range from the ledger; its state here is kept.
  void release(std::int64_t turnOrder);
  // Empties the commit lists, the closed and disqualified turns and the
  // ledger's turn maps, and forgets the newest turn order. The turns whose
  // invalidation was reported stay, so it is not reported twice.
  void clearTurnReplaceTracking();

  bool isClosed(std::int64_t turnOrder) const { return closed_.contains(turnOrder); }
  bool isDisqualified(std::int64_t turnOrder) const { return disqualified_.contains(turnOrder); }
  bool invalidationLogged(std::int64_t turnOrder) const { return invalidationLogged_.contains(turnOrder); }
  // Empty for a turn without tracked commits.
  std::vector<Text> commitIds(std::int64_t turnOrder) const;
  // -1 when none.
  std::int64_t lastTurnOrder() const { return lastTurnOrder_; }
  // The ledger's key of this session's turn.
  std::int64_t ledgerKey(std::int64_t turnOrder) const { return firstLedgerKey_ + turnOrder; }

 private:
  void disqualify(std::int64_t turnOrder, const std::string& line);

  RecentEditLedger& ledger_;
  LoggingService& logging_;
  std::function<void()> trackingCleared_;
  std::int64_t firstLedgerKey_ = 0;
  std::map<std::int64_t, std::vector<Text>> commitIds_;
  std::set<std::int64_t> closed_;
  std::set<std::int64_t> disqualified_;
  std::set<std::int64_t> invalidationLogged_;
  std::int64_t lastTurnOrder_ = -1;
};

}  // namespace app
