#pragma once
// A milestone store in memory that writes what the screens were shown
// into one list, and can be told to fail its reads or writes.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dictation/macro_milestones.h"

namespace app::test {

class RecordingMilestones final : public MacroMilestones {
 public:
  std::map<std::string, std::int64_t> stored;
  std::vector<std::string> shown;
  bool failWrites = false;
  bool failReads = false;

  std::optional<std::int64_t> getValue(const std::string& key) override {
    if (failReads) throw std::runtime_error("milestone box closed");
    const auto found = stored.find(key);
    return found == stored.end() ? std::nullopt : std::optional(found->second);
  }
  void setMilestone(const std::string& key, std::int64_t value) override {
    if (failWrites) throw std::runtime_error("milestone box closed");
    stored[key] = value;
  }
  void showCount(const std::string& key, std::int64_t count) override {
    shown.push_back(key + "=" + std::to_string(count));
  }
  void markEhrAutofillAchieved() override { shown.emplace_back("ehr autofill achieved"); }
};

}  // namespace app::test
