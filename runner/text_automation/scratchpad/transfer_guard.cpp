/*
 * Decides whether keys may still be sent into a destination window, by weighing raw X input events
 * against those the guard itself announced. DecodeGuardEvent reduces an X event to a GuardEvent,
 * and onEvent either takes it as the guard's own or sets the broken flag while a target is set.
 * checkTransfer adds the deadline and the window's present state. A transfer runs from
 * beginTransferInto through sendGuardedChord to endTransfer; the click-tracking state lives apart
 * from it under its own lock.
 */
#include "runner/text_automation/scratchpad/transfer_guard.h"

#include <algorithm>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace runner::text_automation::scratchpad {

GuardEvent DecodeGuardEvent(const xcb_generic_event_t& event, const GuardEventIds& ids) {
  // The top bit marks events sent by another client with SendEvent; it is masked off so that the
  // type compares equal.
  const std::uint8_t type = event.response_type & 0x7f;
  if (type == XCB_PROPERTY_NOTIFY) {
    const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (ids.active_window_atom != 0 && property.atom == ids.active_window_atom) {
      return {GuardEventKind::ActiveWindowChanged, false, 0, false};
    }
    return {};
  }
  if (type != XCB_GE_GENERIC) return {};
  const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  if (generic.extension != ids.input_opcode) return {};
  switch (generic.event_type) {
    case XCB_INPUT_HIERARCHY:
      return {GuardEventKind::DevicesChanged, false, 0, false};
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE:
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
    case XCB_INPUT_RAW_MOTION: {
      // The raw events share their head.
      const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
      GuardEvent decoded;
      decoded.detail = raw.detail;
      // sourceid is the slave device the event came from, which is what the XTEST list holds;
      // deviceid would name the master.
      decoded.synthetic = std::find(ids.xtest_devices.begin(), ids.xtest_devices.end(), raw.sourceid) !=
                          ids.xtest_devices.end();
      if (generic.event_type == XCB_INPUT_RAW_MOTION) {
        decoded.kind = GuardEventKind::Motion;
      } else if (generic.event_type == XCB_INPUT_RAW_KEY_PRESS || generic.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        decoded.kind = GuardEventKind::Key;
        decoded.press = generic.event_type == XCB_INPUT_RAW_KEY_PRESS;
      } else {
        decoded.kind = GuardEventKind::Button;
        decoded.press = generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS;
      }
      return decoded;
    }
    default:
      return {};
  }
}

TransferGuard::TransferGuard(DesktopWindows& windows, GuardInputState& input, const AutomationClock& clock,
                             std::function<bool()> watching, int own_pid)
    : windows_(windows), input_(input), clock_(clock), watching_(std::move(watching)), own_pid_(own_pid) {}

bool TransferGuard::beginDestinationTracking() {
  const bool watching = watching_();
  const std::lock_guard lock(tracking_mutex_);
  tracking_ = Tracking{};
  tracking_.active = watching;
  tracking_active_.store(watching);
  return watching;
}

void TransferGuard::endDestinationTracking() {
  const std::lock_guard lock(tracking_mutex_);
  tracking_ = Tracking{};
  tracking_active_.store(false);
}

DestinationKind TransferGuard::destinationKind() {
  Tracking tracking;
  {
    const std::lock_guard lock(tracking_mutex_);
    tracking = tracking_;
  }
  // The window's reads go to the X server: made outside the lock, which
  // the watching thread takes at every click.
  if (!tracking.active) return kNotTracking;
  if (tracking.chosen == 0) return kTrackingNoneChosen;
  return holdsInFront(tracking.chosen, tracking.pid, tracking.title) ? kChosenStillInFront : kChosenNoLongerHolds;
}

// A window without a pid never passes, as an empty optional differs from a stored 0, whereas a
// missing title counts as an empty one.
bool TransferGuard::holdsInFront(WindowId window, int pid, const std::string& title) {
  return windows_.isWindow(window) && windows_.activeWindow() == window && windows_.windowPid(window) == pid &&
         windows_.windowTitle(window).value_or(std::string()) == title;
}

bool TransferGuard::beginTransferInto(std::optional<WindowId> window) {
  // Dropping the old target first means that a refused begin leaves no earlier transfer active.
  target_.store(0);
  {
    const std::lock_guard lock(target_mutex_);
    details_.title.clear();
  }
  if (!window || *window == 0 || !windows_.isWindow(*window) || windows_.activeWindow() != window) return false;
  if (!watching_()) return false;
  // A transfer never starts while the user holds a modifier or a button.
  if (input_.modifierOrButtonHeld()) return false;
  {
    const std::lock_guard lock(target_mutex_);
    details_.pid = windows_.windowPid(*window).value_or(0);
    details_.title = windows_.windowTitle(*window).value_or(std::string());
    details_.deadline = clock_.now() + kTransferLimit;
  }
  // The flag is cleared before the target is set: in the other order, a key pressed between the
  // two would be forgotten. The check that follows catches a window that changed meanwhile.
  interfered_.store(false);
  target_.store(*window);
  return checkTransfer();
}

bool TransferGuard::checkTransfer() {
  const WindowId target = target_.load();
  bool intact = false;
  if (target != 0) {
    TargetDetails details;
    {
      const std::lock_guard lock(target_mutex_);
      details = details_;
    }
    intact = clock_.now() < details.deadline && holdsInFront(target, details.pid, details.title);
  }
  if (!intact) interfered_.store(true);
  return target != 0 && !interfered_.load();
}

bool TransferGuard::transferTimedOut() const {
  if (target_.load() == 0) return false;
  const std::lock_guard lock(target_mutex_);
  return clock_.now() >= details_.deadline;
}

void TransferGuard::endTransfer() {
  target_.store(0);
  const std::lock_guard lock(target_mutex_);
  details_.title.clear();
}

void TransferGuard::expect(std::atomic<int>& expected, std::atomic<AutomationClock::time_point::rep>& until,
                           int events) {
  // The bound is stored before the count, so the watching thread does not pair the new count with
  // an expired bound. Counts add up, and each call renews the bound for all of them.
  until.store((clock_.now() + kOwnEventsBound).time_since_epoch().count());
  expected.fetch_add(events);
}

void TransferGuard::expectOwnButtons(int events) {
  if (events > 0) expect(expected_buttons_, buttons_until_, events);
}

bool TransferGuard::takeOwn(std::atomic<int>& expected, std::atomic<AutomationClock::time_point::rep>& until) {
  int left = expected.load();
  while (left > 0) {
    if (clock_.now().time_since_epoch().count() > until.load()) {
      // Left over from a send that never arrived whole.
      expected.store(0);
      return false;
    }
    // Exchanging instead of subtracting keeps the count from going below 0 when it is reset in
    // between; a failed exchange reloads left and the loop tests it again.
    if (expected.compare_exchange_weak(left, left - 1)) {
      if (left == 1) {
        // Taking the mutex, though it guards no data, keeps the notice from falling between the
        // waiter's test of the count and its sleep.
        const std::lock_guard lock(seen_mutex_);
        seen_.notify_all();
      }
      return true;
    }
  }
  return false;
}

bool TransferGuard::sendGuardedChord(const KeyChord& chord, int count, const ChordSend& send) {
  if (!checkTransfer()) return false;
  if (count < 1 || count > kMaxChordCount) return false;
  const int modifiers = (chord.ctrl ? 1 : 0) + (chord.shift ? 1 : 0) + (chord.alt ? 1 : 0);
  // One press and one release for each repeat and each modifier: Ctrl+Shift with count 3 gives 2 *
  // (3 + 2) = 10 events.
  const int events = 2 * (count + modifiers);
  // Announced before the send, since the watching thread may see the events before send returns.
  expect(expected_keys_, keys_until_, events);
  if (!send(chord, count)) {
    expected_keys_.store(0);
    return false;
  }
  // Every event has reached the server; the watch sees them a moment
  // later. Those it never sees leave the transfer broken.
  std::unique_lock lock(seen_mutex_);
  const bool seen = seen_.wait_for(lock, kOwnEventsBound, [this] { return expected_keys_.load() <= 0; });
  lock.unlock();
  if (!seen) {
    expected_keys_.store(0);
    interfered_.store(true);
  }
  return checkTransfer();
}

void TransferGuard::chooseUnderPointer() {
  const std::optional<WindowId> window = input_.windowUnderPointer();
  if (!window) return;
  const int pid = windows_.windowPid(*window).value_or(0);
  // A click on a window without a pid or on one of this program's own leaves the earlier choice
  // standing.
  if (pid == 0 || pid == own_pid_) return;
  std::string title = windows_.windowTitle(*window).value_or(std::string());
  const std::lock_guard lock(tracking_mutex_);
  // Tracking may have ended while the X server was asked, so it is tested again under the lock.
  if (!tracking_.active) return;
  tracking_.chosen = *window;
  tracking_.pid = pid;
  tracking_.title = std::move(title);
}

void TransferGuard::onEvent(const GuardEvent& event) {
  switch (event.kind) {
    case GuardEventKind::Key:
      // An XTEST event beyond the announced number falls through and breaks the transfer like a
      // key of the user's.
      if (event.synthetic && takeOwn(expected_keys_, keys_until_)) return;
      if (target_.load() != 0) interfered_.store(true);
      return;
    case GuardEventKind::Button:
      if (event.synthetic && takeOwn(expected_buttons_, buttons_until_)) return;
      if (event.press && event.detail == 1 && tracking_active_.load()) chooseUnderPointer();
      // Presses, releases and wheel turns (buttons 4 to 7) all count.
      if (target_.load() != 0) interfered_.store(true);
      return;
    case GuardEventKind::ActiveWindowChanged: {
      const WindowId target = target_.load();
      // The notice only says that the property was written, possibly with the same window, so the
      // present one is asked for.
      if (target != 0 && windows_.activeWindow() != target) interfered_.store(true);
      return;
    }
    case GuardEventKind::Motion:
    case GuardEventKind::DevicesChanged:
    case GuardEventKind::Ignored:
      return;
  }
}

}  // namespace runner::text_automation::scratchpad
