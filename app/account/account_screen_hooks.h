#pragma once
// The account page's section follows a new route tab only toward setup or
// advanced (a change to profile keeps what the user chose).
#include <optional>
#include <string_view>

#include "app/store/enums/shell_enums.h"

namespace app {

// The route's "tab" value; profile when absent or unknown.
AccountSettingsTab accountSectionFromTab(std::optional<std::string_view> tab);

class AccountSectionFollower {
 public:
  explicit AccountSectionFollower(std::optional<std::string_view> tab);
  // The page is rebuilt with the route's tab value.
  void rebuiltWithTab(std::optional<std::string_view> tab);
  void select(AccountSettingsTab section) { section_ = section; }
  AccountSettingsTab section() const { return section_; }

 private:
  AccountSettingsTab section_;
  AccountSettingsTab last_tab_;
};

}  // namespace app
