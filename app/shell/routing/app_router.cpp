#include "app/shell/routing/app_router.h"

#include "app/core/logging/logging_service.h"
#include "app/shell/routing/route_guards.h"

namespace app {
namespace {

// The route-level redirect: the hotkey settings live on the dictation
// preferences page, which the settings navigation labels "Hotkeys".
std::optional<std::string> routeRedirect(std::string_view path) {
  if (path == "/settings/hotkeys") return "/settings/dareduziv";
  return std::nullopt;
}

}  // namespace

AppRouter::AppRouter(StoredLogin& login, LoggingService& log, QObject* parent)
    : QObject(parent), login_(login), log_(log) {}

void AppRouter::go(std::string_view location, std::any extra) { navigate(location, std::move(extra), Mode::go); }

void AppRouter::push(std::string_view location, std::any extra) {
  navigate(location, std::move(extra), Mode::push);
}

std::optional<Location> AppRouter::redirected(Location location, std::string& error) {
  std::vector<std::string> chain{location.text()};
  for (int redirects = 0;; ++redirects) {
    std::optional<std::string> target = authRedirect(login_, log_, location.path);
    if (!target) target = routeRedirect(location.path);
    if (!target) return location;
    if (redirects == kRedirectLimit) {
      error = "Too many redirects:";
      for (const auto& step : chain) error += " " + step;
      return std::nullopt;
    }
    location = parseLocation(*target);
    chain.push_back(location.text());
  }
}

AppRouter::Entry AppRouter::entryFor(Location location, std::any extra) const {
  Entry entry{std::move(location), std::move(extra), {}};
  entry.match = *matchRoute(entry.location, entry.extra);
  return entry;
}

void AppRouter::navigate(std::string_view text, std::any extra, Mode mode) {
  std::string error;
  const std::optional<Location> target = redirected(parseLocation(text), error);
  if (target && !matchRoute(*target).has_value()) error = "Page not found: " + target->text();
  if (!error.empty()) {
    error_ = error;
    errorLocation_ = target ? target->text() : std::string(text);
    branch_ = -1;
    emit routeChanged();
    return;
  }
  error_.reset();
  Entry entry = entryFor(*target, std::move(extra));
  const int branch = entry.match.route->branch;
  std::vector<Entry>& stack = branch >= 0 ? branches_[static_cast<std::size_t>(branch)] : root_;
  if (mode == Mode::go || stack.empty()) {
    stack.clear();
    const std::vector<std::string> chain = routeChain(entry.location);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) stack.push_back(entryFor(parseLocation(chain[i]), {}));
  }
  stack.push_back(std::move(entry));
  branch_ = branch;
  emit routeChanged();
}

void AppRouter::pop() {
  std::vector<Entry>& stack = branch_ >= 0 ? branches_[static_cast<std::size_t>(branch_)] : root_;
  if (error_ || stack.size() < 2) return;
  stack.pop_back();
  emit routeChanged();
}

const AppRouter::Entry* AppRouter::current() const {
  if (error_) return nullptr;
  const std::vector<Entry>& stack = branch_ >= 0 ? branches_[static_cast<std::size_t>(branch_)] : root_;
  return stack.empty() ? nullptr : &stack.back();
}

const RouteMatch* AppRouter::currentMatch() const {
  const Entry* entry = current();
  return entry != nullptr ? &entry->match : nullptr;
}

std::size_t AppRouter::stackDepth(int branch) const {
  return branch >= 0 ? branches_.at(static_cast<std::size_t>(branch)).size() : root_.size();
}

QString AppRouter::location() const {
  if (error_) return QString::fromStdString(errorLocation_);
  const Entry* entry = current();
  return entry != nullptr ? QString::fromStdString(entry->location.text()) : QString();
}

QString AppRouter::locationPath() const {
  if (error_) return QString::fromStdString(parseLocation(errorLocation_).path);
  const Entry* entry = current();
  return entry != nullptr ? QString::fromStdString(entry->location.path) : QString();
}

QString AppRouter::pageName() const {
  const Entry* entry = current();
  return entry != nullptr ? QString::fromStdString(std::string(routePageName(entry->match.page))) : QString();
}

QString AppRouter::routeEmail() const {
  const Entry* entry = current();
  return entry != nullptr && entry->match.email ? QString::fromStdString(*entry->match.email) : QString();
}

QString AppRouter::pageTitle() const {
  const Entry* entry = current();
  return entry != nullptr ? QString::fromStdString(entry->match.title) : QString();
}

QStringList AppRouter::branchPages() const {
  QStringList out;
  for (const auto& stack : branches_) {
    out << (stack.empty() ? QString() : QString::fromStdString(std::string(routePageName(stack.back().match.page))));
  }
  return out;
}

QStringList AppRouter::branchTitles() const {
  QStringList out;
  for (const auto& stack : branches_) {
    out << (stack.empty() ? QString() : QString::fromStdString(stack.back().match.title));
  }
  return out;
}

}  // namespace app
