/*
 * Supplies the places where a tour user practises dictation. PracticeArea receives text from the
 * target registry from construction to destruction. ScratchpadPractice joins the dictated chunks,
 * mirrors them to the shared practice text, and reports when a step's phrase appears and when
 * speech pauses.
 */
#include "app/onboarding/practice_area.h"

#include <utility>

#include "app/core/time/scheduler.h"
#include "app/injection/transcript/chunk_rules.h"
#include "app/macros/tour_and_overlay_helpers.h"
namespace app {

// A malformed pattern is treated like a missing one: the step then never advances by phrase.
std::optional<base::Regex> advancePatternOf(const WalkthroughStep& step) {
  if (!step->advancePattern) return std::nullopt;
  try {
    return base::Regex(*step->advancePattern, step->advancePatternIgnoresCase ? base::RegexFlags::case_insensitive
                                                                               : base::RegexFlags::none);
  } catch (const base::RegexError&) {
    return std::nullopt;
  }
}

PracticeArea::PracticeArea(InAppTextTargetRegistry& target, std::function<std::int64_t()> nowMs,
                           std::function<void(const Text&)> onDictated, InAppTextTargetRegistry::Needs needs)
    : target_(target),
      handler_(target.registerHandler(
          [onDictated = std::move(onDictated)](const std::string& text) {
            if (onDictated) onDictated(toText(text));
          },
          needs)) {
  target_.arm(nowMs());
}

PracticeArea::~PracticeArea() { target_.clearHandler(handler_); }

void PracticeArea::shown(const std::function<void()>& onStartDareduziv) {
  if (shown_) return;
  // Set before the callback, so a call made from within it returns at once.
  shown_ = true;
  if (onStartDareduziv) onStartDareduziv();
}

ScratchpadPractice::ScratchpadPractice(Scheduler& scheduler, TourPracticeText& practiceText,
                                       std::function<void()> onSpeechSettled, std::function<void()> onPhraseMatched)
    : scheduler_(scheduler),
      practiceText_(practiceText),
      onSpeechSettled_(std::move(onSpeechSettled)),
      onPhraseMatched_(std::move(onPhraseMatched)) {}

ScratchpadPractice::~ScratchpadPractice() { *alive_ = false; }

void ScratchpadPractice::dictated(const Text& text) {
  if (text.empty()) return;
  text_ += needsSpace(text, text_) ? U" " + text : text;
  practiceText_.set(text_);
  // Comes before the word count, so a phrase of one or two words can match although such text
  // never settles.
  checkPhrase();
  if (countWords(text_) <= 2) return;
  // Every further chunk outdates the earlier timer: after chunks 1 and 2, timer 1 finds 1 != 2 and
  // only timer 2 reports.
  const std::uint64_t generation = ++settleGeneration_;
  scheduler_.after(kSettle, [this, generation, alive = alive_] {
    if (!*alive || generation != settleGeneration_) return;
    if (onSpeechSettled_) onSpeechSettled_();
  });
}

void ScratchpadPractice::setText(Text text) {
  text_ = std::move(text);
  practiceText_.set(text_);
}

void ScratchpadPractice::setStep(const WalkthroughStep& step) {
  if (step->advancePattern == patternSource_) return;
  patternSource_ = step->advancePattern;
  pattern_ = advancePatternOf(step);
  matched_ = false;
  // Text already dictated may satisfy the new step straight away.
  checkPhrase();
}

void ScratchpadPractice::checkPhrase() {
  if (matched_ || !pattern_ || !pattern_->contains(text_)) return;
  // Set before the callback, which may call setStep(); setting it afterwards would undo that
  // call's reset and block the new step's phrase.
  matched_ = true;
  if (onPhraseMatched_) onPhraseMatched_();
}

}  // namespace app
