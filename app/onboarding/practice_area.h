#pragma once
// The practice area of the guided tours: while it is on screen it owns the
// program's in-app text target, so that committed dictation goes to the
// practice panel inside it instead of another window. The scratchpad
// practice is the free field of the first dictation step; the text the
// user dictates there is carried to the macro step.
//
// Everything runs on the UI thread; timers check that their panel is still
// there before calling back.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/injection/in_app_text_target.h"
#include "app/store/records/text.h"
#include "app/store/records/tour_records.h"
#include "base/regex.h"

namespace app {

class Scheduler;

// The text of the scratchpad practice, read by the macro practice and
// cleared when a tour begins.
class TourPracticeText {
 public:
  const Text& text() const { return text_; }
  void set(Text text) { text_ = std::move(text); }
  void clear() { text_.clear(); }

 private:
  Text text_;
};

// The regular expression a step's spoken text must match to advance; none
// when the step has none or its pattern does not compile.
std::optional<base::Regex> advancePatternOf(const WalkthroughStep& step);

class PracticeArea {
 public:
  // Registers the area's handler in place of any other, and drops
  // dictation spoken before now. A panel without a text field of its own
  // (the macro practice before its form shows) takes dictation while the
  // program's window holds the focus.
  PracticeArea(InAppTextTargetRegistry& target, std::function<std::int64_t()> nowMs,
               std::function<void(const Text&)> onDictated,
               InAppTextTargetRegistry::Needs needs = InAppTextTargetRegistry::Needs::focusedField);
  // Leaves a handler registered since by another area in place.
  ~PracticeArea();
  PracticeArea(const PracticeArea&) = delete;
  PracticeArea& operator=(const PracticeArea&) = delete;

  // After the area's first frame: asks the tour to start its dictation.
  void shown(const std::function<void()>& onStartDareduziv);
  bool ownsTarget() const { return target_.currentHandler() == handler_; }

 private:
  InAppTextTargetRegistry& target_;
  InAppTextTargetRegistry::HandlerId handler_;
  bool shown_ = false;
};

// The free text field of the first dictation step.
class ScratchpadPractice {
 public:
  static constexpr std::chrono::milliseconds kSettle{2500};

  ScratchpadPractice(Scheduler& scheduler, TourPracticeText& practiceText, std::function<void()> onSpeechSettled,
                     std::function<void()> onPhraseMatched);
  ~ScratchpadPractice();
  ScratchpadPractice(const ScratchpadPractice&) = delete;
  ScratchpadPractice& operator=(const ScratchpadPractice&) = delete;

  // Dictated text, already trimmed by the area: appended with the space
  // an inserted commit gets in any text field, so none after a space or an
  // opening bracket and none before punctuation.
  void dictated(const Text& text);
  // The user edited the field.
  void setText(Text text);
  const Text& text() const { return text_; }
  // The current step's advance pattern: a different one is checked
  // against the text at once, each pattern fires at most once.
  void setStep(const WalkthroughStep& step);
  bool matched() const { return matched_; }

 private:
  void checkPhrase();

  Scheduler& scheduler_;
  TourPracticeText& practiceText_;
  std::function<void()> onSpeechSettled_;
  std::function<void()> onPhraseMatched_;
  Text text_;
  std::optional<Text> patternSource_;
  std::optional<base::Regex> pattern_;
  bool matched_ = false;
  std::uint64_t settleGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
