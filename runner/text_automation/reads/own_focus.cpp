#include "runner/text_automation/reads/own_focus.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>

#include <memory>
#include <mutex>

#include "runner/text_automation/gui_thread.h"
#include "runner/text_automation/reads/focus_walk.h"

namespace runner::text_automation {

namespace {

// The bridge answers the bus from these objects: the application's is the
// root its registered application names, and an element's children and
// focused state are theirs.
OwnFocus ReadOwnFocusHere() {
  OwnFocus own;
  own.read = true;
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
  if (application == nullptr) return own;
  int visited = 0;
  const auto found = WalkToFocused(
      application, [](QAccessibleInterface* at) { return at->isValid() ? at->childCount() : 0; },
      [](QAccessibleInterface* at, int index) -> QAccessibleInterface* {
        QAccessibleInterface* child = at->child(index);
        return child != nullptr && child->isValid() ? child : nullptr;
      },
      [](QAccessibleInterface* at) { return at->state().focused; }, visited);
  if (found) own.path = found->path;
  return own;
}

}  // namespace

OwnFocusReader MakeQtOwnFocusReader(GuiThread& gui) {
  return [gui = &gui] {
    // The GUI thread may answer after the wait gave up: the result is
    // shared, never a local of the waiting call.
    struct Answer {
      std::mutex mutex;
      OwnFocus own;
    };
    auto answer = std::make_shared<Answer>();
    const bool ran = gui->call(
        [answer] {
          OwnFocus own = ReadOwnFocusHere();
          std::lock_guard hold(answer->mutex);
          answer->own = std::move(own);
        },
        kOwnFocusBound);
    std::lock_guard hold(answer->mutex);
    return ran ? answer->own : OwnFocus{};
  };
}

}  // namespace runner::text_automation
