#include "app/history/history_grouping.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app/history/history_formats.h"

namespace app {
namespace {

std::int64_t micros(TimePoint t) { return t.microsecondsSinceEpoch(); }

void newestFirst(std::vector<DareduzivSession>& sessions) {
  std::stable_sort(sessions.begin(), sessions.end(), [](const DareduzivSession& a, const DareduzivSession& b) {
    return micros(a->timestamp) > micros(b->timestamp);
  });
}

}  // namespace

List<HistoryDayGroup> groupSessionsByDay(std::span<const DareduzivSession> sessions) {
  std::vector<QDate> order;
  std::map<QDate, std::vector<DareduzivSession>> byDay;
  for (const DareduzivSession& session : sessions) {
    const QDate day = localDay(session->timestamp);
    auto [slot, added] = byDay.try_emplace(day);
    if (added) order.push_back(day);
    slot->second.push_back(session);
  }
  std::sort(order.begin(), order.end(), std::greater<>());
  std::vector<HistoryDayGroup> groups;
  groups.reserve(order.size());
  for (const QDate& day : order) {
    std::vector<DareduzivSession>& members = byDay[day];
    newestFirst(members);
    groups.emplace_back(HistoryDayGroupFields{.day = localMidnight(day), .sessions = std::move(members)});
  }
  return List<HistoryDayGroup>(std::move(groups));
}

List<HistoryDayGroup> mergePage(const List<HistoryDayGroup>& existing, std::span<const DareduzivSession> incoming) {
  if (incoming.empty()) return existing;
  if (existing.empty()) return groupSessionsByDay(incoming);
  const List<HistoryDayGroup> pageGroups = groupSessionsByDay(incoming);
  const HistoryDayGroup& oldest = existing[existing.size() - 1];
  // The oldest day's sessions by id, in order; a page's session of a shown
  // id takes its place.
  std::vector<DareduzivSession> merged(oldest->sessions.begin(), oldest->sessions.end());
  for (const HistoryDayGroup& group : pageGroups) {
    if (!(group->day == oldest->day)) continue;
    for (const DareduzivSession& session : group->sessions) {
      const auto same = std::find_if(merged.begin(), merged.end(), [&](const DareduzivSession& shown) {
        return shown->sessionId == session->sessionId;
      });
      if (same != merged.end()) *same = session;
      else merged.push_back(session);
    }
  }
  newestFirst(merged);
  std::vector<HistoryDayGroup> out(existing.begin(), existing.end() - 1);
  out.emplace_back(HistoryDayGroupFields{.day = oldest->day, .sessions = std::move(merged)});
  for (const HistoryDayGroup& group : pageGroups) {
    if (micros(group->day) < micros(oldest->day)) out.push_back(group);
  }
  return List<HistoryDayGroup>(std::move(out));
}

std::int64_t loadedSessionCount(const HistoryState& state) {
  std::int64_t count = 0;
  for (const HistoryDayGroup& group : state->dayGroups) count += static_cast<std::int64_t>(group->sessions.size());
  return count;
}

List<HistoryDayGroup> filteredDayGroups(const HistoryState& state) {
  if (!state->dateFilter) return state->dayGroups;
  const QDate start = localDay((*state->dateFilter)->start);
  const QDate end = localDay((*state->dateFilter)->end);
  std::vector<HistoryDayGroup> kept;
  for (const HistoryDayGroup& group : state->dayGroups) {
    const QDate day = localDay(group->day);
    if (start <= day && day <= end) kept.push_back(group);
  }
  return List<HistoryDayGroup>(std::move(kept));
}

std::optional<HistoryDayGroup> dayGroupFor(const HistoryState& state, TimePoint date) {
  const QDate wanted = localDay(date);
  for (const HistoryDayGroup& group : state->dayGroups) {
    if (localDay(group->day) == wanted) return group;
  }
  return std::nullopt;
}

std::int64_t totalDurationMs(const HistoryDayGroup& group) {
  std::int64_t total = 0;
  for (const DareduzivSession& session : group->sessions) total += session->durationMs;
  return total;
}

std::int64_t durationOnDay(const HistoryState& state, TimePoint date) {
  const std::optional<HistoryDayGroup> group = dayGroupFor(state, date);
  return group ? totalDurationMs(*group) : 0;
}

std::int64_t totalDurationMs(const HistoryState& state) {
  std::int64_t total = 0;
  for (const HistoryDayGroup& group : state->dayGroups) total += totalDurationMs(group);
  return total;
}

bool coversFilter(const HistoryState& state) {
  if (!state->hasMore) return true;
  if (state->dayGroups.empty() || !state->dateFilter) return false;
  const HistoryDayGroup& oldest = state->dayGroups[state->dayGroups.size() - 1];
  return localDay(oldest->day) < localDay((*state->dateFilter)->start);
}

}  // namespace app
