#pragma once
// Edit observation for the signed-in account, behind its enabling flag: the
// provider, when read, checks the flag and, while it is on, keeps the
// controller its factory builds (in its first state: no watches, no
// transfer pending, no upload backoff); switching the flag off drops the
// controller and with it every watch, unsent. The home shell keeps the
// provider and reads it whenever the account's flags are published.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/postedit/observability/edit_observability.h"
#include "app/store/records/account_records.h"

namespace app {

class Scheduler;

class EditObservabilityProvider {
 public:
  // The signed-in account's flags at the moment of reading; none while
  // nobody is signed in or the flags are not known.
  using FlagSource = std::function<std::optional<FeatureFlag>()>;
  // Builds the controller; none: it is never built.
  using Factory = std::function<std::shared_ptr<EditObservability>()>;

  EditObservabilityProvider(FlagSource flags, Factory factory)
      : flags_(std::move(flags)), factory_(std::move(factory)) {}

  // The controller while the flag is on (built at the first such read and
  // kept); none while it is off, which drops one built before.
  EditObservability* read();
  // The controller kept, without reading the flag.
  EditObservability* current() const { return controller_.get(); }
  // The account changed (sign-out, session expiry): every watch is dropped
  // unsent and the controller goes; the next read builds a new one.
  void endAccount();
  // The program's quit, while the event loop still runs: the controller
  // goes and its last batch is sent, awaited at most `bound` (the world's
  // own end comes once the loop has stopped, where no send can finish);
  // no controller is built after it.
  QCoro::Task<> endForQuit(Scheduler& scheduler, std::chrono::milliseconds bound);

 private:
  FlagSource flags_;
  Factory factory_;
  std::shared_ptr<EditObservability> controller_;
  bool quit_ = false;
};

}  // namespace app
