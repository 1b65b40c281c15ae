#pragma once
// The program's top-level main window: made hidden, shown by the show logic,
// and ending the program when it is closed (when told to).
#include <QPoint>
#include <QQuickWindow>
#include <QSize>

#include <functional>
#include <string_view>
#include <utility>

#include "runner/window/show_state.h"

namespace runner {

class TopLevelWindow : public QQuickWindow, public ShownWindow {
 public:
  TopLevelWindow() = default;

  // Makes the native window, hidden, its frame's top-left corner at
  // `origin` and its client area of `size` (in device-independent pixels,
  // which Qt scales to the screen). False when the window system gave no
  // window.
  bool Create(std::string_view title, QPoint origin, QSize size);

  // Runs when the window is closed (by the user, the window system or the
  // program), before it goes.
  void setOnClose(std::function<void()> on_close) { on_close_ = std::move(on_close); }

  bool visible() const override { return isVisible(); }
  void Show() override;
  void ShowWithoutActivation() override;
  void RestoreAndActivate() override;

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<void()> on_close_;
};

}  // namespace runner
