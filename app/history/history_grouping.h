#pragma once
// The history list's pure parts: sessions grouped by local calendar day,
// a further page merged into the loaded days, and the values the screens
// derive from a state.
#include <cstdint>
#include <optional>
#include <span>

#include "app/store/records/history_records.h"

namespace app {

// One group per local day, newest day first, each newest session first.
List<HistoryDayGroup> groupSessionsByDay(std::span<const DareduzivSession> sessions);
// The oldest loaded day merged with the page's sessions of that day (a
// session of a shown id replaces it in place), then the page's older days;
// the page's later days are dropped.
List<HistoryDayGroup> mergePage(const List<HistoryDayGroup>& existing, std::span<const DareduzivSession> incoming);

std::int64_t loadedSessionCount(const HistoryState& state);
// Every day without a filter, else the days from its start to its end,
// both included.
List<HistoryDayGroup> filteredDayGroups(const HistoryState& state);
std::optional<HistoryDayGroup> dayGroupFor(const HistoryState& state, TimePoint date);
std::int64_t totalDurationMs(const HistoryDayGroup& group);
std::int64_t durationOnDay(const HistoryState& state, TimePoint date);
std::int64_t totalDurationMs(const HistoryState& state);
// The loaded history reaches past the start of the filter: nothing more
// to load, or a loaded day before the filter's first day.
bool coversFilter(const HistoryState& state);

}  // namespace app
