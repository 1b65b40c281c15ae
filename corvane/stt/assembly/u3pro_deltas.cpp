/*
 * Derives the text to append from frames that each carry the whole turn so far. When final_text is
 * present and text dedup is off, that text only grows, and a count of released words marks where
 * the new part starts. Otherwise the new part is found by anchoring on the recently emitted words.
 * Partials withhold words that may still change or become a command, and the end-of-turn frame
 * releases the rest. The state carries over between frames, so they must be handled in order. When
 * a stream stops without a final, holdback_flush_frame builds one from the last stored transcript.
 */
#include "corvane/stt/assembly/u3pro_deltas.h"

#include <algorithm>
#include <array>
#include <set>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/stt/assembly/anchoring_fallback.h"
#include "corvane/stt/assembly/suffix_anchor.h"
#include "corvane/stt/assembly/transcript_hygiene.h"
#include "corvane/stt/assembly/turn_metadata.h"
#include "corvane/text/text_folding.h"

namespace corvane::assembly {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt");
  return log;
}

std::string turn_text(std::optional<std::int64_t> turn) {
  return turn ? std::to_string(*turn) : std::string(base::kNoneText);
}

Words folded_words(std::span<const std::u32string> words) {
  Words out;
  out.reserve(words.size());
  for (const auto& word : words) out.push_back(folded_letters(word));
  return out;
}

// Tells the trackers which of the released words belong to command phrases, so that these are
// exempt from judgement.
void record_word_standings(std::span<const std::u32string> new_words, std::span<const std::u32string> authoritative,
                           std::span<const CommandPhrase> dedup_phrases, TurnWordTrackers& trackers) {
  const PhraseFreeWords outside = strip_command_phrase_occurrences(new_words, dedup_phrases);
  std::set<std::size_t> command_offsets;
  // Walks the kept indices alongside all positions and collects the gaps, which needs the indices
  // in ascending order. Five words with kept indices 0, 3 and 4 give the offsets 1 and 2.
  for (std::size_t i = 0, k = 0; i < new_words.size(); ++i) {
    if (k < outside.indices.size() && outside.indices[k] == i)
      ++k;
    else
      command_offsets.insert(i);
  }
  trackers.extend(norm_words(new_words), norm_words(authoritative), command_offsets);
}

// Drops the oldest words from the front once the limit is passed, so the tail stays bounded over a
// long session.
void append_to_tail(Words& tail, std::span<const std::u32string> words) {
  tail.insert(tail.end(), words.begin(), words.end());
  if (tail.size() > U3PRO_RECENT_TAIL_WORDS)
    tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(tail.size() - U3PRO_RECENT_TAIL_WORDS));
}

}  // namespace

// The whole name must match, including case; a longer name that merely starts with a listed one is
// not in the family.
bool is_u3pro_family_model(std::string_view model) {
  static constexpr std::array<std::string_view, 5> kFamily = {
      "u3-rt-pro", "universal-3-5-pro", "universal-3-6-pro", "assemblyai-stt-3-7-realtime",
      "assemblyai-stt-3-7-realtime-agent"};
  return std::find(kFamily.begin(), kFamily.end(), model) != kFamily.end();
}

std::u32string u3pro_source_text(const TextDeltaFrame& frame, const U3ProSettings& settings) {
  if (settings.text_dedup_enabled) return frame.text;
  // A null final_text gives an empty transcript, not the revisable text: the caller treats this
  // frame as append-only, and revisable words would break its count.
  if (frame.has_final_text) return frame.final_text.value_or(std::u32string());
  return frame.text;
}

bool streamed_words_still_prefix(std::span<const std::u32string> emitted,
                                 std::span<const std::u32string> authoritative) {
  // A transcript shorter than what was streamed counts as a rewrite, even if all its words agree.
  if (authoritative.size() < emitted.size()) return false;
  for (std::size_t i = 0; i < emitted.size(); ++i)
    if (norm_word(emitted[i]) != norm_word(authoritative[i])) return false;
  return true;
}

std::optional<std::u32string> handle_text_delta_u3pro(const TextDeltaFrame& frame, const U3ProSettings& settings,
                                                       const AssemblyWordTables& tables, AssemblyDeltaState& state,
                                                       const DeltaLogContext& log) {
  const auto turn_order = frame.turn_order;
  const bool end_of_turn = frame.end_of_turn;
  const bool has_stable_prefix = frame.has_final_text && !settings.text_dedup_enabled;
  // The flag stays set for later, when holdback_flush_frame must know which kind of frame to
  // build.
  if (has_stable_prefix) state.u3pro_saw_final_text = true;

  const std::u32string raw_transcript = u3pro_source_text(frame, settings);
  if (settings.debug_partials) {
    logger().info("{} U3 frame: turn={} eot={} chars={} words={} final_text_present={} released_words={}",
                  log.log_prefix, turn_text(turn_order), base::bool_text(end_of_turn), raw_transcript.size(),
                  split_words(raw_transcript).size(), base::bool_text(frame.has_final_text),
                  state.released_turn_words);
  }
  std::u32string transcript = strip_speaker_labels(raw_transcript);
  // The recogniser's own words matter only for the turn-replace bookkeeping.
  const Words authoritative =
      settings.turn_replace_enabled ? split_words(strip_speaker_labels(frame.text)) : Words{};

  // Split here because the transcript is moved into the state just below.
  const Words raw_words = split_words(transcript);
  // A blank frame leaves the last stored transcript in place, so its held words can still be
  // flushed.
  if (!base::unicode::strip(transcript).empty()) {
    state.last_u3pro_partial_text = std::move(transcript);
    state.last_u3pro_partial_turn = turn_order;
  }

  // A frame without a turn number is treated as part of the current turn. The switch comes before
  // any per-turn record below is read or filled.
  const bool is_new_turn = turn_order && turn_order != state.turn_order;
  if (is_new_turn) {
    state.turn_order = turn_order;
    state.start_turn();
  }

  // This runs before the frame's own words are released, so a partial judges only words from
  // earlier frames.
  if (settings.turn_replace_enabled && !end_of_turn) {
    state.trackers->judge(norm_words(authoritative));
    state.trackers->observe(folded_words(authoritative));
  }
  // Once the flag is set the comparison is skipped, which also keeps the log line from repeating.
  // Final frames are checked too.
  if (settings.turn_replace_enabled && !state.emitted_turn_words.empty() && !authoritative.empty() &&
      !state.turn_revised && !streamed_words_still_prefix(state.emitted_turn_words, authoritative)) {
    state.turn_revised = true;
    logger().info("{} U3-Pro turn {} revised upstream after {} streamed words", log.log_prefix, turn_text(turn_order),
                  state.emitted_turn_words.size());
  }

  // A repeated final releases nothing. The test for a present number matters because two absent
  // ones would compare equal.
  if (end_of_turn && turn_order && turn_order == state.finalized_turn) return std::nullopt;

  std::span<const std::u32string> candidate(raw_words);
  if (end_of_turn) {
    candidate = candidate.subspan(leaked_lead_words(raw_words, tables.newline));
    state.finalized_turn = turn_order;
    // A final with text was stored above under its own turn, so a mismatch means that this final
    // was blank. The older transcript is dropped so that a later stop does not flush it.
    if (state.last_u3pro_partial_turn != turn_order) {
      state.last_u3pro_partial_text.clear();
      state.last_u3pro_partial_turn.reset();
    }
    log_turn_end(log.log_prefix, frame, turn_order, candidate.size(), state);
  } else {
    // The cuts below apply in turn. A final_text of 9 words with a possible command at index 4
    // leaves 4 words, and a glued sentence end in the word at index 2 leaves 2. The fixed holdback
    // is only for revisable text, as final_text is append-only.
    const auto hold = first_command_hold_index(raw_words, tables.hold_tables());
    std::size_t stable_end = raw_words.size();
    if (!has_stable_prefix) {
      if (raw_words.size() <= U3PRO_PARTIAL_HOLDBACK_WORDS) return std::nullopt;
      stable_end = raw_words.size() - U3PRO_PARTIAL_HOLDBACK_WORDS;
    }
    if (hold) stable_end = std::min(stable_end, *hold);
    candidate = candidate.first(stable_end);
    // Only partials are cut at a glued sentence end; a final frame releases such words as they
    // are.
    candidate = candidate.first(glued_punct_word_limit(candidate));
    if (candidate.empty()) return std::nullopt;
  }

  // Declared outside the branches because new_words may point into it until the delta is built.
  Words anchored;
  std::span<const std::u32string> new_words;
  if (has_stable_prefix) {
    // With 5 words released, a candidate of 8 gives its last 3. The size test keeps subspan in
    // range when the candidate is shorter than the count.
    if (candidate.size() > state.released_turn_words) new_words = candidate.subspan(state.released_turn_words);
  } else {
    if (!settings.text_dedup_enabled && !state.logged_missing_final_text) {
      state.logged_missing_final_text = true;
      logger().info("{} U3-Pro frame missing final_text \u2014 using suffix anchoring (older proxy) [session={}]",
                    log.log_prefix, log.session_id);
    }
    anchored = continuation_by_anchoring(
        candidate, is_new_turn,
        AnchoringContext{state.recent_tail, state.emitted_turn_words, state.turn_revised, tables.dedup_cmd_phrases});
    new_words = anchored;
  }
  if (new_words.empty()) return std::nullopt;
  // This is a position in the whole turn, not a sum of emitted words, so the candidate's size is
  // taken even when anchoring returned fewer words. The maximum keeps a shorter transcript from
  // moving it back and releasing words twice.
  state.released_turn_words = std::max(state.released_turn_words, candidate.size());

  // The tail serves anchoring only; the counting route does not need it.
  if (!has_stable_prefix) append_to_tail(state.recent_tail, new_words);
  if (settings.turn_replace_enabled) {
    state.emitted_turn_words.insert(state.emitted_turn_words.end(), new_words.begin(), new_words.end());
    // The words are checked against this same frame's transcript, so a word that it does not
    // support can be noticed at release.
    record_word_standings(new_words, authoritative, tables.dedup_cmd_phrases, *state.trackers);
  }
  return spaced_delta(new_words);
}

// The result has the shape of a provider's end-of-turn frame, so handling it like one releases the
// held words. There is none when nothing is stored.
std::optional<base::Json> holdback_flush_frame(bool u3pro_model, const AssemblyDeltaState& state,
                                               const DeltaLogContext& log) {
  if (!u3pro_model) return std::nullopt;
  const std::u32string_view text = base::unicode::strip(state.last_u3pro_partial_text);
  if (text.empty()) return std::nullopt;
  const auto turn = state.last_u3pro_partial_turn;
  // The turn's own final already released its held words, so a flush would only repeat them.
  if (turn && turn == state.finalized_turn) return std::nullopt;
  logger().info("{} flushing U3-Pro holdback on stop (turn={} chars={} words={} stable_prefix={})", log.log_prefix,
                turn_text(turn), text.size(), split_words(text).size(), base::bool_text(state.u3pro_saw_final_text));
  base::Json frame = base::Json::object();
  const std::string stored = base::u32_to_utf8(state.last_u3pro_partial_text);
  frame["text"] = stored;
  frame["turn_order"] = turn ? base::Json(*turn) : base::Json(nullptr);
  frame["end_of_turn"] = true;
  // Without this key the frame would take the anchoring route, whose tail the counting route never
  // fills. Both keys carry the same text, so the released count still fits.
  if (state.u3pro_saw_final_text) frame["final_text"] = stored;
  return frame;
}

}  // namespace corvane::assembly
