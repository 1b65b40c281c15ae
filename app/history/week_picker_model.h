#pragma once
// The week picker dialog's reading of its state: the month bar, the grid's
// rows (each day with its month and whether it is today) and the selected
// week's range. Lives while the dialog is shown; nothing is saved.
#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/history/history_week_picker.h"

namespace app {

class WeekPickerModel : public QObject {
  Q_OBJECT
  // "March 2025".
  Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
  Q_PROPERTY(bool nextMonthEnabled READ nextMonthEnabled NOTIFY changed)
  // Each {selected, enabled, days: [{day, iso, inMonth, today}]}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString selectedRange READ selectedRange NOTIFY changed)

 public:
  WeekPickerModel(std::optional<TimePoint> initialStart, QDate today, QObject* parent = nullptr)
      : QObject(parent), state_(initialStart, today), today_(today) {}

  QString monthTitle() const;
  bool nextMonthEnabled() const { return state_.nextMonthEnabled(); }
  QVariantList rows() const;
  QString selectedRange() const;
  HistoryWeekOption result() const { return state_.result(); }

  Q_INVOKABLE void previousMonth() { move(-1); }
  Q_INVOKABLE void nextMonth() { move(1); }
  // A day of an enabled row ("yyyy-MM-dd").
  Q_INVOKABLE void tapDay(const QString& iso);

 signals:
  void changed();

 private:
  void move(int delta);

  WeekPickerState state_;
  QDate today_;
};

}  // namespace app
