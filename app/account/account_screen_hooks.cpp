/*
 * Maps the route's optional tab text to a section, and lets a later rebuild move that section only
 * when the tab itself has changed.
 */
#include "app/account/account_screen_hooks.h"

namespace app {

AccountSettingsTab accountSectionFromTab(std::optional<std::string_view> tab) {
  if (!tab) return AccountSettingsTab::profile;
  return memberByName<AccountSettingsTab>(*tab).value_or(AccountSettingsTab::profile);
}

AccountSectionFollower::AccountSectionFollower(std::optional<std::string_view> tab)
    : section_(accountSectionFromTab(tab)), last_tab_(section_) {}

void AccountSectionFollower::rebuiltWithTab(std::optional<std::string_view> tab) {
  const AccountSettingsTab next = accountSectionFromTab(tab);
  // Comparing with the previous tab keeps a section set through select when the page is rebuilt
  // with the same tab.
  if (next != last_tab_ && next != AccountSettingsTab::profile) section_ = next;
  last_tab_ = next;
}

}  // namespace app
