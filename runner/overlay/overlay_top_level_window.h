#pragma once
// The window treatment the overlay and the tour card share: a frameless,
// always-on-top tool window that never takes the focus by itself, shown
// without activation, with an alpha surface cleared to transparent so that
// only what the engine draws shows. Positions and sizes are in physical
// pixels, converted about the window's screen.
#include <functional>
#include <optional>

#include <QQuickWindow>
#include <QRegion>

#include "runner/overlay/overlay_gestures.h"
#include "runner/overlay/overlay_geometry.h"
#include "runner/overlay/overlay_keyboard_focus.h"
#include "runner/session/session_lock.h"

namespace runner {

class OverlayTopLevelWindow : public QQuickWindow,
                              public LockHiddenWindow,
                              public GestureWindow,
                              public FocusableOverlayWindow {
 public:
  OverlayTopLevelWindow();

  // Places the window (physical pixels) and shows it without activation
  // when `show` is set.
  void configure(const PixelRect& rect, bool show);

  // LockHiddenWindow.
  bool visible() const override { return isVisible(); }
  void hide() override { QQuickWindow::hide(); }
  void showWithoutActivation() override;

  // GestureWindow.
  std::optional<PixelRect> rect() const override;
  PixelRect workArea() const override;
  void moveTo(std::int32_t x, std::int32_t y) override;
  void setRect(const PixelRect& rect) override;

  // FocusableOverlayWindow.
  bool exists() const override { return isVisible(); }
  // Qt's activation follows the window manager's with a delay (it still
  // says active for a while after the manager moved the focus on), so on
  // X11 the manager's active window must be this one too.
  bool isActive() const override;
  void setAcceptsFocus(bool accepts) override;
  void requestActivate() override { QQuickWindow::requestActivate(); }

  // setOverlayOpacity: the alpha held to 0..255.
  void setAlpha(std::uint8_t alpha);
  // The transfer clip: the rounded content box, or none (no mask).
  void setTransferClip(const std::optional<RoundedClip>& clip);
  // The window's shape as the union of the boxes with their rounded
  // corners (physical pixels); none (no mask) when there are none.
  void setDrawnShape(const std::vector<RoundedClip>& boxes);
  // The window's dots per inch (96 × its pixel ratio).
  std::uint32_t dpi() const;

  // Runs at every mouse press on the window, before the engine sees it.
  void setOnPress(std::function<void()> on_press) { on_press_ = std::move(on_press); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_press_;
  QRect toLogical(const PixelRect& rect) const;
  // A box (logical pixels) with its corners rounded to the diameter.
  static QRegion roundedRegion(const QRect& box, int diameter);
};

}  // namespace runner
