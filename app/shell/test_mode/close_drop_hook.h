#pragma once
// The main window's close as a test-mode run sees it: the test-automation
// server may ask for the next closes to be swallowed (counted, the window
// left open), so that a test can watch the quit handshake send its close
// again. Everything else goes to the real window service unchanged.
#include <cstdint>

#include "app/core/failures/failures.h"
#include "app/shell/window/app_window_service.h"

namespace app {

class CloseDropHook final : public AppWindowService {
 public:
  explicit CloseDropHook(AppWindowService& window) : window_(window) {}

  // One more future close is swallowed; answers the closes swallowed so far.
  std::int64_t dropNextClose() {
    ++pendingDrops_;
    return droppedCloses_;
  }
  std::int64_t droppedCloseRequests() const { return droppedCloses_; }

  void closeWindow() override;

  ListenerId listenToCloseRequests(std::function<void()> listener) override {
    return window_.listenToCloseRequests(std::move(listener));
  }
  ListenerId listenToQuitRequests(std::function<void()> listener) override {
    return window_.listenToQuitRequests(std::move(listener));
  }
  void stopListening(ListenerId id) override { window_.stopListening(id); }
  void interceptClose() override { window_.interceptClose(); }
  void releaseClose() override { window_.releaseClose(); }
  void hideWindow() override { window_.hideWindow(); }
  void destroyWindow() override { window_.destroyWindow(); }
  void showAndFocus() override { window_.showAndFocus(); }

 private:
  AppWindowService& window_;
  std::int64_t pendingDrops_ = 0;
  std::int64_t droppedCloses_ = 0;
};

// The test route's answer: the swallowed count, or the failure
// "close_not_droppable" when the run has no hook (not a test-mode run).
Outcome<std::int64_t> dropNextClose(CloseDropHook* hook);

}  // namespace app
