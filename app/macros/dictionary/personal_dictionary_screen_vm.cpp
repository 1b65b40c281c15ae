/*
 * Holds the page's state as snapshots that are replaced whole: a method copies the fields, changes
 * them and passes the result to put, which swaps it in and notifies the listeners. Adds, saves and
 * deletes are forwarded to dictionary_, whose state changes come back through onEntries. The row
 * tables are built when first read and dropped when their inputs change. The filtered lists point
 * into those tables, so a table is never dropped without its filtered list. addEntry and saveEntry
 * check a shared flag after their await, as the object may be gone by then.
 */
#include "app/macros/dictionary/personal_dictionary_screen_vm.h"

#include <algorithm>
#include <utility>


namespace app {
namespace {

constexpr std::string_view kTag = "PersonalDictionaryScreenVm";

DictionaryScreenState with(const DictionaryScreenState& state, const std::function<void(DictionaryScreenStateFields&)>& change) {
  DictionaryScreenStateFields fields = state.fields();
  change(fields);
  return DictionaryScreenState(std::move(fields));
}

}  // namespace

PersonalDictionaryScreenVm::PersonalDictionaryScreenVm(PersonalDictionaryVM& dictionary, LoggingService& logging)
    : dictionary_(dictionary), logging_(logging) {
  // Every state change reaches the rows (a reload empties them); only a
  // published list decides whether the edited entry still exists.
  entriesListener_ = dictionary_.listenState([this](const DictionaryListState& state) { onEntries(state); });
}

// The dictionary must outlive this object, because the destructor still calls it. Suspended
// addEntry and saveEntry calls share the flag, so they can read it after the object is gone.
PersonalDictionaryScreenVm::~PersonalDictionaryScreenVm() {
  *alive_ = false;
  dictionary_.unlisten(entriesListener_);
}

void PersonalDictionaryScreenVm::put(DictionaryScreenState state) {
  // Compared before state_ is replaced, so typing in one search box clears that table's filter
  // alone, and a change such as isAddingEntry clears neither.
  if (state_->personalSearchQuery != state->personalSearchQuery) filteredPersonal_.reset();
  if (state_->practiceSearchQuery != state->practiceSearchQuery) filteredPractice_.reset();
  state_ = std::move(state);
  listeners_.notify();
}

void PersonalDictionaryScreenVm::onEntries(const DictionaryListState& list) {
  const std::vector<PersonalDictionaryEntry>& entries = list.entries;
  personal_.reset();
  practice_.reset();
  filteredPersonal_.reset();
  filteredPractice_.reset();
  const std::optional<std::int64_t> editing = state_->editingEntryId;
  // During a refresh the list is empty but not loaded, and the edit survives it. With entries 3
  // and 5 published and 4 being edited, the edit ends.
  if (list.loaded() && editing && std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e->id == *editing; })) {
    release();
    put(with(state_, [](auto& f) {
      f.editingEntryId.reset();
      f.savingEntryId.reset();
    }));
    // put has already notified the listeners; going on would notify them twice.
    return;
  }
  listeners_.notify();
}

void PersonalDictionaryScreenVm::setPersonalSearchQuery(Text query) {
  put(with(state_, [&](auto& f) { f.personalSearchQuery = std::move(query); }));
}

void PersonalDictionaryScreenVm::setPracticeSearchQuery(Text query) {
  put(with(state_, [&](auto& f) { f.practiceSearchQuery = std::move(query); }));
}

void PersonalDictionaryScreenVm::startEditing(std::int64_t entryId) {
  // Set before put, so a listener that reads keepAliveHeld during the notification sees it held.
  keepAlive_ = true;
  put(with(state_, [&](auto& f) { f.editingEntryId = entryId; }));
}

void PersonalDictionaryScreenVm::cancelEditing() {
  release();
  put(with(state_, [](auto& f) { f.editingEntryId.reset(); }));
}

QCoro::Task<bool> PersonalDictionaryScreenVm::addEntry(Text correctText, Text misspelledText,
                                                       DictionaryErrorCallback onError) {
  auto alive = alive_;
  put(with(state_, [](auto& f) { f.isAddingEntry = true; }));
  auto call = dictionary_.addEntry(std::move(correctText), std::move(misspelledText), std::move(onError));
  const bool added = co_await std::move(call);
  if (*alive) put(with(state_, [](auto& f) { f.isAddingEntry = false; }));
  co_return added;
}

QCoro::Task<bool> PersonalDictionaryScreenVm::saveEntry(std::int64_t entryId, Text misspelledText, Text correctText,
                                                        DictionaryErrorCallback onError) {
  auto alive = alive_;
  put(with(state_, [&](auto& f) { f.savingEntryId = entryId; }));
  // The argument order differs from saveEntry's own: updateEntry takes the correct text first and
  // the misspelled one last. Both are Text, so a swap would still compile.
  auto call = dictionary_.updateEntry(std::move(correctText), entryId, std::move(misspelledText), std::move(onError));
  const bool saved = co_await std::move(call);
  if (!*alive) co_return saved;
  // After a failed save the edit stays open and still holds the state; only the saving mark is
  // cleared.
  if (saved) release();
  put(with(state_, [&](auto& f) {
    f.savingEntryId.reset();
    if (saved) f.editingEntryId.reset();
  }));
  co_return saved;
}

QCoro::Task<bool> PersonalDictionaryScreenVm::deleteEntry(std::int64_t entryId, DictionaryErrorCallback onError) {
  logging_.info("Deleting dictionary entry: " + std::to_string(entryId), kTag);
  auto call = dictionary_.deleteEntry(entryId, std::move(onError));
  co_return co_await std::move(call);
}

QCoro::Task<bool> PersonalDictionaryScreenVm::deleteEntries(std::vector<std::int64_t> entryIds,
                                                            DictionaryErrorCallback onError) {
  logging_.info("Deleting " + std::to_string(entryIds.size()) + " dictionary entries", kTag);
  std::size_t deleted = 0;
  for (const std::int64_t id : entryIds) {
    // Each failure's own text is kept, not shown: after a partial delete
    // the user needs to know how many spellings went, not why the next
    // one did not.
    auto recorded = std::make_shared<std::optional<std::string>>();
    auto call = dictionary_.deleteEntry(id, [recorded](const std::string& message) { *recorded = message; });
    if (co_await std::move(call)) {
      ++deleted;
      continue;
    }
    std::string message;
    // With three ids, a failure on the third reports "Removed 2 of 3 spellings"; a failure on the
    // first passes on that failure's own text.
    if (deleted > 0) {
      message = "Removed " + std::to_string(deleted) + " of " + std::to_string(entryIds.size()) +
                " spellings before an error. Delete the term again to remove the rest.";
    } else {
      // An empty failure text would show an empty banner.
      message = recorded->value_or("");
      if (message.empty()) message = "Failed to delete entry";
    }
    if (onError) onError(message);
    co_return false;
  }
  co_return true;
}

void PersonalDictionaryScreenVm::setEnrichments(std::span<const DictionaryEnrichment> enrichments) {
  enrichments_ = dictionaryEnrichmentByEntryId(enrichments);
  personal_.reset();
  practice_.reset();
  filteredPersonal_.reset();
  filteredPractice_.reset();
  listeners_.notify();
}

void PersonalDictionaryScreenVm::buildTables() {
  // The two are filled together and reset together, so one build serves both. Without a loaded
  // list entries() is empty, and the tables are built from no entries.
  if (personal_ && practice_) return;
  DictionaryTables tables = dictionaryTables(dictionary_.entries(), enrichments_);
  personal_ = std::move(tables.personal);
  practice_ = std::move(tables.practice);
}

const std::vector<DictionaryRowView>& PersonalDictionaryScreenVm::personalRows() {
  buildTables();
  return *personal_;
}

const std::vector<DictionaryRowView>& PersonalDictionaryScreenVm::practiceRows() {
  buildTables();
  return *practice_;
}

const std::vector<const DictionaryRowView*>& PersonalDictionaryScreenVm::filteredPersonalRows() {
  // personalRows fills the table if needed before pointers into it are taken. Changing the query
  // alone refilters and does not rebuild the table.
  if (!filteredPersonal_) filteredPersonal_ = matchingDictionaryRows(personalRows(), state_->personalSearchQuery);
  return *filteredPersonal_;
}

const std::vector<const DictionaryRowView*>& PersonalDictionaryScreenVm::filteredPracticeRows() {
  if (!filteredPractice_) filteredPractice_ = matchingDictionaryRows(practiceRows(), state_->practiceSearchQuery);
  return *filteredPractice_;
}

}  // namespace app
