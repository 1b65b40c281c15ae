/*
 * Counts a dictated macro toward one or two stored milestones and keeps exceptions from the store
 * away from the dictation.
 */
#include "app/dictation/macro_milestones.h"

#include <exception>

namespace app {
namespace {

// With 4 stored, a macro of 3 fields stores and shows 5; one of 2 fields shows 4 and writes
// nothing.
void count(MacroMilestones& milestones, const std::string& key, std::int64_t fields) {
  std::int64_t counter = milestones.getValue(key).value_or(0);
  if (fields >= 3) {
    ++counter;
    milestones.setMilestone(key, counter);
  }
  milestones.showCount(key, counter);
}

}  // namespace

void recordMacroMilestones(MacroMilestones& milestones, const MacroDictation& dictation, const TaggedLogger& log) {
  if (dictation.inAppSession) return;
  // One try covers both milestones, so a failure in the first also skips the second.
  try {
    count(milestones, kMacroDictationsMilestone, dictation.fields);
    if (dictation.padTarget) return;
    count(milestones, kEhrAutofillMilestone, dictation.fields);
    if (dictation.fields > 2) milestones.markEhrAutofillAchieved();
  } catch (const std::exception& error) {
    log.warning(std::string("Failed to record macro dictation milestone: ") + error.what());
  } catch (...) {
    log.warning("Failed to record macro dictation milestone: unknown error");
  }
}

}  // namespace app
