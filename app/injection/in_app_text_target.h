#pragma once
// The one registry of the program's own text field that takes dictation
// (a practice area of the guided tours): the field registers its commit
// handler, and while the in-app dictation status says that a field of the
// program holds the keyboard focus, dictated commits go to that handler
// instead of the focused window. The dictation session, the scratchpad
// and the focus reactions read whether it is registered and active.
//
// Everything runs on the UI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "app/dictation/commit_path_seams.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class InAppTextTargetRegistry final : public InAppTextTarget {
 public:
  using CommitHandler = std::function<void(const std::string& text)>;
  // Names one registration; 0 is none.
  using HandlerId = std::uint64_t;

  // What a registered field needs to take dictation: one of the
  // program's text fields holding the focus (the in-app dictation status),
  // or only the program's window holding it, for a practice panel that
  // has no text field of its own while the user speaks to it.
  enum class Needs { focusedField, focusedWindow };

  // `isActive` reads the in-app dictation status, `windowFocused` whether
  // the program's window holds the focus.
  explicit InAppTextTargetRegistry(std::function<bool()> isActive, std::function<bool()> windowFocused = {})
      : isActive_(std::move(isActive)), windowFocused_(std::move(windowFocused)) {}

  // The field that takes dictation from now on (the one registered last
  // wins); the listeners hear of it.
  HandlerId registerHandler(CommitHandler handler, Needs needs = Needs::focusedField);
  // The field registered as `id` takes dictation no more; a field
  // registered since keeps it. The listeners hear of a change.
  void clearHandler(HandlerId id);
  HandlerId currentHandler() const { return handler_ ? handlerId_ : 0; }
  uiruntime::ListenerId listen(std::function<void()> onChange) { return listeners_.add(std::move(onChange)); }
  void cancelListener(uiruntime::ListenerId id) { listeners_.remove(id); }
  // Whether the current guided step shows a practice area.
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }
  // Commits whose speech ended more than 250 ms before `armTimeMs` (ms
  // since the epoch) were spoken for a field already closed.
  void arm(std::int64_t armTimeMs) { armTime_ = armTimeMs; }
  // The stamp of the last commit delivered; 0 before the first.
  std::int64_t lastCommitStamp() const { return lastCommitStamp_; }

  bool hasHandler() const override { return static_cast<bool>(handler_); }
  bool active() const override;
  std::int64_t cutoffMs() const override { return armTime_; }
  // Hands the text to the registered handler without a trailing run of
  // ".", ",", ";" or ":" and the white space around it; the stamp is kept.
  // False, nothing called, without a registered handler.
  bool deliverCommit(const std::string& text, std::int64_t lastSpeechFrameTsMs) override;

 private:
  std::function<bool()> isActive_;
  std::function<bool()> windowFocused_;
  CommitHandler handler_;
  Needs needs_ = Needs::focusedField;
  HandlerId handlerId_ = 0;
  HandlerId lastId_ = 0;
  uiruntime::Listeners<> listeners_;
  bool enabled_ = false;
  std::int64_t armTime_ = 0;
  std::int64_t lastCommitStamp_ = 0;
};

// A registered field that reports itself active: the scratchpad then
// leaves the dictation to it.
inline bool inAppTargetTakesDictation(const InAppTextTarget& target) { return target.hasHandler() && target.active(); }

// `text` without a trailing run of ".", ",", ";" or ":" and the white space
// around it; unchanged when it does not end in one.
std::string withoutTrailingPunctuation(const std::string& text);

}  // namespace app
