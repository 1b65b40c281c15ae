#pragma once
// What the dictation controller reads and follows of the dictionary: the
// published lists only (never one while loading or failed), and without
// entries whose heard or correct text is blank, which would make the
// engine replace every word or write nothing.
#include <functional>
#include <optional>
#include <vector>

#include "app/store/records/dictionary_records.h"

namespace app {

struct DictionaryControllerFeeds {
  // None while no list is loaded.
  std::function<std::optional<std::vector<PersonalDictionaryEntry>>()> dictionaryEntries;
  std::function<std::vector<DictionaryEnrichment>()> dictionaryEnrichments;
  // The dictionary's listener hears the current list at once when one is
  // loaded, then every published list.
  std::function<std::function<void()>(std::function<void(const std::vector<PersonalDictionaryEntry>&)>)>
      listenDictionary;
  std::function<std::function<void()>(std::function<void(const std::vector<DictionaryEnrichment>&)>)>
      listenEnrichments;
  // A dictation is starting: a list that failed to load is asked for again
  // now, and `settled` is told whether a list is loaded once that load has
  // ended (at once when one is loaded). Never told while signed out or
  // after the account's dictionary went.
  std::function<void(std::function<void(bool loaded)> settled)> reloadIfFailed;
};

}  // namespace app
