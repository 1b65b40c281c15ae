/*
 * Feeds each caret reading into the tracker and then into the post-processor's tail, and on a tail
 * sync replaces both that tail and the context ring with one shared string. The tracker links the
 * two paths: update_caret_context stores the reading there, and sync_context_tail asks it to
 * extend the reported text before the cut to length.
 */
#include "corvane/commit/caret_context_sync.h"

#include <utility>

#include "base/failure.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/commit/commit_log.h"
#include "corvane/records/models.h"

namespace corvane {
namespace {

using commit_log::logger;

}  // namespace

std::u32string injected_tail_of(std::u32string_view text) {
  if (text.size() <= kInjectedTailChars) return std::u32string(text);
  // Keeps the end, since that is the part next to the caret: 650 characters in gives the substring
  // from 50 on, which may start inside a word.
  return std::u32string(text.substr(text.size() - kInjectedTailChars));
}

CaretContextSync::CaretContextSync(CaretContextTrackerPort& tracker, InjectedTailPort& tail,
                                   ContextRing& context_ring, std::function<void()> record_caret_reading)
    : tracker_(tracker),
      tail_(tail),
      context_ring_(context_ring),
      record_caret_reading_(std::move(record_caret_reading)) {}

void CaretContextSync::update_caret_context(const CaretContextUpdate& update) {
  try {
    tracker_.update_caret(update.text_before, update.text_after, update.field_key,
                          update.observed_after_commit_id);
    // Comes after the tracker update, so a reading the tracker threw on is not counted.
    if (record_caret_reading_) record_caret_reading_();
    if (tail_.has_processed_commit()) {
      tail_.absorb_caret_terminator(update.text_before);
    } else {
      tail_.restore_prior_hold_tail(update.text_before);
    }
    const InjectionContext context = tracker_.context_for_commit();
    logger().info(
        "[PRE_INJECT_TRACE] CARET_CONTEXT_UPDATE before_len={} after_len={} source={} boundary={} "
        "field_key_present={} watermark_present={}",
        update.text_before.size(), update.text_after.size(), context.source(), context.boundary(),
        base::bool_text(!update.field_key.empty()), base::bool_text(!update.observed_after_commit_id.empty()));
  } catch (...) {
    // Nothing is rolled back: steps finished before the throw, such as the tracker update, stay in
    // effect.
    logger().debug("update_caret_context failed\n{}", base::describe_failure(std::current_exception()));
  }
}

void CaretContextSync::sync_context_tail(std::u32string_view tail_text) {
  // The app reads its tail with the caret reading it reports just before;
  // commits sent since then are not typed yet and stay on the tail, or the
  // next commit would be joined to the text before them.
  const std::u32string tail = injected_tail_of(tracker_.with_bridge(tail_text));
  // Tail and ring get the same cut string, so both start the next commit from identical text.
  tail_.set_injected_tail(tail);
  context_ring_.replace(tail);
  logger().debug("Synced engine context tail (chars={}, words={})", tail.size(), context_ring_.words.size());
}

}  // namespace corvane
