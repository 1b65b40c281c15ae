/*
 * Chooses the connectivity banner from status and quality changes. Each change is stored with its
 * predecessor and leads to an evaluation: the policy decides on a snapshot, suppression may veto
 * the result, and the banner is then activated or dismissed and published to the listeners. A
 * disconnection first has to outlast a confirmation timer. Timers also end the back-online banner
 * and evaluate again once a manual suppression runs out.
 */
#include "app/connectivity/connectivity_banner.h"

#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/store/enums/enum_table.h"

namespace app {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::string_view kTag = "ConnectivityBanner";

template <class E>
std::string named(const std::optional<E>& value) {
  return value ? textForm(*value) : std::string("null");
}

// Repeats the current type, which evaluate takes as nothing to do.
ConnectivityBannerDecision keep(const ConnectivityBannerSnapshot& s) { return {s.currentType, false}; }

}  // namespace

// The order of the tests matters: a disconnection wins over everything, then an unhandled
// reconnection, and only then does the quality of a settled connection count.
ConnectivityBannerDecision ConnectivityBannerPolicy::decide(const ConnectivityBannerSnapshot& s) const {
  using Type = ConnectivityBannerType;
  // Dereferences offlineSince, so each use must stand behind a test that it is set.
  const auto since = [&]() { return s.now - *s.offlineSince; };
  if (s.status == ConnectivityStatus::disconnected) return {Type::offline, false};
  const bool connected = s.status == ConnectivityStatus::connected;
  // Once a reconnection is handled, only confirmOffline opens this branch again. The duration is
  // cut to whole milliseconds before the comparison, so 5000.9 ms still counts as within 5000.
  if (connected && !s.reconnectHandled &&
      (s.previousStatus == ConnectivityStatus::disconnected ||
       (s.offlineSince && duration_cast<milliseconds>(since()).count() <= 5000) || s.wasOffline ||
       (s.previousStatus == ConnectivityStatus::unknown && s.currentType == Type::offline))) {
    // A poor link shows the slow banner in place of the back-online one, and that also uses up the
    // reconnection.
    return {s.quality == NetworkQuality::poor ? Type::slow : Type::backOnline, true};
  }
  // Waits for the connection to settle after an offline period. Whole seconds are compared, so
  // 1999 ms counts as 1 and the current banner is kept.
  if (connected && (s.previousStatus == ConnectivityStatus::connected || !s.offlineSince ||
                    duration_cast<seconds>(since()).count() >= 2)) {
    switch (s.quality.value_or(NetworkQuality::unknown)) {
      case NetworkQuality::good:
      case NetworkQuality::moderate:
      case NetworkQuality::excellent:
        // Good quality clears a slow or offline banner but does not cut the back-online one short;
        // its own timeout ends that.
        return {s.currentType == Type::backOnline ? Type::backOnline : Type::none, false};
      case NetworkQuality::poor:
        if (s.currentType == Type::backOnline) return keep(s);
        // The hold time can outlive its banner when another type replaced it without a dismissal,
        // so it is tested apart from the current type.
        if (!s.backOnlineUntil || s.now >= *s.backOnlineUntil) {
          // Poor after poor or unknown shows at once. After a better reading, a recent offline
          // period delays it: confirmed offline at 0 s, a fall to poor at 2.5 s keeps the current
          // banner, while an evaluation at 3 s shows slow.
          if (s.previousQuality == NetworkQuality::poor || s.previousQuality == NetworkQuality::unknown) {
            return {Type::slow, false};
          }
          if (!s.offlineSince || duration_cast<seconds>(since()).count() >= 3) return {Type::slow, false};
        }
        return keep(s);
      case NetworkQuality::unknown: return keep(s);
    }
  }
  return keep(s);
}

// A type dismissed at 10:00 is allowed again from 10:15 by default, or from 11:00 if the user
// closed it; the end of the window itself counts as allowed. Back online is exempt, so each
// reconnection can be announced.
bool ConnectivityBannerPolicy::isAllowed(
    ConnectivityBannerType type, BannerTime now, const std::map<ConnectivityBannerType, BannerTime>& dismissedAt,
    const std::map<ConnectivityBannerType, milliseconds>& suppressFor) const {
  if (type == ConnectivityBannerType::backOnline) return true;
  const auto dismissed = dismissedAt.find(type);
  if (dismissed == dismissedAt.end()) return true;
  const auto explicitWindow = suppressFor.find(type);
  const milliseconds window =
      explicitWindow != suppressFor.end() ? explicitWindow->second : milliseconds(kDefaultSuppression);
  return now - dismissed->second >= window;
}

ConnectivityBannerNotifier::ConnectivityBannerNotifier(ConnectivityStatus status, NetworkQuality quality,
                                                       const ConnectivityBannerPolicy& policy, Scheduler& scheduler,
                                                       BannerClock clock, LoggingService& logging)
    : policy_(policy),
      scheduler_(scheduler),
      clock_(std::move(clock)),
      logging_(logging),
      status_(status),
      quality_(quality),
      debounce_(scheduler),
      offline_confirmation_(scheduler),
      hard_timeout_(scheduler) {}

ConnectivityBannerNotifier::~ConnectivityBannerNotifier() {
  // The timer callbacks capture this, so they are stopped before the members they use are
  // destroyed.
  debounce_.cancel();
  offline_confirmation_.cancel();
  hard_timeout_.cancel();
  suppression_.clear();
}

void ConnectivityBannerNotifier::statusChanged(ConnectivityStatus next) {
  const ConnectivityStatus old = status_.value_or(ConnectivityStatus::unknown);
  logging_.info("STATUS CHANGE: " + textForm(old) + " -> " + textForm(next), kTag);
  status_ = next;
  previous_status_ = old;
  if (next == ConnectivityStatus::disconnected) {
    offline_confirmation_.start(kOfflineConfirmation, [this] {
      if (status_ != ConnectivityStatus::disconnected) return;
      logging_.info("Confirmed disconnected after grace window", kTag);
      confirmOffline();
    });
    return;
  }
  // A drop at 0 ms that recovers at 250 ms ends here: the 400 ms timer is cancelled and
  // confirmOffline does not run for it.
  offline_confirmation_.cancel();
  requestEvaluation();
}

void ConnectivityBannerNotifier::qualityChanged(NetworkQuality next) {
  const NetworkQuality old = quality_.value_or(NetworkQuality::unknown);
  logging_.info("QUALITY CHANGE: " + textForm(old) + " -> " + textForm(next), kTag);
  quality_ = next;
  previous_quality_ = old;
  requestEvaluation();
}

// Connected and disconnected are evaluated immediately, replacing a debounced request; any other
// status waits 300 ms. During a pending offline confirmation nothing is needed, as the
// confirmation evaluates by itself.
void ConnectivityBannerNotifier::requestEvaluation() {
  if (status_ == ConnectivityStatus::disconnected) {
    if (offline_confirmation_.pending()) {
      logging_.info("Offline confirmation pending; skipping evaluate", kTag);
      return;
    }
    debounce_.cancel();
    evaluate();
  } else if (status_ == ConnectivityStatus::connected) {
    debounce_.cancel();
    evaluate();
  } else {
    debounce_.start(kDebounce, [this] { evaluate(); });
  }
}

void ConnectivityBannerNotifier::confirmOffline() {
  reconnect_handled_ = false;
  was_offline_ = true;
  // This is the moment of confirmation, about 400 ms after the drop, and the policy's 2, 3 and 5
  // second limits count from it.
  offline_since_ = clock_();
  ConnectivityBannerState next = state_;
  // The manual windows must go before evaluate, or an earlier close could veto the banner for this
  // new offline period. The dismissal times stay, so the default window still applies.
  next.suppressFor.clear();
  suppression_.clear();
  publish(std::move(next));
  evaluate();
}

void ConnectivityBannerNotifier::evaluate() {
  // Publishing runs listeners in the middle of a cycle; one that calls back into evaluate is
  // turned away here.
  if (evaluating_) {
    logging_.info("Already evaluating - skipping duplicate", kTag);
    return;
  }
  evaluating_ = true;
  // However the cycle ends, a cycle while connected ends the offline
  // period's bookkeeping and the next cycle may run.
  struct Finish {
    ConnectivityBannerNotifier& self;
    ~Finish() {
      if (self.status_ == ConnectivityStatus::connected) self.was_offline_ = false;
      self.evaluating_ = false;
    }
  } finish{*this};
  const BannerTime now = clock_();
  if (!status_ || !quality_) return;
  const ConnectivityBannerDecision decision = policy_.decide(ConnectivityBannerSnapshot{
      .status = status_,
      .quality = quality_,
      .previousStatus = previous_status_,
      .previousQuality = previous_quality_,
      .offlineSince = offline_since_,
      .wasOffline = was_offline_,
      .reconnectHandled = reconnect_handled_,
      .currentType = state_.type,
      .backOnlineUntil = state_.backOnlineUntil,
      .now = now});
  logging_.info("EVALUATE: status=" + named(status_) + ", quality=" + named(quality_) +
                    " -> desired=" + textForm(decision.type),
                kTag);
  // A veto leaves the showing banner as it is. Clearing to none needs no permission.
  if (decision.type != ConnectivityBannerType::none &&
      !policy_.isAllowed(decision.type, now, state_.dismissedAt, state_.suppressFor)) {
    logging_.info("Banner " + textForm(decision.type) + " suppressed", kTag);
    return;
  }
  if (decision.type == state_.type) return;
  if (decision.type != ConnectivityBannerType::none) {
    activate(decision, now);
  } else {
    dismissAt(false, now);
  }
}

// Replacing one banner with another is not a dismissal: no dismissal time is recorded, so the
// replaced type is not suppressed.
void ConnectivityBannerNotifier::activate(const ConnectivityBannerDecision& decision, BannerTime now) {
  ConnectivityBannerState next = state_;
  next.type = decision.type;
  const bool backOnline = decision.type == ConnectivityBannerType::backOnline;
  if (backOnline) next.backOnlineUntil = now + ConnectivityBannerPolicy::kBackOnlineHold;
  publish(std::move(next));
  logging_.info("ACTIVATED " + textForm(decision.type) + " banner", kTag);
  if (backOnline) {
    hard_timeout_.start(ConnectivityBannerPolicy::kBackOnlineHold, [this] {
      logging_.info("Back-online hard timeout reached; dismissing", kTag);
      dismiss(false);
    });
  } else {
    hard_timeout_.cancel();
  }
  // Set only on activation, so a vetoed or unchanged decision leaves the reconnection open for a
  // later cycle.
  if (decision.handlesReconnect) reconnect_handled_ = true;
}

void ConnectivityBannerNotifier::dismiss(bool manual) {
  if (state_.type == ConnectivityBannerType::none) return;
  dismissAt(manual, clock_());
}

void ConnectivityBannerNotifier::dismissAt(bool manual, BannerTime now) {
  // Copied first, because publishing resets the type in state_.
  const ConnectivityBannerType type = state_.type;
  logging_.info(std::string(manual ? "MANUAL-DISMISSING " : "AUTO-DISMISSING ") + textForm(type), kTag);
  const bool backOnline = type == ConnectivityBannerType::backOnline;
  if (backOnline) hard_timeout_.cancel();
  ConnectivityBannerState next = state_;
  next.dismissedAt[type] = now;
  if (manual) next.suppressFor[type] = duration_cast<milliseconds>(ConnectivityBannerPolicy::kManualSuppression);
  next.type = ConnectivityBannerType::none;
  if (backOnline) next.backOnlineUntil.reset();
  publish(std::move(next));
  if (backOnline) {
    logging_.info("Back-online dismissed; triggering re-evaluation", kTag);
    // Back online held other banners off; a link that is still poor may now show as slow.
    evaluate();
  }
  // Looked up again because the listeners and the evaluation above may have changed the state.
  const auto window = state_.suppressFor.find(type);
  if (!manual || window == state_.suppressFor.end()) return;
  const BannerTime expiry = state_.dismissedAt.at(type) + window->second;
  const milliseconds wait = expiry > now ? duration_cast<milliseconds>(expiry - now) : milliseconds(0);
  // A manual close waits 3,600,000 ms plus 50 ms of slack, so that the window has passed when
  // isAllowed compares the times again.
  suppressionTimer(type).start(wait + kSuppressionSlack, [this, type] {
    logging_.info("Suppression expired for " + textForm(type) + "; re-evaluating", kTag);
    evaluate();
  });
}

// Each type gets its own timer on first use, so closing one banner does not restart another's
// wait.
RestartableTimer& ConnectivityBannerNotifier::suppressionTimer(ConnectivityBannerType type) {
  std::unique_ptr<RestartableTimer>& timer = suppression_[type];
  if (!timer) timer = std::make_unique<RestartableTimer>(scheduler_);
  return *timer;
}

void ConnectivityBannerNotifier::publish(ConnectivityBannerState next) {
  // Stored before notifying, since a listener may read state() instead of its argument.
  state_ = std::move(next);
  listeners_.notify(state_);
}

}  // namespace app
