#pragma once
// The EHR target as screens and cards watch it: the first watcher creates
// the EhrTargetNotifier (its 3 s refresh, its follow of the dictation
// target's mode and of the site's EHR profile), every published change
// reaches each watcher, and the cancel of the last watcher disposes it,
// so no scan runs while nothing shows the target.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/onboarding/ehr_target_notifier.h"

namespace app {

// Subscribes the listener to a change; returns the subscription's cancel.
using EhrTargetChangeFeed = std::function<std::function<void()>(std::function<void()>)>;

struct EhrTargetWatchDeps {
  EhrTargetSources sources{};
  // The dictation target's state, and the site's EHR profile, changed;
  // followed while the notifier lives. None: not followed.
  EhrTargetChangeFeed listenModeState{};
  EhrTargetChangeFeed listenSiteProfile{};
};

class EhrTargetWatch {
 public:
  EhrTargetWatch(EhrTargetWatchDeps deps, Scheduler& scheduler, DetachedTasks& tasks);
  ~EhrTargetWatch();
  EhrTargetWatch(const EhrTargetWatch&) = delete;
  EhrTargetWatch& operator=(const EhrTargetWatch&) = delete;

  // `listener` hears every published change until the returned cancel
  // runs; a cancel run twice, or after the watch is gone, does nothing.
  std::function<void()> watch(std::function<void()> listener);
  // The published target; the default one while nothing watches.
  EhrTarget target() const;
  bool watched() const { return notifier_ != nullptr; }
  const EhrTargetNotifier* notifier() const { return notifier_.get(); }

 private:
  void unwatch(std::int64_t id);
  void dispose();
  void published();

  EhrTargetWatchDeps deps_;
  Scheduler& scheduler_;
  DetachedTasks& tasks_;
  std::unique_ptr<EhrTargetNotifier> notifier_;
  std::vector<std::function<void()>> follows_;
  std::vector<std::pair<std::int64_t, std::function<void()>>> listeners_;
  std::int64_t nextId_ = 1;
  bool publishing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
