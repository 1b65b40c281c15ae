/*
 * Stands in for the desktop's windows, the clipboard and the keyboard with in-memory state, so
 * that text automation can be tested without a real desktop. Tests script failures by method name
 * and read back what was recorded. The three meet in the key sender: a key press is recorded
 * first, then acted out as an edit of a fake accessibility field, and a paste takes its text from
 * the fake clipboard. Late effects are queued on the accessibility fake with runAt, so they happen
 * when its events are pumped and the clock has reached their time.
 */
#include "runner/tests/text_automation/fakes/fake_desktop.h"

#include <algorithm>
#include <cstdio>

#include "base/utf.h"

namespace runner::text_automation::testing {

// Adding a known id again replaces its pid and title but keeps its place in both orders. A new
// window goes to the back of stacking_, which is the top.
void FakeDesktopWindows::addWindow(WindowId id, int pid, std::string title) {
  std::lock_guard lock(mutex_);
  windows_[id] = Window{pid, std::move(title)};
  if (std::find(order_.begin(), order_.end(), id) == order_.end()) order_.push_back(id);
  if (std::find(stacking_.begin(), stacking_.end(), id) == stacking_.end()) stacking_.push_back(id);
}

// Removing the active window leaves no window active, and listeners are not told of it. A
// user-facing mark stays behind and applies again if the id is added later.
void FakeDesktopWindows::removeWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  windows_.erase(id);
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
  stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
  if (active_ == id) active_.reset();
}

// Changes only the active window: the id is not looked up in windows_, and the stacking order
// stays as it was.
void FakeDesktopWindows::setActive(std::optional<WindowId> id) {
  std::vector<std::function<void(std::optional<WindowId>)>> listeners;
  {
    std::lock_guard lock(mutex_);
    active_ = id;
    // Listeners are copied and then called with mutex_ released, so they can call back into this
    // object or drop their subscription. One dropped after the copy is still called this once.
    for (auto& [key, listener] : listeners_) listeners.push_back(listener);
  }
  for (auto& listener : listeners) listener(id);
}

void FakeDesktopWindows::setExecutable(int pid, std::filesystem::path exe) {
  std::lock_guard lock(mutex_);
  executables_[pid] = std::move(exe);
}

void FakeDesktopWindows::refuseActivation(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_ = refuse;
}

void FakeDesktopWindows::failCalls(std::string method, bool fail) {
  std::lock_guard lock(mutex_);
  failing_[std::move(method)] = fail;
}

std::vector<WindowId> FakeDesktopWindows::activations() const {
  std::lock_guard lock(mutex_);
  return activations_;
}

// Reads failing_ without locking, so callers hold mutex_. A method that was never scripted does
// not fail.
bool FakeDesktopWindows::failing(const std::string& method) const {
  const auto found = failing_.find(method);
  return found != failing_.end() && found->second;
}

std::optional<WindowId> FakeDesktopWindows::activeWindow() {
  std::lock_guard lock(mutex_);
  // Counted before the failure check, so failed reads count too.
  ++server_reads_;
  if (failing("activeWindow")) return std::nullopt;
  return active_;
}

// Shares the "activeWindow" failure script but leaves server_reads_ alone, which lets a test tell
// this cheap read from one that asks the server.
std::optional<WindowId> FakeDesktopWindows::announcedActiveWindow() {
  std::lock_guard lock(mutex_);
  if (failing("activeWindow")) return std::nullopt;
  return active_;
}

int FakeDesktopWindows::serverReads() const {
  std::lock_guard lock(mutex_);
  return server_reads_;
}

std::optional<int> FakeDesktopWindows::windowPid(WindowId window) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (failing("windowPid") || found == windows_.end()) return std::nullopt;
  return found->second.pid;
}

std::optional<std::string> FakeDesktopWindows::windowTitle(WindowId window) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (failing("windowTitle") || found == windows_.end()) return std::nullopt;
  return found->second.title;
}

std::optional<std::vector<WindowId>> FakeDesktopWindows::clientList() {
  std::lock_guard lock(mutex_);
  if (failing("clientList")) return std::nullopt;
  return order_;
}

// The timeout is ignored: the outcome is known at once. Success raises the window to the top and
// tells the listeners before returning.
bool FakeDesktopWindows::activate(WindowId window, std::chrono::milliseconds) {
  {
    std::lock_guard lock(mutex_);
    // Recorded ahead of the checks, so activations() also lists refused attempts and unknown
    // windows.
    activations_.push_back(window);
    if (failing("activate") || refuse_ || windows_.count(window) == 0) return false;
  }
  {
    std::lock_guard lock(mutex_);
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), window), stacking_.end());
    stacking_.push_back(window);
  }
  // Called outside the locked blocks because setActive takes mutex_ itself.
  setActive(window);
  return true;
}

// The listener hears later changes only, not the current window. The subscription's callback holds
// this object's address, so the object must outlive it.
Subscription FakeDesktopWindows::onActiveWindowChanged(std::function<void(std::optional<WindowId>)> listener) {
  std::lock_guard lock(mutex_);
  const int id = next_listener_++;
  listeners_[id] = std::move(listener);
  return Subscription([this, id] {
    std::lock_guard inner(mutex_);
    listeners_.erase(id);
  });
}

std::optional<std::filesystem::path> FakeDesktopWindows::executableOf(int pid) {
  std::lock_guard lock(mutex_);
  const auto found = executables_.find(pid);
  if (failing("executableOf") || found == executables_.end()) return std::nullopt;
  return found->second;
}

void FakeDesktopWindows::setUserFacing(WindowId id, bool user_facing) {
  std::lock_guard lock(mutex_);
  user_facing_[id] = user_facing;
}

std::vector<WindowId> FakeDesktopWindows::minimized() const {
  std::lock_guard lock(mutex_);
  return minimized_;
}

bool FakeDesktopWindows::isWindow(WindowId window) {
  std::lock_guard lock(mutex_);
  return !failing("isWindow") && windows_.count(window) != 0;
}

// A window without a title is never user-facing, whatever its mark. One with a title is, unless
// marked otherwise.
bool FakeDesktopWindows::isUserFacing(WindowId window) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (failing("isUserFacing") || found == windows_.end() || found->second.title.empty()) return false;
  const auto marked = user_facing_.find(window);
  return marked == user_facing_.end() || marked->second;
}

// Only records the request; the active window and the stacking order do not change.
void FakeDesktopWindows::minimize(WindowId window) {
  std::lock_guard lock(mutex_);
  minimized_.push_back(window);
}

void FakeClipboard::setFormats(ClipboardSnapshot contents) {
  std::lock_guard lock(mutex_);
  contents_ = std::move(contents);
}

ClipboardSnapshot FakeClipboard::contents() const {
  std::lock_guard lock(mutex_);
  return contents_;
}

std::vector<std::string> FakeClipboard::callNames() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeClipboard::failCalls(std::string method, bool fail) {
  std::lock_guard lock(mutex_);
  failing_[std::move(method)] = fail;
}

// Records the call even when it is scripted to fail, and returns true when the caller may go on.
// Callers hold mutex_.
bool FakeClipboard::enter(const std::string& method) {
  calls_.push_back(method);
  const auto found = failing_.find(method);
  return found == failing_.end() || !found->second;
}

std::optional<ClipboardSnapshot> FakeClipboard::snapshot() {
  std::lock_guard lock(mutex_);
  if (!enter("snapshot")) return std::nullopt;
  return contents_;
}

// Leaves fetched_ as it was, unlike setText and setContent, which start a new wait for a reader.
bool FakeClipboard::restore(const ClipboardSnapshot& snapshot) {
  std::lock_guard lock(mutex_);
  if (!enter("restore")) return false;
  contents_ = snapshot;
  return true;
}

bool FakeClipboard::setText(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!enter("setText")) return false;
  contents_.formats = {{"text/plain;charset=utf-8", std::vector<std::uint8_t>(text.begin(), text.end())}};
  fetched_ = false;
  return true;
}

bool FakeClipboard::setContent(const ClipboardSnapshot& content) {
  std::lock_guard lock(mutex_);
  if (!enter("setContent")) return false;
  contents_ = content;
  fetched_ = false;
  return true;
}

bool FakeClipboard::textFetched() {
  std::lock_guard lock(mutex_);
  return fetched_;
}

std::optional<std::string> FakeClipboard::text() {
  std::lock_guard lock(mutex_);
  if (!enter("text")) return std::nullopt;
  // Set before the search, so asking for text counts as a fetch even when no plain text format is
  // found.
  fetched_ = true;
  for (const auto& [type, bytes] : contents_.formats) {
    // A prefix match, so "text/plain;charset=utf-8" as written by setText is accepted along with
    // bare "text/plain".
    if (type.rfind("text/plain", 0) == 0) return std::string(bytes.begin(), bytes.end());
  }
  return std::nullopt;
}

std::vector<SentKey> FakeKeySender::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> FakeKeySender::typedTexts() const {
  std::lock_guard lock(mutex_);
  return typed_;
}

std::vector<std::string> FakeKeySender::presses() const {
  std::lock_guard lock(mutex_);
  return presses_;
}

void FakeKeySender::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  typed_.clear();
  presses_.clear();
}

// Records one key edge and does not touch the field; only pressKey and typeText edit it.
bool FakeKeySender::sendKey(int virtual_key, bool down) {
  std::lock_guard lock(mutex_);
  if (fail_) return false;
  events_.push_back(SentKey{virtual_key, down});
  return true;
}

bool FakeKeySender::pressKey(int virtual_key, KeyModifiers modifiers) {
  {
    std::lock_guard lock(mutex_);
    if (fail_) return false;
    char name[48];
    // Modifiers come in a fixed order: ctrl and shift with 0x41 gives "ctrl+shift+0x41". The
    // longest name takes 25 characters, well within the buffer.
    std::snprintf(name, sizeof name, "%s%s%s0x%02X", modifiers.ctrl ? "ctrl+" : "", modifiers.shift ? "shift+" : "",
                  modifiers.alt ? "alt+" : "", virtual_key);
    presses_.emplace_back(name);
    events_.push_back(SentKey{virtual_key, true});
    events_.push_back(SentKey{virtual_key, false});
  }
  // Runs after the lock is released, since it calls into the accessibility and clipboard fakes.
  act(virtual_key, modifiers);
  return true;
}

bool FakeKeySender::typeText(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    if (fail_) return false;
    typed_.emplace_back(text);
  }
  if (accessibility_ != nullptr && field_ && !ignore_) accessibility_->typeAt(field_, text);
  return true;
}

void FakeKeySender::act(int virtual_key, KeyModifiers modifiers) {
  if (accessibility_ == nullptr || !field_ || ignore_) return;
  FakeAccessibility& fake = *accessibility_;
  // Offsets count code points, not bytes: "é" is two bytes of UTF-8 but has length 1.
  const int length = static_cast<int>(base::utf8_to_u32(fake.textOf(field_)).size());
  if (modifiers.ctrl && virtual_key == 0x56) {
    if (clipboard_ == nullptr) return;
    // The field is captured by value, so a delayed paste still reaches the field that was set at
    // the key press.
    auto paste = [&fake, clipboard = clipboard_, field = field_] {
      if (const std::optional<std::string> pasted = clipboard->text()) fake.typeAt(field, *pasted);
    };
    // Models a target that reads the clipboard at the press and again after check_delay_, and
    // pastes only if both reads agree. With "a" at the press and "b" put back before the check,
    // nothing is typed. This mode wins over the late one.
    if (checked_clock_ != nullptr) {
      fake.runAt(checked_clock_->now() + check_delay_,
                 [&fake, clipboard = clipboard_, field = field_, fetched = clipboard_->text()] {
                   if (fetched && clipboard->text() == fetched) fake.typeAt(field, *fetched);
                 });
    } else if (late_clock_ != nullptr) {
      // The clipboard is read only when the event runs, so contents replaced before paste_delay_
      // has passed are what gets pasted.
      fake.runAt(late_clock_->now() + paste_delay_, paste);
    } else {
      paste();
    }
    return;
  }
  if (modifiers.ctrl && virtual_key == 0x41) {
    fake.setSelections(field_, {TextSpan{0, length}});
    return;
  }
  if (const auto late = late_keys_.find(virtual_key); late != late_keys_.end()) {
    // The caret and the length are read when the key takes effect, so edits made in the meantime
    // count.
    fake.runAt(late_key_clock_->now() + late->second, [this, virtual_key] { actOnField(virtual_key); });
    return;
  }
  // Modifiers are not passed on: shift with 0x25 moves the caret just as 0x25 alone does.
  actOnField(virtual_key);
}

// Relies on act having checked accessibility_ and field_. Caret moves are clamped to 0 and length,
// and a key without a case changes nothing.
void FakeKeySender::actOnField(int virtual_key) {
  FakeAccessibility& fake = *accessibility_;
  const int caret = fake.caretOf(field_);
  const int length = static_cast<int>(base::utf8_to_u32(fake.textOf(field_)).size());
  switch (virtual_key) {
    case 0x08: fake.eraseBefore(field_, 1); break;
    case 0x0D: fake.typeAt(field_, "\n"); break;
    case 0x25: fake.setSelections(field_, {}); fake.setCaret(field_, std::max(0, caret - 1)); break;
    case 0x27: fake.setSelections(field_, {}); fake.setCaret(field_, std::min(length, caret + 1)); break;
    case 0x24: fake.setSelections(field_, {}); fake.setCaret(field_, 0); break;
    case 0x23: fake.setSelections(field_, {}); fake.setCaret(field_, length); break;
    case 0x2E:
      if (caret < length) {
        // Deletes forward by stepping over the next character and erasing it backwards: in "abc"
        // with the caret at 1, the caret goes to 2 and "b" is erased. At the end of the text
        // nothing happens.
        fake.setCaret(field_, caret + 1);
        fake.eraseBefore(field_, 1);
      }
      break;
    default: break;
  }
}

}  // namespace runner::text_automation::testing

namespace runner::text_automation::testing {

std::optional<std::vector<WindowId>> FakeDesktopWindows::clientsTopFirst() {
  std::lock_guard lock(mutex_);
  if (failing("clientsTopFirst")) return std::nullopt;
  // stacking_ runs from bottom to top, hence the reversal. After adding 1, 2 and 3 and activating
  // 1 it holds 2, 3, 1, and this returns 1, 3, 2, while clientList still gives 1, 2, 3.
  return std::vector<WindowId>(stacking_.rbegin(), stacking_.rend());
}

}  // namespace runner::text_automation::testing
