#pragma once
// The shell's search dialogs as the program shows them: each is the one
// its page holds (the history page's search, the personal dictionary's
// quick search), given while that page's model is there; without one the
// search closes at once without a choice. GUI thread only.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/shell/search/shell_search_handlers.h"

namespace app {

class PageSearchDialogs final : public SearchDialogs {
 public:
  using HistorySearch = std::function<QCoro::Task<std::optional<HistorySearchHit>>()>;
  using DictionarySearch = std::function<QCoro::Task<std::optional<DictionarySearchChoice>>()>;

  // None: that search has no page.
  void setHistory(HistorySearch history) { history_ = std::move(history); }
  void setDictionary(DictionarySearch dictionary) { dictionary_ = std::move(dictionary); }

  QCoro::Task<std::optional<HistorySearchHit>> showHistorySearch(std::string title) override;
  QCoro::Task<std::optional<DictionarySearchChoice>> showDictionarySearch(std::string title) override;

 private:
  HistorySearch history_;
  DictionarySearch dictionary_;
};

}  // namespace app
