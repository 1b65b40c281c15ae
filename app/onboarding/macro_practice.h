#pragma once
// The macro practice of the welcome tour: the user says "Insert Demo
// Exam", the practice form appears, and the values are dictated field by
// field, moving on with "next field" and leaving with "go to end". No
// macro is inserted anywhere: the practice reads the dictated text itself.
#include <functional>

#include "app/onboarding/practice_form.h"

namespace app {

class InAppTextTargetRegistry;

// What one dictated piece did; at most one of the first three is set.
struct DareduzivOutcome {
  bool insertedNow = false;
  bool insertRepeated = false;
  // Only the macro's name followed the insert command.
  bool onlyTrigger = false;
  // A field was closed.
  bool advanced = false;
  bool operator==(const DareduzivOutcome&) const = default;
};

// `text` without the leading words of "Insert Demo Exam" (the longest
// tail of the name that the text begins with), words joined by single
// spaces.
Text stripMacroName(const Text& text);

class MacroPractice {
 public:
  explicit MacroPractice(OnboardingMacroExample example = {}) : example_(example) {}

  DareduzivOutcome applyDareduziv(const Text& text);
  // True when at least one field was closed.
  bool applyToForm(const Text& text);
  // The user pressed the step's button instead of speaking.
  void markInserted() { inserted_ = true; }
  // A new example before the macro was inserted starts a fresh form.
  void exampleChanged(const OnboardingMacroExample& example);

  bool inserted() const { return inserted_; }
  PracticeForm& form() { return form_; }
  const PracticeForm& form() const { return form_; }

 private:
  OnboardingMacroExample example_;
  PracticeForm form_ = PracticeForm::vitals();
  Text insertHeard_;
  bool insertMatched_ = false;
  bool inserted_ = false;
  bool awaitingName_ = false;
};

struct MacroPracticeCallbacks {
  std::function<void()> onMacroInserted{};
  std::function<void(bool complete)> onCompleteChanged{};
  // Something to draw changed.
  std::function<void()> onChanged{};
};

// The macro practice panel as the tour overlay drives it.
class MacroPracticeBoard {
 public:
  // `earlierText`: what the user dictated in the scratchpad step.
  MacroPracticeBoard(InAppTextTargetRegistry& target, const Text& earlierText, MacroPracticeCallbacks callbacks,
                     OnboardingMacroExample example = {});

  void onDictated(const Text& text);
  // The step's button instead of the spoken command.
  void insertRequested();
  void tapField(std::size_t index);
  // The one-line editor of the current field changed.
  void editCurrent(const Text& text);
  void exampleChanged(const OnboardingMacroExample& example);

  const Text& earlierText() const { return earlierText_; }
  const Text& editorText() const { return editorText_; }
  const MacroPractice& practice() const { return practice_; }

 private:
  void reportCompleteness();
  void changed() const;

  InAppTextTargetRegistry& target_;
  Text earlierText_;
  MacroPracticeCallbacks callbacks_;
  MacroPractice practice_;
  Text editorText_;
  bool lastReportedComplete_ = false;
};

}  // namespace app
