#pragma once
// Global hotkeys for tests: registrations are kept in order, a test presses
// and releases combinations (every registered hotkey with that key and the
// same set of modifiers runs its handlers), and any operation can be failed,
// also only for one key.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "uiruntime/plugins/hotkeys/global_hotkeys.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

class FakeGlobalHotkeys final : public GlobalHotkeys {
 public:
  void register_hotkey(const Hotkey& hotkey, HotkeyHandler key_down, HotkeyHandler key_up) override;
  void unregister(const QString& identifier) override;
  void unregister_all() override;

  // Registering a hotkey with this key fails as a taken combination does.
  void refuse_key(std::int64_t key) { refused_keys_.insert(key); }

  // The user presses or releases the combination; answers how many
  // registered hotkeys matched.
  int press(std::int64_t key, const std::vector<HotkeyModifier>& modifiers);
  int release(std::int64_t key, const std::vector<HotkeyModifier>& modifiers);

  std::vector<Hotkey> registered() const;
  std::optional<Hotkey> find(const QString& identifier) const;
  ScriptedFailures& script() { return script_; }

 private:
  struct Registration {
    Hotkey hotkey;
    HotkeyHandler key_down;
    HotkeyHandler key_up;
  };

  int dispatch(std::int64_t key, const std::vector<HotkeyModifier>& modifiers, bool down);

  ScriptedFailures script_;
  std::vector<Registration> registrations_;
  std::set<std::int64_t> refused_keys_;
};

}  // namespace uiruntime
