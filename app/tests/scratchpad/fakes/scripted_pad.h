#pragma once
// Scripted forms of what the scratchpad controller stands on: the pad's
// operations, its text buffer and the overlay, each writing what it was
// asked into one shared list of calls. A test sets the settings, scripts
// an overlay call to fail or hang, and holds the EHR-field open at a gate.
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/scratchpad/scratchpad_seams.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

using PadCalls = std::vector<std::string>;

inline QCoro::Task<bool> endOf(QCoro::Task<> task) {
  co_await task;
  co_return true;
}
// Runs the event loop until the task ends; false when the deadline passed.
inline bool finishes(QCoro::Task<> task) { return uiruntime::testing::awaitTask(endOf(std::move(task))).has_value(); }

class ScriptedPadBuffer final : public PadBuffer {
 public:
  explicit ScriptedPadBuffer(PadCalls& calls) : calls_(calls) {}
  Text padText;
  std::int64_t selStart = 0;
  std::int64_t selEnd = 0;
  std::int64_t rev = 0;
  Text text() const override { return padText; }
  std::int64_t selectionStart() const override { return selStart; }
  std::int64_t selectionEnd() const override { return selEnd; }
  std::int64_t revision() const override { return rev; }
  void clear() override {
    calls_.push_back("buffer clear");
    padText.clear();
  }
  void loadText(const Text& text) override {
    calls_.push_back("buffer load " + toUtf8(text));
    padText = text;
  }
  void select(std::int64_t start, std::int64_t end) override {
    selStart = start;
    selEnd = end;
  }
  bool setCaret(std::int64_t offset) override {
    calls_.push_back("buffer caret " + std::to_string(offset));
    selStart = selEnd = offset;
    return true;
  }
  void applyPadEdit(const Text& text, std::int64_t, std::int64_t, std::optional<std::int64_t>,
                    std::optional<Text>) override {
    calls_.push_back("buffer edit " + toUtf8(text));
  }
  // As the pad's datasource does: the selection clamped to the text, the
  // caret after the replacement.
  bool replaceSelectedText(const Text& text) override {
    const auto size = static_cast<std::int64_t>(padText.size());
    const std::int64_t start = std::clamp<std::int64_t>(selStart, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(selEnd, start, size);
    padText.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), text);
    selStart = selEnd = start + static_cast<std::int64_t>(text.size());
    ++rev;
    changed.notify();
    return true;
  }
  uiruntime::ListenerId listenChanged(std::function<void()> listener) override {
    return changed.add(std::move(listener));
  }
  void stopListeningChanged(uiruntime::ListenerId id) override { changed.remove(id); }
  uiruntime::Listeners<> changed;

 private:
  PadCalls& calls_;
};

class ScriptedPadOverlay final : public ScratchpadOverlay {
 public:
  explicit ScriptedPadOverlay(PadCalls& calls) : calls_(calls) {}
  // The next transcript push fails, or waits at the gate.
  bool failNextTranscript = false;
  ManualGate* holdTranscript = nullptr;
  std::vector<PadTranscript> transcripts;

  void setRecording(bool recording) override {
    calls_.push_back(recording ? "overlay recording" : "overlay not recording");
  }
  QCoro::Task<Outcome<Unit>> setProcessing(bool processing) override {
    calls_.push_back(processing ? "overlay processing" : "overlay processing off");
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> updateTranscript(PadTranscript transcript) override {
    calls_.push_back("overlay pad " + toUtf8(transcript.text));
    transcripts.push_back(transcript);
    if (ManualGate* gate = std::exchange(holdTranscript, nullptr)) {
      auto opened = gate->wait();
      co_await opened;
    }
    if (std::exchange(failNextTranscript, false)) co_return makeFailure<UnknownFailure>("overlay gone");
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> setWarningMessage(std::string message, bool plainTextTransferAvailable) override {
    calls_.push_back("overlay warning " + message + (plainTextTransferAvailable ? " [plain offered]" : ""));
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> setTransferring(bool active) override {
    calls_.push_back(active ? "overlay transferring" : "overlay transferring off");
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> releaseKeyboardFocus() override {
    calls_.push_back("overlay release keyboard");
    co_return Unit{};
  }
  // Waits at the gate while one is set.
  ManualGate* holdHide = nullptr;
  QCoro::Task<Outcome<Unit>> hideOverlay() override {
    calls_.push_back("overlay hide");
    if (ManualGate* gate = std::exchange(holdHide, nullptr)) {
      auto opened = gate->wait();
      co_await opened;
    }
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> showOnboardingTip() override {
    calls_.push_back("overlay tip");
    co_return Unit{};
  }

 private:
  PadCalls& calls_;
};

class ScriptedPad final : public ScratchpadPad {
 public:
  explicit ScriptedPad(PadCalls& calls) : calls_(calls) {}
  bool ehrSetting = false;
  bool ehrMode = false;
  bool demoOn = false;
  bool padTarget = false;
  bool mayNavigate = true;
  // The EHR-field opens wait here while set; the next one throws when
  // told.
  ManualGate* holdOpen = nullptr;
  bool failNextOpen = false;
  // Run inside an open (a test changes the pad's phase there).
  std::function<void()> duringOpen;

  bool ehrScratchpadSetting() const override { return ehrSetting; }
  bool ehrScratchpadMode() const override { return ehrMode; }
  bool chartDemoOn() const override { return demoOn; }
  bool padTargetOn() const override { return padTarget; }
  void setPadTarget(bool on) override {
    calls_.push_back(on ? "pad target on" : "pad target off");
    padTarget = on;
  }
  QCoro::Task<> openOverEhrField(std::int64_t generation, bool force) override {
    calls_.push_back("open over field gen " + std::to_string(generation) + (force ? " forced" : ""));
    if (holdOpen) {
      auto opened = holdOpen->wait();
      co_await opened;
    }
    if (duringOpen) duringOpen();
    if (std::exchange(failNextOpen, false)) throw std::runtime_error("field read failed");
  }
  QCoro::Task<> openWithCapturedDareduziv() override {
    calls_.push_back("open with captured");
    co_return;
  }
  QCoro::Task<bool> yieldForChartNavigation() override {
    calls_.push_back("yield keyboard");
    co_return mayNavigate;
  }
  void resetTransferState() override { calls_.push_back("transfer reset"); }
  void abandonMacroTracking(const std::string& reason) override { calls_.push_back("macro tracking abandoned " + reason); }
  // The placeholder under the pad's selection; whether the macro is kept.
  std::optional<std::int64_t> placeholder;
  bool retains = true;
  std::optional<std::int64_t> placeholderAtPadSelection() const override { return placeholder; }
  QCoro::Task<bool> retainTransferredMacro(std::int64_t caret, std::int64_t shift, std::int64_t id) override {
    calls_.push_back("retain macro caret " + std::to_string(caret) + " shift " + std::to_string(shift) + " placeholder " +
                     std::to_string(id));
    co_return retains;
  }
  // The re-read copies in turn (the last one repeats; none when empty);
  // run after each copy (a test changes the import state there).
  std::vector<std::optional<Text>> copies;
  std::function<void()> afterCopy;
  QCoro::Task<std::optional<Text>> copyFocusedFieldText(Text expected) override {
    calls_.push_back("copy field expecting " + toUtf8(expected));
    std::optional<Text> copy;
    if (!copies.empty()) {
      copy = copies.front();
      if (copies.size() > 1) copies.erase(copies.begin());
    }
    if (afterCopy) afterCopy();
    co_return copy;
  }
  // None: the controller's own session writes the template field.
  std::optional<RichTransferOutcome> richOutcome = RichTransferOutcome::completed;
  QCoro::Task<std::optional<RichTransferOutcome>> runRichTransferSession(Text text, std::int64_t generation) override {
    calls_.push_back("rich transfer " + toUtf8(text) + " gen " + std::to_string(generation));
    std::optional<RichTransferOutcome> outcome = richOutcome;
    co_return outcome;
  }
  void setOverlayFlowState(const std::string& state) override { calls_.push_back("pad flow " + state); }

 private:
  PadCalls& calls_;
};

}  // namespace app::test
