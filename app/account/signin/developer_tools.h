#pragma once
// The developer-tools section of the account page's advanced tab:
// impersonation controls with the account search, the text-automation
// probe link, the Cerner scratchpad demo switch and the crash-report test.
// The account page hands in what it owns (whether the impersonation
// controls show, its busy flag, its impersonate and end actions); the
// section keeps the search text, the account list and the demo switch.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"

namespace app {

class AppSnackbar;
class AuthRepository;
class DetachedTasks;

// The stored value of the Cerner scratchpad editing demo, kept by the
// dictation setting toggles.
class DemoSettingStore {
 public:
  virtual ~DemoSettingStore() = default;
  virtual bool cernerDemoEnabled() const = 0;
  virtual QCoro::Task<Outcome<Unit>> setCernerDemoEnabled(bool enabled) = 0;
};

inline constexpr std::size_t kAccountSearchRowsShown = 6;
inline constexpr char kCrashTestMessage[] = "Sentry unhandled exception test (tarvik_impersonation + tarvik_developer)";

struct AccountSearchMatches {
  // At most kAccountSearchRowsShown, in the candidates' order.
  std::vector<std::string> shown;
  std::size_t total = 0;
};

// The query is the text trimmed and lower-cased. A candidate equal to it
// is the only match; otherwise every candidate containing it (all for an
// empty query).
AccountSearchMatches accountSearchMatches(const std::vector<std::string>& candidates, std::string_view text);

// What submitting the field puts into it: the one candidate containing the
// query when there is exactly one, else the text as typed.
std::string accountSearchSubmission(const std::vector<std::string>& candidates, std::string_view text);

struct DeveloperToolsServices {
  AuthRepository& auth;
  DemoSettingStore& demo;
  AppSnackbar& snackbar;
  DetachedTasks& tasks;
  // The account page's actions: start impersonating the trimmed e-mail,
  // end the impersonation.
  std::function<void(const std::string& email)> impersonate;
  std::function<void()> endImpersonation;
};

class DeveloperToolsViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool showImpersonationControls READ showImpersonationControls NOTIFY changed)
  Q_PROPERTY(bool impersonating READ impersonating NOTIFY changed)
  Q_PROPERTY(QString impersonatedEmail READ impersonatedEmail NOTIFY changed)
  Q_PROPERTY(bool developerEnabled READ developerEnabled NOTIFY changed)
  Q_PROPERTY(bool crashTestVisible READ crashTestVisible NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
  // "loading", "failed" or "ready".
  Q_PROPERTY(QString usersState READ usersState NOTIFY changed)
  // One {email, selected} per shown match.
  Q_PROPERTY(QVariantList matchRows READ matchRows NOTIFY changed)
  // "Showing 6 of 8. Keep typing to narrow." when more match than show.
  Q_PROPERTY(QString moreLine READ moreLine NOTIFY changed)
  Q_PROPERTY(bool cernerDemo READ cernerDemo NOTIFY changed)

 public:
  explicit DeveloperToolsViewModel(DeveloperToolsServices services, QObject* parent = nullptr);
  ~DeveloperToolsViewModel() override;

  // What the account page decides.
  void setVisibility(bool impersonationControls, bool developerEnabled, bool crashTestVisible);
  void setImpersonation(bool impersonating, const std::string& email);
  void setBusy(bool busy);

  // The all-users request, once per life of the section.
  QCoro::Task<> loadUsers();

  Q_INVOKABLE void setSearchText(const QString& text);
  Q_INVOKABLE void pickMatch(const QString& email);
  // Submitting the field: the one match into the field, then impersonate.
  Q_INVOKABLE void submitSearch();
  Q_INVOKABLE void impersonate();
  Q_INVOKABLE void endImpersonation();
  Q_INVOKABLE void setCernerDemo(bool enabled);
  QCoro::Task<> setCernerDemoTask(bool enabled);
  // Throws the crash-report test error on the next turn of the event loop,
  // where nothing catches it but the module's error handler.
  Q_INVOKABLE void testCrashReport();

  bool showImpersonationControls() const { return impersonationControls_; }
  bool impersonating() const { return impersonating_; }
  QString impersonatedEmail() const { return QString::fromStdString(impersonatedEmail_); }
  bool developerEnabled() const { return developerEnabled_; }
  bool crashTestVisible() const { return crashTestVisible_; }
  bool busy() const { return busy_; }
  QString searchText() const { return QString::fromStdString(searchText_); }
  QString usersState() const;
  QVariantList matchRows() const;
  QString moreLine() const;
  bool cernerDemo() const { return services_.demo.cernerDemoEnabled(); }

 signals:
  void changed();

 private:
  struct Life {
    bool alive = true;
  };

  DeveloperToolsServices services_;
  bool impersonationControls_ = false;
  bool developerEnabled_ = false;
  bool crashTestVisible_ = false;
  bool impersonating_ = false;
  std::string impersonatedEmail_;
  bool busy_ = false;
  std::string searchText_;
  enum class Users { loading, failed, ready } users_ = Users::loading;
  std::vector<std::string> candidates_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace app
