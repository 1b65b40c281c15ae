#pragma once
// Marks the scratchpad's tips the user already saw (on this machine or
// another) as seen, from the user-info reply's UI interactions, so the
// scratchpad does not show them again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/json.h"

namespace app {

class LocalPreferences;

class ScratchpadTipSeenWriter {
 public:
  using AccountId = std::function<std::optional<std::int64_t>()>;

  ScratchpadTipSeenWriter(LocalPreferences& preferences, AccountId accountId)
      : preferences_(preferences), accountId_(std::move(accountId)) {}

  // Throws when a preference could not be kept.
  void write(const base::Json& uiInteractions);

  // "scratchpad_tip_<account id or device>_<tip key>".
  std::string preferenceKey(std::string_view tipKey) const;

 private:
  LocalPreferences& preferences_;
  AccountId accountId_;
};

}  // namespace app
