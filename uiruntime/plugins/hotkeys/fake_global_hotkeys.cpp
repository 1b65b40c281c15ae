/*
 * Keeps the registrations in a vector in the order they were made; press and release both go
 * through dispatch, which compares key and modifiers, collects the matching handlers and then runs
 * them. Registering and unregistering pass the script first, so a failure raised there leaves the
 * registrations as they were.
 */
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"

#include <algorithm>
#include <utility>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

// Compared as sets, order and repeats do not count: shift, control, shift equals control, shift.
std::set<HotkeyModifier> as_set(const std::vector<HotkeyModifier>& modifiers) {
  return {modifiers.begin(), modifiers.end()};
}

}  // namespace

void FakeGlobalHotkeys::register_hotkey(const Hotkey& hotkey, HotkeyHandler key_down, HotkeyHandler key_up) {
  script_.enter("register_hotkey");
  // Checked before the erase below, so a refused re-registration leaves the identifier's earlier
  // registration in place.
  if (refused_keys_.count(hotkey.key) != 0) {
    throw PluginError(QString("the key combination is taken (key %1)").arg(hotkey.key));
  }
  // Replacing moves the identifier to the end: registering a, b and then a again leaves b, a.
  std::erase_if(registrations_, [&](const Registration& r) { return r.hotkey.identifier == hotkey.identifier; });
  registrations_.push_back({hotkey, std::move(key_down), std::move(key_up)});
}

void FakeGlobalHotkeys::unregister(const QString& identifier) {
  script_.enter("unregister");
  std::erase_if(registrations_, [&](const Registration& r) { return r.hotkey.identifier == identifier; });
}

void FakeGlobalHotkeys::unregister_all() {
  script_.enter("unregister_all");
  registrations_.clear();
}

int FakeGlobalHotkeys::press(std::int64_t key, const std::vector<HotkeyModifier>& modifiers) {
  return dispatch(key, modifiers, true);
}

int FakeGlobalHotkeys::release(std::int64_t key, const std::vector<HotkeyModifier>& modifiers) {
  return dispatch(key, modifiers, false);
}

std::vector<Hotkey> FakeGlobalHotkeys::registered() const {
  std::vector<Hotkey> out;
  for (const Registration& r : registrations_) out.push_back(r.hotkey);
  return out;
}

std::optional<Hotkey> FakeGlobalHotkeys::find(const QString& identifier) const {
  for (const Registration& r : registrations_) {
    if (r.hotkey.identifier == identifier) return r.hotkey;
  }
  return std::nullopt;
}

int FakeGlobalHotkeys::dispatch(std::int64_t key, const std::vector<HotkeyModifier>& modifiers, bool down) {
  // A handler may register or unregister; run the handlers of the hotkeys
  // that matched when the key went down or up.
  std::vector<HotkeyHandler> handlers;
  int matched = 0;
  for (const Registration& r : registrations_) {
    if (r.hotkey.key != key || as_set(r.hotkey.modifiers) != as_set(modifiers)) continue;
    // Counted even without a handler: if two hotkeys match and one has no key_up, release()
    // returns 2 but runs one handler.
    ++matched;
    const HotkeyHandler& handler = down ? r.key_down : r.key_up;
    if (handler) handlers.push_back(handler);
  }
  for (const HotkeyHandler& handler : handlers) handler();
  return matched;
}

}  // namespace uiruntime
