/*
 * Turns the edits a model proposes into the list of spans to apply. The request is first read into
 * one call record with its hints interpreted and its span records clamped, and that record is then
 * shared by the whole loop. Each edit is resolved to a range, gated and repaired, and falls out at
 * the first step that refuses it. Edits are judged singly against the unchanged target; overlaps
 * and joint effects are dealt with once the loop is done.
 */
#include "corvane/postedit/guard/validate.h"

#include <algorithm>
#include <array>
#include <variant>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/postedit/guard/acceptance.h"
#include "corvane/postedit/guard/guard_call.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/replacement_repairs.h"
#include "corvane/postedit/guard/safety_gates.h"
#include "corvane/postedit/guard/span_location.h"

namespace corvane::guard {
namespace {

// A replacement is too expansive when it exceeds both limits, so the slack governs short spans and
// the ratio long ones. A span of 10 characters allows 40, one of 100 allows 250, and at 20 both
// give 50.
constexpr std::int64_t kExpansionSlack = 30;
constexpr double kExpansionRatio = 2.5;

constexpr std::array<std::u32string_view, 4> kTrueWords = {U"1", U"true", U"yes", U"on"};
constexpr std::array<std::u32string_view, 5> kFalseWords = {U"0", U"false", U"no", U"off", U""};

// The first entry wins if a key occurs twice. The pointer leads into the hints and is valid as
// long as they are.
const schemas::StructureHintValue* find_hint(const schemas::StructureHints& hints, std::string_view key) {
  const auto it = std::find_if(hints.begin(), hints.end(), [&](const auto& hint) { return hint.first == key; });
  return it == hints.end() ? nullptr : &it->second;
}

// Strips in code points, so white space outside ASCII is recognised too.
std::string trimmed(std::string_view text) {
  return base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(text)));
}

bool is_one_of(std::u32string_view word, const auto& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Offsets and lengths of the request's span records held inside the
// target, so that no later reading can index outside it.
template <typename Record>
std::vector<Record> clamped(std::vector<Record> records, std::int64_t text_len) {
  for (Record& record : records) {
    // The offset is clamped first because the room left for the length depends on it. In a target
    // of 10, offset 8 with length 5 becomes length 2, and offset 12 becomes 10 with length 0.
    record.offset = std::clamp<std::int64_t>(record.offset, 0, text_len);
    record.length = std::clamp<std::int64_t>(record.length, 0, text_len - record.offset);
  }
  return records;
}

GuardCall read_call(const PostEditGuardInput& input) {
  // Gives the reference below something lasting to bind to when the request has no hints; every
  // hint then takes its default.
  static const schemas::StructureHints kNoHints;
  const schemas::StructureHints& hints = input.structure_hints ? *input.structure_hints : kNoHints;
  const auto text_len = static_cast<std::int64_t>(input.target_text.size());
  GuardCall call{
      .target_text = input.target_text,
      .context_before = input.context_before,
      .context_after = input.context_after,
      .dispatch_id = input.dispatch_id.empty() ? "<none>" : input.dispatch_id,
      .normalized_profile = normalize_profile(input.profile),
      .preserve_numbers = input.preserve_numbers,
      .preserve_protected_spans = input.preserve_protected_spans,
      .protected_spans = input.protected_spans,
      .span_metadata = clamped(input.span_metadata, text_len),
      .command_spans = clamped(input.command_spans, text_len),
  };
  call.preserve_structure = coerce_structure_hint_bool(hints, "preserve_structure", false);
  // Lower-cased so that the number gate can compare the mode exactly, however the hint was
  // written.
  call.numeric_guard_mode = base::u32_to_utf8(base::unicode::to_lower(
      base::utf8_to_u32(coerce_structure_hint_str(hints, "numeric_guard_mode", NUMERIC_GUARD_STRICT))));
  call.fresh_right_edge = coerce_structure_hint_bool(hints, "fresh_right_edge", false);
  call.timing_sensitive = coerce_structure_hint_bool(hints, "timing_sensitive", false);
  return call;
}

// The edit's span in the target, from its find text or its offsets, with
// the line breaks right after it anchored into it when the structure is
// preserved. Nothing (after its line) when it cannot be used.
std::optional<EditUnderReview> resolve_edit(const GuardCall& call, const PostEditGuardInput& input, std::int64_t idx,
                                            const schemas::DocumentPostEditLLMSpan& item) {
  const std::u32string_view target = call.target_text;
  const auto text_len = static_cast<std::int64_t>(target.size());
  EditUnderReview edit{.idx = idx, .replacement_text = item.replacement_text};
  // A find text takes precedence: if it cannot be placed the edit is dropped, and the item's own
  // offsets are not tried instead.
  if (!item.find_text.empty()) {
    const std::optional<LocatedSpan> located = resolve_find_text_span(target, item.find_text, input.anchor_offset);
    if (!located) {
      guard_logger().warning(
          "Post-edit dropped edit #{}: find_text not found or ambiguous (find={}, target_excerpt={}, dispatch_id={})",
          idx, base::text_shape(item.find_text), base::text_shape(target),
          call.dispatch_id);
      return std::nullopt;
    }
    edit.start = located->start;
    edit.end = located->end;
  } else {
    edit.start = item.start;
    edit.end = item.end;
  }
  // The span is checked before its trailing line breaks are anchored: a
  // span given backwards (its end before its start) would otherwise take
  // the line breaks between its ends into its replacement, become valid and
  // type them a second time, and a negative end would read outside the text.
  if (edit.start < 0 || edit.end < edit.start || edit.end > text_len) {
    guard_logger().warning("Post-edit dropped edit #{}: invalid span [{},{}] len={} (dispatch_id={})", idx,
                           edit.start, edit.end, text_len, call.dispatch_id);
    return std::nullopt;
  }
  // In "ab\ncd" the span [0,2) with replacement "xy" becomes [0,3) with "xy\n". The break is put
  // back by the replacement itself, and a whole run of breaks is taken in the same way.
  if (call.preserve_structure && edit.end < text_len) {
    std::int64_t after = edit.end;
    while (after < text_len && (target[static_cast<std::size_t>(after)] == U'\n' ||
                                target[static_cast<std::size_t>(after)] == U'\r')) {
      ++after;
    }
    if (after > edit.end) {
      edit.replacement_text += target.substr(static_cast<std::size_t>(edit.end),
                                             static_cast<std::size_t>(after - edit.end));
      guard_logger().debug("Post-edit edit #{}: anchored {} trailing newline(s) into edit span (dispatch_id={})", idx,
                           after - edit.end, call.dispatch_id);
      edit.end = after;
    }
  }
  // Measured after the anchoring, so line breaks taken in count towards both size limits.
  const auto repl_len = static_cast<std::int64_t>(edit.replacement_text.size());
  if (repl_len > input.max_span_chars) {
    guard_logger().warning("Post-edit dropped edit #{}: oversize replacement ({} > {})", idx, repl_len,
                           input.max_span_chars);
    return std::nullopt;
  }
  const std::int64_t find_len = edit.end - edit.start;
  // A pure insertion has length 0 and skips this test, which also keeps the ratio in the log line
  // from dividing by zero. Its size is then bounded here by max_span_chars alone.
  if (find_len > 0 && repl_len > find_len + kExpansionSlack &&
      static_cast<double>(repl_len) > static_cast<double>(find_len) * kExpansionRatio) {
    guard_logger().warning(
        "Post-edit dropped edit #{}: replacement too expansive (find={}, repl={}, ratio={:.1f}, dispatch_id={})", idx,
        find_len, repl_len, static_cast<double>(repl_len) / static_cast<double>(find_len), call.dispatch_id);
    return std::nullopt;
  }
  // Cut last, when the end is final, so the old segment includes the anchored line breaks just as
  // the replacement does.
  edit.old_segment = target.substr(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(find_len));
  return edit;
}

}  // namespace

// White space around the name is ignored but case is not, so a supported name in other capitals
// also falls back to the sealed profile.
std::string normalize_profile(std::string_view profile) {
  std::string name = trimmed(profile);
  const bool supported = std::find(SUPPORTED_POST_EDIT_PROFILES.begin(), SUPPORTED_POST_EDIT_PROFILES.end(), name) !=
                         SUPPORTED_POST_EDIT_PROFILES.end();
  return supported ? name : "sealed_local";
}

// Any non-zero number is true. A word in neither list gives the default, the same as a missing
// key.
bool coerce_structure_hint_bool(const schemas::StructureHints& hints, std::string_view key, bool default_value) {
  const schemas::StructureHintValue* value = find_hint(hints, key);
  if (value == nullptr) return default_value;
  if (const bool* flag = std::get_if<bool>(value)) return *flag;
  if (const std::int64_t* number = std::get_if<std::int64_t>(value)) return *number != 0;
  const std::u32string word =
      base::unicode::to_lower(base::unicode::strip(base::utf8_to_u32(std::get<std::string>(*value))));
  if (is_one_of(word, kTrueWords)) return true;
  if (is_one_of(word, kFalseWords)) return false;
  return default_value;
}

// Flags and numbers are turned into text, so a caller gets a string whatever type the hint has.
// Text that is empty after trimming counts as missing.
std::string coerce_structure_hint_str(const schemas::StructureHints& hints, std::string_view key,
                                      std::string_view default_value) {
  const schemas::StructureHintValue* value = find_hint(hints, key);
  if (value == nullptr) return std::string(default_value);
  std::string text;
  if (const bool* flag = std::get_if<bool>(value)) {
    text = base::bool_text(*flag);
  } else if (const std::int64_t* number = std::get_if<std::int64_t>(value)) {
    text = std::to_string(*number);
  } else {
    text = trimmed(std::get<std::string>(*value));
  }
  return text.empty() ? std::string(default_value) : text;
}

std::vector<PostEditResultSpan> validate_post_edit_output(const PostEditGuardInput& input) {
  const GuardCall call = read_call(input);
  std::vector<PostEditResultSpan> accepted;
  std::int64_t idx = 0;
  for (const schemas::DocumentPostEditLLMSpan& item : input.output.edits) {
    // The index moves on for dropped edits too, so the number in a log line is the edit's
    // zero-based place in the model's output.
    std::optional<EditUnderReview> edit = resolve_edit(call, input, idx++, item);
    // The order is fixed by what each step needs: the gates read the offsets and old segment that
    // resolving sets, and the repairs get the replacement as the gates left it.
    if (!edit || !pass_safety_gates(call, *edit) || !repair_replacement(call, *edit)) continue;
    accepted.push_back(PostEditResultSpan{
        .start = edit->start,
        .end = edit->end,
        .replacement_text = std::move(edit->replacement_text),
        .reason = item.reason,
    });
  }
  // Runs from the inside out: the survivors are ordered and freed of overlaps, then simulated and
  // filtered together, then finished against the target.
  return finish_accepted(call.target_text,
                         simulate_and_filter_edits(call.target_text,
                                                   order_without_overlaps(std::move(accepted), call.dispatch_id),
                                                   call.dispatch_id));
}

}  // namespace corvane::guard
