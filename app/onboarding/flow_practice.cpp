#include "app/onboarding/flow_practice.h"

#include <utility>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/dictation/flow/flow_commit_classifier.h"
#include "app/dictation/voice_trigger_patterns.h"
#include "app/macros/tour_and_overlay_helpers.h"
#include "base/unicode.h"

namespace app {
namespace {

Text trimmed(TextView text) { return Text(base::unicode::strip(text)); }

Text joinedBySpace(const Text& a, const Text& b) { return a.empty() ? b : a + U" " + b; }

}  // namespace

void FlowPracticeTranscript::append(const Text& text) {
  Text piece = trimmed(text);
  if (piece.empty() || stopped_) return;
  if (!listening_) {
    pending_ = joinedBySpace(pending_, piece);
    const auto split = splitAtStartFlow(pending_);
    if (!split) {
      if (pending_.size() > kPendingKept) pending_ = pending_.substr(pending_.size() - kPendingKept);
      return;
    }
    listening_ = true;
    piece = pending_.substr(split->first.size());
    pending_.clear();
    piece = trimmed(piece);
    if (piece.empty()) return;
  }
  text_ = joinedBySpace(text_, piece);
  const FlowCommitDecision decision = classifyFlowCommit(text_, false, false);
  if (decision.action == FlowCommitAction::stop) {
    text_ = decision.text;
    stopped_ = true;
  }
}

Text FlowPracticeTranscript::normalizedText() const { return withoutStartFlowPhrases(text_); }

std::size_t FlowPracticeTranscript::wordCount() const {
  return static_cast<std::size_t>(countWords(normalizedText()));
}

void FlowPracticeTranscript::startListening() {
  pending_.clear();
  listening_ = true;
}

void FlowPracticeTranscript::markStopRequested() {
  if (listening_) stopped_ = true;
}

FlowPracticeBoard::FlowPracticeBoard(Scheduler& scheduler, DetachedTasks& tasks, FlowPracticeMapper& mapper,
                                     AppLogger& logger, FlowPracticeCallbacks callbacks)
    : scheduler_(scheduler), tasks_(tasks), mapper_(mapper), logger_(logger), callbacks_(std::move(callbacks)) {
  form_.finish();
}

void FlowPracticeBoard::onDictated(const Text& text) {
  if (phase_ != FlowPracticePhase::waiting && phase_ != FlowPracticePhase::listening) return;
  const bool wasListening = transcript_.listening();
  transcript_.append(text);
  if (!wasListening && transcript_.listening()) beginListening();
  if (transcript_.stopped()) {
    fill();
    return;
  }
  if (phase_ != FlowPracticePhase::listening) return;
  changed();
  if (transcript_.wordCount() <= 2) return;
  const std::uint64_t generation = ++settleGeneration_;
  std::weak_ptr<FlowPracticeBoard> weak = weak_from_this();
  scheduler_.after(kSettle, [weak, generation] {
    const std::shared_ptr<FlowPracticeBoard> self = weak.lock();
    if (!self || !self->mounted_ || generation != self->settleGeneration_) return;
    if (self->callbacks_.onSpeechSettled) self->callbacks_.onSpeechSettled();
  });
}

void FlowPracticeBoard::toggleDareduziv() {
  if (!transcript_.listening()) {
    transcript_.startListening();
    beginListening();
    return;
  }
  if (callbacks_.onListeningStarted) callbacks_.onListeningStarted();
}

void FlowPracticeBoard::handleFlowHotkey() {
  if (phase_ == FlowPracticePhase::waiting) {
    toggleDareduziv();
  } else if (phase_ == FlowPracticePhase::listening) {
    transcript_.markStopRequested();
    fill();
  }
}

void FlowPracticeBoard::clearSpeech() {
  cancelPendingTimer();
  transcript_.clearText();
  changed();
}

void FlowPracticeBoard::dispose() {
  mounted_ = false;
  cancelPendingTimer();
}

std::string FlowPracticeBoard::dictatedText() const { return toUtf8(transcript_.text()); }

std::vector<PracticeFormPart> FlowPracticeBoard::form() const {
  std::vector<PracticeFormPart> parts;
  for (const MacroSegment& segment : form_.segments()) {
    if (const auto* plain = std::get_if<MacroSegmentText>(&segment)) {
      parts.push_back({toUtf8((*plain)->text), false});
    } else {
      parts.push_back({toUtf8(std::get<MacroSegmentField>(segment)->label), true});
    }
  }
  return parts;
}

void FlowPracticeBoard::setPhase(FlowPracticePhase phase) {
  phase_ = phase;
  changed();
}

void FlowPracticeBoard::fillFields(const PracticeValues& values) {
  PracticeFieldValues mapped;
  for (const auto& [key, value] : values) mapped[toText(key)] = toText(value);
  form_.applyMappedValues(mapped);
}

void FlowPracticeBoard::complete() {
  if (callbacks_.onFinished) callbacks_.onFinished();
}

void FlowPracticeBoard::beginListening() {
  phase_ = FlowPracticePhase::listening;
  changed();
  if (callbacks_.onListeningStarted) callbacks_.onListeningStarted();
}

void FlowPracticeBoard::fill() {
  std::shared_ptr<FlowPracticeBoard> self = shared_from_this();
  tasks_.spawn([self, &mapper = mapper_, &logger = logger_]() -> QCoro::Task<> {
    co_await practiceFlowFill(self, mapper, logger);
  });
}

void FlowPracticeBoard::changed() const {
  if (mounted_ && callbacks_.onChanged) callbacks_.onChanged();
}

PracticeValues practiceVitals(const std::vector<std::string>& fields, const std::string& transcript) {
  std::vector<Text> refs;
  for (const std::string& field : fields) refs.push_back(toText(field));
  PracticeValues values;
  for (const auto& [key, value] : extractVitals(refs, toText(transcript))) values[toUtf8(key)] = toUtf8(value);
  return values;
}

}  // namespace app
