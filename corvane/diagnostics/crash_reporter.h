#pragma once
// The engine's crash-report client. Events and breadcrumbs arise on any
// thread; one sender thread scrubs each event (crash_scrub.h), wraps it in
// an envelope and posts it, one request per event. The queue is bounded
// and its overflow counted, a repeat of the previous failure is not queued
// again, and a reply that asks for a pause (429, rate-limit headers) is
// honoured by dropping events until it has passed. Reporting never stops
// the engine: no operation here throws.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/crash_envelope.h"
#include "corvane/http/http_client.h"

namespace corvane {

// What every event carries besides its own fields.
struct CrashScope {
  std::string environment = {};  // not sent when empty
  std::string release = {};      // not sent when empty
  std::string server_name = "unknown-device";
  std::vector<std::pair<std::string, std::string>> tags = {};
  std::optional<std::string> user_id = {};
};

// Posts one envelope; throws when no reply came.
class EnvelopeSender {
 public:
  virtual ~EnvelopeSender() = default;
  virtual HttpResponse send(const std::string& envelope) = 0;
};

// Over HTTP(S) to the DSN's envelope endpoint, 10 s per request, reply
// bodies capped.
std::unique_ptr<EnvelopeSender> http_envelope_sender(base::CrashDsn dsn, HttpClientOptions client = {});

struct CrashReporterOptions {
  std::size_t max_queue = 30;
  std::size_t max_breadcrumbs = 50;
  std::size_t max_envelope_bytes = base::MAX_ENVELOPE_BYTES;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // The filter each event passes on the sender thread; scrub_event.
  std::function<void(base::Json&)> scrub = {};
};

struct CrashReportCounts {
  std::size_t sent = 0;
  std::size_t dropped_queue_full = 0;
  std::size_t dropped_scrub_failed = 0;
  std::size_t dropped_rate_limited = 0;
  std::size_t dropped_too_large = 0;
  std::size_t repeats_skipped = 0;
  std::size_t send_failures = 0;

  bool operator==(const CrashReportCounts&) const = default;
};

class CrashReporter {
 public:
  // Told whether the event reached the service (a 2xx).
  using Delivered = std::function<void(bool delivered)>;

  CrashReporter(CrashScope scope, std::unique_ptr<EnvelopeSender> sender, CrashReporterOptions options = {});
  // Stops the sender thread; what is still queued is not sent.
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  void set_tag(const std::string& key, const std::string& value);
  // The before-breadcrumb filter (filter_breadcrumb): a breadcrumb of a
  // sensitive logger (its "category") is dropped, the rest are scrubbed and
  // kept, the newest `max_breadcrumbs`; the event they travel in is
  // scrubbed once more on the sender thread.
  void add_breadcrumb(base::Json crumb);
  // Completes the event with the scope and the breadcrumbs so far and
  // queues it. False when it was not queued (a repeat, a full queue).
  // `delivered` runs on the sender thread once the event is done with.
  bool capture_event(base::Json event, Delivered delivered = {});
  // Waits until nothing is queued or in flight; false at the time-out.
  bool flush(std::chrono::milliseconds timeout);
  CrashReportCounts counts() const;
  // Records made on the sender thread are not captured, so a failing send
  // cannot feed itself.
  bool on_sender_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  struct Queued {
    base::Json event;
    Delivered delivered;
  };
  void run();
  void deliver(Queued& item);

  CrashScope scope_;
  std::unique_ptr<EnvelopeSender> sender_;
  CrashReporterOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<base::Json> breadcrumbs_;
  std::deque<Queued> queue_;
  bool in_flight_ = false;
  bool stopping_ = false;
  std::string last_failure_key_;
  std::optional<std::chrono::steady_clock::time_point> paused_until_;
  CrashReportCounts counts_;
  std::thread thread_;
};

// A fresh 32-digit lower-case hexadecimal event id.
std::string new_event_id();

}  // namespace corvane
