#pragma once
// PersonalDictionaryScreenVm: the dictionary page's own state (the two
// search queries, the add and save in flight, the row being edited) and
// its changes, which reach the dictionary only through
// PersonalDictionaryVM. It also keeps the page's derived rows: the
// grouped rows, the two tables and each table filtered by its own query,
// each recomputed only when its inputs change.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/macros/dictionary/dictionary_rows.h"
#include "app/macros/dictionary/personal_dictionary_vm.h"

namespace app {

class PersonalDictionaryScreenVm {
 public:
  PersonalDictionaryScreenVm(PersonalDictionaryVM& dictionary, LoggingService& logging);
  ~PersonalDictionaryScreenVm();
  PersonalDictionaryScreenVm(const PersonalDictionaryScreenVm&) = delete;
  PersonalDictionaryScreenVm& operator=(const PersonalDictionaryScreenVm&) = delete;

  const DictionaryScreenState& state() const { return state_; }
  // Held while an edit is in progress, so the state outlives the page.
  bool keepAliveHeld() const { return keepAlive_; }
  uiruntime::ListenerId listen(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

  void setPersonalSearchQuery(Text query);
  void setPracticeSearchQuery(Text query);
  void startEditing(std::int64_t entryId);
  void cancelEditing();

  QCoro::Task<bool> addEntry(Text correctText, Text misspelledText, DictionaryErrorCallback onError);
  QCoro::Task<bool> saveEntry(std::int64_t entryId, Text misspelledText, Text correctText,
                              DictionaryErrorCallback onError);
  QCoro::Task<bool> deleteEntry(std::int64_t entryId, DictionaryErrorCallback onError);
  // One by one, stopping at the first failure.
  QCoro::Task<bool> deleteEntries(std::vector<std::int64_t> entryIds, DictionaryErrorCallback onError);

  // The enrichments the rows display with.
  void setEnrichments(std::span<const DictionaryEnrichment> enrichments);

  const std::vector<DictionaryRowView>& personalRows();
  const std::vector<DictionaryRowView>& practiceRows();
  // Into the tables above; valid until the next change.
  const std::vector<const DictionaryRowView*>& filteredPersonalRows();
  const std::vector<const DictionaryRowView*>& filteredPracticeRows();

 private:
  void put(DictionaryScreenState state);
  void onEntries(const DictionaryListState& list);
  void release() { keepAlive_ = false; }
  // The two tables from the entries' rows, made once per change.
  void buildTables();

  PersonalDictionaryVM& dictionary_;
  LoggingService& logging_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uiruntime::ListenerId entriesListener_ = 0;
  DictionaryScreenState state_;
  bool keepAlive_ = false;
  uiruntime::Listeners<> listeners_;

  // Derived rows; each cache is cleared when one of its inputs changes.
  DictionaryEnrichmentMap enrichments_;
  std::optional<std::vector<DictionaryRowView>> personal_, practice_;
  std::optional<std::vector<const DictionaryRowView*>> filteredPersonal_, filteredPractice_;
};

}  // namespace app
