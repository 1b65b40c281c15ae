#pragma once
// What the hotkeys ask of dictation: the Flow hotkey (during a session
// that dictates into the scratchpad it marks Flow pending; otherwise it
// stops the running session or starts one in Flow) and the undo hotkey (the
// newest Flow fill or contextual edit undone; a stale record is dropped, a
// transient failure keeps it for another try). The hotkey handlers call
// these; an undo's failure is logged here, a Flow hotkey's reaches the
// handler's own guard.
#include <functional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/store/db/app_logger.h"

namespace app {

class DareduzivSessionController;
class DareduzivEditModes;

struct DictationHotkeyDeps {
  DareduzivSessionController& controller;
  DareduzivEditModes& editModes;
  DetachedTasks& detached;
  AppLogger& logger;
  // The debug lines, tag "HotkeyOrch".
  std::function<void(std::string_view)> debug = [](std::string_view) {};
  // The scratchpad is capturing (its phase is not idle).
  std::function<bool()> scratchpadCapturing = [] { return false; };
};

class DictationHotkeyCalls {
 public:
  explicit DictationHotkeyCalls(DictationHotkeyDeps deps) : deps_(std::move(deps)) {}

  void onFlowHotkey();
  QCoro::Task<> undoFlowFill();
  QCoro::Task<> undoContextualEdit();

 private:
  // The lines of one undo: asked, nothing to undo, undone, stale,
  // transient failure, thrown (followed by the error).
  struct UndoTexts {
    const char* requested;
    const char* none;
    const char* done;
    const char* stale;
    const char* transient;
    const char* threw;
  };
  // Success and stale drop the record; a transient failure keeps it.
  template <class Outcome>
  QCoro::Task<> undoNewest(const UndoTexts& texts, bool held, std::function<QCoro::Task<Outcome>()> undo,
                           std::function<void()> clear);
  TaggedLogger log() const { return TaggedLogger(deps_.logger, "HotkeyOrch"); }

  DictationHotkeyDeps deps_;
};

}  // namespace app
