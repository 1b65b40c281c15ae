/*
 * Requests are handled strictly one after another: the first call to navigate becomes a loop that
 * drains the waiting queue, while calls made meanwhile only add to it. For each request, process
 * runs the optional preparation, yields once, waits for pending speech and then awaits a job on
 * the work queue. The job tries its options in a fixed order and returns whether the speech burst
 * should end. Since the object can be destroyed while a coroutine is suspended, a shared flag
 * outlives it and tells the resumed code to stop.
 */
#include "app/placeholders/tab_nav.h"

#include <chrono>
#include <exception>
#include <functional>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "TabNav";

std::string directionWord(bool forward) { return forward ? "forward" : "backward"; }

// "<source> direction=<word>)", the end of most lines.
std::string suffix(const TabNavRequest& request) {
  // The opening "(source=" is left to the callers, which is why the closing bracket here has no
  // partner.
  return request.source + " direction=" + directionWord(request.forward) + ")";
}

}  // namespace

PlaceholderTabNav::PlaceholderTabNav(DareduzivWorkQueue& queue, Scheduler& scheduler, TabNavOperations& operations,
                                     LoggingService& logging)
    : queue_(queue), scheduler_(scheduler), operations_(operations), logging_(logging) {}

// Suspended coroutines hold their own reference to the flag, so they can still read it after the
// members are gone.
PlaceholderTabNav::~PlaceholderTabNav() { *alive_ = false; }

QCoro::Task<> PlaceholderTabNav::navigate(TabNavRequest request) {
  // Nothing suspends between this test and setting running_, so two calls on the same event loop
  // cannot both start a loop.
  if (running_) {
    // Dropping before adding keeps the queue within its limit: with 4 waiting, the oldest goes,
    // the new one is added and the log says pending=4.
    if (waiting_.size() >= kQueueLimit) waiting_.pop_front();
    logging_.debug("Tab navigation already in progress; queued (source=" + request.source +
                       " direction=" + directionWord(request.forward) + " pending=" +
                       std::to_string(waiting_.size() + 1) + ")",
                   kTag);
    waiting_.push_back(std::move(request));
    co_return;
  }
  running_ = true;
  // Copied before the first suspension, because alive_ itself may not be read once the object is
  // destroyed.
  const std::shared_ptr<bool> alive = alive_;
  std::optional<TabNavRequest> next = std::move(request);
  while (next) {
    auto step = process(std::move(*next));
    co_await step;
    // Returns without resetting running_ or looking at waiting_, as both belonged to the destroyed
    // object.
    if (!*alive) co_return;
    // Moving the request out leaves the optional engaged, so without this reset the loop would run
    // again on a moved-from request once the queue is empty.
    next.reset();
    // Read only after the step has ended, so requests that arrived during it are picked up by this
    // same loop.
    if (!waiting_.empty()) {
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
  }
  running_ = false;
}

QCoro::Task<> PlaceholderTabNav::process(TabNavRequest request) {
  if (request.beforeNavigating) {
    try {
      co_await request.beforeNavigating();
    } catch (...) {
      // A failed preparation is only logged; the key still gets its navigation.
      logging_.warning("awaitPendingDareduziv failed; continuing with navigation (source=" + request.source + ")",
                       kTag, LogDetails{});
    }
  }
  // One turn of the event loop first: what reached it with the key (the
  // words spoken just before it) is queued ahead of the key's job.
  const std::shared_ptr<bool> alive = alive_;
  auto yielded = sleepFor(scheduler_, std::chrono::milliseconds(0));
  co_await yielded;
  // The object may have been destroyed during the sleep, and the lines below use its members.
  if (!*alive) co_return;
  if (queue_.isSpeechPending()) {
    logging_.info("Pending speech detected; waiting before tab navigation (source=" + request.source +
                      " direction=" + directionWord(request.forward) +
                      " placeholderActive=" + (request.placeholderActive ? "true" : "false") + ")",
                  kTag);
    co_await queue_.waitForSpeechPause(scheduler_);
  }
  // The job returns true when the request was settled, by navigating or by handing the Tab on, and
  // false when an edit failed otherwise or something threw. The captures live in the closure and
  // not in the coroutine's frame, so the function object has to outlive the task it returns.
  std::function<QCoro::Task<bool>()> job = [this, request]() -> QCoro::Task<bool> {
    const std::string end = suffix(request);
    std::exception_ptr thrown;
    try {
      if (!request.skipProbe) {
        // Starts as true so that a probe that throws leads on to navigation instead of giving the
        // Tab away.
        bool found = true;
        try {
          found = co_await operations_.documentHasPlaceholders();
        } catch (...) {
          logging_.warning("Placeholder probe failed; retaining interception (source=" + end, kTag, LogDetails{});
        }
        if (!found) {
          logging_.debug("No placeholders detected; passing Tab through (source=" + end, kTag);
          const Outcome<Unit> passed = co_await operations_.passTabThrough(request.forward);
          if (passed.ok()) {
            logging_.debug("Tab pass-through succeeded (source=" + end, kTag);
          } else {
            logging_.warning("Tab pass-through failed: " + toUtf8(passed.failure().message()) + " (source=" + end,
                             kTag, LogDetails{});
          }
          // Also reached when the pass-through failed: that is logged, and no navigation is tried
          // after it.
          co_return true;
        }
      }
      logging_.debug("Tab navigation " + directionWord(request.forward) + " started (source=" + request.source + ")",
                     kTag);
      const Outcome<bool> native = co_await operations_.tabNavigate(request.forward);
      // A failed result and a plain false are treated alike: both fall through to the placeholder
      // edit, and the failure is not logged.
      if (native.ok() && native.value()) {
        logging_.debug("Tab navigation succeeded via tabNavigate() (source=" + request.source + ")", kTag);
        co_return true;
      }
      // Only the chosen branch is evaluated, so exactly one edit is begun for the request.
      QCoro::Task<Outcome<Unit>> editing = request.step == TabNavStep::acceptOrPrevious
                                               ? operations_.acceptOrPreviousEdit(request.forward)
                                               : operations_.navigateEdit(request.forward);
      const Outcome<Unit> edited = co_await std::move(editing);
      if (edited.ok()) {
        logging_.debug("Placeholder fallback navigation succeeded (source=" + end, kTag);
        co_return true;
      }
      // The failure codes below are control flow, not just log text: if an operation renames one,
      // its case falls through to the general failure, and the Tab is no longer passed on.
      const std::string_view code = edited.failure().code();
      if (code == "no_nearby_placeholder") {
        logging_.debug("No nearby placeholder found; temporarily passing Tab through (source=" + end, kTag);
        // Unlike the case below, the pass-through here is the temporary one, so interception is
        // meant to go on for later keys.
        const Outcome<bool> passed = co_await operations_.passTabThroughTemporarily(request.forward);
        if (passed.ok()) {
          logging_.debug("Temporary Tab pass-through succeeded after no nearby placeholder (source=" + end, kTag);
        } else {
          logging_.warning("Temporary Tab pass-through failed after no nearby placeholder: " +
                               toUtf8(passed.failure().message()) + " (source=" + end,
                           kTag, LogDetails{});
        }
        co_return true;
      }
      if (code == "full_disarm_placeholder") {
        logging_.debug("Placeholder interception no longer applies; passing Tab through (source=" + end, kTag);
        const Outcome<Unit> passed = co_await operations_.passTabThrough(request.forward);
        if (passed.ok()) {
          logging_.debug("Tab pass-through succeeded after full disarm (source=" + end, kTag);
        } else {
          logging_.warning("Tab pass-through failed after full disarm: " + toUtf8(passed.failure().message()) +
                               " (source=" + end,
                           kTag, LogDetails{});
        }
        co_return true;
      }
      logging_.warning("Placeholder fallback navigation failed: " + toUtf8(edited.failure().message()) +
                           " (source=" + end,
                       kTag, LogDetails{});
      // The one failure of an edit that gives false, which leaves the speech burst open.
      co_return false;
    } catch (...) {
      // Keeps the exception alive beyond the handler so that the log entry can carry it.
      thrown = std::current_exception();
    }
    logging_.error("Tab navigation error (source=" + request.source + ")", kTag,
                   LogDetails{.code = {}, .context = {}, .data = {}, .error = thrown, .stackTrace = {}});
    // The error ends here and does not reach process, so the loop in navigate goes on with the
    // next waiting request.
    co_return false;
  };
  auto queued = queue_.enqueue<bool>(std::move(job));
  // Awaiting the job holds navigate back from the next request until this one is decided.
  const bool endBurst = co_await queued;
  if (endBurst) queue_.endSpeechBurst();
}

}  // namespace app
