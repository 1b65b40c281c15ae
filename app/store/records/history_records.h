#pragma once
// Dictation history: saved sessions, pages, search and the history screen.
#include <cstdint>
#include <optional>
#include <tuple>

#include "app/store/enums/session_enums.h"
#include "app/store/records/record.h"
#include "app/store/records/session_stats_records.h"

namespace app {

// One saved dictation as the history lists it. Two sessions are equal when
// their ids are; it prints as its type name, never its transcript.
struct DareduzivSessionFields {
  static constexpr bool kTypeNameOnly = true;
  Text sessionId{};
  Text transcript{};
  TimePoint timestamp{};
  std::int64_t durationMs = 0;
  std::int64_t wordCount = 0;
  std::optional<SessionStats> stats{};
  // The user's rating.
  std::optional<DareduzivSentiment> sentiment{};

  auto equalityKey() const { return std::tie(sessionId); }
};
APP_RECORD(DareduzivSession, sessionId, transcript, timestamp, durationMs, wordCount, stats, sentiment);

// The duration in whole seconds (halves away from zero): "42s" below a
// minute, "2m" for whole minutes, else "2m 5s".
Text durationText(const DareduzivSession& session);

// One page of the history list.
struct DareduzivPageFields {
  List<DareduzivSession> sessions{};
  // The number of sessions over all pages.
  std::int64_t total = 0;
};
APP_RECORD(DareduzivPage, sessions, total);

// One search hit.
struct HistorySearchHitFields {
  DareduzivSession session{};
  Text query{};
  // The excerpt shown.
  Text snippet{};
  // Where the match starts in the session's text.
  std::int64_t matchIndex = 0;
};
APP_RECORD(HistorySearchHit, session, query, snippet, matchIndex);

// One week offered by the week picker.
struct HistoryWeekOptionFields {
  TimePoint monday{};
  TimePoint sunday{};
  [[no_unique_address]] FixedInt<0> sessionCount{};
  Text label{};
};
APP_RECORD(HistoryWeekOption, monday, sunday, sessionCount, label);

// The state of the history search.
struct HistorySearchStateFields {
  Text query{};
  List<HistorySearchHit> hits{};
  // The search index is ready.
  bool indexWarm = false;
  // The searched body of sessions is being widened.
  bool isExpandingCorpus = false;
  bool hasPendingIndex = false;
  // The paging cursor has more.
  bool cursorHasMore = false;
  std::optional<Text> errorMessage{};
};
APP_RECORD(HistorySearchState, query, hits, indexWarm, isExpandingCorpus, hasPendingIndex, cursorHasMore,
           errorMessage);

// A date range chosen in the history.
struct HistoryDateFilterFields {
  TimePoint start{};
  TimePoint end{};
  // The range's caption.
  Text label{};
};
APP_RECORD(HistoryDateFilter, start, end, label);

// One day of the history list and that day's sessions.
struct HistoryDayGroupFields {
  TimePoint day{};
  List<DareduzivSession> sessions{};
};
APP_RECORD(HistoryDayGroup, day, sessions);

// The state of the history screen.
struct HistoryStateFields {
  bool isLoading = false;
  bool isLoadingMore = false;
  bool isSeekingDateFilter = false;
  List<HistoryDayGroup> dayGroups{};
  std::int64_t totalSessions = 0;
  bool hasMore = false;
  std::optional<Text> error{};
  std::optional<TimePoint> selectedDate{};
  std::optional<HistoryDateFilter> dateFilter{};
  [[no_unique_address]] FixedAbsent<Text> highlightQuery{};
  [[no_unique_address]] FixedAbsent<Text> focusedSessionId{};
};
APP_RECORD(HistoryState, isLoading, isLoadingMore, isSeekingDateFilter, dayGroups, totalSessions, hasMore, error,
           selectedDate, dateFilter, highlightQuery, focusedSessionId);

}  // namespace app
