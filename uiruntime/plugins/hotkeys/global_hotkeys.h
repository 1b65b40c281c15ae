#pragma once
// System-wide key combinations: register one with a key-down handler and an
// optional key-up handler, unregister one, unregister all. The handlers run
// on the GUI thread when the combination goes down and up anywhere on the
// desktop.
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

namespace uiruntime {

enum class HotkeyModifier { control, alt, shift, meta };

enum class HotkeyScope { system, in_app };

struct Hotkey {
  // The caller's identifier; unregister() names the hotkey by it.
  QString identifier;
  // The UI runtime's logical key identifier of the main key.
  std::int64_t key = 0;
  std::vector<HotkeyModifier> modifiers;
  HotkeyScope scope = HotkeyScope::system;

  bool operator==(const Hotkey&) const = default;
};

using HotkeyHandler = std::function<void()>;

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;

  // Throws PluginError when the combination cannot be taken (another
  // program holds it, or the key is unknown). Registering an identifier
  // again replaces the earlier registration.
  virtual void register_hotkey(const Hotkey& hotkey, HotkeyHandler key_down, HotkeyHandler key_up) = 0;
  // An identifier that is not registered is ignored.
  virtual void unregister(const QString& identifier) = 0;
  virtual void unregister_all() = 0;
};

}  // namespace uiruntime
