#pragma once
// Turn timing records: one stamp sheet per recogniser turn (`TurnTiming`)
// with one sheet per commit cut for it (`CommitTiming`), and the two row
// formats built from them, the `turn.timing` row and its commit sub-rows.
// A row answers how long after the clinician stopped talking the turn's
// text was on the document, and what each stage did to it.
//
// Every stamp is wall-clock UTC milliseconds since the Unix epoch, taken on
// the same host as the app, so differences with the app's own stamps hold.
// A missing stamp is absent, and every difference that needs it is null.
//
// Rows carry no transcript text. The sheets keep the turn's words at four
// stages (streamed, the provider's final, injected, reconciled) only to
// count word edits between them.
//
// The records carry no lock: the tracker (turn_timing_tracker.h) reads and
// writes them under its own. The helpers keep no state and run anywhere.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

enum class BoundaryKind;
enum class PauseState;

namespace turn_timing {

inline constexpr std::string_view TURN_TIMING_EVENT = "turn.timing";
// How long after a sealed turn's latest emission its missing
// acknowledgements are waited for.
inline constexpr std::int64_t ACK_GRACE_MS = 2000;
// The most turns held at once after a token opened one.
inline constexpr std::size_t MAX_OPEN_TURNS = 32;
// The most sealed turns that may wait for their commits.
inline constexpr std::size_t MAX_SEALED_WAITING = 8;
// How many finished turn numbers are remembered, so that late tokens for
// them do not open a second sheet.
inline constexpr std::size_t REMEMBERED_FINISHED_TURNS = 64;

// The wire spellings of the pause states and the boundary kind the tracker
// compares with (values normalised by `state_value`).
inline constexpr std::string_view SPEAKING = "speaking";
inline constexpr std::string_view SOFT_PAUSE = "soft_pause";
inline constexpr std::string_view HARD_PAUSE = "hard_pause";
inline constexpr std::string_view MAX_AGE_BOUNDARY = "max_age";

// The tracker's default clock: wall-clock milliseconds since the epoch.
std::int64_t now_ms();

// `later` minus `earlier`, absent when either is or when the difference
// does not fit 64 bits; neither rounded nor clamped, so it may be negative.
std::optional<std::int64_t> delta(std::optional<std::int64_t> later, std::optional<std::int64_t> earlier);

// The words of `text` as the word-edit count sees them: runs that start with
// an ASCII letter or digit and go on over ASCII letters and digits and
// ' ’ - . / %, lower-cased, with .,;:!? stripped from both ends. Every other
// character (a non-ASCII letter too) ends a word.
std::vector<std::u32string> words(const std::optional<std::u32string>& text);

// Word-level inserts, deletes and substitutions that turn `before` into
// `after`, over the matching blocks of their `words`: each gap between
// blocks counts the larger of its two sides. Absent when either side is.
std::optional<std::int64_t> word_edit_count(const std::optional<std::u32string>& before,
                                            const std::optional<std::u32string>& after);

// The same count over word lists already split by `words`, so that a text
// compared more than once is split once.
std::int64_t word_edit_count(const std::vector<std::u32string>& before, const std::vector<std::u32string>& after);

// The words of several texts under one numbering, equal words with equal
// ids: a row compares four long texts without a string per word.
class WordIds {
 public:
  WordIds() = default;
  WordIds(const WordIds&) = delete;
  WordIds& operator=(const WordIds&) = delete;

  // The ids of `words(text)`, in order.
  std::vector<std::uint32_t> of(const std::optional<std::u32string>& text);

 private:
  std::deque<std::u32string> lowered_;  // the texts the keys view
  std::unordered_map<std::u32string_view, std::uint32_t> ids_;
};

// The same count over ids of one `WordIds`.
std::int64_t word_edit_count(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after);

// A pause state, report state or boundary kind as trimmed lower-case text;
// an enumeration gives its wire spelling; an empty text gives "".
std::string state_value(std::string_view state);
std::string state_value(PauseState state);
std::string state_value(BoundaryKind state);

}  // namespace turn_timing

// One commit's way from dispatch to the document.
struct CommitTiming {
  std::string commit_id = {};
  std::string boundary_kind = {};  // lower-case wire spelling
  std::int64_t word_count = 0;     // at dispatch, never below 0
  std::optional<std::int64_t> dispatch_ts_ms = {};
  // As dispatched, then as a later stage reports it, finally as emitted.
  // Never written to a row.
  std::optional<std::u32string> text = {};
  std::optional<std::int64_t> spellcheck_ms = {};
  std::optional<std::int64_t> spellcheck_changed = {};
  std::optional<std::string> spellcheck_source = {};  // "proxy", "socket", "proxy_unavailable", "http"
  std::optional<std::int64_t> pre_inject_ms = {};
  std::optional<std::string> pre_inject_status = {};
  std::optional<std::string> pre_inject_transport = {};
  // The hop's output when it changed the commit; only its presence reaches
  // the row.
  std::optional<std::u32string> pre_inject_text = {};
  std::optional<std::int64_t> postprocess_ms = {};
  std::optional<std::int64_t> gate_wait_ms = {};
  std::optional<std::int64_t> emit_ts_ms = {};  // T4
  std::optional<std::int64_t> arrival_ts_ms = {};
  // Stays absent for a commit the app dropped or diverted.
  std::optional<std::int64_t> injected_ts_ms = {};
  std::optional<std::int64_t> ack_ts_ms = {};
  std::optional<std::int64_t> planning_ms = {};
  std::optional<std::int64_t> native_insert_ms = {};
  std::optional<std::int64_t> tail_restore_ms = {};

  bool operator==(const CommitTiming&) const = default;

  // The 23-key sub-row.
  base::Json to_row() const;
};

// The stamp sheet of one recogniser turn.
struct TurnTiming {
  std::string session_id = {};
  std::optional<std::int64_t> turn_order = {};
  // The session's rollout arm.
  std::optional<std::string> commit_mode = {};
  std::optional<std::string> force_policy = {};
  std::optional<bool> turn_protocol_v2 = {};
  std::optional<bool> confirm_turn_head = {};
  std::optional<std::string> stt_model = {};
  std::optional<bool> medical_mode = {};
  std::optional<bool> turn_lifecycle_telemetry = {};
  std::optional<std::int64_t> head_warmup_held_words = {};
  std::optional<std::int64_t> speech_end_ts_ms = {};  // T0
  std::optional<std::int64_t> hard_pause_ts_ms = {};  // T1
  std::optional<std::int64_t> request_rx_ts_ms = {};  // T1'
  std::optional<std::string> request_reason = {};
  std::optional<std::int64_t> force_sent_ts_ms = {};  // T2
  std::optional<std::string> force_state = {};
  std::optional<std::int64_t> first_partial_ts_ms = {};
  std::optional<std::int64_t> last_partial_ts_ms = {};
  std::int64_t partial_count = 0;
  std::optional<std::int64_t> eot_ts_ms = {};  // T3
  // Vestrel's own legs, copied from the final frame.
  std::optional<std::int64_t> force_to_eot_ms = {};
  std::optional<std::string> force_reason = {};
  std::optional<std::int64_t> turn_open_ms = {};
  std::optional<std::int64_t> request_to_report_ms = {};
  std::optional<std::int64_t> report_to_force_ms = {};
  std::optional<std::u32string> streamed_text = {};  // never written to a row
  std::optional<std::u32string> final_text = {};     // never written to a row
  std::optional<std::int64_t> final_word_count = {};  // split at white space
  std::optional<std::int64_t> first_emit_ts_ms = {};
  std::optional<std::int64_t> last_emit_ts_ms = {};
  std::vector<CommitTiming> commits = {};  // in dispatch order
  std::optional<std::string> reconcile = {};  // "replaced" or "no_change"
  std::optional<std::int64_t> reconcile_replaced_words = {};
  std::optional<std::u32string> reconcile_text = {};  // never written to a row
  std::optional<std::int64_t> reconcile_emit_ts_ms = {};
  std::optional<std::int64_t> reconcile_applied_ts_ms = {};
  bool sealed = false;

  bool operator==(const TurnTiming&) const = default;

  // Views, computed on each read.
  std::vector<std::string> commit_ids() const;
  std::vector<std::string> boundary_kinds() const;  // one per commit
  std::int64_t word_count() const;                  // summed over the commits
  bool max_age_cut() const;
  // The commits' non-empty texts, each trimmed, joined with one blank.
  std::optional<std::u32string> injected_text() const;
  // T5: the latest document stamp among the commits.
  std::optional<std::int64_t> screen_ts_ms() const;
  // The first commit with that id, or null.
  CommitTiming* commit(std::string_view commit_id);
  const CommitTiming* commit(std::string_view commit_id) const;

  // The 53-key `turn.timing` row.
  base::Json to_row() const;
};

// A pause seen before the next turn's first token, kept for that turn.
struct PauseStamp {
  std::int64_t speech_end_ts_ms = 0;
  std::optional<std::int64_t> hard_pause_ts_ms = {};

  bool operator==(const PauseStamp&) const = default;
};

}  // namespace corvane
