/*
 * Fetches the outage notice, keeps the current one and raises a short-lived flag when a severe
 * outage ends. The periodic timer, a first run without delay and trigger all go through spawn to
 * refresh, which awaits the source and tells the listeners only of a changed state. The
 * repository's fetch runs the API call under the ApiRunner and turns the JSON into a notice with
 * outageFromReply. The banner notifier listens to the monitor and works from the previous and next
 * notice of each change.
 */
#include "app/connectivity/service_outage.h"

#include <QUrlQuery>

#include <stdexcept>
#include <utility>

#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/providers/overlay_outage_bridge.h"
#include "app/store/enums/enum_table.h"
#include "app/updates/version_rules.h"

namespace app {
namespace {

constexpr std::string_view kTag = "ServiceOutage";

// A key's value of the kind `is`, or none when it is missing or null.
template <class Check>
const base::Json* field(const base::Json& reply, const char* key, Check is, const char* kind) {
  const auto found = reply.find(key);
  if (found == reply.end() || found->is_null()) return nullptr;
  // A value of the wrong kind is an error, not an absence: "is_active": "yes" throws, where
  // reading it as false would look like the end of an outage.
  if (!is(*found)) throw std::invalid_argument(std::string("outage reply: \"") + key + "\" is not " + kind);
  // Points into reply, so it is valid only while reply lives; text returns a copy for that reason.
  return &*found;
}

bool boolean(const base::Json& reply, const char* key) {
  const base::Json* value = field(reply, key, [](const base::Json& v) { return v.is_boolean(); }, "a bool");
  return value != nullptr && value->get<bool>();
}

std::optional<std::string> text(const base::Json& reply, const char* key) {
  const base::Json* value = field(reply, key, [](const base::Json& v) { return v.is_string(); }, "a string");
  if (value == nullptr) return std::nullopt;
  return value->get<std::string>();
}

std::optional<Text> optionalText(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return toText(*value);
}

}  // namespace

std::optional<ServiceOutage> outageFromReply(const base::Json& reply) {
  if (!reply.is_object()) throw std::invalid_argument("outage reply is not an object");
  // All the fields are read before the active test, so one of the wrong kind throws even in an
  // inactive reply.
  const bool active = boolean(reply, "is_active");
  const bool persistent = boolean(reply, "is_persistent_banner");
  const std::string message = text(reply, "message").value_or("");
  const std::string severity = text(reply, "severity").value_or("");
  const std::optional<std::string> url = text(reply, "action_url");
  const std::optional<std::string> label = text(reply, "action_label");
  // An active reply without a message counts as no outage too, as there would be nothing to show.
  if (!active || message.empty()) return std::nullopt;
  // A severity word that decodeWire does not know becomes unknown instead of failing the reply, so
  // the notice still appears.
  return ServiceOutage(ServiceOutageFields{
      .message = toText(message),
      .severity = decodeWire<ServiceOutageSeverity>(severity).value_or(ServiceOutageSeverity::unknown),
      .isPersistent = persistent,
      .actionUrl = optionalText(url),
      .actionLabel = optionalText(label)});
}

std::optional<QUrl> actionUri(const ServiceOutage& notice) {
  // A missing link turns into an empty URL, which QUrl holds invalid, so it ends as none. Strict
  // mode refuses malformed text instead of mending it, and the scheme test then drops http and the
  // rest.
  const QUrl url(QString::fromStdString(toUtf8(notice->actionUrl.value_or(Text()))), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https")) return std::nullopt;
  return url;
}

// The strings are taken by value so that they live in the coroutine's frame and not in a caller
// that may be gone after a suspension.
QCoro::Task<base::Json> ServiceOutageApi::fetchOutage(std::string deviceType, std::string appVersion) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("device_type"), QString::fromStdString(deviceType));
  query.addQueryItem(QStringLiteral("app_version"), QString::fromStdString(appVersion));
  HttpRequest request{.method = "GET",
                      .path = std::string(kOutagePath) + "?" +
                              query.toString(QUrl::FullyEncoded).toStdString(),
                      .headers = {},
                      .body = std::nullopt,
                      .networkTimingStart = {}};
  QCoro::Task<HttpResponse> sending = client_.send(std::move(request));
  const HttpResponse response = co_await std::move(sending);
  if (response.body.empty()) throw std::runtime_error("outage reply is empty");
  base::JsonParseError error;
  base::Json parsed = base::parse_outside_json(response.body, error);
  if (parsed.is_discarded() || !parsed.is_object()) throw std::runtime_error("outage reply is not a JSON object");
  co_return parsed;
}

ServiceOutageRepository::ServiceOutageRepository(ServiceOutageApi& api, ApiRunner& runner, std::string appVersion)
    : api_(api), runner_(runner), app_version_(normalizeVersionForResolve(appVersion)) {}

QCoro::Task<Outcome<std::optional<ServiceOutage>>> ServiceOutageRepository::fetchCurrentOutage() {
  // The task captures the API's address and a copy of the version, not this, so running it depends
  // on the API staying alive but not on the repository.
  ServiceOutageApi* api = &api_;
  const std::string version = app_version_;
  DeferredTask<std::optional<ServiceOutage>> task = runner_.run<std::optional<ServiceOutage>>(
      [api, version]() -> QCoro::Task<std::optional<ServiceOutage>> {
        QCoro::Task<base::Json> fetching = api->fetchOutage(kOutageDeviceType, version);
        const base::Json reply = co_await std::move(fetching);
        co_return outageFromReply(reply);
      },
      "service_outage_fetch");
  QCoro::Task<Outcome<std::optional<ServiceOutage>>> running = task.run();
  co_return co_await std::move(running);
}

ServiceOutageMonitor::ServiceOutageMonitor(OutageSource& source, Scheduler& scheduler, DetachedTasks& tasks,
                                           Clock clock, LoggingService& logging)
    : source_(source),
      scheduler_(scheduler),
      tasks_(tasks),
      clock_(std::move(clock)),
      logging_(logging),
      periodic_(scheduler),
      first_(scheduler) {
  scheduleTick();
  // The first fetch goes through the scheduler instead of being called here, like the later ones.
  first_.start(std::chrono::milliseconds(0), [this] { spawn([this] { return refresh(); }); });
}

// Cancelling the timers stops new fetches only; tasks already spawned hold a share of alive_ and
// find out from it that the monitor is gone.
ServiceOutageMonitor::~ServiceOutageMonitor() {
  *alive_ = false;
  periodic_.cancel();
  first_.cancel();
}

void ServiceOutageMonitor::scheduleTick() {
  periodic_.start(kPeriod, [this] {
    scheduleTick();
    spawn([this] { return refresh(); });
  });
}

void ServiceOutageMonitor::spawn(std::function<QCoro::Task<>()> start) {
  tasks_.spawn([start = std::move(start), alive = alive_]() -> QCoro::Task<> {
    // start captures the monitor, so the flag must be read before it is called: the task may get
    // its turn after the monitor's end.
    if (!*alive) co_return;
    QCoro::Task<> running = start();
    co_await std::move(running);
  });
}

void ServiceOutageMonitor::trigger() {
  spawn([this] { return refreshIfDue(); });
}

QCoro::Task<> ServiceOutageMonitor::refresh() {
  // A copy in the coroutine's frame, because after the await the member alive_ may no longer
  // exist.
  const std::shared_ptr<bool> alive = alive_;
  // Noted at the start, so a trigger during a running fetch, or soon after a failed one, counts as
  // too early.
  last_check_at_ = clock_();
  const std::uint64_t fetch = ++fetches_started_;
  QCoro::Task<Outcome<std::optional<ServiceOutage>>> fetching = source_.fetchCurrentOutage();
  const Outcome<std::optional<ServiceOutage>> outcome = co_await std::move(fetching);
  if (!*alive) co_return;
  if (!outcome.ok()) {
    logging_.warning("Outage check failed, keeping last state. category=" + std::string(outcome.failure().code()), kTag,
                     LogDetails{});
    // Returns before fetch_applied_ is touched, so a failed fetch does not shut out the answer of
    // an earlier one still on its way.
    co_return;
  }
  // Each answer is applied as it comes, except that one ending after the
  // answer of a fetch started later does not put its older notice back (an
  // outage already seen over would show again until the next fetch).
  if (fetch < fetch_applied_) co_return;
  // With fetches 1 and 2 running, 2 answering first sets this to 2 and the late answer of 1 is
  // dropped; if 1 answers first, both are applied in turn.
  fetch_applied_ = fetch;
  // Copied before the assignment, since listeners are given both the old and the new notice.
  const std::optional<ServiceOutage> previous = state_;
  state_ = outcome.value();
  if (previous != state_) listeners_.notify(previous, state_);
}

QCoro::Task<> ServiceOutageMonitor::refreshIfDue() {
  // Only triggers are spaced out this way; the periodic tick calls refresh directly. With no check
  // made yet, a trigger fetches at once.
  if (last_check_at_ && clock_() - *last_check_at_ < kTriggerSpacing) co_return;
  QCoro::Task<> refreshing = refresh();
  co_await std::move(refreshing);
}

OutageBannerNotifier::OutageBannerNotifier(ServiceOutageMonitor& monitor, Scheduler& scheduler,
                                           std::function<void()> clearDismissed)
    : monitor_(monitor), clear_dismissed_(std::move(clearDismissed)), timer_(scheduler) {
  subscription_ = monitor_.listen(
      [this](const std::optional<ServiceOutage>& previous, const std::optional<ServiceOutage>& next) {
        // A new notice lowers the restored flag at once, as the banner model would otherwise
        // prefer the restored notice to it.
        if (next) {
          hide();
          return;
        }
        // Only the end of an outage that isSevereOutage accepts is announced; others just
        // disappear.
        if (!previous || !isSevereOutage((*previous)->severity)) return;
        // Must come before the flag goes up: restoredNotice has the same content each time, so one
        // the user closed after an earlier outage would match the dismissed notice and stay
        // hidden.
        if (clear_dismissed_) clear_dismissed_();
        timer_.start(kRestoredFor, [this] { hide(); });
        set(true);
      });
}

OutageBannerNotifier::~OutageBannerNotifier() {
  timer_.cancel();
  monitor_.unlisten(subscription_);
}

void OutageBannerNotifier::hide() {
  // Reached from the timer itself and from a new notice; in the second case the timer may still be
  // pending.
  timer_.cancel();
  set(false);
}

void OutageBannerNotifier::set(bool restored) {
  // Listeners hear changes only, so hide may be called when the flag is already down.
  if (restored_ == restored) return;
  restored_ = restored;
  listeners_.notify(restored_);
}

ServiceOutage restoredNotice() {
  return ServiceOutage(ServiceOutageFields{.message = toText("System restored - all functions back to normal"),
                                           .severity = ServiceOutageSeverity::normal,
                                           .isPersistent = false,
                                           .actionUrl = std::nullopt,
                                           .actionLabel = std::nullopt});
}

}  // namespace app
