#include "app/history/history_week_picker.h"

#include "app/history/history_formats.h"

namespace app {
namespace {

HistoryDateFilter weekFilter(QDate monday, Text label) {
  return HistoryDateFilter(
      {.start = localMidnight(monday), .end = localMidnight(monday.addDays(6)), .label = std::move(label)});
}

QDate firstOfMonth(QDate day) { return QDate(day.year(), day.month(), 1); }

}  // namespace

QDate mondayOf(QDate day) { return day.addDays(1 - day.dayOfWeek()); }

HistoryDateFilter thisWeekFilter(TimePoint now) { return weekFilter(mondayOf(localDay(now)), U"This week"); }

HistoryDateFilter lastWeekFilter(TimePoint now) {
  return weekFilter(mondayOf(localDay(now).addDays(-7)), U"Last week");
}

HistoryDateFilter pickedWeekFilter(const HistoryWeekOption& option) {
  return HistoryDateFilter({.start = option->monday,
                            .end = option->sunday,
                            .label = U"Week of " + option->label});
}

bool isPickedWeek(const std::optional<HistoryDateFilter>& filter) {
  return filter && (*filter)->label != U"This week" && (*filter)->label != U"Last week";
}

WeekPickerState::WeekPickerState(std::optional<TimePoint> initialStart, QDate today)
    : thisMonday_(mondayOf(today)), selectedMonday_(thisMonday_) {
  if (initialStart) {
    const QDate initial = mondayOf(localDay(*initialStart));
    if (initial <= thisMonday_) selectedMonday_ = initial;
  }
  // The selected Monday's month, not today's: no month after this week's
  // Monday's can be shown, so early in a month whose week began in the
  // month before, the picker opens on that earlier month.
  visibleMonth_ = firstOfMonth(selectedMonday_);
}

void WeekPickerState::moveMonth(int delta) {
  const QDate candidate = visibleMonth_.addMonths(delta);
  if (candidate > firstOfMonth(thisMonday_)) return;
  visibleMonth_ = candidate;
}

bool WeekPickerState::nextMonthEnabled() const { return visibleMonth_ < firstOfMonth(thisMonday_); }

void WeekPickerState::tapDay(QDate day) {
  const QDate monday = mondayOf(day);
  if (monday > thisMonday_) return;
  selectedMonday_ = monday;
}

std::vector<WeekPickerRow> WeekPickerState::rows() const {
  const QDate first = mondayOf(visibleMonth_);
  const QDate last = visibleMonth_.addMonths(1).addDays(-1);
  std::vector<WeekPickerRow> out;
  for (int k = 0; k < 6; ++k) {
    const QDate start = first.addDays(7 * k);
    if (start > last) break;
    WeekPickerRow row{.start = localMidnight(start), .days = {}, .selected = start == selectedMonday_,
                      .enabled = start <= thisMonday_};
    for (int d = 0; d < 7; ++d) row.days[static_cast<std::size_t>(d)] = start.addDays(d);
    out.push_back(row);
  }
  return out;
}

HistoryWeekOption WeekPickerState::result() const {
  return HistoryWeekOption({.monday = localMidnight(selectedMonday_),
                            .sunday = localMidnight(selectedMonday_.addDays(6)),
                            .label = formatWeekRange(selectedMonday_).toStdU32String()});
}

}  // namespace app
