/*
 * Waits for a search dialog and passes its choice on, a history hit to the router and a dictionary
 * choice to the selection callback.
 */
#include "app/shell/search/shell_search_handlers.h"

#include <utility>

#include "app/shell/routing/app_routes.h"

namespace app {

QCoro::Task<std::optional<HistorySearchHit>> NullSearchDialogs::showHistorySearch(std::string) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<DictionarySearchChoice>> NullSearchDialogs::showDictionarySearch(std::string) {
  co_return std::nullopt;
}

QCoro::Task<> ShellSearchHandlers::openHistorySearchResult(ScreenMounted mounted) {
  std::optional<HistorySearchHit> hit = co_await deps_.dialogs->showHistorySearch("Search dictation history");
  // Asked only after the wait, since the page may have changed while the dialog was open.
  if (!hit || !mounted()) co_return;
  // The extra must hold exactly a HistorySearchHit, the type resolveArguments casts it back to.
  deps_.push(historySessionRoute((*hit)->session->sessionId), std::any(*hit));
}

QCoro::Task<> ShellSearchHandlers::openDictionarySearch(ScreenMounted mounted, std::string key) {
  const std::optional<DictionarySearchChoice> choice =
      co_await deps_.dialogs->showDictionarySearch("Search personal dictionary");
  if (!choice || !mounted()) co_return;
  deps_.selectDictionaryEntry(key, *choice);
}

}  // namespace app
