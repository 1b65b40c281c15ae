/*
 * Runs the search shortcuts as detached tasks over the router. Each run copies the current
 * handlers and notes the page it began on, and the handlers check that note once the dialog has
 * closed, before they push a page or select an entry.
 */
#include "app/shell/search/search_shortcut_handlers.h"

#include <utility>

#include "app/shell/routing/app_router.h"

namespace app {

// deps may run here, before alive_ and tasks_ are built, because it only captures `this` and
// touches no member.
SearchShortcutHandlers::SearchShortcutHandlers(AppRouter& router, QObject* parent)
    : QObject(parent), router_(router), handlers_(deps(std::make_shared<NullSearchDialogs>())) {}

ShellSearchDeps SearchShortcutHandlers::deps(std::shared_ptr<SearchDialogs> dialogs) {
  return ShellSearchDeps{
      .dialogs = std::move(dialogs),
      .navigate = [this](const std::string& location, std::any extra) { router_.go(location, std::move(extra)); },
      .push = [this](const std::string& location, std::any extra) { router_.push(location, std::move(extra)); },
      // The personal-dictionary page reveals the chosen entry.
      .selectDictionaryEntry =
          [this](const std::string& key, DictionarySearchChoice choice) {
            // Read when the choice arrives, so a selection set while the dialog is open already
            // counts.
            if (select_) select_(key, choice);
          },
  };
}

void SearchShortcutHandlers::setDialogs(std::shared_ptr<SearchDialogs> dialogs) {
  handlers_ = ShellSearchHandlers(deps(std::move(dialogs)));
}

ScreenMounted SearchShortcutHandlers::currentPage() const {
  const QString page = router_.locationPath();
  return [this, alive = std::weak_ptr<bool>(alive_), page] {
    // `alive` must be tested first: once this object is gone, router_ can no longer be reached
    // through `this`.
    return !alive.expired() && router_.locationPath() == page;
  };
}

// Each run keeps the handlers it started with, dialogs included.
void SearchShortcutHandlers::openHistorySearch() {
  auto handlers = std::make_shared<ShellSearchHandlers>(handlers_);
  tasks_.spawn([handlers, mounted = currentPage()]() -> QCoro::Task<> { co_await handlers->openHistorySearchResult(mounted); });
}

void SearchShortcutHandlers::openDictionarySearch(const QString& key) {
  auto handlers = std::make_shared<ShellSearchHandlers>(handlers_);
  tasks_.spawn([handlers, mounted = currentPage(), key = key.toStdString()]() -> QCoro::Task<> {
    co_await handlers->openDictionarySearch(mounted, key);
  });
}

}  // namespace app
