#pragma once
// The system check screens' world for the Qt Quick tests: the real run
// configuration and run controller over scripted seams (every probe passes
// unless the test fails one), the page's model over them, and the
// onboarding card's parts over a health state the test sets.
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class SystemCheckFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString artifactsDir READ artifactsDir CONSTANT)

 public:
  SystemCheckFixture();
  ~SystemCheckFixture() override;

  QString artifactsDir() const;
  // A fresh world and its page model; `noteField`: a note field has been
  // clicked into (the target card remembers gedit's text view).
  Q_INVOKABLE QObject* newPage(bool noteField);
  // The next run's result of this check: a failure with that code and
  // message ("blocked" as the code's prefix gives a blocked result).
  Q_INVOKABLE void failCheck(const QString& id, const QString& code, const QString& message);
  // The MEDITECH bridges report a focused note field.
  Q_INVOKABLE void focusMeditechField();
  Q_INVOKABLE QString phase() const;
  Q_INVOKABLE QString clipboardText() const;
  // The shell's check page shows this world's model from now on (a
  // ShellViewModels); until `unregisterShell`.
  Q_INVOKABLE void registerWith(QObject* shell);
  Q_INVOKABLE void unregisterShell();
  // The onboarding card's parts: never run, running, healthy, or the
  // failed checks given with their codes
  // ("network_connected:network_disconnected,vestrel_ws:...").
  Q_INVOKABLE QObject* cardParts(const QString& health, const QString& failedIds);

 private:
  struct World;
  std::unique_ptr<World> world_;
};
