/*
 * Owns the dictionary list and keeps it in step with the backend. Loads run as detached tasks
 * numbered by loadSerial_; an answer is published only if it belongs to the newest load and no
 * local change was published after that load was asked for. Adds, updates and deletes go to the
 * repository first and reach the list through applyChange once the backend has answered. put
 * replaces state_ and tells the state listeners before the entries listeners. Coroutines that use
 * members after an await hold their own copy of alive_ and check it first.
 */
#include "app/macros/dictionary/personal_dictionary_vm.h"

#include <algorithm>
#include <utility>

#include "app/macros/dictionary/dictionary_rows.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::string_view kTag = "PersonalDictionaryVM";
// The two listener lists number their listeners alike: an entries
// listener's id carries this bit, so that `unlisten` removes the one it was
// given and never a state listener of the same number.
constexpr uiruntime::ListenerId kEntriesListener = uiruntime::ListenerId{1} << 63;
constexpr std::string_view kBothFieldsRequired = "Both fields are required";

}  // namespace

PersonalDictionaryVM::PersonalDictionaryVM(PersonalDictionaryRepository& repository, DetachedTasks& detached,
                                           LoggingService& logging)
    : repository_(repository), detached_(detached), logging_(logging) {
  startLoad();
}

const std::vector<PersonalDictionaryEntry>& PersonalDictionaryVM::entries() const {
  static const std::vector<PersonalDictionaryEntry> none;
  return state_.loaded() ? state_.entries : none;
}

PersonalDictionaryVM::~PersonalDictionaryVM() { *alive_ = false; }

uiruntime::ListenerId PersonalDictionaryVM::listenState(std::function<void(const DictionaryListState&)> listener) {
  return stateListeners_.add(std::move(listener));
}

uiruntime::ListenerId PersonalDictionaryVM::listenEntries(
    std::function<void(const std::vector<PersonalDictionaryEntry>&)> listener) {
  return entryListeners_.add(std::move(listener)) | kEntriesListener;
}

void PersonalDictionaryVM::unlisten(uiruntime::ListenerId id) {
  if ((id & kEntriesListener) != 0) {
    // An entries listener numbered 3 was handed out as 2^63 + 3; clearing the bit gives the 3 its
    // own list knows.
    entryListeners_.remove(id & ~kEntriesListener);
  } else {
    stateListeners_.remove(id);
  }
}

void PersonalDictionaryVM::refresh() {
  // Publishing the loading state empties the shown list, but put leaves lastList_ alone, so the
  // last loaded entries remain available to applyChange.
  put({.kind = DictionaryListState::Kind::loading, .entries = {}, .failure = {}});
  startLoad();
}

void PersonalDictionaryVM::reloadIfFailed() {
  if (state_.kind == DictionaryListState::Kind::error && loadsInFlight_ == 0) startLoad();
}

// Waits until no load is running, which does not promise a list: after a failed load it returns
// with the error state in place. With a list already loaded it still waits if a reload is in
// flight.
QCoro::Task<> PersonalDictionaryVM::ensureLoaded() {
  if (loadsInFlight_ == 0 && state_.loaded()) co_return;
  if (loadsInFlight_ == 0) startLoad();
  // The wait ends with the next state change after the loads settle; a
  // one-shot listener resumes this coroutine.
  struct Waiter {
    PersonalDictionaryVM* vm;
    uiruntime::ListenerId id = 0;
    bool await_ready() const noexcept { return vm->loadsInFlight_ == 0; }
    void await_suspend(std::coroutine_handle<> handle) {
      auto self = this;
      id = vm->stateListeners_.add([self, handle](const DictionaryListState&) {
        if (self->vm->loadsInFlight_ != 0) return;
        // Removed before resuming, because the resumed coroutine may finish and destroy this
        // Waiter, id included.
        self->vm->stateListeners_.remove(self->id);
        handle.resume();
      });
    }
    void await_resume() const noexcept {}
  };
  co_await Waiter{this};
}

void PersonalDictionaryVM::startLoad() {
  // The serial and the count are raised before the task is spawned, so loadsInFlight_ already
  // covers a load whose task has not begun and a second request can see it.
  const std::uint64_t serial = ++loadSerial_;
  ++loadsInFlight_;
  detached_.spawn([this, serial, alive = alive_]() -> QCoro::Task<> {
    if (*alive) co_await load(serial);
  });
}

QCoro::Task<> PersonalDictionaryVM::load(std::uint64_t serial) {
  auto alive = alive_;
  logging_.info("Loading personal dictionary entries", kTag);
  Outcome<std::vector<PersonalDictionaryEntry>> outcome = co_await repository_.list();
  if (!*alive) co_return;
  // Counted down for dropped answers as well, and before put or notify runs, since the waiters in
  // ensureLoaded read the count from within the notification.
  --loadsInFlight_;
  // The first test drops load 4 when load 5 has been asked for; the second drops load 5 too if a
  // change was published while it ran, which sets droppedThrough_ to 5.
  if (serial != loadSerial_ || serial <= droppedThrough_) {
    logging_.debug("Dropped an older dictionary load", kTag);
    // Nothing changed, but waiters in ensureLoaded are woken only by a notification. If load 5
    // published while load 4 was still running, they passed that one over and need this one to go
    // on.
    if (loadsInFlight_ == 0) stateListeners_.notify(state_);
    co_return;
  }
  if (!outcome.ok()) {
    logging_.warning("Failed to load dictionary entries: " + toUtf8(outcome.failure().message()), kTag,
                     LogDetails{});
    put({.kind = DictionaryListState::Kind::error, .entries = {}, .failure = outcome.failurePtr()});
    co_return;
  }
  std::vector<PersonalDictionaryEntry> entries = outcome.value();
  logging_.info("Loaded " + std::to_string(entries.size()) + " dictionary entries", kTag);
  sortDictionaryEntries(entries);
  put({.kind = DictionaryListState::Kind::data, .entries = std::move(entries), .failure = {}});
}

void PersonalDictionaryVM::put(DictionaryListState state) {
  state_ = std::move(state);
  if (state_.loaded()) lastList_ = state_.entries;
  stateListeners_.notify(state_);
  if (state_.loaded()) entryListeners_.notify(state_.entries);
}

void PersonalDictionaryVM::applyChange(const std::function<void(std::vector<PersonalDictionaryEntry>&)>& change) {
  // While a load runs, the list the change would be applied to is not the
  // backend's: published, the page and the engine would lose every other
  // entry until the answer, and that answer, asked for before the change,
  // would then take the change back. The list is asked for again instead.
  if (!state_.loaded() && loadsInFlight_ > 0) {
    logging_.info("No dictionary list is loaded; reloading after the change", kTag);
    // The new load has a higher serial, so the running load's answer is dropped and the list comes
    // from a request made after the change.
    startLoad();
    return;
  }
  droppedThrough_ = loadSerial_;
  // After a failed load there is no current list, so the change goes onto the last one loaded:
  // with 10 entries there, an add publishes 11 and the error state gives way to data.
  std::vector<PersonalDictionaryEntry> entries = state_.loaded() ? state_.entries : lastList_;
  change(entries);
  put({.kind = DictionaryListState::Kind::data, .entries = std::move(entries), .failure = {}});
}

void PersonalDictionaryVM::caseCheck(const PersonalDictionaryEntry& entry) {
  if (entry->misspelledTextCaseSensitive && entry->correctTextCaseSensitive) return;
  const auto shown = [](const std::optional<Text>& text) {
    return text ? base::text_shape(*text) : std::string("null");
  };
  logging_.debug("Entry " + std::to_string(entry->id) +
                     " saved without case-sensitive text back from the server (misspelledTextCaseSensitive=" +
                     shown(entry->misspelledTextCaseSensitive) +
                     ", correctTextCaseSensitive=" + shown(entry->correctTextCaseSensitive) +
                     ") — display falls back to canonical/enrichment casing",
                 kTag);
}

QCoro::Task<bool> PersonalDictionaryVM::addEntry(Text correctText, Text misspelledText,
                                                 DictionaryErrorCallback onError) {
  Text correct(base::unicode::strip(correctText));
  Text misspelled(base::unicode::strip(misspelledText));
  if (correct.empty() || misspelled.empty()) {
    if (onError) onError(std::string(kBothFieldsRequired));
    co_return false;
  }
  auto alive = alive_;
  // Entries are the user's words: the line gives their shapes.
  logging_.info("Adding dictionary entry: \"" + base::text_shape(misspelledText) + "\" -> \"" +
                    base::text_shape(correctText) + "\"",
                kTag);
  auto call = repository_.create(std::move(correct), std::move(misspelled), std::nullopt);
  const Outcome<PersonalDictionaryEntry> outcome = co_await std::move(call);
  // With the view model gone the backend's result is still returned, but the list is left alone
  // and onError is not called.
  if (!*alive) co_return outcome.ok();
  if (!outcome.ok()) {
    const std::string message = toUtf8(outcome.failure().message());
    logging_.warning("Failed to add entry: " + message, kTag, LogDetails{});
    if (onError) onError(message);
    co_return false;
  }
  const PersonalDictionaryEntry& entry = outcome.value();
  logging_.info("Added dictionary entry with id: " + std::to_string(entry->id), kTag);
  caseCheck(entry);
  // applyChange runs the lambda before it returns or not at all, so capturing entry by reference
  // is enough.
  applyChange([&entry](std::vector<PersonalDictionaryEntry>& entries) {
    entries.push_back(entry);
    sortDictionaryEntries(entries);
  });
  co_return true;
}

QCoro::Task<bool> PersonalDictionaryVM::updateEntry(Text correctText, std::int64_t id, Text misspelledText,
                                                    DictionaryErrorCallback onError) {
  Text correct(base::unicode::strip(correctText));
  Text misspelled(base::unicode::strip(misspelledText));
  if (correct.empty() || misspelled.empty()) {
    if (onError) onError(std::string(kBothFieldsRequired));
    co_return false;
  }
  auto alive = alive_;
  logging_.info("Updating dictionary entry: " + std::to_string(id), kTag);
  auto call = repository_.update(std::move(correct), id, std::move(misspelled));
  const Outcome<PersonalDictionaryEntry> outcome = co_await std::move(call);
  if (!*alive) co_return outcome.ok();
  if (!outcome.ok()) {
    const std::string message = toUtf8(outcome.failure().message());
    logging_.warning("Failed to update entry: " + message, kTag, LogDetails{});
    if (onError) onError(message);
    co_return false;
  }
  const PersonalDictionaryEntry& entry = outcome.value();
  logging_.info("Updated dictionary entry: " + std::to_string(id), kTag);
  caseCheck(entry);
  applyChange([&entry, id](std::vector<PersonalDictionaryEntry>& entries) {
    // The server's version replaces the entry with this id; if the id is not in the list, nothing
    // is added. Sorting follows because new text can move the entry.
    for (PersonalDictionaryEntry& e : entries) {
      if (e->id == id) e = entry;
    }
    sortDictionaryEntries(entries);
  });
  co_return true;
}

QCoro::Task<bool> PersonalDictionaryVM::deleteEntry(std::int64_t id, DictionaryErrorCallback onError) {
  auto alive = alive_;
  logging_.info("Deleting dictionary entry: " + std::to_string(id), kTag);
  const Outcome<Unit> outcome = co_await repository_.remove(id);
  if (!*alive) co_return outcome.ok();
  if (!outcome.ok()) {
    // An entry the backend no longer has counts as deleted: the local copy goes, onError is not
    // called and the result is true, so a run over several ids goes on to the next one.
    if (outcome.failure().code() != "not_found") {
      const std::string message = toUtf8(outcome.failure().message());
      logging_.warning("Failed to delete entry: " + message, kTag, LogDetails{});
      if (onError) onError(message);
      co_return false;
    }
    logging_.info("Entry " + std::to_string(id) + " already removed from backend, cleaning up locally", kTag);
  } else {
    logging_.info("Deleted dictionary entry: " + std::to_string(id), kTag);
  }
  applyChange([id](std::vector<PersonalDictionaryEntry>& entries) {
    std::erase_if(entries, [id](const PersonalDictionaryEntry& e) { return e->id == id; });
  });
  co_return true;
}

std::string PersonalDictionaryVM::uploadFailureText(const Failure& failure) {
  if (failure.code() == "network") return "Could not reach the server. Check your connection and try again.";
  if (failure.code() == "unauthorized") return "Your session expired. Sign in again to import vocabulary.";
  return toUtf8(failure.message());
}

QCoro::Task<std::optional<VocabularyImportPreview>> PersonalDictionaryVM::previewVocabulary(
    std::filesystem::path file, DictionaryErrorCallback onError) {
  auto alive = alive_;
  auto call = repository_.previewVocabulary(std::move(file));
  const Outcome<VocabularyImportPreview> outcome = co_await std::move(call);
  if (outcome.ok()) co_return outcome.value();
  if (*alive) {
    logging_.warning("Failed to preview vocabulary file: " + toUtf8(outcome.failure().message()), kTag, LogDetails{});
  }
  // Called even when the view model is gone, unlike the errors of add, update and delete, so the
  // callback must not depend on it.
  if (onError) onError(uploadFailureText(outcome.failure()));
  co_return std::nullopt;
}

QCoro::Task<std::optional<VocabularyImportResult>> PersonalDictionaryVM::importVocabulary(
    std::filesystem::path file, DictionaryErrorCallback onError) {
  auto alive = alive_;
  auto call = repository_.importVocabulary(std::move(file));
  const Outcome<VocabularyImportResult> outcome = co_await std::move(call);
  if (!outcome.ok()) {
    if (*alive) {
      logging_.warning("Failed to import vocabulary file: " + toUtf8(outcome.failure().message()), kTag,
                       LogDetails{});
    }
    if (onError) onError(uploadFailureText(outcome.failure()));
    co_return std::nullopt;
  }
  if (*alive) {
    logging_.info("Imported " + std::to_string(outcome.value()->wordsImported) + " vocabulary terms", kTag);
    // Entries made by the import were not in any load started before it.
    droppedThrough_ = loadSerial_;
    // droppedThrough_ has to be set before this call. If loadSerial_ is 7, loads up to 7 are
    // dropped and refresh starts load 8; set afterwards, it would be 8 and drop the new load as
    // well.
    refresh();
    // The result is returned only once the loads have settled, so the caller finds the list up to
    // date if the reload worked. A failed reload does not turn the import into a failure.
    co_await ensureLoaded();
  }
  co_return outcome.value();
}

}  // namespace app
