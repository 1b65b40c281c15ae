#pragma once
// What the shell's search shortcuts run: the history and dictionary search
// handlers over the router, each started from the page
// that is current and counted as gone once the router has left that page.
// The dialogs are the null forms until their features give theirs. GUI
// thread only.
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "app/core/time/detached_tasks.h"
#include "app/shell/search/shell_search_handlers.h"

namespace app {

class AppRouter;

class SearchShortcutHandlers : public QObject {
  Q_OBJECT

 public:
  explicit SearchShortcutHandlers(AppRouter& router, QObject* parent = nullptr);

  // The dialogs the handlers show from now on.
  void setDialogs(std::shared_ptr<SearchDialogs> dialogs);
  // Where a dictionary search's choice goes from now on (none: nowhere).
  void setDictionarySelection(std::function<void(const std::string& key, DictionarySearchChoice choice)> select) {
    select_ = std::move(select);
  }

  Q_INVOKABLE void openHistorySearch();
  Q_INVOKABLE void openDictionarySearch(const QString& key);

 private:
  // The page the shortcut was pressed on is still the current one.
  ScreenMounted currentPage() const;
  ShellSearchDeps deps(std::shared_ptr<SearchDialogs> dialogs);

  AppRouter& router_;
  std::function<void(const std::string& key, DictionarySearchChoice choice)> select_;
  ShellSearchHandlers handlers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  DetachedTasks tasks_;
};

}  // namespace app
