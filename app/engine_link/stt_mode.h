#pragma once
// The speech-recognition mode: the one the app handed to the engine last
// (`CurrentSttMode`, one per main engine, "ASSEMBLY" until an engine start
// or a session start sets it; the text-injection side asks whether it is
// the sync-slice mode), and the choice made for each session start.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/records/account_records.h"
#include "base/secret.h"

namespace app {

inline constexpr std::string_view kSyncSliceSttMode = "ASSEMBLY_SYNC";

class CurrentSttMode {
 public:
  const std::string& value() const { return value_; }
  void set(std::string mode) { value_ = std::move(mode); }
  bool isSyncSlice() const { return value_ == kSyncSliceSttMode; }

 private:
  std::string value_ = "ASSEMBLY";
};

struct SttModeChoice {
  std::string mode;
  // Always false: no debug override is offered.
  bool fromDebugOverride = false;
  std::optional<base::Secret> authToken;
};

struct SessionSttInputs {
  // The app's own environment (EVAL_FEATURE_FLAGS_JSON).
  std::function<std::optional<std::string>(std::string_view)> appEnv;
  // The value stored under "stt_assembly_sync_api_enabled".
  std::optional<std::string> storedSyncApiValue;
  // The token the app acts with.
  std::optional<base::Secret> activeJwt;
};

// The mode of a session start with the session's feature flags: the
// evaluation flags (read without messages) decide alone, else the stored
// switch, else the session's flags.
SttModeChoice resolveSessionSttMode(const std::optional<FeatureFlag>& sessionFlags, const SessionSttInputs& inputs);

}  // namespace app
