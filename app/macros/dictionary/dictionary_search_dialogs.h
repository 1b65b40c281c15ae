#pragma once
// The shell's search dialogs while a user's dictionary is there: the
// dictionary's quick search is the one the open dictionary page shows;
// the history search has no dialog yet and closes without a choice.
#include "app/macros/dictionary/personal_dictionary_page_model.h"
#include "app/shell/search/shell_search_handlers.h"

namespace app {

class DictionarySearchDialogs final : public SearchDialogs {
 public:
  explicit DictionarySearchDialogs(PersonalDictionaryPageModel& page) : page_(page) {}

  QCoro::Task<std::optional<HistorySearchHit>> showHistorySearch(std::string title) override {
    auto none = history_.showHistorySearch(std::move(title));
    co_return co_await std::move(none);
  }
  QCoro::Task<std::optional<DictionarySearchChoice>> showDictionarySearch(std::string) override {
    auto shown = page_.showSearchDialog();
    const std::optional<DictionaryReveal> chosen = co_await std::move(shown);
    if (!chosen) co_return std::nullopt;
    co_return DictionarySearchChoice{chosen->entryId, chosen->isSiteManaged};
  }

 private:
  PersonalDictionaryPageModel& page_;
  NullSearchDialogs history_;
};

}  // namespace app
