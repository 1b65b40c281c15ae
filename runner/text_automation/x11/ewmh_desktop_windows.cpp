#include "runner/text_automation/x11/ewmh_desktop_windows.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/foreground/process_executables.h"

namespace runner::text_automation {

namespace {

// Replies from xcb are allocated with malloc, so they are released with free and not delete.
template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply) {
  return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// ICCCM WM_STATE values.
constexpr std::uint32_t kWithdrawnState = 0;
constexpr std::uint32_t kIconicState = 3;
// The EWMH source indication of a pager's request, honoured by managers
// without their focus-stealing checks.
constexpr std::uint32_t kSourcePager = 2;

// Makes one blocking round trip. max_words counts 32-bit units, so 1024 reads at most 4096 bytes
// and the rest is cut off. The null error pointer drops a server error, which then shows as a null
// reply. A property of another type than asked for comes back with no value, so it reads like a
// missing one.
PropertyReply readProperty(xcb_connection_t* connection, std::uint32_t window, std::uint32_t property,
                           std::uint32_t type, std::uint32_t max_words) {
  if (connection == nullptr || window == 0 || property == 0) return PropertyReply(nullptr, &std::free);
  return owned(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, max_words),
                                      nullptr));
}

// The 32-bit items of a property reply of format 32.
std::vector<std::uint32_t> words(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 32) return {};
  // The length is in bytes whatever the format: 8 bytes are two items, hence the division by 4
  // below.
  const int length = xcb_get_property_value_length(reply);
  if (length <= 0) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  return std::vector<std::uint32_t>(data, data + length / 4);
}

// Each Latin-1 byte is its own code point. The cast to unsigned char matters where char is signed:
// 0xE9 must become U+00E9, not a negative value widened to a huge one.
std::string fromLatin1(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  for (char c : bytes) text.push_back(static_cast<unsigned char>(c));
  return base::u32_to_utf8(text);
}

}  // namespace

std::unique_ptr<EwmhDesktopWindows> EwmhDesktopWindows::connect(const char* display) {
  // Owned before setUp runs, so a failure halfway goes through the destructor, which releases what
  // was already opened.
  std::unique_ptr<EwmhDesktopWindows> windows(new EwmhDesktopWindows());
  if (!windows->setUp(display)) return nullptr;
  return windows;
}

bool EwmhDesktopWindows::setUp(const char* display) {
  int screen_number = 0;
  connection_ = xcb_connect(display, &screen_number);
  // xcb_connect does not return null on failure but a connection in an error state, which still
  // has to be disconnected.
  if (xcb_connection_has_error(connection_) != 0) return false;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Steps to the screen the display string names: number 1 takes one step. A number past the end
  // uses up rem, and setup fails below instead of reading beyond the list.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0) return false;
  root_ = screens.data->root;

  atoms_.net_active_window = atom("_NET_ACTIVE_WINDOW");
  atoms_.net_wm_pid = atom("_NET_WM_PID");
  atoms_.net_wm_name = atom("_NET_WM_NAME");
  atoms_.utf8_string = atom("UTF8_STRING");
  atoms_.net_client_list = atom("_NET_CLIENT_LIST");
  atoms_.net_client_list_stacking = atom("_NET_CLIENT_LIST_STACKING");
  atoms_.net_wm_window_type = atom("_NET_WM_WINDOW_TYPE");
  atoms_.net_wm_window_type_normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
  atoms_.net_wm_window_type_dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
  atoms_.net_wm_state = atom("_NET_WM_STATE");
  atoms_.net_wm_state_hidden = atom("_NET_WM_STATE_HIDDEN");
  atoms_.net_wm_state_skip_taskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
  atoms_.wm_state = atom("WM_STATE");
  atoms_.wm_change_state = atom("WM_CHANGE_STATE");
  // The other atoms may be 0, as a read of property 0 gives nothing, but without this one neither
  // activation nor the watcher could work.
  if (atoms_.net_active_window == 0) return false;

  // The watcher has its own connection, so its event queue is apart from the replies other threads
  // wait for. Window ids and atoms belong to the server and hold on both connections.
  events_ = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(events_) != 0) return false;
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(events_, root_, XCB_CW_EVENT_MASK, &mask);
  // The watcher sleeps in poll and does not flush, so a request left in the buffer here would
  // leave it deaf.
  xcb_flush(events_);
  // The watcher polls without a timeout; writing to this descriptor is how the destructor wakes
  // it.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  // Read once the watcher's connection hears the changes: a change from
  // now on reaches it.
  if (const std::optional<Window> active = activeWindow()) {
    announced_.store(*active);
    announced_valid_.store(true);
  }
  // Started last, because the thread uses the atoms, the root, both connections and the wake
  // descriptor set up above.
  watcher_ = std::thread([this] { watch(); });
  return true;
}

EwmhDesktopWindows::~EwmhDesktopWindows() {
  // Set before the wake-up, so the watcher finds the flag when it leaves poll. The join has to
  // come before the descriptor and the connections are closed, since the thread uses them until it
  // ends.
  stopping_.store(true);
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }
  if (watcher_.joinable()) watcher_.join();
  {
    std::lock_guard lock(changes_mutex_);
    changed_.notify_all();
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (events_ != nullptr) xcb_disconnect(events_);
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

// The 0 passed for only_if_exists makes the server create an unknown name, so a result of 0 means
// the request failed, not that nobody uses the atom.
std::uint32_t EwmhDesktopWindows::atom(const char* name) {
  auto reply = owned(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : 0;
}

// Asks the server each time. Empty means the property could not be read; 0 means it was read and
// no window is active.
std::optional<EwmhDesktopWindows::Window> EwmhDesktopWindows::activeWindow() {
  auto reply = readProperty(connection_, root_, atoms_.net_active_window, XCB_ATOM_WINDOW, 1);
  const std::vector<std::uint32_t> value = words(reply.get());
  if (value.empty()) return std::nullopt;
  return value.front();
}

std::optional<EwmhDesktopWindows::Window> EwmhDesktopWindows::announcedActiveWindow() const {
  if (!announced_valid_.load()) return std::nullopt;
  return announced_.load();
}

// Counts the watcher's rereads, not distinct windows: it also goes up when the same window is read
// again. Callers compare two values to learn whether something may have changed between them.
std::uint64_t EwmhDesktopWindows::activeWindowChanges() {
  std::lock_guard lock(changes_mutex_);
  return changes_;
}

std::optional<pid_t> EwmhDesktopWindows::windowPid(Window window) {
  auto reply = readProperty(connection_, window, atoms_.net_wm_pid, XCB_ATOM_CARDINAL, 1);
  const std::vector<std::uint32_t> value = words(reply.get());
  // pid_t is signed, so a larger value would turn negative: 4294967295 would become -1, which
  // process calls treat specially.
  if (value.empty() || value.front() == 0 || value.front() > static_cast<std::uint32_t>(INT32_MAX)) {
    return std::nullopt;
  }
  return static_cast<pid_t>(value.front());
}

// Prefers the UTF-8 name and falls back to WM_NAME when that is missing or empty. The fallback may
// itself be an empty string, so callers must test for that as well as for no value.
std::optional<std::string> EwmhDesktopWindows::windowTitle(Window window) {
  constexpr std::uint32_t kMaxWords = 1024;
  auto utf8 = readProperty(connection_, window, atoms_.net_wm_name, atoms_.utf8_string, kMaxWords);
  if (utf8 && utf8->format == 8 && xcb_get_property_value_length(utf8.get()) > 0) {
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(utf8.get())),
                                 static_cast<std::size_t>(xcb_get_property_value_length(utf8.get())));
    return base::u32_to_utf8(base::utf8_to_u32(bytes));
  }
  auto legacy = readProperty(connection_, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kMaxWords);
  if (!legacy || legacy->format != 8 || legacy->type == XCB_ATOM_NONE) return std::nullopt;
  const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(legacy.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(legacy.get())));
  // The STRING type is Latin-1 by definition; other 8-bit types go through the UTF-8 decoder.
  if (legacy->type == XCB_ATOM_STRING) return fromLatin1(bytes);
  return base::u32_to_utf8(base::utf8_to_u32(bytes));
}

// An empty result stands both for no clients and for a failed read; the adapter probes the root
// window first to tell a lost connection apart.
std::vector<EwmhDesktopWindows::Window> EwmhDesktopWindows::clientList() {
  constexpr std::uint32_t kMaxClients = 4096;
  auto reply = readProperty(connection_, root_, atoms_.net_client_list, XCB_ATOM_WINDOW, kMaxClients);
  return words(reply.get());
}

std::vector<EwmhDesktopWindows::Window> EwmhDesktopWindows::clientsTopFirst() {
  constexpr std::uint32_t kMaxClients = 4096;
  auto reply = readProperty(connection_, root_, atoms_.net_client_list_stacking, XCB_ATOM_WINDOW, kMaxClients);
  std::vector<Window> stacking = words(reply.get());
  // The manager lists windows from bottom to top, so the order is reversed: {5, 9, 7} becomes {7,
  // 9, 5}.
  return std::vector<Window>(stacking.rbegin(), stacking.rend());
}

bool EwmhDesktopWindows::isWindow(Window window) {
  if (connection_ == nullptr || window == 0) return false;
  // Any window has attributes, so a null reply means that the id names none or that the connection
  // is lost.
  auto reply = owned(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                                     nullptr));
  return reply != nullptr;
}

// Tries the EWMH hidden state first, then the older ICCCM state for managers that do not set it.
bool EwmhDesktopWindows::isMinimized(Window window) {
  auto state = readProperty(connection_, window, atoms_.net_wm_state, XCB_ATOM_ATOM, 64);
  for (std::uint32_t item : words(state.get())) {
    if (item == atoms_.net_wm_state_hidden) return true;
  }
  // WM_STATE is both the property's name and its type. It holds the state and an icon window, of
  // which the first word is used.
  auto icccm = readProperty(connection_, window, atoms_.wm_state, atoms_.wm_state, 2);
  const std::vector<std::uint32_t> value = words(icccm.get());
  return !value.empty() && value.front() == kIconicState;
}

// Missing properties do not count against a window: with no WM_STATE, type or state it still
// passes if it has a title. An iconic window passes too, so minimized windows are included. Costs
// five or six round trips, so it is dear to call over a long list.
bool EwmhDesktopWindows::isUserFacing(Window window) {
  if (!isWindow(window)) return false;
  auto icccm = readProperty(connection_, window, atoms_.wm_state, atoms_.wm_state, 2);
  const std::vector<std::uint32_t> wm_state = words(icccm.get());
  if (!wm_state.empty() && wm_state.front() == kWithdrawnState) return false;
  auto type = readProperty(connection_, window, atoms_.net_wm_window_type, XCB_ATOM_ATOM, 32);
  const std::vector<std::uint32_t> types = words(type.get());
  // The first type the window names is the one the manager uses.
  if (!types.empty() && types.front() != atoms_.net_wm_window_type_normal &&
      types.front() != atoms_.net_wm_window_type_dialog) {
    return false;
  }
  auto state = readProperty(connection_, window, atoms_.net_wm_state, XCB_ATOM_ATOM, 64);
  for (std::uint32_t item : words(state.get())) {
    if (item == atoms_.net_wm_state_skip_taskbar) return false;
  }
  const std::optional<std::string> title = windowTitle(window);
  return title && !title->empty();
}

// Window managers take such requests as client messages sent to the root window, where they select
// the substructure events named in the mask.
void EwmhDesktopWindows::sendToRoot(Window window, std::uint32_t type, const std::uint32_t (&data)[5]) {
  xcb_client_message_event_t event;
  // The whole event goes out as raw bytes, so the fields not set below must be zero.
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
  xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  // No reply is awaited that would push the message out, so it has to be flushed here.
  xcb_flush(connection_);
}

// Asks the manager to activate the window and blocks until the server names it as active or the
// time is up. A manager may refuse, so success rests on what the server reports and not on having
// sent the message.
bool EwmhDesktopWindows::activate(Window window, std::chrono::milliseconds within) {
  if (!isWindow(window)) return false;
  std::uint64_t seen = 0;
  {
    std::lock_guard lock(changes_mutex_);
    // Noted before the active window is read and the request sent, so a change that lands in
    // between still ends the first wait.
    seen = changes_;
  }
  const std::optional<Window> current = activeWindow();
  if (current == window) return confirmActive(window);
  const std::uint32_t time = last_server_time_.load();
  // The message holds the source, a time stamp and the window active now, for example {2, time,
  // current, 0, 0}. The time is the latest the watcher saw on a root property change.
  const std::uint32_t data[5] = {kSourcePager, time != 0 ? time : std::uint32_t{XCB_CURRENT_TIME}, current.value_or(0), 0, 0};
  sendToRoot(window, atoms_.net_active_window, data);

  // One fixed deadline covers all rounds, so a run of unrelated changes cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (true) {
    {
      std::unique_lock lock(changes_mutex_);
      const bool changed =
          changed_.wait_until(lock, deadline, [&] { return changes_ != seen || stopping_.load(); });
      if (!changed || stopping_.load()) break;
      // A change may lead to another window or to none on the way, so the next round waits for a
      // further one. The lock ends with this block, as the round trip below must not hold up the
      // watcher.
      seen = changes_;
    }
    if (activeWindow() == window) return confirmActive(window);
  }
  // Catches an activation the watcher has not reported by the deadline, or cannot report because
  // it has ended.
  return activeWindow() == window && confirmActive(window);
}

// The server's answer read here can be ahead of the watcher, which may
// still be on an announcement from before (a window manager announces none
// between two windows): what the next reads take as the active window is
// what the server just said.
bool EwmhDesktopWindows::confirmActive(Window window) {
  // Skipped while nothing valid is announced: with the watcher gone, no later change would replace
  // the value.
  if (announced_valid_.load()) announced_.store(window);
  return true;
}

// Sends the ICCCM request and returns without waiting, so the window may not be minimized yet when
// this ends.
void EwmhDesktopWindows::minimize(Window window) {
  if (atoms_.wm_change_state == 0 || !isWindow(window)) return;
  const std::uint32_t data[5] = {kIconicState, 0, 0, 0, 0};
  sendToRoot(window, atoms_.wm_change_state, data);
}

// The listener runs on the watcher thread, gets 0 when no window is active or the read failed, and
// is first called at the next change.
int EwmhDesktopWindows::subscribeActiveWindow(Listener listener) {
  std::lock_guard lock(listeners_mutex_);
  const int id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

// Once this returns, the listener is not running and will not be started again: the watcher looks
// it up under the same lock and marks it as running there. A listener must not unsubscribe itself
// from within its own call, because the wait would be for that call to end.
void EwmhDesktopWindows::unsubscribe(int id) {
  std::unique_lock lock(listeners_mutex_);
  listeners_.erase(id);
  listeners_idle_.wait(lock, [&] { return running_listener_ != id; });
}

void EwmhDesktopWindows::watch() {
  const int x_fd = xcb_get_file_descriptor(events_);
  while (!stopping_.load()) {
    pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping_.load() || (fds[1].revents & POLLIN) != 0) break;
    bool active_changed = false;
    // Empties the whole queue before polling again. Events xcb has already taken off the socket do
    // not make the descriptor readable, so one left behind would wait for the next traffic.
    while (auto event = owned(xcb_poll_for_event(events_))) {
      // The top bit marks events sent by another client; masking it off leaves the event type.
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      // Any property change on the root brings a fresh server time, not just one of the active
      // window.
      if (notify->window == root_) last_server_time_.store(notify->time);
      if (notify->window == root_ && notify->atom == atoms_.net_active_window) active_changed = true;
    }
    // A lost connection also ends the loop above with no event; without this check poll would
    // return at once, over and over.
    if (xcb_connection_has_error(events_) != 0) break;
    if (!active_changed) continue;
    // Read once for the whole batch: three changes in one wake-up give one read, one count and one
    // call of each listener, with the latest window.
    const std::optional<Window> read = activeWindow();
    const Window active = read.value_or(0);
    announced_.store(active);
    // Tells a failed read from a real 0, which the stored value alone cannot do.
    announced_valid_.store(read.has_value());
    {
      std::lock_guard lock(changes_mutex_);
      // Raised under the mutex, so a waiter cannot check the old count and then fall asleep past
      // the notification.
      ++changes_;
      changed_.notify_all();
    }
    // The ids are copied so that no lock is held during the calls. A listener added in this round
    // waits for the next change, and one removed meanwhile is skipped by the lookup below.
    std::vector<int> ids;
    {
      std::lock_guard lock(listeners_mutex_);
      for (const auto& [id, listener] : listeners_) ids.push_back(id);
    }
    for (int id : ids) {
      Listener listener;
      {
        std::lock_guard lock(listeners_mutex_);
        auto found = listeners_.find(id);
        if (found == listeners_.end()) continue;
        listener = found->second;
        // Set under the same lock as the lookup, so unsubscribe sees either a listener not yet
        // picked up or one marked as running.
        running_listener_ = id;
      }
      listener(active);
      {
        std::lock_guard lock(listeners_mutex_);
        running_listener_ = 0;
      }
      listeners_idle_.notify_all();
    }
  }
  // No longer heard: every read asks the server again.
  announced_valid_.store(false);
}

namespace {

// Without a display every answer is "unknown".
class UnknownDesktopWindows final : public DesktopWindows {
 public:
  std::optional<WindowId> activeWindow() override { return std::nullopt; }
  std::optional<int> windowPid(WindowId) override { return std::nullopt; }
  std::optional<std::string> windowTitle(WindowId) override { return std::nullopt; }
  // No value, rather than an empty list, keeps "unknown" apart from "no windows open".
  std::optional<std::vector<WindowId>> clientList() override { return std::nullopt; }
  bool activate(WindowId, std::chrono::milliseconds) override { return false; }
  Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)>) override { return {}; }
  std::optional<std::filesystem::path> executableOf(int) override { return std::nullopt; }
  bool isWindow(WindowId) override { return false; }
  bool isUserFacing(WindowId) override { return false; }
  void minimize(WindowId) override {}
  std::optional<std::vector<WindowId>> clientsTopFirst() override { return std::nullopt; }
};

// The listeners of one form, reached by the deliveries it queued: a
// delivery that runs after its listener was cancelled finds nothing.
class ActiveWindowListeners {
 public:
  int add(std::function<void(std::optional<WindowId>)> listener) {
    std::lock_guard lock(mutex_);
    const int key = next_++;
    listeners_.emplace(key, std::move(listener));
    return key;
  }
  void remove(int key) {
    std::lock_guard lock(mutex_);
    listeners_.erase(key);
  }
  // Calls a copy with the lock released, so a listener may add or remove entries, even its own.
  // Removal does not wait for a call already under way.
  void call(int key, std::optional<WindowId> active) {
    std::function<void(std::optional<WindowId>)> listener;
    {
      std::lock_guard lock(mutex_);
      const auto found = listeners_.find(key);
      if (found == listeners_.end()) return;
      listener = found->second;
    }
    listener(active);
  }

 private:
  std::mutex mutex_;
  std::map<int, std::function<void(std::optional<WindowId>)>> listeners_;
  int next_ = 1;
};

// Listeners pass through two tables: the X side's, called on the watcher thread, and a local one
// by key, which is looked up again when a queued delivery finally runs.
class SystemDesktopWindows final : public DesktopWindows {
 public:
  SystemDesktopWindows(std::shared_ptr<EwmhDesktopWindows> x, std::function<void(std::function<void()>)> deliver)
      : x_(std::move(x)), deliver_(std::move(deliver)), listeners_(std::make_shared<ActiveWindowListeners>()) {}

  std::optional<WindowId> activeWindow() override {
    const std::optional<WindowId> active = x_->activeWindow();
    // None active is no foreground window.
    if (active == WindowId{0}) return std::nullopt;
    return active;
  }
  // As the watcher heard it announced (a round trip only while it does not
  // hear the server), so that a read the module repeats costs no trip to
  // the server for it.
  std::optional<WindowId> announcedActiveWindow() override {
    std::optional<WindowId> active = x_->announcedActiveWindow();
    if (!active) active = x_->activeWindow();
    if (active == WindowId{0}) return std::nullopt;
    return active;
  }
  // The process of the active window is remembered until the active window
  // changes (a window's id may name another client's window once it is
  // gone).
  std::optional<int> windowPid(WindowId window) override {
    // Taken before the server is asked. If the active window changes during the trip, the answer
    // is stored with the old count, say 7, and a lookup at 8 does not use it.
    const std::uint64_t changes = x_->activeWindowChanges();
    {
      std::lock_guard lock(pid_mutex_);
      if (pid_of_active_ && pid_of_active_->window == window && pid_of_active_->changes == changes) {
        return pid_of_active_->pid;
      }
    }
    const std::optional<pid_t> pid = x_->windowPid(window);
    if (!pid) return std::nullopt;
    // Other windows are not remembered, since the count says nothing about when they go away.
    if (x_->announcedActiveWindow() == window) {
      std::lock_guard lock(pid_mutex_);
      pid_of_active_ = RememberedPid{window, changes, static_cast<int>(*pid)};
    }
    return static_cast<int>(*pid);
  }
  std::optional<std::string> windowTitle(WindowId window) override { return x_->windowTitle(window); }
  std::optional<std::vector<WindowId>> clientList() override {
    // The root window exists as long as the connection works, so this turns a lost connection into
    // "unknown" instead of an empty list.
    if (!x_->isWindow(x_->root())) return std::nullopt;
    return x_->clientList();
  }
  bool activate(WindowId window, std::chrono::milliseconds bound) override { return x_->activate(window, bound); }
  Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)> listener) override {
    // Added before subscribing, so that the first change already finds the key.
    const int key = listeners_->add(std::move(listener));
    std::weak_ptr<ActiveWindowListeners> listeners = listeners_;
    const auto deliver = deliver_;
    const int id = x_->subscribeActiveWindow([listeners, deliver, key](EwmhDesktopWindows::Window active) {
      std::optional<WindowId> changed;
      if (active != 0) changed = active;
      // Holds the table weakly, so a delivery still queued after this object is gone does nothing.
      auto call = [listeners, key, changed] {
        if (auto alive = listeners.lock()) alive->call(key, changed);
      };
      // With no deliver function, the listener runs directly on the watcher thread.
      if (deliver) {
        deliver(std::move(call));
      } else {
        call();
      }
    });
    std::weak_ptr<EwmhDesktopWindows> x = x_;
    // Removing the key first stops deliveries already queued; unsubscribing then waits for a
    // watcher call in progress. Both references are weak, so a subscription may outlive this
    // object.
    return Subscription([x, listeners, key, id] {
      if (auto alive = listeners.lock()) alive->remove(key);
      if (auto connection = x.lock()) connection->unsubscribe(id);
    });
  }
  std::optional<std::filesystem::path> executableOf(int pid) override {
    std::filesystem::path exe = ExecutableOfProcess(pid);
    if (exe.empty()) return std::nullopt;
    return exe;
  }
  bool isWindow(WindowId window) override { return x_->isWindow(window); }
  bool isUserFacing(WindowId window) override { return x_->isUserFacing(window); }
  void minimize(WindowId window) override { x_->minimize(window); }
  std::optional<std::vector<WindowId>> clientsTopFirst() override {
    if (!x_->isWindow(x_->root())) return std::nullopt;
    return x_->clientsTopFirst();
  }

 private:
  std::shared_ptr<EwmhDesktopWindows> x_;
  std::function<void(std::function<void()>)> deliver_;
  std::shared_ptr<ActiveWindowListeners> listeners_;
  struct RememberedPid {
    WindowId window = 0;
    std::uint64_t changes = 0;
    int pid = 0;
  };
  // Guards the remembered process id and is not held during the round trips to the server.
  std::mutex pid_mutex_;
  std::optional<RememberedPid> pid_of_active_;
};

}  // namespace

// The result is not null: if no X connection can be set up, this is logged and the caller gets an
// object that knows no windows. The deliver function decides where change notifications run and
// may be empty.
std::unique_ptr<DesktopWindows> MakeSystemDesktopWindows(NativeLog& log,
                                                         std::function<void(std::function<void()>)> deliver) {
  std::shared_ptr<EwmhDesktopWindows> x = EwmhDesktopWindows::connect();
  if (!x) {
    log.NativeLogPrintf("[UIAutomation] desktop windows: no X display; every window is unknown");
    return std::make_unique<UnknownDesktopWindows>();
  }
  return std::make_unique<SystemDesktopWindows>(std::move(x), std::move(deliver));
}

}  // namespace runner::text_automation
