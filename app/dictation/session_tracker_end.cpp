/*
 * Carries a session from its end to the history in one sequence with waits in between. The three
 * finishing handlers differ only in the Ending and detail they pass to finish, which guards
 * finishGuarded against exceptions and then releases the session. finishGuarded sends the closing
 * events first, waits for the engine's statistics, sends the summary and diagnostics, then saves
 * the record. Because a newer session may start during a wait, the id, health and account are
 * taken before the first one. A cancelled session takes a short path of its own, without
 * statistics or a record.
 */
#include "app/dictation/session_tracker_end.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/dictation/session_stats_harvest.h"

namespace app {
namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Counts the steps from space to non-space, so runs of spaces add nothing: "a", three spaces and
// "b" give 2.
std::int64_t wordsOf(const std::string& text) {
  std::int64_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool space = isSpace(c);
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

// Characters, not UTF-16 units: continuation bytes are passed over, so an emoji of four bytes
// counts 1 here and 2 in utf16Length.
std::int64_t codePoints(const std::string& text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// The spellcheck audit's word total of the record's harvest (0 without).
std::int64_t harvestWordTotal(const SessionHealthState& health) {
  const std::optional<SessionStatsHarvest>& harvest = health->statsHarvest;
  return harvest && (*harvest)->spellcheck ? (*(*harvest)->spellcheck)->totalWordCount : 0;
}

std::string failureText(const Failure& failure) {
  return std::string(failure.kindName()) + " — " + toUtf8(failure.message());
}

}  // namespace

std::int64_t auditWordTotal(const SessionStats& stats) {
  return summarizeSpellcheckAudit(stats->spellcheckAudit)->totalWordCount;
}

std::int64_t effectiveWordCount(const std::string& text, const SessionHealthState& health,
                                const std::optional<SessionStats>& stats) {
  // Given statistics take the place of the harvest's total, even when theirs is lower. A text of 3
  // words, a health count of 5 and an audit total of 4 give 5.
  const std::int64_t audit = stats ? auditWordTotal(*stats) : harvestWordTotal(health);
  return std::max({wordsOf(trimmed(text)), health->wordCount.value_or(0), audit});
}

// Without a start time the duration is 0. Parts of a millisecond are cut off: 1999 microseconds
// give 1.
std::int64_t SessionTrackerEnd::elapsedMsSince(const std::optional<TimePoint>& startedAt) const {
  if (!startedAt) return 0;
  return (deps_.now().microsecondsSinceEpoch() - startedAt->microsecondsSinceEpoch()) / 1000;
}

// Only reads the stash; finalizeDiagnostics takes the record out later. A record is stashed when a
// newer session starts, and the current state then belongs to that one.
SessionHealthState SessionTrackerEnd::healthStateFor(const std::optional<std::string>& sessionId) const {
  if (sessionId) {
    const auto& stashed = deps_.tracker.healthBySession();
    if (const auto found = stashed.find(*sessionId); found != stashed.end()) return found->second;
  }
  return deps_.health.state();
}

QCoro::Task<std::optional<SessionStats>> SessionTrackerEnd::awaitSessionStats(SessionStatsFuture stats) {
  // Whichever comes first: the statistics (or their absence) or the bound.
  OneShot<std::optional<std::optional<SessionStats>>> first;
  stats.onSet([first](const std::optional<SessionStats>& value) { first.set(value); });
  TimerHandle bound = deps_.clock.after(kStatsWait, [first] { first.set(std::nullopt); });
  auto waiting = first.wait();
  const std::optional<std::optional<SessionStats>> outcome = co_await waiting;
  bound.cancel();
  // There are two layers of none: the outer one means that the bound passed first, the inner one
  // that the statistics cannot come. Only the outer one logs the warning.
  if (!outcome) {
    log().warning("Session stats not received within timeout");
    co_return std::nullopt;
  }
  co_return *outcome;
}

void SessionTrackerEnd::reportFirstInject(const FinishedSession& session, const std::optional<std::string>& id) {
  if (session.skipHistory || !id || id->empty()) return;
  const std::string pipeline = trimmed(session.pipelineText);
  if (pipeline.empty()) return;
  base::Json payload = base::Json::object();
  payload["pipeline_text"] = pipeline;
  payload["reconciled"] = pipeline != trimmed(session.text);
  deps_.telemetry.sendEvent("FIRST_INJECT", payload, id);
}

// The three checks are independent, so one session can log several warnings. The blocks are loose
// JSON, hence each member is tested for presence and type before it is read.
void SessionTrackerEnd::warnFromStats(const std::string& sessionId, const SessionStats& stats) {
  if (stats->krispStats) {
    const base::Json& block = stats->krispStats->get();
    const auto status = block.find("status");
    if (status != block.end() && status->is_string() && status->get<std::string>() == "init_failed") {
      log().warning("Krisp noise cancellation failed to initialize — session ran without noise suppression",
                    "engine_krisp_init_failed", {}, {{"dareduziv_session_uuid", sessionId}});
    }
  }
  if (stats->dezPureIncompleteCommandDrops > 0) {
    log().warning("DEZ holdback dropped pure incomplete command prefix(es) — speech was not injected as note text",
                  "dez_pure_incomplete_command_dropped", {},
                  {{"dareduziv_session_uuid", sessionId}, {"drop_count", stats->dezPureIncompleteCommandDrops}});
  }
  if (stats->sttProviderFailover && !stats->sttProviderFailover->empty()) {
    const base::Json& block = stats->sttProviderFailover->get();
    const auto target = block.find("to_provider");
    const bool named = target != block.end() && target->is_string() && !target->get<std::string>().empty();
    const auto attempts = block.find("attempts");
    const auto message = block.find("message");
    const std::string reason = named ? target->get<std::string>() : std::string("unknown");
    const std::int64_t attemptCount =
        attempts != block.end() && attempts->is_number() ? static_cast<std::int64_t>(attempts->get<double>()) : 0;
    const std::string text = message != block.end() && message->is_string() ? message->get<std::string>() : "";
    log().warning("STT provider failover (reason=" + reason + ")", "stt_provider_failover", {},
                  {{"dareduziv_session_uuid", sessionId}, {"attempts", attemptCount}, {"message", text}});
  }
}

// The order of the sources is their rank: the first with a summary wins and the rest are not
// asked. A source that throws ends the search with none, since the whole loop is inside the try.
std::optional<DiagnosticResultSummary> SessionTrackerEnd::latestSystemCheck() const {
  try {
    for (const std::shared_ptr<SystemCheckSummarySource>& source : deps_.systemChecks) {
      if (source && source->hasSummary()) return source->summary();
    }
  } catch (...) {
    // Diagnostics go out without the system check.
  }
  return std::nullopt;
}

// The arguments are values, not references, since the coroutine waits for the application samples
// and must not depend on the caller's variables.
QCoro::Task<> SessionTrackerEnd::finalizeDiagnostics(std::int64_t durationMs, std::string sessionId,
                                                     std::optional<SessionStats> stats, std::int64_t words) {
  // Takes out the record filed when a newer session started, so it is used once. Without one the
  // current state is used, copied before the wait below so that a later reset cannot change it.
  SessionHealthState health = deps_.tracker.takeStashedHealth(sessionId).value_or(deps_.health.state());
  if (stats) {
    // Folded in first, because the word count below also reads the harvest.
    health = withStatsHarvest(health, *stats);
    warnFromStats(sessionId, *stats);
  }
  SessionHealthStateFields fields = health.fields();
  fields.wordCount = std::max({words, fields.wordCount.value_or(0), harvestWordTotal(health)});
  fields.durationMs = durationMs;
  health = SessionHealthState(std::move(fields));
  if (deps_.foregroundAppSamples) {
    try {
      const std::vector<std::pair<std::string, std::int64_t>> samples = co_await deps_.foregroundAppSamples();
      health = withTargetAppSamples(health, samples);
    } catch (...) {
      // The record goes out without the samples.
    }
  }
  deps_.records.sendSessionDiagnostics(sessionId, health, latestSystemCheck());
  sendTurnLifecycleIfEnabled(sessionId);
}

void SessionTrackerEnd::sendTurnLifecycleIfEnabled(const std::string& sessionId) {
  try {
    if (deps_.turnRows == nullptr) return;
    // The rows leave the store here, so they are gone even if the flags keep them from being sent
    // or the upload throws.
    const std::vector<JsonMap> rows = deps_.turnRows->take(sessionId);
    if (rows.empty()) return;
    std::optional<JsonMap> recorded = deps_.sessionFlags ? deps_.sessionFlags(sessionId) : std::nullopt;
    const JsonMap flags = recorded ? std::move(*recorded) : flagsFromTurnRows(rows);
    // Only a boolean true turns the upload on; a missing flag or the text "true" leaves it off.
    const auto enabled = flags.get().find("turn_lifecycle_telemetry");
    if (enabled != flags.get().end() && enabled->is_boolean() && enabled->get<bool>()) {
      deps_.records.sendTurnLifecycle(flags, rows, sessionId);
    } else {
      deps_.debug("Turn lifecycle rows kept local for " + sessionId + " (telemetry flag off, " +
                  std::to_string(rows.size()) + " turns)");
    }
  } catch (const std::exception& error) {
    deps_.debug(std::string("Turn lifecycle upload failed (non-fatal): ") + error.what());
  }
}

// Not a coroutine itself: it moves the session behind a shared pointer, which finish keeps in its
// frame, so the reference given to finishGuarded stays valid across the waits.
QCoro::Task<> SessionTrackerEnd::onSessionStopped(FinishedSession session) {
  return finish(std::make_shared<const FinishedSession>(std::move(session)), Ending::stopped, {});
}

QCoro::Task<> SessionTrackerEnd::onSessionAutoStopped(FinishedSession session, std::string reason) {
  return finish(std::make_shared<const FinishedSession>(std::move(session)), Ending::autoStopped, std::move(reason));
}

QCoro::Task<> SessionTrackerEnd::onSessionFailed(FinishedSession session, std::string message) {
  return finish(std::make_shared<const FinishedSession>(std::move(session)), Ending::failed, std::move(message));
}

// Asked after the statistics wait and again after the save. On a false answer finishGuarded
// returns, and finish still releases the session.
bool SessionTrackerEnd::sameAccount(std::int64_t account, const std::optional<std::string>& sessionId) const {
  if (deps_.accountGeneration() == account) return true;
  log().info("The signed-in account changed since session " + sessionId.value_or(std::string("(no id)")) +
             " ended \u2014 the rest of its end is dropped");
  return false;
}

QCoro::Task<> SessionTrackerEnd::finish(std::shared_ptr<const FinishedSession> session, Ending ending,
                                        std::string detail) {
  const std::optional<SessionEndsUnderWay::Mark> underWay =
      deps_.ends != nullptr ? std::optional<SessionEndsUnderWay::Mark>(deps_.ends->begin()) : std::nullopt;
  // Read before anything can suspend, so that it names the account the session ended under.
  const std::int64_t account = deps_.accountGeneration();
  const std::optional<std::string> given = session->sessionId;
  std::exception_ptr error;
  try {
    co_await finishGuarded(*session, ending, detail, account);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    const char* name = ending == Ending::stopped       ? "onSessionStopped"
                       : ending == Ending::autoStopped ? "onSessionAutoStopped"
                                                       : "onSessionFailed";
    log().error(std::string("Unexpected error in ") + name, "session_tracker_failed", {}, error);
  }
  // Runs after success, early return and error alike. It also drops a stashed health record that
  // nothing took, as when the text was empty.
  deps_.tracker.releaseSession(given);
}

QCoro::Task<> SessionTrackerEnd::finishGuarded(const FinishedSession& session, Ending ending,
                                               const std::string& detail, std::int64_t account) {
  const std::int64_t duration = elapsedMsSince(session.startedAt);
  const std::string text = trimmed(session.text);
  // An auto-stopped session always names its own id.
  const std::optional<std::string> id =
      ending == Ending::autoStopped || session.sessionId ? session.sessionId
                                                         : deps_.telemetry.currentDareduzivSession();
  // Copied now, since a session started during a wait below resets the notifier's state.
  const SessionHealthState health = healthStateFor(id);
  std::int64_t words = effectiveWordCount(session.text, health);
  if (ending == Ending::autoStopped) {
    log().info("Session auto-stopped: reason=" + detail + ", duration=" + std::to_string(duration) +
               "ms, words=" + std::to_string(words));
  }
  base::Json payload = base::Json::object();
  // A failed session sends ERROR in place of the completion count and END; with text it still goes
  // on to the statistics, diagnostics and history.
  if (ending == Ending::failed) {
    deps_.telemetry.trackDareduzivError("stt_terminal_failure");
    payload["error_type"] = "stt_terminal_failure";
    payload["error_message"] = detail;
    payload["trigger"] = session.trigger;
    deps_.telemetry.sendEvent("ERROR", payload, deps_.telemetry.currentDareduzivSession());
  } else {
    deps_.records.trackDareduzivCompleted(duration, words);
    if (ending == Ending::stopped) {
      payload["trigger"] = session.trigger;
    } else {
      payload["reason"] = detail;
    }
    payload["duration_ms"] = duration;
    payload["word_count"] = words;
    payload["character_count"] = codePoints(text);
    // A session kept out of the history sends its counts but not its words.
    if (!session.skipHistory) payload["dictated_text"] = text;
    deps_.telemetry.sendEvent(ending == Ending::stopped ? "END" : "AUTO_STOP", payload, id);
  }
  reportFirstInject(session, id);
  deps_.telemetry.endDareduzivSession(id);
  // Without text the end stops here: no wait, no summary, no diagnostics and no history record.
  if (text.empty()) co_return;

  const std::optional<SessionStats> stats = co_await awaitSessionStats(session.stats);
  if (!sameAccount(account, id)) co_return;
  // Counted again, as the statistics may raise it: 38 words in the text and an audit total of 40
  // give 40 if the health record has no more. The closing event has already gone out with the
  // earlier count.
  words = effectiveWordCount(session.text, health, stats);
  if (stats && id) deps_.records.trackSessionSummary(utf16Length(text), duration, *id, *stats, words);
  // Comes before the history check, so a session that skips the history still sends its
  // diagnostics; they are filed by id, so without one they are left out.
  if (id) co_await finalizeDiagnostics(duration, *id, stats, words);
  if (session.skipHistory) co_return;

  SessionHistoryRecord record{
      .sessionId = id ? *id : toUtf8(deps_.uuids.newUuid()),
      .text = text,
      .startedAt = session.startedAt.value_or(deps_.now()),
      .durationMs = duration,
      .wordCount = words,
      .stats = stats,
  };
  // Copied out, because the record is moved away on the next line and the id is needed after the
  // save.
  const std::string recordId = record.sessionId;
  const Outcome<Unit> saved = co_await deps_.records.saveDareduziv(std::move(record));
  const std::string shown = std::to_string(words) + " words, " + std::to_string(duration) +
                            "ms, stats=" + (stats ? "present" : "null") + ")";
  if (!saved.ok()) {
    const std::string reason = failureText(saved.failure());
    // A session the history kept on this machine reaches the server later:
    // the line must not say it never will.
    const std::string fate = deps_.records.keptForLater(recordId)
                                 ? "(kept on this machine until the server takes it): "
                                 : "(dictation will not appear in DB): ";
    switch (ending) {
      case Ending::stopped:
        log().error("Failed to save session to history " + fate + reason, "history_save_failed", {}, {});
        break;
      case Ending::autoStopped:
        log().error("Failed to save auto-stopped session to history " + fate + reason, "history_save_failed", {}, {});
        break;
      case Ending::failed:
        log().error("Failed to save failed session to history " + fate + std::string(saved.failure().kindName()) +
                        " - " + toUtf8(saved.failure().message()),
                    "history_save_failed", {}, {});
        break;
    }
    co_return;
  }
  const char* lead = ending == Ending::stopped       ? "Session saved to history ("
                     : ending == Ending::autoStopped ? "Auto-stopped session saved to history ("
                                                     : "Failed session saved to history (";
  log().info(lead + shown);
  // Another account may have signed in during the save, and the reload and the rating nudge would
  // then fall to it.
  if (!sameAccount(account, id)) co_return;
  deps_.records.reloadHistoryList();
  deps_.records.maybeShowRatingNudge(duration, recordId, words);
}

// Has no waits, so it finishes within the call. A cancelled session is not counted as completed
// and gets no statistics, diagnostics or history record.
void SessionTrackerEnd::onSessionCancelled(const std::optional<std::string>& reason,
                                           const std::optional<TimePoint>& startedAt,
                                           const std::optional<std::string>& sessionId, const std::string& trigger) {
  try {
    const std::int64_t duration = elapsedMsSince(startedAt);
    deps_.telemetry.trackDareduzivError("cancelled");
    const std::optional<std::string> id = sessionId ? sessionId : deps_.telemetry.currentDareduzivSession();
    base::Json payload = base::Json::object();
    payload["trigger"] = trigger;
    payload["duration_ms"] = duration;
    if (reason) payload["reason"] = *reason;
    deps_.telemetry.sendEvent("CANCEL", payload, id);
    deps_.telemetry.endDareduzivSession(id);
  } catch (const std::exception& error) {
    log().warning(std::string("Error tracking cancellation: ") + error.what());
  }
  // Outside the try, so a std::exception from telemetry cannot leave the given id open.
  deps_.tracker.releaseSession(sessionId);
  log().info("Dareduziv cancelled — not saved to history");
}

}  // namespace app
