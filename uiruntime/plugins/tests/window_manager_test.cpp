// The Qt window manager on a real QWindow (offscreen platform), and the fake
// that the module's tests drive instead.
#include <algorithm>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"
#include "uiruntime/plugins/window_manager/qt_window_manager.h"

namespace uiruntime {
namespace {

constexpr int kWaitMs = 5000;

class QtWindowManagerTest : public ::testing::Test {
 protected:
  QtWindowManagerTest() {
    window_->resize(640, 480);
    manager_ = std::make_unique<QtWindowManager>(*window_, [this] { ++destroyed_calls_; });
    manager_->add_listener([this](WindowEvent e) { events_.push_back(e); });
  }

  void show_focused() {
    manager_->show(ShowActivation::activate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager_->is_focused(); }, kWaitMs));
  }

  int count(WindowEvent event) const { return static_cast<int>(std::count(events_.begin(), events_.end(), event)); }

  std::unique_ptr<QWindow> window_ = std::make_unique<QWindow>();
  std::unique_ptr<QtWindowManager> manager_;
  std::vector<WindowEvent> events_;
  int destroyed_calls_ = 0;
};

TEST_F(QtWindowManagerTest, PreventCloseHoldsTheCloseAndReportsIt) {
  show_focused();
  manager_->set_prevent_close(true);
  manager_->close();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(count(WindowEvent::close), 1);
  // The window system's own close request takes the same way.
  window_->close();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(count(WindowEvent::close), 2);
}

TEST_F(QtWindowManagerTest, WithoutPreventCloseTheWindowClosesUnreported) {
  show_focused();
  manager_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(count(WindowEvent::close), 0);
}

TEST_F(QtWindowManagerTest, DestroyEndsTheWindowDespitePreventCloseAndTellsTheHost) {
  show_focused();
  manager_->set_prevent_close(true);
  manager_->destroy();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->handle(), nullptr);
  EXPECT_EQ(count(WindowEvent::close), 0);
  EXPECT_EQ(destroyed_calls_, 1);
}

TEST_F(QtWindowManagerTest, AQuitRequestGoesToTheModuleOnlyWhileItHoldsTheClose) {
  show_focused();
  // Without prevent-close the caller ends the window itself.
  EXPECT_FALSE(manager_->request_quit());
  EXPECT_EQ(count(WindowEvent::quit), 0);
  manager_->set_prevent_close(true);
  EXPECT_TRUE(manager_->request_quit());
  EXPECT_EQ(count(WindowEvent::quit), 1);
  EXPECT_EQ(count(WindowEvent::close), 0);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(destroyed_calls_, 0);
  // Once the window is gone nobody is left to ask.
  window_.reset();
  EXPECT_FALSE(manager_->request_quit());
  EXPECT_EQ(count(WindowEvent::quit), 1);
}

TEST_F(QtWindowManagerTest, DestroyOfAHiddenWindowStillTellsTheHost) {
  show_focused();
  manager_->set_prevent_close(true);
  manager_->hide();
  EXPECT_FALSE(manager_->is_visible());
  manager_->destroy();
  EXPECT_EQ(destroyed_calls_, 1);
}

TEST_F(QtWindowManagerTest, MinimiseAndRestoreAreReportedOnce) {
  show_focused();
  manager_->minimize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(WindowEvent::minimize) == 1; }, kWaitMs));
  EXPECT_TRUE(manager_->is_minimized());
  manager_->restore();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(WindowEvent::restore) == 1; }, kWaitMs));
  EXPECT_FALSE(manager_->is_minimized());
  // Restoring a window that is not minimised changes nothing.
  manager_->restore();
  EXPECT_EQ(count(WindowEvent::restore), 1);
  EXPECT_EQ(count(WindowEvent::minimize), 1);
}

TEST_F(QtWindowManagerTest, FocusMovingToAnotherWindowIsABlurAndBackAFocus) {
  show_focused();
  ASSERT_EQ(count(WindowEvent::focus), 1);
  QWindow other;
  other.resize(100, 100);
  other.show();
  other.requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(WindowEvent::blur) == 1; }, kWaitMs));
  EXPECT_FALSE(manager_->is_focused());
  manager_->focus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(WindowEvent::focus) == 2; }, kWaitMs));
  EXPECT_TRUE(manager_->is_focused());
}

TEST_F(QtWindowManagerTest, MinimumSizeIsTheWindowsMinimumSize) {
  manager_->set_minimum_size(QSize(768, 700));
  EXPECT_EQ(window_->minimumSize(), QSize(768, 700));
}

TEST_F(QtWindowManagerTest, ARemovedListenerHearsNothing) {
  std::vector<WindowEvent> late;
  const ListenerId id = manager_->add_listener([&](WindowEvent e) { late.push_back(e); });
  EXPECT_TRUE(manager_->remove_listener(id));
  show_focused();
  manager_->set_prevent_close(true);
  manager_->close();
  EXPECT_TRUE(late.empty());
  EXPECT_EQ(count(WindowEvent::close), 1);
}

TEST_F(QtWindowManagerTest, OperationsOnAWindowThatIsGoneThrow) {
  window_.reset();
  EXPECT_THROW(manager_->is_focused(), PluginError);
  EXPECT_THROW(manager_->show(ShowActivation::activate), PluginError);
  EXPECT_THROW(manager_->ensure_initialized(), PluginError);
}

TEST(FakeWindowManager, MovesLikeADesktop) {
  FakeWindowManager wm;
  std::vector<WindowEvent> events;
  wm.add_listener([&](WindowEvent e) { events.push_back(e); });
  wm.show(ShowActivation::activate);
  wm.minimize();
  wm.set_user_focus(true);  // a minimised window cannot take the focus
  wm.restore();
  wm.focus();
  wm.set_prevent_close(true);
  wm.press_close_button();
  EXPECT_TRUE(wm.is_visible());
  EXPECT_EQ(events, (std::vector<WindowEvent>{WindowEvent::focus, WindowEvent::blur, WindowEvent::minimize,
                                              WindowEvent::restore, WindowEvent::focus, WindowEvent::close}));
  wm.script().fail("is_focused", "no window");
  EXPECT_THROW(wm.is_focused(), PluginError);
}

}  // namespace
}  // namespace uiruntime
