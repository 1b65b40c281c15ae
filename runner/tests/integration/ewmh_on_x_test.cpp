// The desktop's windows through EWMH as a window manager (openbox) keeps
// them: windows of the test's own, activated, read, minimised and
// destroyed.
#include <unistd.h>
#include <xcb/xcb.h>

#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/host_program.h"
#include "runner/text_automation/foreground/process_executables.h"
#include "runner/text_automation/x11/ewmh_desktop_windows.h"

namespace {

using runner::testing::waitUntil;
using runner::text_automation::EwmhDesktopWindows;

// Replies from xcb are allocated with malloc and belong to the caller, hence free as the deleter.
// A null reply can be wrapped too, since unique_ptr skips its deleter on null; callers test the
// result before reading it.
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

  // Makes a round trip to the server on each call. The 0 passed for only_if_exists has the server
  // create a name it does not know yet, so 0 comes back only when the request failed.
  std::uint32_t atom(const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
  }

  // The properties are set before the window is mapped, so they are already there when a manager
  // handles the map request. The id is chosen on the client side and returned without waiting for
  // the server to confirm the window.
  std::uint32_t makeWindow(const std::string& utf8_title, const char* type = nullptr) {
    const std::uint32_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Format 8 counts the length in bytes, not characters: "Feld \xc3\xbc 12" is sent as 10 bytes
    // for 9 characters. The bytes go out unchecked, which lets a test set a title that is not
    // valid UTF-8.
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
  // Whether a window manager runs (it names its check window on the root).
  bool managerRunning() {
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // The check window is one 32-bit id, so a set property reads as 4 bytes; an absent one gives a
    // reply of length 0.
    return reply && xcb_get_property_value_length(reply.get()) == 4;
  }
  // A window shown on the root by itself: mapped before a manager just
  // starting took over the root's map requests. Mapping it again hands it
  // to the manager.
  void remapIfUnmanaged(std::uint32_t window) {
    // A managing openbox puts a window inside a frame of its own, so a viewable window whose
    // parent is still the root has not been taken over. A null reply, as for a window already
    // gone, leaves things alone.
    auto attributes = owned(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!attributes || !tree || attributes->map_state != XCB_MAP_STATE_VIEWABLE || tree->parent != root_) return;
    // Mapping a window that is already mapped does nothing, so it has to be unmapped first for a
    // new map request to arise.
    xcb_unmap_window(connection_, window);
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
  }
  void destroy(std::uint32_t window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
};

class EwmhOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.connected()) << "no X display: run under xvfb-run";
    // Connected before a manager may have been started below, so the object under test has to cope
    // with one that appears later.
    windows_ = EwmhDesktopWindows::connect();
    ASSERT_NE(windows_, nullptr);
    // A manager already on the display is used as it is, and TearDown leaves it running.
    if (!client_.managerRunning()) {
      manager_.setStandardOutputFile(QProcess::nullDevice());
      manager_.setStandardErrorFile("/tmp/i77d_obq.log");
      manager_.start("openbox", {"--sm-disable"});
      ASSERT_TRUE(manager_.waitForStarted());
      // A started process does not manage windows yet; its check property shows when it does.
      ASSERT_TRUE(waitUntil([&] { return client_.managerRunning(); }));
    }
  }
  void TearDown() override {
    for (std::uint32_t window : made_) client_.destroy(window);
    windows_.reset();
    // Holds only if this fixture started the manager itself.
    if (manager_.state() != QProcess::NotRunning) {
      manager_.terminate();
      manager_.waitForFinished();
    }
  }

  // The window is recorded before the wait, so TearDown destroys it even if it never gets listed.
  // A timeout is a non-fatal failure and the id is still returned, as ASSERT macros need a
  // function returning void.
  std::uint32_t managedWindow(const std::string& title, const char* type = nullptr) {
    const std::uint32_t window = client_.makeWindow(title, type);
    made_.push_back(window);
    EXPECT_TRUE(waitUntil([&] {
      for (std::uint32_t each : windows_->clientList()) {
        if (each == window) return true;
      }
      client_.remapIfUnmanaged(window);
      return false;
    }));
    return window;
  }

  TestClient client_;
  QProcess manager_;
  std::unique_ptr<EwmhDesktopWindows> windows_;
  std::vector<std::uint32_t> made_;
};

TEST_F(EwmhOnX, ReadsItsClientsProcessTitleAndKind) {
  const std::uint32_t field = managedWindow("Feld \xc3\xbc 12");
  // The byte 0xff never occurs in valid UTF-8; the title is expected back with U+FFFD in its
  // place, so 3 bytes become 5.
  const std::uint32_t broken = managedWindow("ab\xff");
  const std::uint32_t tool = managedWindow("Palette", "_NET_WM_WINDOW_TYPE_UTILITY");

  EXPECT_EQ(windows_->windowPid(field), ::getpid());
  // The windows carry this process's own pid, so the name expected is that of the test binary and
  // changes with it.
  EXPECT_EQ(runner::text_automation::ExeNameOfProcess(*windows_->windowPid(field)), "runner_host_tests");
  EXPECT_EQ(windows_->windowTitle(field), "Feld \xc3\xbc 12");
  EXPECT_EQ(windows_->windowTitle(broken), "ab\xef\xbf\xbd");
  // This window was made without a type property, and still counts as user-facing.
  EXPECT_TRUE(windows_->isUserFacing(field));
  EXPECT_FALSE(windows_->isUserFacing(tool));
  EXPECT_TRUE(windows_->isWindow(tool));
}

TEST_F(EwmhOnX, ActivatesAWindowAndSeesTheChange) {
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
  ASSERT_TRUE(windows_->activate(first, kWithin));
  EXPECT_EQ(windows_->activeWindow(), first);
  ASSERT_TRUE(windows_->activate(second, kWithin));
  EXPECT_EQ(windows_->activeWindow(), second);
  // The notice may come after activate() has returned, so it is waited for. Only the last entry is
  // compared, because the new windows' own focus changes can be recorded as well.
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

TEST_F(EwmhOnX, AWindowGoneIsUnknownAndCannotBeActivated) {
  const std::uint32_t window = managedWindow("Soon gone");
  client_.destroy(window);
  // Keeps TearDown from destroying the same id a second time.
  made_.clear();
  // The destroy request went out on the client's connection, so the other connection may still see
  // the window for a moment.
  ASSERT_TRUE(waitUntil([&] { return !windows_->isWindow(window); }));
  EXPECT_EQ(windows_->windowTitle(window), std::nullopt);
  EXPECT_EQ(windows_->windowPid(window), std::nullopt);
  EXPECT_FALSE(windows_->isUserFacing(window));
  EXPECT_FALSE(windows_->activate(window));
}

}  // namespace
