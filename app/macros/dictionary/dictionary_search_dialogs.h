#pragma once
// The shell's dictionary search while a user's dictionary is there: the
// quick search the open dictionary page shows, its choice as the shell's
// search handler takes it; none when no page is open or it closes without
// one.
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/macros/dictionary/personal_dictionary_page_model.h"
#include "app/shell/search/shell_search_handlers.h"

namespace app {

inline QCoro::Task<std::optional<DictionarySearchChoice>> showDictionaryQuickSearch(PersonalDictionaryPageModel& page) {
  auto shown = page.showSearchDialog();
  const std::optional<DictionaryReveal> chosen = co_await std::move(shown);
  if (!chosen) co_return std::nullopt;
  co_return DictionarySearchChoice{chosen->entryId, chosen->isSiteManaged};
}

}  // namespace app
