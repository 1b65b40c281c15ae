// The week filter bar's filters and the week picker over local calendar
// days, in a zone with daylight saving: every grid row starts on a Monday
// across the autumn and spring changes.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "app/history/history_formats.h"
#include "app/history/history_week_picker.h"

namespace app::test {
namespace {

struct NewYork {
  NewYork() { setenv("TZ", "America/New_York", 1), tzset(); }
  ~NewYork() { setenv("TZ", "UTC", 1), tzset(); }
};

TEST(HistoryWeekPicker, RowsStartOnMondaysAcrossClockChanges) {
  NewYork zone;
  for (const QDate today : {QDate(2025, 11, 20), QDate(2025, 3, 20)}) {
    WeekPickerState picker(std::nullopt, today);
    const std::vector<WeekPickerRow> rows = picker.rows();
    ASSERT_FALSE(rows.empty());
    for (const WeekPickerRow& row : rows) {
      EXPECT_EQ(localDay(row.start).dayOfWeek(), 1) << localDay(row.start).toString().toStdString();
      EXPECT_EQ(row.days[0], localDay(row.start));
    }
    int selected = 0;
    for (const WeekPickerRow& row : rows) selected += row.selected ? 1 : 0;
    EXPECT_EQ(selected, 1) << "this week's row is the selected one";
  }
  // November 2025: the rows of Oct 27, Nov 3 (after the change), 10, 17, 24.
  const std::vector<WeekPickerRow> november = WeekPickerState(std::nullopt, QDate(2025, 11, 30)).rows();
  ASSERT_EQ(november.size(), 5u);
  EXPECT_EQ(localDay(november[1].start), QDate(2025, 11, 3));
  EXPECT_TRUE(november[4].selected);
}

TEST(HistoryWeekPicker, SelectionNavigationAndTheResult) {
  NewYork zone;
  // Today Thursday 2025-04-03: this week began on Monday 2025-03-31.
  const QDate today(2025, 4, 3);
  WeekPickerState picker(localMidnight(QDate(2025, 5, 5)), today);
  EXPECT_EQ(picker.selectedMonday(), QDate(2025, 3, 31)) << "an initial start after this week is this week";
  EXPECT_EQ(picker.visibleMonth(), QDate(2025, 3, 1));
  EXPECT_FALSE(picker.nextMonthEnabled()) << "the current month cannot be shown";
  picker.moveMonth(1);
  EXPECT_EQ(picker.visibleMonth(), QDate(2025, 3, 1));
  ASSERT_EQ(picker.rows().size(), 6u);
  EXPECT_EQ(picker.rows().back().days[6], QDate(2025, 4, 6));
  picker.moveMonth(-4);
  EXPECT_EQ(picker.visibleMonth(), QDate(2024, 11, 1)) << "across the year";
  picker.tapDay(QDate(2024, 11, 14));
  EXPECT_EQ(picker.selectedMonday(), QDate(2024, 11, 11));
  picker.tapDay(QDate(2025, 4, 9));
  EXPECT_EQ(picker.selectedMonday(), QDate(2024, 11, 11)) << "a later week cannot be chosen";

  WeekPickerState month(localMidnight(QDate(2025, 3, 31)), QDate(2025, 4, 20));
  const HistoryDateFilter picked = pickedWeekFilter(month.result());
  EXPECT_EQ(picked->label, U"Week of Mar 31\u2013Apr 6");
  EXPECT_TRUE(isPickedWeek(picked));
  EXPECT_EQ(localDay(picked->end), QDate(2025, 4, 6));
  month.moveMonth(1);
  ASSERT_EQ(month.visibleMonth(), QDate(2025, 4, 1));
  std::vector<bool> enabled;
  for (const WeekPickerRow& row : month.rows()) enabled.push_back(row.enabled);
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, false})) << "this week's Monday can be chosen";
}

TEST(HistoryWeekPicker, TheBarsFixedWeeksByCalendarDays) {
  NewYork zone;
  // Monday 2025-03-10 just after midnight, the day after the spring change.
  const TimePoint now = *TimePoint::fromLocalFields(2025, 3, 10, 0, 30);
  EXPECT_EQ(localDay(thisWeekFilter(now)->start), QDate(2025, 3, 10));
  EXPECT_EQ(localDay(thisWeekFilter(now)->end), QDate(2025, 3, 16));
  EXPECT_EQ(localDay(lastWeekFilter(now)->start), QDate(2025, 3, 3));
  EXPECT_FALSE(isPickedWeek(thisWeekFilter(now)));
  EXPECT_FALSE(isPickedWeek(std::nullopt));
}

}  // namespace
}  // namespace app::test
