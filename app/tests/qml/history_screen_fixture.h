#pragma once
// The history screens' world for the Qt Quick tests: a history repository
// whose pages the test hands out, a feedback repository of stored ratings,
// the real history view model, screen model, rating lookup and rating
// dialogs on a set clock (Wednesday 2025-03-12 15:00 UTC), the pages
// pushed and the snackbars shown.
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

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
  // Answers it with a session started a minute ago ("recent"), one rated
  // thumbs up ("rated") and one unrated from the day before ("plain").
  Q_INVOKABLE void answerCards();
  // One page of sessions "t0", "t1", ... with these transcripts, a day
  // apart from yesterday back.
  Q_INVOKABLE void answerTranscripts(const QStringList& transcripts);
  Q_INVOKABLE void fail(const QString& message);
  Q_INVOKABLE int asks() const;
  // Filters the history to the week of 2025-02-03 (before every seeded day).
  Q_INVOKABLE void filterToAnOldWeek();
  // The locations pushed, each "location|query" ("" for a row's extra).
  Q_INVOKABLE QStringList pushed() const;
  Q_INVOKABLE QStringList snackbars() const;
  Q_INVOKABLE void storeRating(const QString& sessionId, const QString& sentiment, const QString& resolution);
  Q_INVOKABLE void failRatingRead(const QString& sessionId);
  // The session page's model of a made-up session with this transcript.
  Q_INVOKABLE QObject* details(const QString& transcript, const QString& query);
  Q_INVOKABLE QObject* ratingDialogs();
  Q_INVOKABLE QString clipboardText() const;
  // From now on the screen's pages go through this router (an AppRouter),
  // as the shell has them.
  Q_INVOKABLE void useRouter(QObject* router);

 private:
  struct World;
  std::unique_ptr<World> world_;
};
