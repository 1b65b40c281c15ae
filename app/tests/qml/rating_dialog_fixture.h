#pragma once
// The history rating dialog's world for the Qt Quick tests: a feedback
// repository whose submissions wait for the test's answer, the real
// submitter and dialog model, and the snackbars shown.
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class RatingDialogFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString artifactsDir READ artifactsDir CONSTANT)

 public:
  RatingDialogFixture();
  ~RatingDialogFixture() override;

  QString artifactsDir() const;
  // A fresh dialog model; `existingSentiment` "" for a new rating.
  Q_INVOKABLE QObject* newDialog(const QString& existingSentiment, const QString& existingComment);
  // Answers the waiting submission.
  Q_INVOKABLE void answer(bool stored);
  // "sentiment|comment|categories" of each submission.
  Q_INVOKABLE QStringList submitted() const;
  Q_INVOKABLE QStringList snackbars() const;
  // The closings: "true" or "false" each.
  Q_INVOKABLE QStringList closings() const;

 private:
  struct World;
  std::unique_ptr<World> world_;
};
