#pragma once
// The registry's field navigation: the chords the placeholder service
// presses to leave a field (the next-field and previous-field bindings,
// Tab and Shift+Tab unless bound otherwise). They are read from the key
// service at each press, so that a binding changed while a macro is
// tracked is the chord pressed, the same one the text targets intercept.
#include "app/store/records/bridge_records.h"

namespace app {

class FieldNavKeys;

class FieldNavigation {
 public:
  // None: Tab and Shift+Tab.
  explicit FieldNavigation(const FieldNavKeys* keys) : keys_(keys) {}

  FieldNavigationKeys keys() const;

 private:
  const FieldNavKeys* keys_;
};

}  // namespace app
