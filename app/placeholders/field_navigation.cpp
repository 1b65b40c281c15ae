#include "app/placeholders/field_navigation.h"

#include "app/hotkeys/field_nav_keys.h"

namespace app {

FieldNavigationKeys FieldNavigation::keys() const { return keys_ != nullptr ? keys_->current() : FieldNavigationKeys(); }

}  // namespace app
