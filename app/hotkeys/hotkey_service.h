#pragma once
// The enabled bindings as system-wide hotkeys, registered with the UI
// runtime's global-hotkey plug-in, and their key-down and key-up events
// handed to the callbacks registered per action. Bindings that share a
// combination (left, right or generic modifiers alike) are one hotkey that
// runs all their actions' callbacks; the field-navigation actions are never
// registered. Passes are not serialised: each clears the plug-in, reads
// the bindings and registers them, and the registered map holds what the
// last writes left. While paused (the settings record a combination) nothing is registered
// and the handlers run no callback.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/hotkey_records.h"
#include "uiruntime/plugins/hotkeys/global_hotkeys.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class HotkeyRepo;
class LoggingService;

class HotkeyService {
 public:
  using Callback = std::function<void()>;
  // Run after every registration pass while not paused (the demo section
  // hotkeys, which every unregister-all removes).
  using AfterRegistrationHook = std::function<QCoro::Task<>()>;
  using BindingsListener = std::function<void(const std::vector<HotkeyBinding>&)>;

  HotkeyService(HotkeyRepo& repo, uiruntime::GlobalHotkeys& facility, LoggingService& logging);
  HotkeyService(const HotkeyService&) = delete;
  HotkeyService& operator=(const HotkeyService&) = delete;
  // Unregisters what it registered.
  ~HotkeyService();

  // Replaces the action's key-down callback; the key-up one only when
  // given. Looked up when a key event arrives.
  void registerCallbacks(HotkeyAction action, Callback keyDown, Callback keyUp = {});
  // Forgets both callbacks of the action.
  void removeCallbacks(HotkeyAction action);
  void setAfterRegistrationHook(AfterRegistrationHook hook);

  // Loads the bindings, registers them and publishes the list.
  QCoro::Task<Outcome<Unit>> initialize();
  // Saves the binding, registers again (unless paused) and publishes.
  QCoro::Task<Outcome<Unit>> updateBinding(HotkeyBinding binding);
  // Switches the action's binding (its default when the list has none)
  // and saves it as updateBinding does; the combination is not checked.
  QCoro::Task<Outcome<Unit>> setEnabled(HotkeyAction action, bool enabled);
  // Registers again (unless paused) and publishes.
  QCoro::Task<Outcome<Unit>> reload();
  // A second pause does nothing; resume without a pause does nothing.
  QCoro::Task<> pause();
  QCoro::Task<> resume();
  bool isPaused() const { return paused_; }

  // The bindings stream: every published list (all nine, in order).
  uiruntime::ListenerId listenToBindings(BindingsListener listener);
  void stopListeningToBindings(uiruntime::ListenerId id);

  // The combination identities registered now, in registration order.
  std::vector<QString> registeredComboIds() const;

 private:
  struct Group {
    QString comboId;
    std::vector<HotkeyBinding> bindings;
  };
  struct Registered {
    QString comboId;
    QString identifier;
  };
  static std::vector<Group> groupsOf(const std::vector<HotkeyBinding>& bindings);
  bool registerShared(const Group& group);
  void unregisterAll();
  void runCallbacks(const std::vector<HotkeyAction>& actions, bool down);
  QCoro::Task<> reregister();
  QCoro::Task<> runAfterRegistration();
  void publish(const std::vector<HotkeyBinding>& bindings);

  HotkeyRepo& repo_;
  uiruntime::GlobalHotkeys& facility_;
  LoggingService& logging_;
  std::map<HotkeyAction, Callback> keyDown_;
  std::map<HotkeyAction, Callback> keyUp_;
  std::vector<Registered> registered_;
  bool paused_ = false;
  AfterRegistrationHook afterRegistration_;
  uiruntime::Listeners<std::vector<HotkeyBinding>> bindingsStream_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
