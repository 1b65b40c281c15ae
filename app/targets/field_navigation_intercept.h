#pragma once
// Keeps a MEDITECH bridge's field-navigation interception in step with the
// chords and with the two switches that arm it (Tab interception, macro
// mode): every change, and every reconnect of the bridge, sends the whole
// state again. A false from the bridge is ignored; the next trigger resends.
#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/store/records/bridge_records.h"
#include "app/targets/bridge_call.h"

namespace app {

class Scheduler;

struct FieldNavigationInterceptRequest {
  FieldNavigationKeys keys;
  bool armed = false;
};

class FieldNavigationBridge {
 public:
  virtual ~FieldNavigationBridge() = default;
  // False on any failure, never an exception.
  virtual QCoro::Task<bool> setFieldNavigationIntercept(FieldNavigationInterceptRequest request) = 0;
  // Calls `onChange` with every report of the bridge's connection stream;
  // the subscription ends with the returned handle's destruction.
  using Connection = std::function<void(bool connected)>;
  virtual std::shared_ptr<void> subscribeConnection(Connection onChange) = 0;
};

// The MEDITECH bridge: "meditechSetFieldNavigationIntercept" {armed, next,
// previous} on "com.ovelin/meditech", at most 2 s.
class MeditechFieldNavigationBridge : public FieldNavigationBridge {
 public:
  static constexpr std::chrono::milliseconds kBound{2000};
  MeditechFieldNavigationBridge(ChannelInvoke meditech, Scheduler& scheduler,
                                std::function<std::shared_ptr<void>(Connection)> connections)
      : meditech_(std::move(meditech)), scheduler_(scheduler), connections_(std::move(connections)) {}

  QCoro::Task<bool> setFieldNavigationIntercept(FieldNavigationInterceptRequest request) override;
  std::shared_ptr<void> subscribeConnection(Connection onChange) override { return connections_(std::move(onChange)); }

 private:
  ChannelInvoke meditech_;
  Scheduler& scheduler_;
  std::function<std::shared_ptr<void>(Connection)> connections_;
};

// The MEDITECH bridge inside a remote session has no such operation.
class RemoteMeditechFieldNavigationBridge : public FieldNavigationBridge {
 public:
  explicit RemoteMeditechFieldNavigationBridge(std::function<std::shared_ptr<void>(Connection)> connections)
      : connections_(std::move(connections)) {}
  QCoro::Task<bool> setFieldNavigationIntercept(FieldNavigationInterceptRequest) override { co_return false; }
  std::shared_ptr<void> subscribeConnection(Connection onChange) override { return connections_(std::move(onChange)); }

 private:
  std::function<std::shared_ptr<void>(Connection)> connections_;
};

// The chord map that travels: {vkCode, code (only with a browser name),
// ctrl, shift, alt}.
uiruntime::ChannelValue fieldNavigationKeyValue(const FieldNavigationKey& key);

class FieldNavigationIntercept {
 public:
  // Subscribes to the bridge's connection stream; sends nothing yet.
  FieldNavigationIntercept(FieldNavigationBridge& bridge, DetachedTasks& tasks);
  FieldNavigationIntercept(const FieldNavigationIntercept&) = delete;
  FieldNavigationIntercept& operator=(const FieldNavigationIntercept&) = delete;

  QCoro::Task<bool> apply();
  // The bridge's answer.
  QCoro::Task<bool> setKeys(FieldNavigationKeys keys);
  // True whatever the bridge answers.
  QCoro::Task<bool> setTabInterceptActive(bool active);
  QCoro::Task<bool> setMacroModeActive(bool active);

  const FieldNavigationKeys& keys() const { return keys_; }
  bool tabInterceptActive() const { return tab_intercept_active_; }

 private:
  FieldNavigationBridge& bridge_;
  DetachedTasks& tasks_;
  FieldNavigationKeys keys_;
  bool tab_intercept_active_ = false;
  bool macro_mode_active_ = false;
  std::shared_ptr<void> subscription_;
};

}  // namespace app
