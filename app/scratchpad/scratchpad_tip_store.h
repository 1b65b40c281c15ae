#pragma once
// The scratchpad's tips and notices the signed-in account has seen, kept in
// the local preferences under "scratchpad_tip_<account id or device>_<key>"
// so that they stay seen across restarts; marking one seen also tells the
// backend (the "seen" UI interaction), which hands it to the account's
// other machines.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class DetachedTasks;
class LocalPreferences;
class LoggingService;
class UiInteractionRepository;

inline constexpr std::string_view kNoFieldNoticeTipKey = "ovelin_dareduziv_scratchpad_no_field_notice_v1";
inline constexpr std::string_view kResizeHintTipKey = "ovelin_dareduziv_scratchpad_resize_hint_v2";

struct ScratchpadTipStoreDeps {
  LocalPreferences& preferences;
  // The signed-in account's id, read at each call; none: the device's.
  std::function<std::optional<std::int64_t>()> accountId;
  UiInteractionRepository& interactions;
  DetachedTasks& tasks;
  LoggingService& logging;
};

class ScratchpadTipStore {
 public:
  explicit ScratchpadTipStore(ScratchpadTipStoreDeps deps) : deps_(std::move(deps)) {}

  // True once stored as seen for the account; a missing or unreadable
  // value is not seen.
  bool seen(std::string_view key) const;
  // Stores it seen; throws when the preference could not be kept.
  void remember(std::string_view key);
  // The overlay's report: stored (a failure is logged), then the backend
  // told without waiting.
  void markSeen(const std::string& key);

 private:
  std::string preferenceKey(std::string_view key) const;
  ScratchpadTipStoreDeps deps_;
};

}  // namespace app
