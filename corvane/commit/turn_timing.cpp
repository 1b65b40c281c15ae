// Turn timing records: the helpers, the views of a turn and the two row
// formats.
#include "corvane/commit/turn_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json.h"
#include "base/matching_blocks.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/records/models.h"

namespace corvane {

namespace turn_timing {

namespace {

// Plain range tests keep this independent of locale. An accented letter fails them, so "café"
// gives the word "caf" and "naïve" gives "na" and "ve".
bool is_ascii_alnum(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }

// The comma is missing here, so "1,000" splits into "1" and "000", while "2.5", "mg/ml" and
// "don't" each stay one word. A change to this set shifts every word edit count in the rows.
bool continues_word(char32_t c) {
  return is_ascii_alnum(c) || c == U'\'' || c == U'\u2019' || c == U'-' || c == U'.' || c == U'/' || c == U'%';
}

// Of these marks the full stop is the one `continues_word` lets into a run; the others have
// already ended it.
bool is_edge_punct(char32_t c) {
  return c == U'.' || c == U',' || c == U';' || c == U':' || c == U'!' || c == U'?';
}

}  // namespace

std::int64_t now_ms() { return corvane::now_ms(); }

std::optional<std::int64_t> delta(std::optional<std::int64_t> later, std::optional<std::int64_t> earlier) {
  if (!later || !earlier) return std::nullopt;
  // The app's stamps can be anything that fits 64 bits.
  std::int64_t difference = 0;
  // Plain signed subtraction is undefined on overflow, so the builtin does the sum and reports
  // whether it fitted.
  if (__builtin_sub_overflow(*later, *earlier, &difference)) return std::nullopt;
  return difference;
}

namespace {

// Calls `fn(start, end)` for each word of `s` (before lower-casing).
template <class Fn>
void for_each_word(std::u32string_view s, Fn&& fn) {
  // The offsets passed on are half-open and index the text as given. For "Dose 2.5 mg." the calls
  // are (0, 4), (5, 8) and (9, 11): the stop inside 2.5 stays and the closing one is stripped.
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_ascii_alnum(s[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < s.size() && continues_word(s[end])) ++end;
    // The run starts with a letter or digit, so stripping leaves it
    // non-empty.
    std::size_t last = end;
    while (last > i && is_edge_punct(s[last - 1])) --last;
    fn(i, last);
    // Resumes after the whole run, stripped marks included. As `end` is at least `i + 1`, the scan
    // moves forward each time.
    i = end;
  }
}

// Works in place and leaves the length alone. `WordIds::of` depends on that, since it applies
// offsets found in the original text to the lowered copy.
void lower_ascii(std::u32string& s) {
  for (char32_t& c : s) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  }
}

}  // namespace

std::vector<std::u32string> words(const std::optional<std::u32string>& text) {
  std::vector<std::u32string> out;
  if (!text) return out;
  for_each_word(*text, [&](std::size_t start, std::size_t end) {
    std::u32string word = text->substr(start, end - start);
    lower_ascii(word);
    out.push_back(std::move(word));
  });
  return out;
}

// Each call stores another lowered copy, kept as long as the object lives, because the map's keys
// are views into it. The copies sit in a deque since appending there leaves existing strings where
// they are; a vector could move them and leave keys of short strings dangling. Absent and empty
// text both give an empty list, so a caller that must tell them apart has to check the optional
// itself.
std::vector<std::uint32_t> WordIds::of(const std::optional<std::u32string>& text) {
  std::vector<std::uint32_t> out;
  if (!text) return out;
  // Lower-casing maps one character to one, so the words of the lowered
  // copy stand where they stand in the text.
  const std::u32string& lowered = lowered_.emplace_back(*text);
  // Has to come before the first word is used as a key: changing characters under a stored key
  // would break its hash and lookup.
  lower_ascii(lowered_.back());
  for_each_word(*text, [&](std::size_t start, std::size_t end) {
    const std::u32string_view word = std::u32string_view(lowered).substr(start, end - start);
    // The map's size is read before the insertion, so a new word gets the next free number and a
    // known one keeps its own. "The pain the" gives 0, 1, 0.
    out.push_back(ids_.try_emplace(word, static_cast<std::uint32_t>(ids_.size())).first->second);
  });
  return out;
}

std::optional<std::int64_t> word_edit_count(const std::optional<std::u32string>& before,
                                            const std::optional<std::u32string>& after) {
  if (!before || !after) return std::nullopt;
  // One numbering serves both texts; ids from two separate `WordIds` would not be comparable.
  WordIds ids;
  const std::vector<std::uint32_t> a = ids.of(before);
  // The second list is a temporary that lives until the call returns, long enough for the span
  // made over it.
  return word_edit_count(a, ids.of(after));
}

std::int64_t word_edit_count(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
  // The keys view the strings of both argument lists, which outlive this local table, so no word
  // is copied.
  std::unordered_map<std::u32string_view, std::uint32_t> table;
  const auto ids = [&table](const std::vector<std::u32string>& words) {
    std::vector<std::uint32_t> out;
    out.reserve(words.size());
    for (const std::u32string& word : words) {
      out.push_back(table.try_emplace(word, static_cast<std::uint32_t>(table.size())).first->second);
    }
    return out;
  };
  const std::vector<std::uint32_t> ia = ids(a);
  return word_edit_count(ia, ids(b));
}

std::int64_t word_edit_count(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  // Equal lists match as one block; a long turn said as it streamed is the
  // common case and needs no block search.
  if (std::equal(a.begin(), a.end(), b.begin(), b.end())) return 0;
  std::int64_t edits = 0;
  std::size_t next_a = 0;
  std::size_t next_b = 0;
  // Taking the larger side counts a replaced word once, not as a delete plus an insert. From "take
  // two tablets daily" to "take three tablets at night daily" the gaps are 1 against 1 and 0
  // against 2, which makes 3 edits. The subtractions are unsigned, so blocks must come in rising
  // order without overlap, or they would wrap.
  const auto add_gap = [&](std::size_t to_a, std::size_t to_b) {
    edits += static_cast<std::int64_t>(std::max(to_a - next_a, to_b - next_b));
  };
  for (const base::MatchingBlock& block : base::matching_blocks_of_ids(a, b)) {
    add_gap(block.a, block.b);
    next_a = block.a + block.size;
    next_b = block.b + block.size;
  }
  // Counts what follows the last block. With no block at all the two lists form a single gap, so 3
  // words against 5 entirely different ones give 5.
  add_gap(a.size(), b.size());
  return edits;
}

std::string state_value(std::string_view state) {
  if (state.empty()) return "";
  // Trimming and lower-casing run on code points, not on UTF-8 bytes, hence the conversion both
  // ways.
  return base::u32_to_utf8(base::unicode::to_lower(base::unicode::strip(base::utf8_to_u32(state))));
}

std::string state_value(PauseState state) { return state_value(wire_value(state)); }
std::string state_value(BoundaryKind state) { return state_value(wire_value(state)); }

}  // namespace turn_timing

namespace {

using base::Json;

Json text_list(const std::vector<std::string>& items) {
  // Starting from an array makes an empty list come out as [] and not null.
  Json list = Json::array();
  for (const std::string& item : items) list.push_back(item);
  return list;
}

}  // namespace

// Every key is set on each call, with null for an absent value, so a row's shape does not depend
// on how far the commit got.
base::Json CommitTiming::to_row() const {
  using turn_timing::delta;
  Json row = Json::object();
  row["commit_id"] = commit_id;
  row["boundary_kind"] = boundary_kind;
  row["word_count"] = word_count;
  row["pre_inject_changed"] = pre_inject_text.has_value();
  row["dispatch_ts_ms"] = base::json_or_null(dispatch_ts_ms);
  row["spellcheck_ms"] = base::json_or_null(spellcheck_ms);
  row["spellcheck_changed"] = base::json_or_null(spellcheck_changed);
  row["spellcheck_source"] = base::json_or_null(spellcheck_source);
  row["pre_inject_ms"] = base::json_or_null(pre_inject_ms);
  row["pre_inject_status"] = base::json_or_null(pre_inject_status);
  row["pre_inject_transport"] = base::json_or_null(pre_inject_transport);
  row["postprocess_ms"] = base::json_or_null(postprocess_ms);
  row["gate_wait_ms"] = base::json_or_null(gate_wait_ms);
  row["emit_ts_ms"] = base::json_or_null(emit_ts_ms);
  row["arrival_ts_ms"] = base::json_or_null(arrival_ts_ms);
  row["injected_ts_ms"] = base::json_or_null(injected_ts_ms);
  row["ack_ts_ms"] = base::json_or_null(ack_ts_ms);
  row["planning_ms"] = base::json_or_null(planning_ms);
  row["native_insert_ms"] = base::json_or_null(native_insert_ms);
  row["tail_restore_ms"] = base::json_or_null(tail_restore_ms);
  row["dispatch_to_emit_ms"] = base::json_or_null(delta(emit_ts_ms, dispatch_ts_ms));
  row["emit_to_arrival_ms"] = base::json_or_null(delta(arrival_ts_ms, emit_ts_ms));
  // This span contains the emit-to-arrival one, so the two must not be added. With emission at
  // 1000, arrival at 1040 and injection at 1100 they are 100 and 40.
  row["emit_to_injected_ms"] = base::json_or_null(delta(injected_ts_ms, emit_ts_ms));
  return row;
}

std::vector<std::string> TurnTiming::commit_ids() const {
  std::vector<std::string> ids;
  ids.reserve(commits.size());
  for (const CommitTiming& c : commits) ids.push_back(c.commit_id);
  return ids;
}

// Same order and length as `commit_ids`, so equal positions in the two lists describe the same
// commit.
std::vector<std::string> TurnTiming::boundary_kinds() const {
  std::vector<std::string> kinds;
  kinds.reserve(commits.size());
  for (const CommitTiming& c : commits) kinds.push_back(c.boundary_kind);
  return kinds;
}

std::int64_t TurnTiming::word_count() const {
  std::int64_t total = 0;
  for (const CommitTiming& c : commits) total += c.word_count;
  return total;
}

bool TurnTiming::max_age_cut() const {
  // An exact comparison, which relies on `boundary_kind` being stored already in lower case. A
  // turn without commits gives false.
  return std::any_of(commits.begin(), commits.end(),
                     [](const CommitTiming& c) { return c.boundary_kind == turn_timing::MAX_AGE_BOUNDARY; });
}

std::optional<std::u32string> TurnTiming::injected_text() const {
  // Stays absent until some commit has text, so a turn with nothing injected reports null edit
  // counts instead of counting the whole final as inserted.
  std::optional<std::u32string> joined;
  for (const CommitTiming& c : commits) {
    if (!c.text || c.text->empty()) continue;
    const std::u32string_view piece = base::unicode::strip(*c.text);
    if (joined) {
      joined->push_back(U' ');
      joined->append(piece);
    } else {
      joined.emplace(piece);
    }
  }
  return joined;
}

std::optional<std::int64_t> TurnTiming::screen_ts_ms() const {
  std::optional<std::int64_t> latest;
  for (const CommitTiming& c : commits) {
    // Takes the maximum, not the last entry, because dispatch order need not be the order of the
    // stamps. Commits without a stamp are passed over: 1200, absent, 1150 gives 1200.
    if (c.injected_ts_ms && (!latest || *c.injected_ts_ms > *latest)) latest = c.injected_ts_ms;
  }
  return latest;
}

// The pointer goes into the `commits` vector, so adding or removing commits can invalidate it.
CommitTiming* TurnTiming::commit(std::string_view commit_id) {
  for (CommitTiming& c : commits) {
    if (c.commit_id == commit_id) return &c;
  }
  return nullptr;
}

const CommitTiming* TurnTiming::commit(std::string_view commit_id) const {
  // Casting const away is sound here because the other overload only reads, and the result is
  // const again.
  return const_cast<TurnTiming*>(this)->commit(commit_id);
}

base::Json TurnTiming::to_row() const {
  using turn_timing::delta;
  using turn_timing::word_edit_count;
  // Both views are recomputed on every call, so they are taken once and reused below.
  const std::optional<std::u32string> injected = injected_text();
  const std::optional<std::int64_t> screen = screen_ts_ms();
  Json commit_rows = Json::array();
  for (const CommitTiming& c : commits) commit_rows.push_back(c.to_row());

  Json row = Json::object();
  row["event"] = std::string(turn_timing::TURN_TIMING_EVENT);
  row["session_id"] = session_id;
  row["turn_order"] = base::json_or_null(turn_order);
  row["commit_mode"] = base::json_or_null(commit_mode);
  row["force_policy"] = base::json_or_null(force_policy);
  row["turn_protocol_v2"] = base::json_or_null(turn_protocol_v2);
  row["confirm_turn_head"] = base::json_or_null(confirm_turn_head);
  row["stt_model"] = base::json_or_null(stt_model);
  row["medical_mode"] = base::json_or_null(medical_mode);
  row["turn_lifecycle_telemetry"] = base::json_or_null(turn_lifecycle_telemetry);
  row["head_warmup_held_words"] = base::json_or_null(head_warmup_held_words);
  row["speech_end_ts_ms"] = base::json_or_null(speech_end_ts_ms);
  row["hard_pause_ts_ms"] = base::json_or_null(hard_pause_ts_ms);
  row["request_rx_ts_ms"] = base::json_or_null(request_rx_ts_ms);
  row["request_reason"] = base::json_or_null(request_reason);
  row["force_sent_ts_ms"] = base::json_or_null(force_sent_ts_ms);
  row["force_state"] = base::json_or_null(force_state);
  row["first_partial_ts_ms"] = base::json_or_null(first_partial_ts_ms);
  row["last_partial_ts_ms"] = base::json_or_null(last_partial_ts_ms);
  row["partial_count"] = partial_count;
  row["eot_ts_ms"] = base::json_or_null(eot_ts_ms);
  row["first_emit_ts_ms"] = base::json_or_null(first_emit_ts_ms);
  row["last_emit_ts_ms"] = base::json_or_null(last_emit_ts_ms);
  row["screen_ts_ms"] = base::json_or_null(screen);
  row["force_to_eot_ms"] = base::json_or_null(force_to_eot_ms);
  row["force_reason"] = base::json_or_null(force_reason);
  row["turn_open_ms"] = base::json_or_null(turn_open_ms);
  row["request_to_report_ms"] = base::json_or_null(request_to_report_ms);
  row["report_to_force_ms"] = base::json_or_null(report_to_force_ms);
  row["speech_end_to_eot_ms"] = base::json_or_null(delta(eot_ts_ms, speech_end_ts_ms));
  // Measured to the last emission, so it covers the whole turn and not its first piece.
  row["speech_end_to_emit_ms"] = base::json_or_null(delta(last_emit_ts_ms, speech_end_ts_ms));
  row["speech_end_to_screen_ms"] = base::json_or_null(delta(screen, speech_end_ts_ms));
  row["hard_pause_to_eot_ms"] = base::json_or_null(delta(eot_ts_ms, hard_pause_ts_ms));
  row["request_to_eot_ms"] = base::json_or_null(delta(eot_ts_ms, request_rx_ts_ms));
  row["force_sent_to_eot_ms"] = base::json_or_null(delta(eot_ts_ms, force_sent_ts_ms));
  row["first_partial_to_eot_ms"] = base::json_or_null(delta(eot_ts_ms, first_partial_ts_ms));
  row["eot_to_emit_ms"] = base::json_or_null(delta(last_emit_ts_ms, eot_ts_ms));
  row["eot_to_screen_ms"] = base::json_or_null(delta(screen, eot_ts_ms));
  row["commit_count"] = static_cast<std::int64_t>(commits.size());
  row["commit_ids"] = text_list(commit_ids());
  row["word_count"] = word_count();
  row["boundary_kinds"] = text_list(boundary_kinds());
  row["max_age_cut"] = max_age_cut();
  row["commits"] = std::move(commit_rows);
  // This count was split at white space, so it can differ from the number of words compared below:
  // "well - done" is 3 here but 2 for `words`.
  row["final_word_count"] = base::json_or_null(final_word_count);
  // The injected and final texts are each compared twice: they are split
  // into words once, all four texts under one numbering.
  turn_timing::WordIds ids;
  const std::vector<std::uint32_t> injected_words = ids.of(injected);
  const std::vector<std::uint32_t> final_words = ids.of(final_text);
  const auto edits = [](const std::optional<std::u32string>& before, const std::vector<std::uint32_t>& before_words,
                        const std::optional<std::u32string>& after, const std::vector<std::uint32_t>& after_words) {
    // The optionals decide, not the id lists, since an absent text also has an empty list. Without
    // this check an absent injected text against a five-word final would read as 5 edits instead
    // of null.
    return before && after ? std::optional<std::int64_t>(word_edit_count(before_words, after_words)) : std::nullopt;
  };
  row["streamed_vs_final_word_edits"] =
      base::json_or_null(edits(streamed_text, ids.of(streamed_text), final_text, final_words));
  row["injected_vs_final_word_edits"] = base::json_or_null(edits(injected, injected_words, final_text, final_words));
  row["reconcile_word_edits"] =
      base::json_or_null(edits(injected, injected_words, reconcile_text, ids.of(reconcile_text)));
  row["reconcile"] = base::json_or_null(reconcile);
  row["reconcile_replaced_words"] = base::json_or_null(reconcile_replaced_words);
  row["reconcile_emit_ts_ms"] = base::json_or_null(reconcile_emit_ts_ms);
  row["reconcile_applied_ts_ms"] = base::json_or_null(reconcile_applied_ts_ms);
  row["eot_to_reconcile_applied_ms"] = base::json_or_null(delta(reconcile_applied_ts_ms, eot_ts_ms));
  return row;
}

}  // namespace corvane
