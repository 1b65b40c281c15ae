#pragma once
// The Autofill practice of the "flow" tour: the user starts Autofill by
// voice or with the Flow hotkey, speaks every vital sign in one go and
// stops it; the spoken text is then mapped onto the practice form.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/dictation/flow/practice_flow_fill.h"
#include "app/hotkeys/orchestrator_seams.h"
#include "app/onboarding/practice_form.h"

namespace app {

class DetachedTasks;
class Scheduler;

// What the practice heard: text before the start phrase (its last 80
// characters), then the text since, up to the stop phrase.
class FlowPracticeTranscript {
 public:
  static constexpr std::size_t kPendingKept = 80;

  void append(const Text& text);
  // The text without start phrases, white space collapsed, trimmed.
  Text normalizedText() const;
  std::size_t wordCount() const;
  void startListening();
  void markStopRequested();
  void clearText() { text_.clear(); }

  const Text& pending() const { return pending_; }
  const Text& text() const { return text_; }
  bool listening() const { return listening_; }
  bool stopped() const { return stopped_; }

 private:
  Text pending_;
  Text text_;
  bool listening_ = false;
  bool stopped_ = false;
};

struct FlowPracticeCallbacks {
  std::function<void()> onListeningStarted{};
  std::function<void()> onSpeechSettled{};
  std::function<void()> onFinished{};
  // Something to draw changed.
  std::function<void()> onChanged{};
};

// The panel's state as the tour overlay drives it; shared with the fill
// that runs when the practice dictation ends. The Flow hotkey reaches it
// through the practice's claim of the mode hotkeys.
class FlowPracticeBoard final : public FlowPracticePanel,
                                public PracticeFlowCard,
                                public std::enable_shared_from_this<FlowPracticeBoard> {
 public:
  static constexpr std::chrono::milliseconds kSettle{2500};

  FlowPracticeBoard(Scheduler& scheduler, DetachedTasks& tasks, FlowPracticeMapper& mapper, AppLogger& logger,
                    FlowPracticeCallbacks callbacks);

  void onDictated(const Text& text);
  // The step's primary button.
  void toggleDareduziv();
  // PracticeFlowCard: waiting, it starts listening; listening, it stops
  // and maps what it heard; later, nothing.
  void handleFlowHotkey() override;
  // The Autofill box's "Clear Autofill speech".
  void clearSpeech();
  // The panel left the screen: nothing is published or called back after.
  void dispose();

  FlowPracticePhase phase() const { return phase_; }
  const FlowPracticeTranscript& transcript() const { return transcript_; }
  const PracticeForm& practiceForm() const { return form_; }

  // FlowPracticePanel
  void cancelPendingTimer() override { ++settleGeneration_; }
  std::string dictatedText() const override;
  std::vector<PracticeFormPart> form() const override;
  void setPhase(FlowPracticePhase phase) override;
  void fillFields(const PracticeValues& values) override;
  bool mounted() const override { return mounted_; }
  void complete() override;

 private:
  void beginListening();
  void fill();
  void changed() const;

  Scheduler& scheduler_;
  DetachedTasks& tasks_;
  FlowPracticeMapper& mapper_;
  AppLogger& logger_;
  FlowPracticeCallbacks callbacks_;
  FlowPracticeTranscript transcript_;
  PracticeForm form_ = PracticeForm::vitals();
  FlowPracticePhase phase_ = FlowPracticePhase::waiting;
  std::uint64_t settleGeneration_ = 0;
  bool mounted_ = true;
};

// The spoken vitals as the practice mapper falls back on them.
PracticeValues practiceVitals(const std::vector<std::string>& fields, const std::string& transcript);

}  // namespace app
