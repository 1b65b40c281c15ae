#pragma once
// The week filter bar's filters and the week picker's state and grid, by
// calendar days (QDate::addDays), so that a row of the grid starts on a
// Monday on either side of a daylight-saving change.
#include <array>
#include <optional>
#include <vector>

#include <QDate>

#include "app/store/records/history_records.h"

namespace app {

QDate mondayOf(QDate day);
// Monday to Sunday of the week of `now`, and of the week before it.
HistoryDateFilter thisWeekFilter(TimePoint now);
HistoryDateFilter lastWeekFilter(TimePoint now);
// "Week of " + the option's range.
HistoryDateFilter pickedWeekFilter(const HistoryWeekOption& option);
// The bar's two fixed filters are known by their labels.
bool isPickedWeek(const std::optional<HistoryDateFilter>& filter);

struct WeekPickerRow {
  // Local midnight of the row's Monday.
  TimePoint start;
  std::array<QDate, 7> days;
  bool selected = false;
  // Not after this week's Monday.
  bool enabled = false;
};

class WeekPickerState {
 public:
  // An initial start after this week's Monday is this week's Monday.
  WeekPickerState(std::optional<TimePoint> initialStart, QDate today);

  QDate thisMonday() const { return thisMonday_; }
  QDate selectedMonday() const { return selectedMonday_; }
  QDate visibleMonth() const { return visibleMonth_; }
  // Never past the month of this week's Monday.
  void moveMonth(int delta);
  bool nextMonthEnabled() const;
  // The day's Monday, unless it is after this week's.
  void tapDay(QDate day);
  // At most 6 rows, each shown while it starts within the visible month.
  std::vector<WeekPickerRow> rows() const;
  HistoryWeekOption result() const;

 private:
  QDate thisMonday_;
  QDate selectedMonday_;
  QDate visibleMonth_;
};

}  // namespace app
