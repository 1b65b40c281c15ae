#pragma once
// The guard over a scratchpad transfer: the destination window is
// remembered when the transfer begins, and the transfer breaks as soon as
// the user presses a key or a mouse button (pointer motion alone does not
// count), another window comes to the front, the destination's process or
// title changes, or 60 s pass. Key chords of the transfer are sent only
// while it holds. It also lets the user choose the destination by clicking
// into it while the pad waits (destination tracking).
//
// The guard's own input (its chords, the editor restore's click) goes
// through XTest; the X server reports it from its XTEST devices. The guard
// is told how many such events to expect before they are sent and takes
// exactly that many XTEST events as its own: every other event, other
// programs' XTest input included, is the user's.
//
// The operations run on the automation thread; onEvent on the watching
// thread. The target and the broken flag are atomics; the target's process,
// title and deadline are kept under a lock of their own, the tracked
// destination under another (never both at once).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/automation_clock.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/seams/seams.h"

#include <xcb/xcb.h>

namespace runner::text_automation::scratchpad {

// One input event as the guard weighs it.
enum class GuardEventKind { Ignored, Key, Button, Motion, DevicesChanged, ActiveWindowChanged };

struct GuardEvent {
  GuardEventKind kind = GuardEventKind::Ignored;
  bool press = false;
  // The key's code or the button's number.
  std::uint32_t detail = 0;
  // Came from an XTEST device.
  bool synthetic = false;
};

// What decoding needs of the connection: the input extension's opcode, the
// active-window atom and the XTEST devices' ids.
struct GuardEventIds {
  std::uint8_t input_opcode = 0;
  std::uint32_t active_window_atom = 0;
  std::vector<std::uint16_t> xtest_devices;
};

// An X event (raw key and button events of the input extension, its
// device hierarchy changes, and property changes on the root) as the guard
// weighs it.
GuardEvent DecodeGuardEvent(const xcb_generic_event_t& event, const GuardEventIds& ids);

// The destination kinds of scratchpadTransferDestination.
enum DestinationKind : std::int32_t {
  kTrackingNoneChosen = 0,
  kChosenStillInFront = 1,
  kChosenNoLongerHolds = 2,
  kNotTracking = 3,
};

// The X server's input state as the guard asks it.
class GuardInputState {
 public:
  virtual ~GuardInputState() = default;
  // Ctrl, Shift, Alt, a Super key, or the left, middle or right button is
  // held (automation thread).
  virtual bool modifierOrButtonHeld() = 0;
  // The application window under the pointer, not its frame (watching
  // thread).
  virtual std::optional<WindowId> windowUnderPointer() = 0;
};

inline constexpr std::chrono::seconds kTransferLimit{60};
inline constexpr int kMaxChordCount = 16;
// How long expected events of the guard's own may take to arrive before the
// expectation is dropped (so that a count left over never swallows the
// user's input).
inline constexpr std::chrono::milliseconds kOwnEventsBound{1000};

class TransferGuard {
 public:
  // Sends `count` presses of the chord's key with its modifiers held around
  // them; false when nothing was sent.
  using ChordSend = std::function<bool(const KeyChord& chord, int count)>;

  // `watching` starts the event watch on its first call (bounded) and
  // answers whether it runs; `own_pid` is this program's, whose windows are
  // never chosen.
  TransferGuard(DesktopWindows& windows, GuardInputState& input, const AutomationClock& clock,
                std::function<bool()> watching, int own_pid);

  bool beginDestinationTracking();
  void endDestinationTracking();
  DestinationKind destinationKind();

  // Begins a transfer into `window`, which must exist and be in front,
  // with no modifier or button held and the watch running.
  bool beginTransferInto(std::optional<WindowId> window);
  // True while the transfer holds; a broken one stays broken until the next
  // begin.
  bool checkTransfer();
  bool transferActive() const { return target_.load() != 0; }
  bool transferTimedOut() const;
  void endTransfer();

  // The chord `count` times (1 to 16) through `send`, only while the
  // transfer holds; true when it was sent, seen by the watch as the guard's
  // own, and the transfer still holds.
  bool sendGuardedChord(const KeyChord& chord, int count, const ChordSend& send);
  // The next `events` XTEST button events are the guard's own.
  void expectOwnButtons(int events);

  // Watching thread.
  void onEvent(const GuardEvent& event);

 private:
  struct TargetDetails {
    int pid = 0;
    std::string title;
    AutomationClock::time_point deadline{};
  };
  struct Tracking {
    bool active = false;
    WindowId chosen = 0;
    int pid = 0;
    std::string title;
  };

  bool holdsInFront(WindowId window, int pid, const std::string& title);
  bool takeOwn(std::atomic<int>& expected, std::atomic<AutomationClock::time_point::rep>& until);
  void expect(std::atomic<int>& expected, std::atomic<AutomationClock::time_point::rep>& until, int events);
  void chooseUnderPointer();

  DesktopWindows& windows_;
  GuardInputState& input_;
  const AutomationClock& clock_;
  std::function<bool()> watching_;
  int own_pid_;

  std::atomic<WindowId> target_{0};
  std::atomic<bool> interfered_{false};
  mutable std::mutex target_mutex_;
  TargetDetails details_;

  std::mutex tracking_mutex_;
  Tracking tracking_;
  std::atomic<bool> tracking_active_{false};

  std::atomic<int> expected_keys_{0};
  std::atomic<int> expected_buttons_{0};
  std::atomic<AutomationClock::time_point::rep> keys_until_{0};
  std::atomic<AutomationClock::time_point::rep> buttons_until_{0};
  std::mutex seen_mutex_;
  std::condition_variable seen_;
};

}  // namespace runner::text_automation::scratchpad
