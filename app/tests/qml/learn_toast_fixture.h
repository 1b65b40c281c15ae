#pragma once
// The learn toast's world for the Qt Quick tests: passive learning over a
// classify endpoint that learns what it is sent, an in-memory dictionary,
// an overlay that cannot show its notice (so the toast is the user's only
// word of the learn) and the main window's real toast presenter.
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class LearnToastFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString artifactsDir READ artifactsDir CONSTANT)
  Q_PROPERTY(QObject* presenter READ presenter CONSTANT)

 public:
  LearnToastFixture();
  ~LearnToastFixture() override;

  QString artifactsDir() const;
  QObject* presenter() const;
  // A fresh instance learns the user's correction of dictated `before` to
  // `after`; any toast still shown is closed first.
  Q_INVOKABLE void learn(const QString& before, const QString& after);
  // "misspelled>correct" of each dictionary entry.
  Q_INVOKABLE QStringList entries() const;

 private:
  struct World;
  std::unique_ptr<World> world_;
};
