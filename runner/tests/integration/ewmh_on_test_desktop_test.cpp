// The desktop's windows through EWMH as the test desktop's window manager
// keeps them: windows of the test's own, activated, read, minimised and
// destroyed.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/text_automation/foreground/process_executables.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/x11/ewmh_desktop_windows.h"

namespace {

using runner::testing::waitUntil;
using runner::text_automation::EwmhDesktopWindows;

template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply) {
  return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
}

// Top-level windows the test makes on a connection of its own, as another
// program's would be.
class TestClient {
 public:
  TestClient() {
    connection_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~TestClient() { xcb_disconnect(connection_); }
  bool connected() const { return xcb_connection_has_error(connection_) == 0; }

  std::uint32_t atom(const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
  }

  std::uint32_t makeWindow(const std::string& utf8_title, const char* type = nullptr) {
    const std::uint32_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(utf8_title.size()), utf8_title.data());
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    if (type != nullptr) {
      const std::uint32_t type_atom = atom(type);
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                          1, &type_atom);
    }
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return window;
  }
  // Touches a property of the root window. The window manager reads its
  // queued requests on its next event; openbox, having read a map request
  // into its queue while it managed the window before, otherwise sleeps on
  // it until something else happens on the display.
  void nudgeManager() {
    const std::uint32_t value = ++nudges_;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_RUNNER_TEST_NUDGE"), XCB_ATOM_CARDINAL, 32,
                        1, &value);
    xcb_flush(connection_);
  }
  void destroy(std::uint32_t window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t nudges_ = 0;
};

class EwmhOnTestDesktop : public ::testing::Test {
 protected:
  // One desktop for the suite: its window manager, once stopped, leaves its
  // check property behind, and a desktop made after it would take that for
  // a running one.
  static void SetUpTestSuite() { desktop_ = new runner::testing::TestDesktop(); }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(client_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(desktop_->ready()) << desktop_->problem();
    windows_ = EwmhDesktopWindows::connect();
    ASSERT_NE(windows_, nullptr);
  }
  void TearDown() override {
    for (std::uint32_t window : made_) client_.destroy(window);
    windows_.reset();
  }

  std::uint32_t managedWindow(const std::string& title, const char* type = nullptr) {
    const std::uint32_t window = client_.makeWindow(title, type);
    made_.push_back(window);
    EXPECT_TRUE(waitUntil([&] {
      for (std::uint32_t each : windows_->clientList()) {
        if (each == window) return true;
      }
      client_.nudgeManager();
      return false;
    }));
    return window;
  }

  static runner::testing::TestDesktop* desktop_;
  TestClient client_;
  std::unique_ptr<EwmhDesktopWindows> windows_;
  std::vector<std::uint32_t> made_;
};

runner::testing::TestDesktop* EwmhOnTestDesktop::desktop_ = nullptr;

TEST_F(EwmhOnTestDesktop, ReadsItsClientsProcessTitleAndKind) {
  const std::uint32_t field = managedWindow("Feld \xc3\xbc 12");
  const std::uint32_t broken = managedWindow("ab\xff");
  const std::uint32_t tool = managedWindow("Palette", "_NET_WM_WINDOW_TYPE_UTILITY");

  EXPECT_EQ(windows_->windowPid(field), ::getpid());
  EXPECT_EQ(runner::text_automation::ExecutableOfProcess(*windows_->windowPid(field)).filename(), "runner_host_tests");
  EXPECT_EQ(windows_->windowTitle(field), "Feld \xc3\xbc 12");
  EXPECT_EQ(windows_->windowTitle(broken), "ab\xef\xbf\xbd");
  EXPECT_TRUE(windows_->isUserFacing(field));
  EXPECT_FALSE(windows_->isUserFacing(tool));
  EXPECT_TRUE(windows_->isWindow(tool));
}

TEST_F(EwmhOnTestDesktop, ActivatesAWindowAndSeesTheChange) {
  std::mutex mutex;
  std::vector<std::uint32_t> seen;
  const int subscription = windows_->subscribeActiveWindow([&](std::uint32_t active) {
    std::lock_guard lock(mutex);
    seen.push_back(active);
  });
  const std::uint32_t first = managedWindow("First");
  const std::uint32_t second = managedWindow("Second");

  // Generous: the manager answers at once on an idle machine.
  constexpr std::chrono::milliseconds kWithin{5000};
  // The manager gives a new window the focus once it has mapped it, which
  // on a busy machine can come after the activation below and take the
  // focus from it: that is let happen first.
  waitUntil([&] { return windows_->activeWindow() == second; }, kWithin);
  ASSERT_TRUE(windows_->activate(first, kWithin));
  EXPECT_EQ(windows_->activeWindow(), first);
  ASSERT_TRUE(windows_->activate(second, kWithin));
  EXPECT_EQ(windows_->activeWindow(), second);
  const std::vector<std::uint32_t> top_first = windows_->clientsTopFirst();
  ASSERT_GE(top_first.size(), 2u);
  EXPECT_EQ(top_first[0], second);
  EXPECT_EQ(top_first[1], first);
  EXPECT_TRUE(waitUntil([&] {
    std::lock_guard lock(mutex);
    return !seen.empty() && seen.back() == second;
  }));
  windows_->unsubscribe(subscription);

  // A minimised window is shown again by its activation.
  windows_->minimize(first);
  ASSERT_TRUE(waitUntil([&] { return windows_->isMinimized(first); }));
  ASSERT_TRUE(windows_->activate(first, kWithin));
  EXPECT_FALSE(windows_->isMinimized(first));
}

TEST_F(EwmhOnTestDesktop, AWindowGoneIsUnknownAndCannotBeActivated) {
  const std::uint32_t window = managedWindow("Soon gone");
  client_.destroy(window);
  made_.clear();
  ASSERT_TRUE(waitUntil([&] { return !windows_->isWindow(window); }));
  EXPECT_EQ(windows_->windowTitle(window), std::nullopt);
  EXPECT_EQ(windows_->windowPid(window), std::nullopt);
  EXPECT_FALSE(windows_->isUserFacing(window));
  EXPECT_FALSE(windows_->activate(window));
}

TEST_F(EwmhOnTestDesktop, TheSystemFormDeliversChangesWhereItIsToldAndStopsWithItsSubscription) {
  runner::testing::CapturedLog log;
  std::mutex mutex;
  std::vector<std::function<void()>> deliveries;
  const auto system = runner::text_automation::MakeSystemDesktopWindows(log.log(), [&](std::function<void()> call) {
    std::lock_guard lock(mutex);
    deliveries.push_back(std::move(call));
  });
  const auto run_deliveries = [&] {
    std::vector<std::function<void()>> pending;
    {
      std::lock_guard lock(mutex);
      pending.swap(deliveries);
    }
    for (auto& call : pending) call();
  };
  std::vector<std::optional<std::uint32_t>> seen;
  auto subscription = system->onActiveWindowChanged([&](std::optional<std::uint32_t> active) { seen.push_back(active); });
  const std::uint32_t first = managedWindow("Delivered first");
  const std::uint32_t second = managedWindow("Delivered second");
  constexpr std::chrono::milliseconds kWithin{5000};
  ASSERT_TRUE(system->activate(first, kWithin));
  ASSERT_TRUE(system->activate(second, kWithin));
  EXPECT_EQ(system->activeWindow(), second);
  EXPECT_TRUE(seen.empty());  // nothing runs until it is delivered
  EXPECT_TRUE(waitUntil([&] {
    run_deliveries();
    return !seen.empty() && seen.back() == second;
  }));
  EXPECT_EQ(system->executableOf(*system->windowPid(second))->filename(), "runner_host_tests");
  EXPECT_TRUE(system->isUserFacing(second));

  // Cancelled: a change on its way is dropped too.
  ASSERT_TRUE(system->activate(first, kWithin));
  subscription.reset();
  const std::size_t before = seen.size();
  run_deliveries();
  ASSERT_TRUE(system->activate(second, kWithin));
  run_deliveries();
  EXPECT_EQ(seen.size(), before);
}

}  // namespace
