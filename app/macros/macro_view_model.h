#pragma once
// The signed-in user's macro list as an asynchronous value (loading, the
// list, or the failure that the list's error view shows with its "Retry"
// button), and the retry itself: `refresh` shows the loading state, fetches
// through the macro repository and shows what came back. The rest of the
// macro screens come with the macro feature.
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/macro_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class MacroRepository;

struct MacroListValue {
  // No data while loading; then the list or the failure.
  bool loading = true;
  std::optional<std::vector<Macro>> macros;
  FailurePtr failure;
};

class MacroViewModel {
 public:
  explicit MacroViewModel(MacroRepository& repository) : repository_(repository) {}
  ~MacroViewModel() { *alive_ = false; }
  MacroViewModel(const MacroViewModel&) = delete;
  MacroViewModel& operator=(const MacroViewModel&) = delete;

  const MacroListValue& macros() const { return value_; }
  QCoro::Task<> refresh();

  uiruntime::ListenerId listen(std::function<void()> listener) { return changes_.add(std::move(listener)); }
  void stopListening(uiruntime::ListenerId id) { changes_.remove(id); }

 private:
  void show(MacroListValue value);

  MacroRepository& repository_;
  MacroListValue value_;
  uiruntime::Listeners<> changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
