#include "app/injection/turns/turn_bookkeeping.h"

#include <algorithm>

#include "app/core/logging/logging_service.h"
#include "app/injection/ledger/recent_edit_ledger.h"

namespace app {

namespace {

constexpr std::string_view kTag = "TextInjectionOrchestrator";

std::string commitName(const Text& commitId) { return commitId.empty() ? std::string("anon") : toUtf8(commitId); }

// "[a, b]".
template <class Items, class Name>
std::string listed(const Items& items, Name name) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += toUtf8(name(item));
  }
  out += "]";
  return out;
}

bool onlyTyping(const InjectionResult& result) {
  return std::all_of(result->commandsExecuted.begin(), result->commandsExecuted.end(),
                     [](const ExecutedVoiceCommand& command) {
                       return command->action == VoiceCommandAction::insertPunctuation ||
                              command->action == VoiceCommandAction::insertNewline;
                     });
}

template <class Set>
void eraseBelow(Set& set, std::int64_t limit) {
  set.erase(set.begin(), set.lower_bound(limit));
}

}  // namespace

std::string summarizeExecutedCommands(const InjectionResult& result, bool hasReplacements) {
  if (result->macroInserted) return "a macro insertion";
  if (hasReplacements) {
    std::string out = "an inline macro ";
    out += listed(result->replacements, [](const TextReplacement& replacement) { return replacement->original; });
    return out;
  }
  std::string out = "action command(s) ";
  out += listed(result->commandsExecuted, [](const ExecutedVoiceCommand& command) { return command->trigger; });
  return out;
}

TurnBookkeeping::TurnBookkeeping(RecentEditLedger& ledger, LoggingService& logging,
                                 std::function<void()> trackingCleared, std::int64_t firstLedgerKey)
    : ledger_(ledger),
      logging_(logging),
      trackingCleared_(std::move(trackingCleared)),
      firstLedgerKey_(firstLedgerKey) {}

void TurnBookkeeping::noteTurnOrder(std::int64_t turnOrder) {
  if (lastTurnOrder_ >= 0 && turnOrder < lastTurnOrder_ - kRegressionTolerance) {
    std::string line = "Turn order regressed ";
    line += std::to_string(lastTurnOrder_);
    line += " -> ";
    line += std::to_string(turnOrder);
    line += " \u2014 STT reconnected; clearing turn-replace tracking";
    logging_.info(line, kTag);
    clearTurnReplaceTracking();
  }
  if (lastTurnOrder_ < turnOrder) lastTurnOrder_ = turnOrder;
  const std::int64_t limit = lastTurnOrder_ - kTurnsKept;
  if (limit <= 0) return;
  commitIds_.erase(commitIds_.begin(), commitIds_.lower_bound(limit));
  eraseBelow(closed_, limit);
  eraseBelow(disqualified_, limit);
  eraseBelow(invalidationLogged_, limit);
  ledger_.pruneTurns(firstLedgerKey_, ledgerKey(limit));
}

void TurnBookkeeping::sealTurn(std::int64_t turnOrder) {
  noteTurnOrder(turnOrder);
  commitIds_.erase(turnOrder);
  invalidationLogged_.erase(turnOrder);
  release(turnOrder);
  std::string line = "Turn ";
  line += std::to_string(turnOrder);
  line += " sealed without changes";
  logging_.debug(line, kTag);
}

bool TurnBookkeeping::dropLateCommitForReconciledTurn(std::int64_t turnOrder, const Text& commitId) {
  noteTurnOrder(turnOrder);
  if (!closed_.contains(turnOrder)) return false;
  std::string line = "Dropping late commit for reconciled turn ";
  line += std::to_string(turnOrder);
  line += " (commit ";
  line += commitName(commitId);
  line += ")";
  logging_.info(line, kTag);
  return true;
}

bool TurnBookkeeping::recordCommitInTurnRange(std::int64_t turnOrder, const Text& commitId) {
  if (ledger_.isTurnInvalidated(ledgerKey(turnOrder))) {
    if (invalidationLogged_.insert(turnOrder).second) {
      std::string line = "Turn ";
      line += std::to_string(turnOrder);
      line += " range invalidated by a boundary-straddling edit; later commits are not tracked and its reconcile "
              "will be skipped";
      logging_.info(line, kTag);
    }
    return true;
  }
  bool found = false;
  const std::vector<RecentEditWindow> newestFirst = ledger_.windowsSnapshot();
  for (auto window = newestFirst.rbegin(); window != newestFirst.rend(); ++window) {
    if ((*window)->commitId != commitId) continue;
    found = true;
    const std::int64_t start = (*window)->start;
    ledger_.recordTurnRange(ledgerKey(turnOrder), start,
                            start + static_cast<std::int64_t>((*window)->afterText.size()), (*window)->afterText);
  }
  return found;
}

void TurnBookkeeping::noteInjection(std::int64_t turnOrder, const Text& commitId, const InjectionResult& result) {
  if (result->failureReason == Text(U"text_write_unverified")) {
    // Closing the turn would drop the rest of its words as late commits;
    // only its reconcile is unsafe now.
    std::string line = "Turn ";
    line += std::to_string(turnOrder);
    line += " disqualified from reconcile: the write of commit ";
    line += commitName(commitId);
    line += " was not verified";
    disqualify(turnOrder, line);
    return;
  }
  if (!result->success) {
    // What was written stands in the field but is no longer the turn's
    // text as the engine knows it: a reconcile would replace the wrong span.
    if (result->injectedText.empty()) return;
    std::string line = "Turn ";
    line += std::to_string(turnOrder);
    line += " disqualified from reconcile: commit ";
    line += commitName(commitId);
    line += " failed after writing ";
    line += std::to_string(result->injectedText.size());
    line += " chars";
    disqualify(turnOrder, line);
    return;
  }
  const bool hasReplacements = !result->replacements.empty();
  if (!result->macroInserted && !hasReplacements && onlyTyping(result)) {
    if (!commitId.empty() && !disqualified_.contains(turnOrder)) {
      if (!recordCommitInTurnRange(turnOrder, commitId) && !result->injectedText.empty()) {
        // Written where no read located it (the field could not be read):
        // the turn's range would cover only its other commits, and the
        // final would be written over part of the turn beside the rest.
        std::string line = "Turn ";
        line += std::to_string(turnOrder);
        line += " disqualified from reconcile: commit ";
        line += commitName(commitId);
        line += " wrote ";
        line += std::to_string(result->injectedText.size());
        line += " chars that no edit window locates";
        disqualify(turnOrder, line);
        return;
      }
      commitIds_[turnOrder].push_back(commitId);
    }
    return;
  }
  std::string line = "Turn ";
  line += std::to_string(turnOrder);
  line += " disqualified from reconcile: commit ";
  line += commitName(commitId);
  line += " executed ";
  line += summarizeExecutedCommands(result, hasReplacements);
  disqualify(turnOrder, line);
}

void TurnBookkeeping::disqualify(std::int64_t turnOrder, const std::string& line) {
  if (disqualified_.insert(turnOrder).second) logging_.info(line, kTag);
  commitIds_.erase(turnOrder);
  release(turnOrder);
}

void TurnBookkeeping::closeTurn(std::int64_t turnOrder) { closed_.insert(turnOrder); }

void TurnBookkeeping::release(std::int64_t turnOrder) { ledger_.removeTurn(ledgerKey(turnOrder)); }

void TurnBookkeeping::clearTurnReplaceTracking() {
  commitIds_.clear();
  closed_.clear();
  disqualified_.clear();
  ledger_.pruneTurns(firstLedgerKey_, firstLedgerKey_ + kTurnKeysPerSession);
  lastTurnOrder_ = -1;
  if (trackingCleared_) trackingCleared_();
}

std::vector<Text> TurnBookkeeping::takeCommitIds(std::int64_t turnOrder) {
  const auto found = commitIds_.find(turnOrder);
  if (found == commitIds_.end()) return {};
  std::vector<Text> ids = std::move(found->second);
  commitIds_.erase(found);
  return ids;
}

std::vector<Text> TurnBookkeeping::commitIds(std::int64_t turnOrder) const {
  const auto found = commitIds_.find(turnOrder);
  return found == commitIds_.end() ? std::vector<Text>{} : found->second;
}

}  // namespace app
