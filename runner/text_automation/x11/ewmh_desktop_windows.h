#pragma once
// The desktop's windows as the window manager publishes them (EWMH) over
// XCB: the active window, a window's process and title, the managed client
// windows, activation by the client message a pager sends, and the changes
// of the active window as they happen.
//
// Every read is one round trip to the X server and answers "unknown"
// (nullopt, empty) when the window went away before or while it was read,
// when the property is missing or malformed, or when the connection is
// gone. All of it may be called from any thread: XCB serialises the
// requests and the class guards its own state.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace runner::text_automation {

class EwmhDesktopWindows {
 public:
  using Window = std::uint32_t;
  using Listener = std::function<void(Window active)>;

  // Connects to `display` ($DISPLAY when null); null when that fails.
  static std::unique_ptr<EwmhDesktopWindows> connect(const char* display = nullptr);
  ~EwmhDesktopWindows();
  EwmhDesktopWindows(const EwmhDesktopWindows&) = delete;
  EwmhDesktopWindows& operator=(const EwmhDesktopWindows&) = delete;

  Window root() const { return root_; }
  // _NET_ACTIVE_WINDOW: a window, 0 when the manager says none is active,
  // nullopt when it cannot be read.
  std::optional<Window> activeWindow();
  // The same as the watching thread last read it, after each change the
  // server announced: no round trip. Nullopt once the watcher stopped
  // hearing the server (then only activeWindow() knows).
  std::optional<Window> announcedActiveWindow() const;
  // How many changes of the active window the watcher has seen.
  std::uint64_t activeWindowChanges();
  // _NET_WM_PID.
  std::optional<pid_t> windowPid(Window window);
  // _NET_WM_NAME, else WM_NAME; invalid UTF-8 becomes U+FFFD, a Latin-1
  // WM_NAME is converted. Nullopt when the window has none or is gone.
  std::optional<std::string> windowTitle(Window window);
  // _NET_CLIENT_LIST in the manager's order (oldest first).
  std::vector<Window> clientList();
  // _NET_CLIENT_LIST_STACKING reversed: the topmost first.
  std::vector<Window> clientsTopFirst();
  // Whether the window still exists.
  bool isWindow(Window window);
  // A client a user would see in a task list: not withdrawn, a normal or
  // dialog window (or one with no type), not kept out of the task bar, with
  // a title.
  bool isUserFacing(Window window);
  // Whether the window is minimised (_NET_WM_STATE_HIDDEN or ICCCM iconic).
  bool isMinimized(Window window);

  // Asks the manager to activate `window` (_NET_ACTIVE_WINDOW client
  // message, source indication 2, as a pager asks, with the latest server
  // time seen) and waits at most
  // `within` for _NET_ACTIVE_WINDOW to read back as that window. True only
  // when it did; false at once for a window that no longer exists.
  bool activate(Window window, std::chrono::milliseconds within = std::chrono::milliseconds(150));
  // Asks the manager to minimise `window` (WM_CHANGE_STATE, iconic); no
  // wait.
  void minimize(Window window);

  // Calls `listener` on the watching thread with the new active window
  // each time _NET_ACTIVE_WINDOW changes. The id ends it with unsubscribe,
  // which returns once no call of that listener is running (it must not be
  // called from inside the listener).
  int subscribeActiveWindow(Listener listener);
  void unsubscribe(int id);

 private:
  EwmhDesktopWindows() = default;
  bool setUp(const char* display);
  std::uint32_t atom(const char* name);
  void watch();
  bool confirmActive(Window window);
  void sendToRoot(Window window, std::uint32_t type, const std::uint32_t (&data)[5]);

  xcb_connection_t* connection_ = nullptr;
  // The watching thread reads its events from a connection of its own, so
  // that the requests of other threads never wait on it.
  xcb_connection_t* events_ = nullptr;
  Window root_ = 0;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};

  struct Atoms {
    std::uint32_t net_active_window = 0;
    std::uint32_t net_wm_pid = 0;
    std::uint32_t net_wm_name = 0;
    std::uint32_t utf8_string = 0;
    std::uint32_t net_client_list = 0;
    std::uint32_t net_client_list_stacking = 0;
    std::uint32_t net_wm_window_type = 0;
    std::uint32_t net_wm_window_type_normal = 0;
    std::uint32_t net_wm_window_type_dialog = 0;
    std::uint32_t net_wm_state = 0;
    std::uint32_t net_wm_state_hidden = 0;
    std::uint32_t net_wm_state_skip_taskbar = 0;
    std::uint32_t wm_state = 0;
    std::uint32_t wm_change_state = 0;
  } atoms_;

  // Counts the active-window changes seen, so that activate() waits on the
  // change rather than on time.
  std::mutex changes_mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;

  std::mutex listeners_mutex_;
  std::condition_variable listeners_idle_;
  std::map<int, Listener> listeners_;
  int next_listener_ = 1;
  int running_listener_ = 0;

  std::thread watcher_;

  // The server time of the latest property change on the root the watcher
  // saw (0: none yet). Activation requests carry it: openbox refuses a
  // request without a time after a click on another window.
  std::atomic<std::uint32_t> last_server_time_{0};

  // The active window as last read by the watcher; valid while it hears
  // the server.
  std::atomic<Window> announced_{0};
  std::atomic<bool> announced_valid_{false};
};

}  // namespace runner::text_automation
