#pragma once
// PersonalDictionaryVM: the signed-in user's dictionary in memory (loading,
// the list, or the load's failure) and the outcome of every change.
//
// A change is applied to the list held at that moment: the loaded one, or
// while a reload runs or failed the last list loaded, or an empty one when
// none ever loaded; the result is the list. Only while a load is under way
// does a change reload instead: the list it would be applied to is not the
// backend's yet, and the reply of the load sent before the change would
// take it back. Loads are numbered; only the newest one started publishes,
// and a load started before a successful change is dropped, so that a slow
// older reply cannot take back an entry just added.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/macros/dictionary/personal_dictionary_repository.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

struct DictionaryListState {
  enum class Kind { loading, data, error };
  Kind kind = Kind::loading;
  std::vector<PersonalDictionaryEntry> entries;
  FailurePtr failure;

  bool loaded() const { return kind == Kind::data; }
};

// Receives one user-facing message.
using DictionaryErrorCallback = std::function<void(const std::string&)>;

class PersonalDictionaryVM {
 public:
  // Starts the first load at once.
  PersonalDictionaryVM(PersonalDictionaryRepository& repository, DetachedTasks& detached, LoggingService& logging);
  ~PersonalDictionaryVM();
  PersonalDictionaryVM(const PersonalDictionaryVM&) = delete;
  PersonalDictionaryVM& operator=(const PersonalDictionaryVM&) = delete;

  const DictionaryListState& state() const { return state_; }
  // The entries, or none while there is no list; valid until the state
  // next changes.
  const std::vector<PersonalDictionaryEntry>& entries() const;

  // Every change of the state.
  uiruntime::ListenerId listenState(std::function<void(const DictionaryListState&)> listener);
  // Every published list (never a list while loading or failed).
  uiruntime::ListenerId listenEntries(std::function<void(const std::vector<PersonalDictionaryEntry>&)> listener);
  void unlisten(uiruntime::ListenerId id);

  // Back to loading, and a new load, also while one runs.
  void refresh();
  // A new load when the last one failed and none runs; the failure stays
  // shown until its answer. A load that failed is not the one load of the
  // list: it is asked again (the backend back, a dictation starting).
  void reloadIfFailed();
  // Resolves once no load is in flight; starts one when there is neither a
  // list nor a load.
  QCoro::Task<> ensureLoaded();

  QCoro::Task<bool> addEntry(Text correctText, Text misspelledText, DictionaryErrorCallback onError);
  QCoro::Task<bool> updateEntry(Text correctText, std::int64_t id, Text misspelledText,
                                DictionaryErrorCallback onError);
  QCoro::Task<bool> deleteEntry(std::int64_t id, DictionaryErrorCallback onError);
  QCoro::Task<std::optional<VocabularyImportPreview>> previewVocabulary(std::filesystem::path file,
                                                                        DictionaryErrorCallback onError);
  // After a success, reloads the list and returns once it is reloaded.
  QCoro::Task<std::optional<VocabularyImportResult>> importVocabulary(std::filesystem::path file,
                                                                      DictionaryErrorCallback onError);

 private:
  void startLoad();
  QCoro::Task<> load(std::uint64_t serial);
  void put(DictionaryListState state);
  // Applies a successful change to a loaded list and publishes it, or,
  // without one, keeps the state and reloads.
  void applyChange(const std::function<void(std::vector<PersonalDictionaryEntry>&)>& change);
  void caseCheck(const PersonalDictionaryEntry& entry);
  static std::string uploadFailureText(const Failure& failure);

  PersonalDictionaryRepository& repository_;
  DetachedTasks& detached_;
  LoggingService& logging_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  DictionaryListState state_;
  std::uint64_t loadSerial_ = 0;
  // Loads numbered up to this one were started before a change succeeded.
  std::uint64_t droppedThrough_ = 0;
  std::size_t loadsInFlight_ = 0;
  // The last list published; a refresh or a failed load keeps it as the
  // list a change is applied to.
  std::vector<PersonalDictionaryEntry> lastList_;
  uiruntime::Listeners<DictionaryListState> stateListeners_;
  uiruntime::Listeners<std::vector<PersonalDictionaryEntry>> entryListeners_;
};

}  // namespace app
