#include "app/shell/search/page_search_dialogs.h"

namespace app {

// The page's dialog is asked for before the wait: a page that goes while
// it is shown answers none, and nothing here is touched after the wait.
QCoro::Task<std::optional<HistorySearchHit>> PageSearchDialogs::showHistorySearch(std::string) {
  if (!history_) co_return std::nullopt;
  auto shown = history_();
  std::optional<HistorySearchHit> hit = co_await std::move(shown);
  co_return hit;
}

QCoro::Task<std::optional<DictionarySearchChoice>> PageSearchDialogs::showDictionarySearch(std::string) {
  if (!dictionary_) co_return std::nullopt;
  auto shown = dictionary_();
  std::optional<DictionarySearchChoice> choice = co_await std::move(shown);
  co_return choice;
}

}  // namespace app
