#include "app/history/week_picker_model.h"

#include <QLocale>
#include <QVariantMap>

#include "app/history/history_formats.h"

namespace app {

QString WeekPickerModel::monthTitle() const {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(state_.visibleMonth(), QStringLiteral("MMMM yyyy"));
}

QVariantList WeekPickerModel::rows() const {
  QVariantList out;
  const QDate month = state_.visibleMonth();
  for (const WeekPickerRow& row : state_.rows()) {
    QVariantList days;
    for (const QDate& day : row.days) {
      days << QVariantMap{{QStringLiteral("day"), day.day()},
                          {QStringLiteral("iso"), day.toString(Qt::ISODate)},
                          // The whole date in words, as a screen reader says it.
                          {QStringLiteral("spoken"), QLocale(QLocale::English, QLocale::UnitedStates)
                                                         .toString(day, QStringLiteral("dddd, MMMM d, yyyy"))},
                          {QStringLiteral("inMonth"), day.month() == month.month() && day.year() == month.year()},
                          {QStringLiteral("today"), day == today_}};
    }
    out << QVariantMap{{QStringLiteral("selected"), row.selected},
                       {QStringLiteral("enabled"), row.enabled},
                       {QStringLiteral("days"), days}};
  }
  return out;
}

QString WeekPickerModel::selectedRange() const { return formatWeekRange(state_.selectedMonday()); }

void WeekPickerModel::tapDay(const QString& iso) {
  const QDate day = QDate::fromString(iso, Qt::ISODate);
  if (!day.isValid() || mondayOf(day) > state_.thisMonday()) return;
  state_.tapDay(day);
  emit changed();
}

void WeekPickerModel::move(int delta) {
  state_.moveMonth(delta);
  emit changed();
}

}  // namespace app
