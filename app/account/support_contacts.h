#pragma once
// What the Support dialog shows and opens: the help centre and the two
// contacts (e-mail and phone), installation settings all, each opened
// through the shared launcher with a snackbar when it cannot be.
#include <string>
#include <utility>

#include <QObject>
#include <QString>

namespace app {

class AppSnackbar;
class UrlLauncherService;

struct SupportSettings {
  std::string email{};
  // The number as shown, and in international form for dialling.
  std::string phoneDisplay{};
  std::string phoneTel{};
  std::string helpCenterUrl{};
};

class SupportContacts : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email CONSTANT)
  Q_PROPERTY(QString emailLink READ emailLink CONSTANT)
  Q_PROPERTY(QString phoneDisplay READ phoneDisplay CONSTANT)
  Q_PROPERTY(QString phoneLink READ phoneLink CONSTANT)
  Q_PROPERTY(QString helpCenterUrl READ helpCenterUrl CONSTANT)

 public:
  SupportContacts(SupportSettings settings, UrlLauncherService& launcher, AppSnackbar& snackbar,
                  QObject* parent = nullptr)
      : QObject(parent), settings_(std::move(settings)), launcher_(launcher), snackbar_(snackbar) {}

  QString email() const { return QString::fromStdString(settings_.email); }
  // "mailto:" and the address; "" without an address.
  QString emailLink() const;
  QString phoneDisplay() const { return QString::fromStdString(settings_.phoneDisplay); }
  // "tel:" and the dialling form, spaces left out; "" without a number.
  QString phoneLink() const;
  QString helpCenterUrl() const { return QString::fromStdString(settings_.helpCenterUrl); }

  // `view` is the dialog: once it is gone a failure shows nothing.
  Q_INVOKABLE void open(const QString& address, QObject* view);

 private:
  SupportSettings settings_;
  UrlLauncherService& launcher_;
  AppSnackbar& snackbar_;
};

}  // namespace app
