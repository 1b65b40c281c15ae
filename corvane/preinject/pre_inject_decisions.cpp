/*
 * Settles how a commit goes to the hop, reading only the snapshot, the caret context and the text
 * handed in. The test for a broken own tail feeds both the mode choice and the join-mark choice,
 * so the two agree on what counts as broken. When no ground for a hop is found, the result is none
 * and the skip is counted.
 */
#include "corvane/preinject/pre_inject_decisions.h"

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/back_delete.h"
#include "corvane/config/engine_log.h"
#include "corvane/format/spoken_mark_resolution.h"
#include "corvane/turns/seam_words.h"
#include "corvane/turns/turn_head_words.h"

namespace corvane {

namespace {

namespace uc = base::unicode;

using engine_log::logger;

// Line breaks stay on the end, because own_tail_needs_pre_inject reads a final break as a closed
// line.
std::u32string_view without_trailing_spaces_and_tabs(std::u32string_view text) {
  while (!text.empty() && (text.back() == U' ' || text.back() == U'\t')) text.remove_suffix(1);
  return text;
}

// "\bperiod\s*$", any case.
bool ends_with_spoken_period(std::u32string_view tail) {
  constexpr std::u32string_view kWord = U"period";
  const std::u32string_view t = uc::rstrip(tail);
  if (t.size() < kWord.size()) return false;
  // "Next Period " counts: stripped, its last six characters fold to the word and a space stands
  // before them. "superperiod" does not, since the "r" before the match is a word character.
  if (uc::case_fold(t.substr(t.size() - kWord.size())) != kWord) return false;
  return t.size() == kWord.size() || !uc::is_word_char(t[t.size() - kWord.size() - 1]);
}

bool is_clause_mark(char32_t c) { return std::u32string_view(U",.;:!?").find(c) != std::u32string_view::npos; }

}  // namespace

std::optional<std::string> pre_inject_mode_for(const PreInjectSnapshot& snapshot, const InjectionContext& context,
                                               std::u32string_view text) {
  // Verbatim is settled before the text or the caret is looked at, so such a session counts no
  // skip here.
  if (snapshot.verbatim) return std::string(MODE_VERBATIM);
  if (contains_word_or_mark_candidate(text)) return std::string(MODE_PUNCTUATED);
  if (context.is_ambiguous_boundary()) return std::string(MODE_PUNCTUATED);
  if (context.boundary() == BOUNDARY_OWN_TAIL && own_tail_needs_pre_inject(text, context)) {
    return std::string(MODE_PUNCTUATED);
  }
  snapshot.stats->record_skipped(context.boundary());
  return std::nullopt;
}

bool own_tail_needs_pre_inject(std::u32string_view text, const InjectionContext& context) {
  if (uc::strip(text).empty()) return false;
  const std::u32string_view tail = without_trailing_spaces_and_tabs(context.text_before());
  if (ends_with_spoken_period(tail) && head_streams_title_case(text)) return true;
  const std::u32string_view stripped = uc::rstrip(tail);
  // Open means on the same line with no clause mark at the end: "we went " is open, "we went, " is
  // not. The empty test must come before back(), which is undefined on an empty view.
  const bool left_open = !tail.empty() && tail.back() != U'\n' && tail.back() != U'\r' &&
                         (stripped.empty() || !is_clause_mark(stripped.back()));
  return left_open && is_new_sentence_head(first_word(text));
}

bool join_casing_for(std::u32string_view text, const InjectionContext& context) {
  return head_casing_needs_judgement(text, context);
}

bool casing_hop_requested(std::u32string_view text, const InjectionContext& context, bool opens_turn_seam) {
  return opens_turn_seam || join_casing_for(text, context);
}

bool leading_join_for(std::u32string_view text, const InjectionContext& context, bool continues_turn) {
  // A continued turn gets no join mark, however broken the tail looks.
  if (continues_turn) return false;
  if (context.is_ambiguous_boundary()) return true;
  return own_tail_needs_pre_inject(text, context);
}

bool seam_punctuation_allowed(const PreInjectSnapshot& snapshot) {
  return snapshot.sync_slice_stt || JOIN_MARKS_ENABLED;
}

std::optional<std::set<std::int64_t>> voiced_command_indices(const InjectCommit& commit) {
  if (!commit.formatted) return std::nullopt;
  // The positions index formatted->text, so they are dropped as a whole once final_text differs;
  // they could point at other characters.
  if (commit.formatted->text != commit.final_text) {
    logger().warning(
        "pre-inject: commit={} formatted/final_text out of sync \u2014 voiced punctuation provenance unavailable",
        commit.commit_id.empty() ? "-" : commit.commit_id);
    return std::nullopt;
  }
  if (commit.formatted->command_positions.empty()) return std::nullopt;
  return commit.formatted->command_positions;
}

PreferredCasingMap pre_inject_preferred_casing(const PreInjectSnapshot& snapshot) {
  if (!snapshot.dictionary_entries) return {};
  return build_preferred_word_casing(snapshot.dictionary_entries());
}

std::set<std::string> pre_inject_keep_caps(const PreferredCasingMap& preferred) {
  std::set<std::string> out;
  for (const auto& [key, casing] : preferred) out.insert(base::u32_to_utf8(key));
  return out;
}

InjectionContext context_after_commit_back_delete(const InjectionContext& context, std::u32string_view text) {
  if (postprocess::mark_deleted_before_opener(context.text_before(), text).empty()) return context;
  std::u32string before = context.text_before();
  // Just the last code point goes: "hello," becomes "hello". Source and boundary are carried over,
  // not worked out again.
  before.pop_back();
  return InjectionContext(std::move(before), context.text_after(), context.source(), context.boundary());
}

}  // namespace corvane
