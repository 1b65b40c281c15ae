#include "app/account/signin/developer_tools.h"

#include <stdexcept>
#include <utility>

#include <QMetaObject>

#include "app/account/auth/auth_repository.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/controls/app_snackbar.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace app {
namespace {

std::u32string folded(std::string_view text) { return base::unicode::to_lower(base::utf8_to_u32(text)); }

std::u32string queryOf(std::string_view text) {
  return base::unicode::to_lower(base::unicode::strip(base::utf8_to_u32(text)));
}

std::vector<std::string> containing(const std::vector<std::string>& candidates, const std::u32string& query) {
  std::vector<std::string> out;
  for (const std::string& candidate : candidates) {
    if (folded(candidate).find(query) != std::u32string::npos) out.push_back(candidate);
  }
  return out;
}

}  // namespace

AccountSearchMatches accountSearchMatches(const std::vector<std::string>& candidates, std::string_view text) {
  const std::u32string query = queryOf(text);
  AccountSearchMatches result;
  if (!query.empty()) {
    for (const std::string& candidate : candidates) {
      if (base::utf8_to_u32(candidate) == query) {
        result.shown = {candidate};
        result.total = 1;
        return result;
      }
    }
  }
  std::vector<std::string> all = containing(candidates, query);
  result.total = all.size();
  if (all.size() > kAccountSearchRowsShown) all.resize(kAccountSearchRowsShown);
  result.shown = std::move(all);
  return result;
}

std::string accountSearchSubmission(const std::vector<std::string>& candidates, std::string_view text) {
  const std::vector<std::string> all = containing(candidates, queryOf(text));
  return all.size() == 1 ? all.front() : std::string(text);
}

DeveloperToolsViewModel::DeveloperToolsViewModel(DeveloperToolsServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

DeveloperToolsViewModel::~DeveloperToolsViewModel() { life_->alive = false; }

void DeveloperToolsViewModel::setVisibility(bool impersonationControls, bool developerEnabled, bool crashTestVisible) {
  impersonationControls_ = impersonationControls;
  developerEnabled_ = developerEnabled;
  crashTestVisible_ = crashTestVisible;
  emit changed();
}

void DeveloperToolsViewModel::setImpersonation(bool impersonating, const std::string& email) {
  impersonating_ = impersonating;
  impersonatedEmail_ = email;
  emit changed();
}

void DeveloperToolsViewModel::setBusy(bool busy) {
  busy_ = busy;
  emit changed();
}

QCoro::Task<> DeveloperToolsViewModel::loadUsers() {
  users_ = Users::loading;
  emit changed();
  const std::shared_ptr<Life> life = life_;
  const Outcome<std::vector<std::string>> users = co_await services_.auth.getAllTarvikUserEmails();
  if (!life->alive) co_return;
  if (users.ok()) {
    candidates_ = users.value();
    users_ = Users::ready;
  } else {
    users_ = Users::failed;
  }
  emit changed();
}

void DeveloperToolsViewModel::setSearchText(const QString& text) {
  searchText_ = text.toStdString();
  emit changed();
}

void DeveloperToolsViewModel::pickMatch(const QString& email) { setSearchText(email); }

void DeveloperToolsViewModel::submitSearch() {
  searchText_ = accountSearchSubmission(candidates_, searchText_);
  emit changed();
  impersonate();
}

void DeveloperToolsViewModel::impersonate() {
  const std::string email = base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(searchText_)));
  if (email.empty() || !services_.impersonate) return;
  services_.impersonate(email);
}

void DeveloperToolsViewModel::endImpersonation() {
  if (services_.endImpersonation) services_.endImpersonation();
}

QCoro::Task<> DeveloperToolsViewModel::setCernerDemoTask(bool enabled) {
  const std::shared_ptr<Life> life = life_;
  const Outcome<Unit> stored = co_await services_.demo.setCernerDemoEnabled(enabled);
  if (!life->alive) co_return;
  if (!stored.ok()) services_.snackbar.showError("Could not save the Cerner demo setting");
  emit changed();
}

void DeveloperToolsViewModel::setCernerDemo(bool enabled) {
  services_.tasks.spawn([this, life = life_, enabled]() -> QCoro::Task<> {
    if (life->alive) co_await setCernerDemoTask(enabled);
  });
}

void DeveloperToolsViewModel::testCrashReport() {
  DetachedTasks* tasks = &services_.tasks;
  QMetaObject::invokeMethod(
      this,
      [tasks] {
        tasks->spawn([]() -> QCoro::Task<> {
          throw std::logic_error(kCrashTestMessage);
          co_return;
        });
      },
      Qt::QueuedConnection);
}

QString DeveloperToolsViewModel::usersState() const {
  switch (users_) {
    case Users::loading:
      return QStringLiteral("loading");
    case Users::failed:
      return QStringLiteral("failed");
    case Users::ready:
      break;
  }
  return QStringLiteral("ready");
}

QVariantList DeveloperToolsViewModel::matchRows() const {
  QVariantList rows;
  const AccountSearchMatches matches = accountSearchMatches(candidates_, searchText_);
  const std::u32string query = queryOf(searchText_);
  for (const std::string& email : matches.shown) {
    rows.append(QVariantMap{{QStringLiteral("email"), QString::fromStdString(email)},
                            {QStringLiteral("selected"), base::utf8_to_u32(email) == query}});
  }
  return rows;
}

QString DeveloperToolsViewModel::moreLine() const {
  const AccountSearchMatches matches = accountSearchMatches(candidates_, searchText_);
  if (matches.total <= matches.shown.size()) return {};
  return QStringLiteral("Showing %1 of %2. Keep typing to narrow.").arg(matches.shown.size()).arg(matches.total);
}

}  // namespace app
