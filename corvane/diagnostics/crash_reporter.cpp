/*
 * Queues crash events from any thread and posts them one at a time from a single sender thread.
 * capture_event completes an event with the scope and breadcrumbs under mutex_, and run takes it
 * off the queue and passes it to deliver, which scrubs, wraps and sends it without holding the
 * lock. The condition variable changed_ serves both directions: it wakes the sender for new work
 * or shutdown, and flush when an item is done. The event's callback reports the outcome last.
 */
#include "corvane/diagnostics/crash_reporter.h"

#include <exception>
#include <random>

#include <fmt/format.h>

#include "base/failure.h"
#include "base/log.h"
#include "corvane/diagnostics/crash_scrub.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log(std::string_view("corvane.crash_reporting"));
  return log;
}

// Bounds how long one post can occupy the sender thread, and with it the wait for that thread in
// the reporter's destructor.
constexpr double kPostTimeoutS = 10.0;
constexpr std::size_t kReplyBodyLimit = 64 * 1024;

class HttpEnvelopeSender final : public EnvelopeSender {
 public:
  HttpEnvelopeSender(base::CrashDsn dsn, HttpClientOptions client) : dsn_(std::move(dsn)), client_(std::move(client)) {}

  HttpResponse send(const std::string& envelope) override {
    HttpRequest request;
    request.method = "POST";
    // A port is written only when it differs from the scheme's own: over TLS 443 is left out and
    // 8443 becomes ":8443". An IPv6 host needs brackets, or its colons would read as the port
    // separator.
    const bool default_port = dsn_.tls ? dsn_.port == 443 : dsn_.port == 80;
    const bool ipv6 = dsn_.host.find(':') != std::string::npos;
    request.url = std::string(dsn_.tls ? "https://" : "http://") + (ipv6 ? "[" + dsn_.host + "]" : dsn_.host) +
                  (default_port ? "" : ":" + std::to_string(dsn_.port)) + dsn_.envelope_target();
    request.headers = {{"Content-Type", "application/x-sentry-envelope"}, {"X-Sentry-Auth", dsn_.auth_header("corvane/1")}};
    request.body = envelope;
    request.timeout_s = kPostTimeoutS;
    request.body_limit = kReplyBodyLimit;
    return client_.send(std::move(request));
  }

 private:
  base::CrashDsn dsn_;
  BlockingHttpClient client_;
};

// What makes two failures the same one.
std::string failure_key(const base::Json& event) {
  // The id, time and tags stay out of the key, so the same failure a second later still compares
  // equal.
  std::string key = event.value("logger", std::string()) + '\n';
  if (const auto entry = event.find("logentry"); entry != event.end() && entry->is_object()) {
    key += entry->value("message", std::string());
  }
  if (const auto exception = event.find("exception"); exception != event.end() && exception->is_object()) {
    key += '\n' + exception->value("values", base::Json::array()).dump();
  }
  return key;
}

double unix_time_s() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string new_event_id() {
  // One generator per thread needs no lock. Each 64-bit draw is padded with zeros to 16 digits,
  // which keeps the id at 32 even for small numbers.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return fmt::format("{:016x}{:016x}", generator(), generator());
}

std::unique_ptr<EnvelopeSender> http_envelope_sender(base::CrashDsn dsn, HttpClientOptions client) {
  return std::make_unique<HttpEnvelopeSender>(std::move(dsn), std::move(client));
}

CrashReporter::CrashReporter(CrashScope scope, std::unique_ptr<EnvelopeSender> sender, CrashReporterOptions options)
    : scope_(std::move(scope)), sender_(std::move(sender)), options_(std::move(options)) {
  if (!options_.scrub) options_.scrub = [](base::Json& event) { scrub_event(event); };
  // Started last, because run uses the sender, the options and the scrub default set just above.
  // The options do not change afterwards, so they are read without the lock.
  thread_ = std::thread([this] { run(); });
}

// The flag is set under the mutex so that the sender cannot miss it between its check and its
// wait. The lock is released before the join, since the thread needs it to finish. A post under
// way is completed first; callbacks of events still queued do not run.
CrashReporter::~CrashReporter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Affects events captured from now on; those already queued hold their own copy of the tags.
void CrashReporter::set_tag(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  for (auto& [name, current] : scope_.tags) {
    if (name == key) {
      current = value;
      return;
    }
  }
  scope_.tags.emplace_back(key, value);
}

void CrashReporter::add_breadcrumb(base::Json crumb) {
  // The before-breadcrumb filter: a sensitive module's crumb is dropped,
  // any other is scrubbed before it is kept.
  if (!filter_breadcrumb(crumb)) return;
  // Taken after the filter, so scrubbing a crumb does not hold up other threads.
  std::lock_guard lock(mutex_);
  breadcrumbs_.push_back(std::move(crumb));
  while (breadcrumbs_.size() > options_.max_breadcrumbs) breadcrumbs_.pop_front();
}

bool CrashReporter::capture_event(base::Json event, Delivered delivered) {
  try {
    if (!event.is_object()) return false;
    std::unique_lock lock(mutex_);
    const std::string key = failure_key(event);
    // Only the failure just before is compared: of A, A, B, A the second is skipped and the other
    // three are queued.
    if (key == last_failure_key_) {
      ++counts_.repeats_skipped;
      return false;
    }
    if (queue_.size() >= options_.max_queue) {
      ++counts_.dropped_queue_full;
      return false;
    }
    // Remembered only once there is room, so an event turned away by a full queue can be captured
    // when it comes again.
    last_failure_key_ = key;
    if (!event.contains("event_id")) event["event_id"] = new_event_id();
    if (!event.contains("timestamp")) event["timestamp"] = unix_time_s();
    event["platform"] = "native";
    event["server_name"] = scope_.server_name;
    if (!scope_.release.empty()) event["release"] = scope_.release;
    if (!scope_.environment.empty()) event["environment"] = scope_.environment;
    base::Json tags = base::Json::object();
    for (const auto& [name, value] : scope_.tags) tags[name] = value;
    // The event's own tags go in last and win. A crash record thus keeps the app_version of the
    // run that crashed, not of this one.
    if (const auto own = event.find("tags"); own != event.end() && own->is_object()) {
      for (const auto& [name, value] : own->items()) tags[name] = value;
    }
    event["tags"] = std::move(tags);
    if (scope_.user_id) event["user"] = base::Json{{"id", *scope_.user_id}};
    if (!breadcrumbs_.empty()) {
      base::Json values = base::Json::array();
      // Copied rather than moved, since later events carry the same breadcrumbs.
      for (const base::Json& crumb : breadcrumbs_) values.push_back(crumb);
      event["breadcrumbs"] = base::Json{{"values", std::move(values)}};
    }
    queue_.push_back({std::move(event), std::move(delivered)});
    lock.unlock();
    changed_.notify_all();
    return true;
  } catch (...) {
    return false;
  }
}

bool CrashReporter::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The queue is already empty while its last item is being sent, hence the second condition.
  // Called on the sender thread itself, this can only time out.
  return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && !in_flight_; });
}

CrashReportCounts CrashReporter::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void CrashReporter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Checked before the queue is looked at, so shutdown does not wait for a backlog.
    if (stopping_) return;
    Queued item = std::move(queue_.front());
    queue_.pop_front();
    // Set under the same lock as the removal, so flush cannot see an empty queue and no item in
    // flight in between.
    in_flight_ = true;
    // deliver locks the mutex itself, and a post may take seconds during which other threads must
    // be able to capture.
    lock.unlock();
    deliver(item);
    lock.lock();
    in_flight_ = false;
    changed_.notify_all();
  }
}

void CrashReporter::deliver(Queued& item) {
  bool delivered = false;
  // Locks the mutex, so it must not be called where the mutex is already held.
  const auto count = [this](std::size_t CrashReportCounts::*counter) {
    std::lock_guard lock(mutex_);
    ++(counts_.*counter);
  };
  try {
    bool paused = false;
    {
      std::lock_guard lock(mutex_);
      paused = paused_until_ && options_.now() < *paused_until_;
    }
    std::optional<std::string> envelope;
    bool scrubbed = false;
    // An event met during a pause is dropped, not kept for later. Its callback still hears false,
    // so a crash record stays on disk.
    if (paused) {
      count(&CrashReportCounts::dropped_rate_limited);
    } else {
      try {
        options_.scrub(item.event);
        scrubbed = true;
      } catch (...) {
        // Unscrubbed text must not leave: the event goes nowhere.
        count(&CrashReportCounts::dropped_scrub_failed);
      }
    }
    if (scrubbed) {
      envelope = base::build_envelope(item.event, options_.max_envelope_bytes);
      if (!envelope) count(&CrashReportCounts::dropped_too_large);
    }
    if (envelope) {
      const HttpResponse reply = sender_->send(*envelope);
      const std::optional<double> pause =
          base::rate_limit_pause_s(static_cast<unsigned>(reply.status), reply.header("Retry-After"),
                             reply.header("X-Sentry-Rate-Limits"));
      if (pause) {
        // A pause of 60.0 seconds drops events until 60 seconds from now. It is handled apart from
        // the delivery result, so a 2xx reply can both count as sent and start a pause.
        std::lock_guard lock(mutex_);
        paused_until_ = options_.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(*pause));
      }
      delivered = reply.status >= 200 && reply.status <= 299;
      count(delivered ? &CrashReportCounts::sent : &CrashReportCounts::send_failures);
    }
  } catch (...) {
    count(&CrashReportCounts::send_failures);
    logger().debug("Crash report not sent: {}", base::failure_message(std::current_exception()));
  }
  // Reached after drops and failures too, and without the lock held. An exception from the
  // callback is held here, as it would otherwise leave the thread and end the process.
  if (item.delivered) {
    try {
      item.delivered(delivered);
    } catch (...) {
      logger().debug("Crash report completion failed");
    }
  }
}

}  // namespace corvane
