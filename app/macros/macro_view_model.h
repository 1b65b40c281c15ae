#pragma once
// The macro list behind the library, the editor and voice matching: the
// cache first, then the server in the background; create, update, delete
// and copy, each followed by a reload. Loads are numbered and only the
// newest started may publish, so a slow older load never replaces a newer
// list.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/macros/macro_repository.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class DetachedTasks;

struct MacroListState {
  // None until the first list arrived.
  std::optional<std::vector<Macro>> macros;
  // The last reload's failure, while it stands.
  FailurePtr error;
  // A retry runs (the library shows its progress, not the failure).
  bool retrying = false;
};

class MacroViewModel {
 public:
  using OnError = std::function<void(const Failure&)>;

  MacroViewModel(MacroRepository& repository, LoggingService& logging, DetachedTasks& tasks)
      : repository_(repository), logging_(logging), tasks_(tasks) {}

  const MacroListState& state() const { return state_; }
  // Told after every change of the state (a list, an error); the library,
  // the editors and voice matching each follow it.
  uiruntime::ListenerId listen(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }
  std::optional<std::int64_t> selectedMacroId;

  // The cached list when it is usable (the refresh then runs detached),
  // else the server's; the failure when neither gives one.
  QCoro::Task<Outcome<std::vector<Macro>>> loadCacheFirst();
  QCoro::Task<> refreshInBackground();
  QCoro::Task<> reloadAfterMutation();
  // A fresh load from the server, its failure the error state (the
  // library's "Retry").
  QCoro::Task<> retry();
  // The same, not awaited (the screen's button).
  void retryDetached();
  // Signed out: no list, no selection, and loads still running publish
  // nothing.
  void reset();
  // The macro with this id in the current list.
  std::optional<Macro> findById(std::int64_t id) const;

  QCoro::Task<std::optional<ConvertedMacro>> convertTextToMacro(Text text, OnError onError);
  QCoro::Task<bool> createMacro(Text trigger, std::optional<JsonMap> placeholders, Text text, Text textType,
                                OnError onError);
  QCoro::Task<bool> updateMacro(Text trigger, std::int64_t macroId, Text currentName, OnError onError,
                                std::optional<JsonMap> placeholders, Text text, Text textType);
  QCoro::Task<bool> deleteMacro(std::int64_t linkId, OnError onError);
  QCoro::Task<std::optional<std::int64_t>> createDareduzivCopy(Text trigger, std::int64_t macroId, OnError onError,
                                                               std::optional<JsonMap> placeholders, Text text,
                                                               Text textType);

 private:
  std::uint64_t startLoad() { return ++loadsStarted_; }
  bool newest(std::uint64_t ticket) const { return ticket == loadsStarted_; }
  void publish(std::vector<Macro> macros);
  void publishError(FailurePtr failure);

  MacroRepository& repository_;
  LoggingService& logging_;
  DetachedTasks& tasks_;
  MacroListState state_;
  uiruntime::Listeners<> listeners_;
  std::uint64_t loadsStarted_ = 0;
};

}  // namespace app
