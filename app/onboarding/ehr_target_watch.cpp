#include "app/onboarding/ehr_target_watch.h"

#include <algorithm>

#include "app/core/time/scheduler.h"

namespace app {

EhrTargetWatch::EhrTargetWatch(EhrTargetWatchDeps deps, Scheduler& scheduler, DetachedTasks& tasks)
    : deps_(std::move(deps)), scheduler_(scheduler), tasks_(tasks) {}

EhrTargetWatch::~EhrTargetWatch() {
  *alive_ = false;
  for (const std::function<void()>& cancel : follows_) {
    if (cancel) cancel();
  }
}

std::function<void()> EhrTargetWatch::watch(std::function<void()> listener) {
  const std::int64_t id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  if (!notifier_) {
    notifier_ = std::make_unique<EhrTargetNotifier>(deps_.sources, scheduler_, tasks_);
    notifier_->setListener([this] { published(); });
    EhrTargetNotifier* notifier = notifier_.get();
    if (deps_.listenModeState) follows_.push_back(deps_.listenModeState([notifier] { notifier->onModeStateChanged(); }));
    if (deps_.listenSiteProfile) {
      follows_.push_back(deps_.listenSiteProfile([notifier] { notifier->onSiteProfileChanged(); }));
    }
  }
  return [this, id, alive = std::weak_ptr<bool>(alive_)] {
    const std::shared_ptr<bool> live = alive.lock();
    if (live && *live) unwatch(id);
  };
}

void EhrTargetWatch::unwatch(std::int64_t id) {
  const auto before = listeners_.size();
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  if (listeners_.size() == before || !listeners_.empty() || !notifier_) return;
  // The notifier is calling out: it goes once the call is over.
  if (publishing_) return;
  dispose();
}

void EhrTargetWatch::dispose() {
  // The follows first: none reaches the notifier being disposed.
  std::vector<std::function<void()>> follows;
  follows.swap(follows_);
  for (const std::function<void()>& cancel : follows) {
    if (cancel) cancel();
  }
  notifier_.reset();
}

EhrTarget EhrTargetWatch::target() const { return notifier_ ? notifier_->state() : EhrTarget{}; }

void EhrTargetWatch::published() {
  // A listener may cancel its own watch, or another's, while it hears.
  const auto listeners = listeners_;
  publishing_ = true;
  for (const auto& [id, listener] : listeners) {
    const bool stillWatching = std::any_of(listeners_.begin(), listeners_.end(),
                                           [id = id](const auto& entry) { return entry.first == id; });
    if (stillWatching && listener) listener();
  }
  publishing_ = false;
  // Every watcher left while it heard: the notifier goes after its call,
  // on the event loop.
  if (!listeners_.empty() || !notifier_) return;
  scheduler_.after(std::chrono::milliseconds(0), [this, alive = std::weak_ptr<bool>(alive_)] {
    const std::shared_ptr<bool> live = alive.lock();
    if (live && *live && listeners_.empty() && notifier_) dispose();
  });
}

}  // namespace app
