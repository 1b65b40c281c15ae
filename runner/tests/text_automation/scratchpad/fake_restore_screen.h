/*
 * Answers the restore's questions about the desktop and its text from state a test has scripted.
 * Captures and clicks go through the same locked state that the test edits, and are recorded for
 * it to read back. The capture hook and the hold and release pair let a test step in at a chosen
 * moment of a running restore. The public plain fields are written without a lock, so set them
 * before another thread calls in, or before release() for a held recognition.
 */
#pragma once
// A scripted screen for the editor restore: windows with a class, process,
// title and client area, the stacking, the pointer and the clicks sent; and
// a recognizer that answers recorded word lists. Both may be called from
// the restore worker while the test thread scripts them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/scratchpad/restore_screen.h"
#include "runner/text_automation/scratchpad/text_recognizer.h"

namespace runner::text_automation::scratchpad::testing {

struct FakeWindow {
  std::string window_class;
  std::uint32_t pid = 0;
  std::string title;
  // Client area in screen pixels; right and bottom are exclusive, since the size is taken as right
  // minus left and bottom minus top.
  PixelBox rect;
  // An unmapped window drops out of the stacking but still answers for its class, process and
  // title.
  bool mapped = true;
  // The byte every pixel of its capture holds; changed to "repaint".
  std::uint8_t shade = 0x40;
};

struct SentClick {
  int x, y, back_x, back_y;
};

class FakeRestoreScreen final : public RestoreScreen {
 public:
  // The new window goes on top of those already there. Add an id once and change it through
  // update() afterwards, because each call puts the id into the stacking again.
  void addWindow(WindowId id, FakeWindow window) {
    std::lock_guard lock(mutex_);
    windows_[id] = std::move(window);
    stacking_.insert(stacking_.begin(), id);
  }
  void setActive(std::optional<WindowId> window) {
    std::lock_guard lock(mutex_);
    active_ = window;
  }
  void setPointer(PointerState pointer) {
    std::lock_guard lock(mutex_);
    pointer_ = pointer;
  }
  // The change runs under the lock, so it must not call back into this screen, which would
  // deadlock. An unknown id throws std::out_of_range.
  void update(WindowId id, const std::function<void(FakeWindow&)>& change) {
    std::lock_guard lock(mutex_);
    change(windows_.at(id));
  }
  // Runs on the capturing thread after each capture (its number, from 1).
  void onCapture(std::function<void(int)> hook) {
    std::lock_guard lock(mutex_);
    capture_hook_ = std::move(hook);
  }
  // How many of the four click events are sent.
  int click_events_sent = 4;

  std::vector<SentClick> clicks() const {
    std::lock_guard lock(mutex_);
    return clicks_;
  }
  int captures() const {
    std::lock_guard lock(mutex_);
    return captures_;
  }

  std::optional<WindowId> activeWindow() override {
    std::lock_guard lock(mutex_);
    return active_;
  }
  std::optional<std::string> windowClass(WindowId window) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second.window_class;
  }
  std::optional<std::uint32_t> windowPid(WindowId window) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second.pid;
  }
  std::optional<std::string> windowTitle(WindowId window) override {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second.title;
  }
  ClientCapture captureClientArea(WindowId window) override {
    std::function<void(int)> hook;
    ClientCapture capture;
    int number = 0;
    {
      std::lock_guard lock(mutex_);
      // Counted before the lookup, so a capture of an unknown window also gets a number and
      // reaches the hook.
      number = ++captures_;
      hook = capture_hook_;
      auto it = windows_.find(window);
      if (it != windows_.end()) {
        const FakeWindow& w = it->second;
        const CaptureArea area = CaptureAreaFor(w.mapped, w.rect.left, w.rect.top, w.rect.right - w.rect.left,
                                                w.rect.bottom - w.rect.top, 1280, 1024);
        if (area.found) {
          capture.screen_rect = area.screen_rect;
          capture.dpi = 144;
          capture.width = area.screen_rect.right - area.screen_rect.left;
          capture.height = area.screen_rect.bottom - area.screen_rect.top;
          // Four bytes a pixel, sized from the area found and not from the window's rect: an area
          // of 900 by 500 gives 1,800,000 bytes.
          capture.pixels.assign(static_cast<std::size_t>(capture.width) * capture.height * 4, w.shade);
        }
      }
    }
    // Called on a copy and after the lock is released, so the hook can script this screen through
    // update() or setActive() without deadlock.
    if (hook) hook(number);
    return capture;
  }
  std::vector<StackedWindow> stackedWindows() override {
    std::lock_guard lock(mutex_);
    std::vector<StackedWindow> stacked;
    for (WindowId id : stacking_) {
      const FakeWindow& w = windows_.at(id);
      if (w.mapped) stacked.push_back({id, w.rect});
    }
    return stacked;
  }
  std::optional<PointerState> queryPointer() override {
    std::lock_guard lock(mutex_);
    return pointer_;
  }
  int click(int x, int y, int back_x, int back_y) override {
    std::lock_guard lock(mutex_);
    clicks_.push_back({x, y, back_x, back_y});
    // Only a click sent in full brings the pointer to the back position; a partial one is recorded
    // but leaves the pointer where it was.
    if (click_events_sent == 4) pointer_ = PointerState{back_x, back_y, false, false};
    return click_events_sent;
  }

 private:
  mutable std::mutex mutex_;
  std::map<WindowId, FakeWindow> windows_;
  std::vector<WindowId> stacking_;  // topmost first
  std::optional<WindowId> active_;
  std::optional<PointerState> pointer_ = PointerState{5, 5, false, false};
  std::function<void(int)> capture_hook_;
  std::vector<SentClick> clicks_;
  int captures_ = 0;
};

// Answers the recorded lines, scaled to the image it is given (the fixture
// was recorded at kPassageWidth). A held recognizer waits, bounded, until
// the test lets it go.
class RecordedRecognizer final : public TextRecognizer {
 public:
  explicit RecordedRecognizer(std::vector<RecognizedLine> lines, int recorded_width)
      : lines_(std::move(lines)), recorded_width_(recorded_width) {}

  bool fail = false;
  bool no_engine = false;

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until a recognition is under way (bounded).
  bool waitRunning(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return running_ > 0; });
  }
  int recognitions() const {
    std::lock_guard lock(mutex_);
    return recognitions_;
  }
  std::vector<int> widths() const {
    std::lock_guard lock(mutex_);
    return widths_;
  }

  int maxImageDimension() const override { return 8192; }
  std::optional<std::vector<RecognizedLine>> recognize(const std::vector<std::uint8_t>&, int width,
                                                       int) override {
    std::unique_lock lock(mutex_);
    ++recognitions_;
    ++running_;
    widths_.push_back(width);
    changed_.notify_all();
    // Waiting gives up the mutex, so release() and the counters stay reachable. The outcome is
    // ignored: after 60 seconds the recognition goes on even if it is still held.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !held_; });
    --running_;
    if (fail) throw RecognitionError("scripted failure");
    if (no_engine) return std::nullopt;
    // Whole-number division: recorded at 900, an image 1800 wide gives 2, and a box with left 10
    // moves to 20. Other widths round down, and one below the recorded width gives 0, which
    // collapses the boxes.
    const int scale = width / recorded_width_;
    std::vector<RecognizedLine> scaled = lines_;
    for (RecognizedLine& line : scaled) {
      for (RecognizedWord& word : line) {
        word.box = {word.box.left * scale, word.box.top * scale, word.box.right * scale, word.box.bottom * scale};
        word.first_box = word.box;
      }
    }
    return scaled;
  }

 private:
  std::vector<RecognizedLine> lines_;
  int recorded_width_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int running_ = 0;
  int recognitions_ = 0;
  std::vector<int> widths_;
};

}  // namespace runner::text_automation::scratchpad::testing
