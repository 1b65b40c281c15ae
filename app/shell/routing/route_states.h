#pragma once
// Two values derived from the router for the rest of the shell: the index
// of the shell branch shown (kept up to date by the shell frame after each
// frame), and whether the diagnostics page is the current location.
#include <QMetaObject>
#include <QObject>

namespace app {

class AppRouter;

class ShellTabIndex : public QObject {
  Q_OBJECT
  Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

 public:
  using QObject::QObject;
  int value() const { return value_; }
  void setValue(int value) {
    if (value == value_) return;
    value_ = value;
    emit valueChanged();
  }

 signals:
  void valueChanged();

 private:
  int value_ = 0;
};

class DiagnosticsRouteActive : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool value READ value NOTIFY valueChanged)

 public:
  explicit DiagnosticsRouteActive(const AppRouter& router, QObject* parent = nullptr);
  ~DiagnosticsRouteActive() override;
  bool value() const { return value_; }

 signals:
  void valueChanged();

 private:
  void refresh();

  const AppRouter& router_;
  QMetaObject::Connection listener_;
  bool value_ = false;
};

}  // namespace app
