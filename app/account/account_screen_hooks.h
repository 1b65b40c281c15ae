#pragma once
// Two small rules of the account and assistant screens: the account page's
// section follows a new route tab only toward setup or advanced (a change
// to profile keeps what the user chose), and the assistant message actions
// drop a local feedback mark once the stored feedback changes.
#include <optional>
#include <string_view>

#include "app/store/enums/shell_enums.h"
#include "app/store/records/text.h"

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

class ShownMessageFeedback {
 public:
  explicit ShownMessageFeedback(std::optional<Text> stored) : stored_(stored), shown_(std::move(stored)) {}
  void rebuiltWithStored(const std::optional<Text>& stored);
  // The user's mark, shown until the stored value changes.
  void markLocally(std::optional<Text> feedback) { shown_ = std::move(feedback); }
  const std::optional<Text>& shown() const { return shown_; }

 private:
  std::optional<Text> stored_;
  std::optional<Text> shown_;
};

}  // namespace app
