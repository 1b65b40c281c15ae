#pragma once
// What the background post-edit service's commit hook and idle poll stand
// on that the rest of the service keeps: whether post-editing is on, the
// dispatch scheduling (its debounce, timer and in-flight dispatch), the
// retry state, the field the service follows and the ledger of what was
// recently written into it. The program's null form keeps post-editing off.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/store/records/injection_records.h"

namespace app {

class PostEditScheduling {
 public:
  virtual ~PostEditScheduling() = default;
  // The background clean-up setting is on and speak-your-own-punctuation
  // is off.
  virtual bool isEnabled() const = 0;
  // Arms a post-edit dispatch after the debounce, with a reason for the log.
  virtual void scheduleDispatch(const std::string& reason) = 0;
  virtual bool dispatchInFlight() const = 0;
  virtual bool dispatchTimerActive() const = 0;
  // Drops the armed dispatch and what it was going to send.
  virtual void resetScheduling() = 0;
  // The retry counter back to 0 and no pending candidate.
  virtual void clearRetryState() = 0;
  // Follows the field with this focus key.
  virtual void trackFocusKey(const Text& focusKey, std::optional<std::int64_t> rootWindowHandle) = 0;
  // The ledger's recent edit windows after the newest tracked one, oldest
  // first.
  virtual std::vector<RecentEditWindow> windowsAfterNewestTracked() const = 0;
};

class NullPostEditScheduling final : public PostEditScheduling {
 public:
  bool isEnabled() const override { return false; }
  void scheduleDispatch(const std::string&) override {}
  bool dispatchInFlight() const override { return false; }
  bool dispatchTimerActive() const override { return false; }
  void resetScheduling() override {}
  void clearRetryState() override {}
  void trackFocusKey(const Text&, std::optional<std::int64_t>) override {}
  std::vector<RecentEditWindow> windowsAfterNewestTracked() const override { return {}; }
};

}  // namespace app
