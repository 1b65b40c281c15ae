#pragma once
// The onboarding milestones a dictated macro counts toward: every macro
// dictation outside an in-app field, and those typed into the EHR field
// itself (not the scratchpad pad). A macro counts once it has at least
// three fields; the screens are shown the counter either way.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/db/app_logger.h"

namespace app {

inline constexpr const char* kMacroDictationsMilestone = "macro_dictations";
inline constexpr const char* kEhrAutofillMilestone = "ehr_autofill_macro_dictations";

// The milestone store and what the screens show of it.
class MacroMilestones {
 public:
  virtual ~MacroMilestones() = default;
  // The stored counter, none when never stored. May throw.
  virtual std::optional<std::int64_t> getValue(const std::string& key) = 0;
  // May throw.
  virtual void setMilestone(const std::string& key, std::int64_t value) = 0;
  // The counter's notifier takes the count.
  virtual void showCount(const std::string& key, std::int64_t count) = 0;
  virtual void markEhrAutofillAchieved() = 0;
};

class NullMacroMilestones final : public MacroMilestones {
 public:
  std::optional<std::int64_t> getValue(const std::string&) override { return std::nullopt; }
  void setMilestone(const std::string&, std::int64_t) override {}
  void showCount(const std::string&, std::int64_t) override {}
  void markEhrAutofillAchieved() override {}
};

struct MacroDictation {
  std::int64_t fields = 0;
  bool inAppSession = false;
  // Dictation goes into the scratchpad pad.
  bool padTarget = false;
};

// A failure of the store is logged and goes no further.
void recordMacroMilestones(MacroMilestones& milestones, const MacroDictation& dictation, const TaggedLogger& log);

}  // namespace app
