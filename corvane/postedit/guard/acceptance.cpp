#include "corvane/postedit/guard/acceptance.h"

#include <algorithm>
#include <cstdint>

#include "base/regex.h"
#include "base/text_forms.h"
#include "corvane/postedit/guard/boundary_repair.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {
namespace {

constexpr std::int64_t kSimulationWindow = 24;

std::u32string_view old_text_of(std::u32string_view target_text, const PostEditResultSpan& span) {
  return target_text.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start));
}

}  // namespace

std::vector<PostEditResultSpan> order_without_overlaps(std::vector<PostEditResultSpan> accepted,
                                                       std::string_view dispatch_id) {
  std::stable_sort(accepted.begin(), accepted.end(),
                   [](const PostEditResultSpan& l, const PostEditResultSpan& r) { return l.start < r.start; });
  std::vector<PostEditResultSpan> kept;
  std::int64_t previous_end = -1;
  for (std::size_t idx = 0; idx < accepted.size(); ++idx) {
    if (accepted[idx].start < previous_end) {
      guard_logger().warning("Post-edit dropped edit #{}: overlaps previous accepted edit (dispatch_id={})", idx,
                             dispatch_id);
      continue;
    }
    previous_end = accepted[idx].end;
    kept.push_back(std::move(accepted[idx]));
  }
  return kept;
}

std::vector<PostEditResultSpan> simulate_and_filter_edits(std::u32string_view target_text,
                                                          const std::vector<PostEditResultSpan>& edits,
                                                          std::string_view dispatch_id) {
  std::vector<PostEditResultSpan> kept;
  std::u32string current(target_text);
  std::int64_t delta = 0;
  for (const PostEditResultSpan& span : edits) {
    const std::int64_t adjusted_start = span.start + delta;
    const std::int64_t adjusted_end = span.end + delta;
    const auto replacement_len = static_cast<std::int64_t>(span.replacement_text.size());
    const std::int64_t simulated_len = static_cast<std::int64_t>(current.size()) - (adjusted_end - adjusted_start) +
                                       replacement_len;
    const std::int64_t local_start = std::max<std::int64_t>(0, adjusted_start - kSimulationWindow);
    const std::int64_t local_end = std::min(simulated_len, adjusted_start + replacement_len + kSimulationWindow);
    // The window of the simulated text, cut from the working text and the
    // replacement without building the whole simulated text.
    const std::u32string_view view = current;
    std::u32string local(view.substr(static_cast<std::size_t>(local_start),
                                     static_cast<std::size_t>(adjusted_start - local_start)));
    local += span.replacement_text;
    local += view.substr(static_cast<std::size_t>(adjusted_end),
                         static_cast<std::size_t>(local_end - (adjusted_start + replacement_len)));
    if (introduces_duplicate_boundary_artifact(local)) {
      guard_logger().warning(
          "Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id={}, start={}, end={}, "
          "replacement={})",
          dispatch_id, span.start, span.end, base::text_shape(span.replacement_text));
      continue;
    }
    current.replace(static_cast<std::size_t>(adjusted_start), static_cast<std::size_t>(adjusted_end - adjusted_start),
                    span.replacement_text);
    delta += replacement_len - (span.end - span.start);
    kept.push_back(span);
  }
  return kept;
}

std::u32string normalize_slash_spacing(std::u32string_view text) {
  static const base::Regex slash(U"(?<=[\\p{L}\\p{N}_])[ \\t]*+/[ \\t]*+(?=[\\p{L}\\p{N}_])");
  if (text.find(U'/') == std::u32string_view::npos) return std::u32string(text);
  return slash.replace(text, U"/");
}

std::vector<PostEditResultSpan> finish_accepted(std::u32string_view target_text,
                                                std::vector<PostEditResultSpan> simulated) {
  std::vector<PostEditResultSpan> result;
  result.reserve(simulated.size());
  for (PostEditResultSpan& span : simulated) {
    span.replacement_text = normalize_slash_spacing(span.replacement_text);
    // Normalising can give back the very text the span replaces; returning
    // that as a change would be false.
    if (span.replacement_text == old_text_of(target_text, span)) continue;
    result.push_back(std::move(span));
  }
  return result;
}

}  // namespace corvane::guard
