#pragma once
// The macro a guided tour lends to dictation: while one is lent, the macro
// list voice matching reads holds it beside the user's own, so that its
// trigger works in the user's EHR. One for the app's whole run; the tour
// that lends it takes it back.
#include <functional>
#include <optional>

#include "app/store/records/collections.h"
#include "app/store/records/macro_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class TourDemoMacro {
 public:
  const std::optional<Macro>& macro() const { return macro_; }
  // Lends `macro` (none: takes the lent one back); the listeners hear a
  // change only.
  void publish(std::optional<Macro> macro);
  uiruntime::ListenerId listen(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  std::optional<Macro> macro_;
  uiruntime::Listeners<> listeners_;
};

// `macros` with `lent` added at the end, unless none is lent or one of
// `macros` already answers to its trigger (trimmed, in any letter case; a
// macro without a trigger answers to its name).
List<Macro> withLentMacro(const List<Macro>& macros, const std::optional<Macro>& lent);

}  // namespace app
