#include "corvane/commit/commit_emission.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/failure.h"
#include "corvane/commands/list_tracker.h"
#include "corvane/commit/caret_context_sync.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/commit/postprocess/first_word_casing.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/commit/commit_log.h"
#include "corvane/records/text_provenance.h"

namespace corvane {
namespace {

using commit_log::logger;

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

bool has_line_break(std::u32string_view text) {
  return text.find_first_of(U"\r\n") != std::u32string_view::npos;
}

bool ends_with(std::u32string_view text, std::u32string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// -- List marker -----------------------------------------------------------------

std::u32string attach_list_prefix(std::u32string_view text, std::u32string_view prefix) {
  if (prefix.empty()) return std::u32string(text);
  if (!text.empty() && is_line_break(text.back())) return std::u32string(text) + std::u32string(prefix);
  // A period restored before the break keeps its stop on the previous clause.
  std::size_t lead = 0;
  if (lead < text.size() && text[lead] == U'.') ++lead;
  std::size_t run_end = lead;
  while (run_end < text.size() && is_line_break(text[run_end])) ++run_end;
  if (run_end > lead) {
    return std::u32string(text.substr(0, run_end)) + std::u32string(prefix) + std::u32string(text.substr(run_end));
  }
  const std::size_t first = text.find_first_of(U"\r\n");
  if (first != std::u32string_view::npos) {
    std::size_t after = first;
    while (after < text.size() && is_line_break(text[after])) ++after;
    std::size_t item = after;
    while (item < text.size() && (text[item] == U' ' || text[item] == U'\t')) ++item;
    return std::u32string(text.substr(0, after)) + std::u32string(prefix) + std::u32string(text.substr(item));
  }
  return std::u32string(prefix) + std::u32string(text);
}

std::u32string place_list_markers(std::u32string_view text, std::u32string_view listed_text,
                                  const std::vector<ListMarker>& markers) {
  std::u32string last;
  std::set<std::int64_t> tracked;
  for (const ListMarker& marker : markers) {
    if (marker.prefix.empty()) continue;
    last = marker.prefix;
    if (marker.break_at >= 0) tracked.insert(marker.break_at);
  }
  if (last.empty()) return std::u32string(text);
  const PositionRemap remap = remap_text_positions(listed_text, tracked, text);
  // A break the later stages took away: the list ends where a single marker
  // would put it.
  if (remap.lost_any()) return attach_list_prefix(text, last);
  std::map<std::int64_t, std::int64_t> moved;
  auto landed = remap.positions.begin();
  for (const std::int64_t old : tracked) moved[old] = *landed++;
  std::u32string out(text);
  for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker) {
    if (marker->prefix.empty()) continue;
    const auto at = static_cast<std::size_t>(marker->break_at < 0 ? 0 : moved.at(marker->break_at) + 1);
    std::size_t item = at;
    while (item < out.size() && (out[item] == U' ' || out[item] == U'\t')) ++item;
    out.replace(at, item - at, marker->prefix);
  }
  return out;
}

// -- Emission ------------------------------------------------------------------------

CommitEmission::CommitEmission(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.post_processor || !setup_.list_tracker || !setup_.caret || !setup_.turn_texts || !setup_.send ||
      !setup_.monotonic_s) {
    throw std::invalid_argument("the commit emission needs its post-processor, ledgers, sender and clock");
  }
  if (!setup_.process) {
    setup_.process = [post = setup_.post_processor](InjectCommit& commit, std::int64_t buffer_age_ms) {
      return post->process(commit, buffer_age_ms);
    };
  }
}

boost::asio::awaitable<bool> CommitEmission::emit(InjectCommit commit, std::int64_t buffer_age_ms) {
  co_return inject_commit(commit, buffer_age_ms);
}

void CommitEmission::stamp(std::string_view what, const std::function<void(TurnTimingTracker&)>& fn) const {
  // Unguarded: a failing stamp reaches the caller like any other failure.
  if (!setup_.turn_timing_for_commit) return;
  if (const std::shared_ptr<TurnTimingTracker> tracker = setup_.turn_timing_for_commit(what)) fn(*tracker);
}

bool CommitEmission::inject_commit(InjectCommit& commit, std::int64_t buffer_age_ms) {
  CommitPostProcessor& post = *setup_.post_processor;
  const std::u32string list_prefix = commit.list_prefix;

  if (has_line_break(commit.final_text)) {
    // A stop the user typed at the caret must not get a second period in
    // front of the commit's line break.
    try {
      post.absorb_caret_terminator(setup_.caret->context_for_commit().text_before());
    } catch (...) {
      logger().debug("absorb caret terminator before process failed\n{}",
                     base::describe_failure(std::current_exception()));
    }
  }

  // The marker the list ends on, given back when the commit is dropped.
  std::u32string last_marker = list_prefix;
  for (const ListMarker& marker : commit.list_markers) {
    if (!marker.prefix.empty()) last_marker = marker.prefix;
  }
  const std::vector<ListMarker> markers = commit.list_markers;
  const std::u32string listed_text = commit.list_markers_text;

  const double started = setup_.monotonic_s();
  std::optional<PostProcessResult> result = setup_.process(commit, buffer_age_ms);
  const std::string commit_id = commit.commit_id;
  stamp(commit_id, [&](TurnTimingTracker& tracker) {
    CommitStageReport report;
    report.postprocess_ms =
        static_cast<double>(static_cast<std::int64_t>((setup_.monotonic_s() - started) * 1000.0));
    tracker.on_commit_stage(commit_id, report);
  });

  if (!result) {
    // The next commit in stream order carries the marker instead.
    if (!last_marker.empty()) setup_.list_tracker->restore_prefix(last_marker);
    return false;
  }
  InjectCommit& out = *result->commit;

  if (!last_marker.empty()) {
    const std::u32string old_text = out.final_text;
    const std::u32string marked = markers.empty() ? attach_list_prefix(old_text, list_prefix)
                                                  : place_list_markers(old_text, listed_text, markers);
    rewrite_commit_text(out, postprocess::polish_list_item_lines(marked), "list_prefix");
    std::u32string tail = std::move(result->injected_tail);
    if (!old_text.empty() && ends_with(tail, old_text)) tail.resize(tail.size() - old_text.size());
    tail += out.final_text;
    result->injected_tail = injected_tail_of(tail);
  } else if (result->literal_list_item_number &&
             *result->literal_list_item_number <= std::numeric_limits<int>::max()) {
    setup_.list_tracker->adopt_literal_item(static_cast<int>(*result->literal_list_item_number));
  }

  try {
    // As the app types it: its back-delete first, flush unless it keeps
    // the space.
    InjectedJoin join;
    if (out.prefix_action == PrefixAction::DELETE_SPACE) {
      join.back_delete_count = out.delete_preceding_count;
      join.back_delete_char = out.delete_preceding_char;
    }
    join.flush = out.prefix_action != PrefixAction::KEEP_SPACE;
    // A commit that is a structural command alone (cut out of the speech
    // or committed at a pause) is carried out by the app, not typed;
    // bridged as words, the next commit would be cased as their
    // continuation whenever it is formatted before the app's next reading.
    const std::optional<std::u32string> carried =
        setup_.carried_out_typed_text ? setup_.carried_out_typed_text(out.final_text) : std::nullopt;
    if (carried) {
      setup_.caret->record_carried_out(*carried, out.commit_id);
    } else {
      setup_.caret->record_injected(out.final_text, out.commit_id, join);
    }
    const InjectionContext context = setup_.caret->context_for_commit();
    logger().info(
        "[PRE_INJECT_TRACE] INJECTION_BRIDGE_RECORDED commit={} chars={} source={} boundary={} before_len={} "
        "after_len={}",
        out.commit_id.empty() ? "-" : out.commit_id, out.final_text.size(), context.source(), context.boundary(),
        context.text_before().size(), context.text_after().size());
  } catch (...) {
    logger().debug("inject_context.record_injected failed\n{}", base::describe_failure(std::current_exception()));
  }

  const bool deletes = out.prefix_action == PrefixAction::DELETE_SPACE;
  setup_.turn_texts->record(out.turn_order, out.final_text, deletes ? out.delete_preceding_count : 0,
                            out.delete_preceding_char, out.prefix_action != PrefixAction::KEEP_SPACE);

  stamp(commit_id, [&](TurnTimingTracker& tracker) {
    tracker.on_commit_emitted(commit_id, std::nullopt, out.final_text);
  });

  setup_.send(out);
  // Only a commit handed on moves the tail its successors are cut against.
  post.record_emitted(*result, out.last_word_completion);
  return true;
}

}  // namespace corvane
