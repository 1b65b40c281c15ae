// The second stage of `process`: what the recogniser produced at the edges
// of its audio clips rather than what the speaker said goes (a repeat of
// the typed text, seam artifacts, marks after formatting-only commits and
// placeholders, unvoiced end marks, a clipped-onset question, em dashes),
// and a spoken period the recogniser dropped comes back. Three kinds of
// commit are dropped here: one left empty, one of nothing but unvoiced
// marks, and punctuation that adds nothing to the typed text.
#include <algorithm>
#include <string>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/commit_edges.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/commit/postprocess/unvoiced_marks.h"
#include "corvane/text/placeholder_registry.h"

namespace corvane {
namespace {

namespace uc = base::unicode;
using postprocess::logger;

// The comma is left out on purpose: clean_up accepts an overlap trim only when the cut holds one
// of these, and a comma alone does not count.
constexpr std::u32string_view kSentenceMarks = U".!?;:";
constexpr std::u32string_view kEndMarks = U".,!?;:";

bool blank_line(std::u32string_view text) {
  return postprocess::strip_spaces_and_tabs_left(postprocess::strip_spaces_and_tabs_right(text)).empty();
}

// The marks ending `text`; `text` keeps what stands before them.
std::u32string take_trailing_marks(std::u32string& text) {
  // Counts back from the end and stops at the first character that is not a mark: "ok?!" leaves
  // "ok" and returns "?!". A trailing blank stops it at once, so "ok. " is left whole and the
  // result is empty.
  std::size_t end = text.size();
  while (end > 0 && postprocess::is_one_of(text[end - 1], kEndMarks)) --end;
  std::u32string removed = text.substr(end);
  text.resize(end);
  return removed;
}

}  // namespace

// Edits work.current_text step by step and returns false when the commit is to be dropped, on
// which process stops without calling join_seam or close. Command positions index into the text,
// so a step that changes the text has to be followed by a remap or a rebuild before the positions
// are read against it.
bool CommitPostProcessor::clean_up(InjectCommit& commit, Work& work) {
  namespace pp = postprocess;
  const std::u32string& prev = work.prev_tail;
  const std::u32string pre_trim_text = work.current_text;

  // The result is a proposal only. It takes effect further down, once the characters it would cut
  // have been looked at.
  const std::u32string trimmed = pp::trim_overlap_prefix(prev, work.current_text);
  if (trimmed != work.current_text) {
    // The trimmed text is a suffix of the current text, so the size difference is the number of
    // characters cut from the front, leading blanks included.
    const std::size_t overlap = work.current_text.size() - trimmed.size();
    // Repeated words may be real speech, so the cut needs a sentence mark as evidence. After "no
    // chest pain.", the commit "chest pain. Today" loses 12 characters and becomes "Today"; after
    // "no chest pain", the commit "chest pain today" has no mark in its 11-character cut and stays
    // whole.
    if (std::u32string_view(work.current_text).substr(0, overlap).find_first_of(kSentenceMarks) !=
        std::u32string_view::npos) {
      logger().info("COMMIT-TRACE {}: overlap trim accepted (overlap={} chars)", commit.commit_id, overlap);
      work.current_text = trimmed;
    } else {
      logger().debug(
          "COMMIT-TRACE {}: overlap trim skipped \u2014 no sentence punctuation in overlap (overlap={} chars)",
          commit.commit_id, overlap);
    }
  }
  const std::size_t after_overlap_chars = work.current_text.size();

  work.current_text = pp::drop_commit_edge_artifacts(prev, work.current_text, &work.curr_formatted,
                                                     last_commit_is_command_, commit.applied_leading_join);
  // One remap covers both the trim and the artifact step. Without command positions there is
  // nothing to move, and curr_formatted may hold the older text until a later remap or rebuild.
  if (!work.command_positions.empty() && pre_trim_text != work.current_text) remap_onto_current(work);
  // The 10 is added on the right because the sizes are unsigned: a subtraction would wrap if the
  // text had grown.
  if (pre_trim_text.size() > work.current_text.size() + 10) {
    logger().info("COMMIT-TRACE {}: raw={}\u2192fmt={}\u2192ovlp={}\u2192art={} chars", commit.commit_id,
                  work.raw_text.size(), pre_trim_text.size(), after_overlap_chars, work.current_text.size());
  }

  // Taken after the trims and reused by the second blank test below. A commit that holds a line
  // break is never dropped as blank, since the break itself has to be typed.
  work.has_line_break = pp::holds_line_break(work.current_text);
  if (blank_line(work.current_text) && !work.has_line_break) {
    logger().debug("Skipping empty commit after overlap trim ({})", commit.commit_id);
    return false;
  }

  if (std::u32string bare = pp::strip_trailing_punct_after_formatting_only(work.current_text);
      bare != work.current_text) {
    work.current_text = std::move(bare);
    remap_onto_current(work);
  }

  if (ends_with_placeholder_marker(uc::rstrip(prev))) {
    // Works on a copy, so text and positions stay untouched when no mark ends the commit.
    std::u32string kept = work.current_text;
    const std::u32string removed = take_trailing_marks(kept);
    if (!removed.empty()) {
      logger().info("Stripping trailing punctuation '{}' from commit {}: preceded by placeholder",
                    base::u32_to_utf8(removed), commit.commit_id);
      work.current_text = std::move(kept);
      remap_onto_current(work);
    }
  }

  const bool spoken_period = commit.spoken_period;
  const bool at_turn_end = commit.at_turn_end;
  // Read before the strips below change the text. A spoken period counts as voiced even when the
  // recogniser left out the dot, so the steps that take this flag are told the ending was
  // dictated.
  const bool trailing_is_command = work.curr_formatted.trailing_punct_is_command() || spoken_period;
  const bool from_sync_slice = commit.from_sync_slice;
  // Stops from a sync slice are not credited to the stream, whatever stream_sentence_punct_is_real
  // says.
  const bool stream_stops_real = stream_sentence_punct_is_real() && !from_sync_slice;

  // These steps see only each other's text; one log line and one remap
  // bring their combined result in.
  std::u32string cleaned = pp::strip_unvoiced_marks_from_symbol_only_commit(
      work.current_text, work.curr_formatted.command_positions, no_auto_punctuation);
  cleaned = pp::strip_invented_trailing_period(cleaned, {.trailing_punct_is_command = trailing_is_command,
                                                         .from_sync_slice = from_sync_slice,
                                                         .no_auto_punctuation = no_auto_punctuation,
                                                         .stream_punctuation_is_authoritative = stream_stops_real,
                                                         .at_turn_end = at_turn_end});
  if (at_turn_end) {
    std::u32string stripped = pp::strip_invented_trailing_clause_punct(cleaned, trailing_is_command);
    // Compares with the text from before the whole chain, so a change made by the two steps above
    // is counted here too.
    if (stripped != work.current_text) {
      const std::u32string_view before = uc::rstrip(work.current_text);
      // The counter's key is the last non-blank character before cleaning: "pain, " counts under
      // ",".
      ++pause_punct_stripped[before.empty() ? std::string() : base::u32_to_utf8(before.back())];
    }
    cleaned = std::move(stripped);
  }
  cleaned = pp::strip_leading_onset_hallucination(cleaned);
  // Has to follow the strips, which could otherwise take away the period restored here.
  if (spoken_period) cleaned = pp::ensure_spoken_period(cleaned);
  if (cleaned != work.current_text) {
    logger().info("Stripping STT clip-boundary artifacts from commit {} ({} \u2192 {} chars)", commit.commit_id,
                  work.current_text.size(), cleaned.size());
    work.current_text = std::move(cleaned);
    // Needs curr_formatted to still hold the old text, from which the positions are carried over
    // to the new one.
    remap_onto_current(work);
  }
  if (spoken_period) {
    // A restored period has no counterpart in the old text, so the remap cannot mark it as voiced;
    // it is tagged here, and the rebuild copies the tag into curr_formatted, where close looks for
    // a voiced ending.
    work.command_positions = pp::tag_trailing_period_as_command(work.current_text, work.command_positions);
    rebuild_formatted(work);
  }
  // Tested again because the strips can empty a commit that passed the first test, such as one of
  // unvoiced marks only.
  if (blank_line(work.current_text) && !work.has_line_break) {
    logger().debug("Skipping commit {}: nothing left after unvoiced STT marks", commit.commit_id);
    return false;
  }

  strip_recognizer_em_dashes(commit, work);

  if (pp::is_redundant_punctuation_commit(prev, work.current_text,
                                          {.curr_formatted = &work.curr_formatted,
                                           .prev_trailing_is_command = last_commit_trailing_punct_is_command_,
                                           .prev_is_command = last_commit_is_command_})) {
    // The text is punctuation and blanks only here; the tail is dictated
    // text and is written by its shape.
    const std::u32string_view tail_end =
        std::u32string_view(prev).substr(prev.size() - std::min<std::size_t>(prev.size(), 15));
    logger().debug("Skipping redundant punctuation commit ({}): {} after tail '...{}'", commit.commit_id,
                   base::repr_text(base::u32_to_utf8(std::u32string_view(work.current_text).substr(0, 10))),
                   base::text_shape(tail_end));
    return false;
  }
  return true;
}

// The helper returns text and positions that already match, so a rebuild is enough and no remap is
// made. The rebuild runs even when no dash was found, which brings curr_formatted level with
// current_text for the steps that follow. The counter goes up by one for a changed commit, however
// many dashes went.
void CommitPostProcessor::strip_recognizer_em_dashes(const InjectCommit& commit, Work& work) {
  auto [text, positions] = postprocess::strip_unvoiced_em_dashes(work.current_text, work.command_positions);
  if (text != work.current_text) {
    ++pause_punct_stripped[base::u32_to_utf8(postprocess::EM_DASH)];
    logger().info("Stripping recognizer em dash from commit {} ({} \u2192 {} chars)", commit.commit_id,
                  work.current_text.size(), text.size());
  }
  work.current_text = std::move(text);
  work.command_positions = std::move(positions);
  rebuild_formatted(work);
}

}  // namespace corvane
