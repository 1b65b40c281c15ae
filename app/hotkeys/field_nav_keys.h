#pragma once
// The keys that move between macro placeholders, derived from the
// next-field and previous-field bindings (Tab and Shift + Tab unless bound
// otherwise) and pushed to every text target that intercepts them. It
// follows the bindings: loads them once, then every list the hotkey
// service publishes.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/records/bridge_records.h"
#include "app/store/records/hotkey_records.h"
#include "uiruntime/keys/key_catalogue.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class DetachedTasks;
class HotkeyRepo;
class HotkeyService;
class LoggingService;

// A text target that takes the chords: false when it cannot yet.
class FieldNavKeySink {
 public:
  virtual ~FieldNavKeySink() = default;
  virtual QCoro::Task<bool> setFieldNavigationKeys(FieldNavigationKeys keys) = 0;
  // The target's name in the log lines.
  virtual std::string sinkName() const = 0;
};

class FieldNavKeys {
 public:
  FieldNavKeys(HotkeyRepo& repo, HotkeyService& service, LoggingService& logging, DetachedTasks& tasks);
  FieldNavKeys(const FieldNavKeys&) = delete;
  FieldNavKeys& operator=(const FieldNavKeys&) = delete;
  ~FieldNavKeys();

  // The key's Windows virtual-key code: the catalogue's, else the code of a
  // one-character label's letter A-Z or digit 0-9; none when the key
  // cannot be intercepted natively.
  static std::optional<int> virtualKeyCodeFor(uiruntime::KeyId key);
  // The key's browser key name ("Tab", "F2", "Numpad1", "KeyJ", "Digit5",
  // "Space"); none when it has none.
  static std::optional<Text> browserKeyCodeFor(uiruntime::KeyId key);
  // The first enabled next-field and previous-field bindings as chords;
  // Tab / Shift + Tab where there is none or its key has no code.
  static FieldNavigationKeys deriveKeys(std::span<const HotkeyBinding> bindings);

  void addSink(FieldNavKeySink& sink);
  void removeSink(FieldNavKeySink& sink);

  // Loads the bindings and pushes their keys (the defaults when the load
  // fails), then follows the service's bindings stream. A second start
  // while started does nothing.
  QCoro::Task<> start();
  // Ends the subscription; a later start follows again.
  void stop();
  // Stores the keys and hands them to every sink in turn.
  QCoro::Task<> push(FieldNavigationKeys keys);
  const FieldNavigationKeys& current() const { return current_; }

 private:
  HotkeyRepo& repo_;
  HotkeyService& service_;
  LoggingService& logging_;
  DetachedTasks& tasks_;
  std::vector<FieldNavKeySink*> sinks_;
  FieldNavigationKeys current_;
  std::optional<uiruntime::ListenerId> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
