#pragma once
// The history screen's world for the Qt Quick tests: a history repository
// whose pages the test hands out, the real history view model and screen
// model on a set clock (Wednesday 2025-03-12 15:00 UTC).
#include <memory>

#include <QObject>
#include <QString>

class HistoryScreenFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString artifactsDir READ artifactsDir CONSTANT)

 public:
  HistoryScreenFixture();
  ~HistoryScreenFixture() override;

  QString artifactsDir() const;
  // A fresh world; its first page is asked at once.
  Q_INVOKABLE QObject* newScreen();
  // Answers the oldest waiting page with `count` sessions, one per day from
  // `firstDaysBack` back, of `total`.
  Q_INVOKABLE void answer(int count, int firstDaysBack, int total);
  Q_INVOKABLE void fail(const QString& message);
  Q_INVOKABLE int asks() const;
  // Filters the history to the week of 2025-02-03 (before every seeded day).
  Q_INVOKABLE void filterToAnOldWeek();

 private:
  struct World;
  std::unique_ptr<World> world_;
};
