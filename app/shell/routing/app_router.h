#pragma once
// The main window's router: navigation by location text, the redirect
// before every navigation (auth guard, then the route's own), at most five
// redirects in a row, and a shell of six branches that each keep their page
// stack while another is shown. Pages switch without transitions. QML reads
// the shown page through the properties and navigates through the
// invokable methods.
#include <any>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/shell/routing/app_routes.h"
#include "app/shell/routing/location.h"

namespace app {

class LoggingService;
class StoredLogin;

class AppRouter : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString location READ location NOTIFY routeChanged)
  Q_PROPERTY(QString locationPath READ locationPath NOTIFY routeChanged)
  Q_PROPERTY(QString matchedPath READ matchedPath NOTIFY routeChanged)
  Q_PROPERTY(int branchIndex READ branchIndex NOTIFY routeChanged)
  Q_PROPERTY(bool inShell READ inShell NOTIFY routeChanged)
  Q_PROPERTY(QString pageName READ pageName NOTIFY routeChanged)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY routeChanged)
  Q_PROPERTY(bool isError READ isError NOTIFY routeChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY routeChanged)
  // The sign-in pages' `email` argument ("" when there is none).
  Q_PROPERTY(QString routeEmail READ routeEmail NOTIFY routeChanged)
  Q_PROPERTY(QStringList branchPages READ branchPages NOTIFY routeChanged)
  Q_PROPERTY(QStringList branchTitles READ branchTitles NOTIFY routeChanged)

 public:
  static constexpr int kRedirectLimit = 5;
  static constexpr std::string_view kStartLocation = "/";

  AppRouter(StoredLogin& login, LoggingService& log, QObject* parent = nullptr);

  // Replaces the current location (in its branch, the branch's stack
  // becomes the route's chain).
  void go(std::string_view location, std::any extra = {});
  // Pushes on top of the current location.
  void push(std::string_view location, std::any extra = {});

  Q_INVOKABLE void goTo(const QString& location) { go(location.toStdString()); }
  // Pops the top page of the shown stack; a stack of one page stays.
  Q_INVOKABLE void pop();

  QString location() const;
  QString locationPath() const;
  QString matchedPath() const { return locationPath(); }
  int branchIndex() const { return branch_; }
  bool inShell() const { return branch_ >= 0 && !error_; }
  QString pageName() const;
  QString pageTitle() const;
  bool isError() const { return error_.has_value(); }
  QString errorText() const { return error_ ? QString::fromStdString(*error_) : QString(); }
  QString routeEmail() const;
  // Per branch: the name and title of its top page ("" when never shown).
  QStringList branchPages() const;
  QStringList branchTitles() const;

  // The current match; none before the first navigation and on the error
  // page.
  const RouteMatch* currentMatch() const;
  std::size_t stackDepth(int branch) const;
  // Whether the router has navigated at least once.
  bool hasLocation() const { return current() != nullptr || error_.has_value(); }

 signals:
  void routeChanged();

 private:
  struct Entry {
    Location location;
    std::any extra;
    RouteMatch match;
  };
  enum class Mode { go, push };

  void navigate(std::string_view location, std::any extra, Mode mode);
  // The location after the redirects, or the error text.
  std::optional<Location> redirected(Location location, std::string& error);
  Entry entryFor(Location location, std::any extra) const;
  const Entry* current() const;

  StoredLogin& login_;
  LoggingService& log_;
  std::array<std::vector<Entry>, 6> branches_;
  std::vector<Entry> root_;
  int branch_ = -1;
  std::optional<std::string> error_;
  std::string errorLocation_;
};

}  // namespace app
