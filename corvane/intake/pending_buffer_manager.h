#pragma once
// The one pending buffer in which recognised text accumulates between two
// commits. Every change of the buffer's words goes through the manager, and
// after each change it re-derives the buffer's corrected and formatted forms
// from the whole raw text: personal-dictionary phonetic correction, tagged
// formatting by the chunk formatter (the result of formatting the whole
// text, with the settled sentences' forms reused), and the removal of list
// sentinels,
// whose list commands it stages on the buffer as strings for the commit
// path. On commit it turns the buffer into an InjectCommit.
//
// No lock: the token intake appends while the dispatch scheduler builds
// commits. Every store therefore leaves the buffer complete: the sentinels
// are removed and their actions staged before the formatted text is stored,
// so a commit built at any moment never carries a raw sentinel.
//
// Buffer ages are measured on the injected monotonic clock; the buffer's
// wall-clock stamps stay for the records.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/commands/list_sentinels.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/monotonic_clock.h"
#include "corvane/intake/settled_tail_formatter.h"
#include "corvane/records/models.h"

namespace corvane {

class PendingBufferManager {
 public:
  // Whether the formatter's own personal-dictionary patterns would also
  // catch a word (RegexFormatter's dictionary probe). Without one, no
  // overlap is counted.
  using DictionaryProbe = std::function<bool(std::u32string_view word)>;

  // The formatter and the corrector are the engine's and outlive the
  // manager. Without a corrector no phonetic correction takes place.
  explicit PendingBufferManager(const RegexFormatter& formatter, PhoneticCorrector* phonetic_corrector = nullptr,
                                DictionaryProbe would_personal_dict_match = {}, MonotonicMsClock clock = {});

  // The buffer itself. The engine writes the fields the commit only copies,
  // the ambiguous positions, and at times the formatted text.
  PendingBuffer& pending() { return pending_; }
  const PendingBuffer& pending() const { return pending_; }

  // Empties the buffer (the session id stays) and forgets the words tested
  // for overlap.
  void reset();
  void set_session_id(std::string session_id) { pending_.session_id = std::move(session_id); }

  // Appends a recognised token (it brings its own separating space) and
  // refreshes every derived field; the formatted text of the whole buffer
  // (the buffer's own, valid until the buffer next changes).
  const FormattedText& append_token(std::u32string_view text, bool at_turn_end = false);
  void note_spoken_period() { pending_.spoken_period = true; }
  void note_turn_end() { pending_.at_turn_end = true; }
  // Removes the recogniser's trailing ".,;:!?" run from the raw text and
  // refreshes; the removed characters in their order, or "".
  std::u32string strip_trailing_stt_punct();
  // Adopts the recogniser's final words of the turn; the new formatted text.
  FormattedText replace_raw_text(std::u32string_view text);
  // Makes the buffer hold only the part about to be committed, formatted.
  void prepare_split_commit(std::u32string_view commit_part);
  // Fills a freshly reset buffer with the held-back tail of a split.
  void seed_held_back(std::u32string_view held_back, bool at_turn_end = false);

  // The commit of the buffer as it stands; the buffer is left unchanged
  // (the caller resets it). Without a boundary kind, MAX_AGE.
  InjectCommit build_commit(std::string session_id, std::optional<BoundaryKind> boundary_kind = std::nullopt,
                            std::int64_t emit_seq = 0);

  // The formatter's passes; a failure is logged under `source` and gives the
  // unformatted text.
  std::u32string format_plain(std::u32string_view text, std::string_view source) const;
  FormattedText format_tagged(std::u32string_view text, std::string_view source) const;

  // Replaces the stored plain text; the command positions stay where they
  // are and the closing-quote positions go.
  void update_formatted_text(std::u32string plain_text);

  // "actions_staged", "multi_sentinel_buffers", "leaked", in this order;
  // counted from construction, never reset.
  std::vector<std::pair<std::string, std::int64_t>> list_sentinel_stats() const;

  // Milliseconds since the buffer was opened and since text last entered
  // it, on the monotonic clock.
  std::int64_t age_ms() const;
  std::int64_t ms_since_last_append() const;
  // The same two moments as readings of that clock.
  std::int64_t opened_mono_ms() const { return opened_mono_ms_; }
  std::int64_t last_append_mono_ms() const { return last_append_mono_ms_; }

 private:
  // The staged form of one stretch of the formatted text, as it is
  // appended to `staged_`.
  struct StagedStretch {
    std::vector<std::string> actions;
    // In `staged_`, one a command.
    std::vector<std::int64_t> breaks;
    bool breaks_lost = false;
  };
  // The leading part of the formatted text whose staged form (at the start
  // of `staged_`) carries over to the next refresh while the formatter
  // keeps that part.
  struct StagedPrefix {
    std::size_t tagged_end = 0;
    std::size_t staged_end = 0;
    // Staged with the sentinels removed: the text held a list command.
    bool stripped = false;
    StagedStretch stretch;
  };

  // Formats `text` (reusing the sentences settled by earlier calls; on a
  // failure the whole text goes through format_tagged), stages and strips
  // its list sentinels, then stores the outcome (never a sentinel) in
  // regex_text and formatted.
  // `same_as_last`: how many leading characters of `text` are those of
  // the last refresh's text.
  void refresh(std::u32string_view text, std::string_view source, std::size_t same_as_last = 0);
  // refresh of phonetic_text, noting its stamp.
  void refresh_phonetic(std::string_view source, std::size_t same_as_last);
  // Fills `staged_` from `tagged`, whose first `kept` characters (and
  // their positions) the previous refresh's formatted text had too; how
  // many leading characters of `staged_` (with their positions) stayed as
  // they were.
  std::size_t consume_list_sentinels(const FormattedText& tagged, std::size_t kept);
  // Stores `staged_` in regex_text and formatted, of which the first
  // `kept` characters stayed as the last store left them.
  void store_staged(std::size_t kept);
  void stage_stretch(const FormattedText& tagged, std::size_t from, std::size_t to,
                     std::span<const LocatedListCommand> commands, bool strip, StagedStretch& into);
  // The corrector's pass over raw_text into phonetic_text (which may hold
  // the text of an earlier pass) and its confidence, or raw_text and 1.0
  // without a corrector. `raw_extends`: raw_text was only appended to since
  // the last pass. Sets how many leading characters of phonetic_text are
  // still those the last refresh formatted.
  double correct_raw_text(bool raw_extends, std::size_t& same_as_refreshed);
  void count_overlaps();
  // A buffer that was emptied since the last text entered it starts a new
  // buffer: its open time and its overlap set start again.
  void note_text_entering();

  const RegexFormatter& formatter_;
  PhoneticCorrector* phonetic_corrector_;
  DictionaryProbe would_personal_dict_match_;
  MonotonicMsClock clock_;
  PendingBuffer pending_;
  SettledTailFormatter tail_formatter_;
  // The formatted text with its sentinels staged, as last stored.
  FormattedText staged_;
  // The stamps regex_text and formatted bore after the last store, while
  // they hold the start of `staged_` that consume_list_sentinels reports
  // kept.
  struct StoredStamps {
    std::uint64_t regex_text = 0;
    std::uint64_t formatted = 0;
  };
  std::optional<StoredStamps> stored_stamps_;
  // The corrector's number for its last pass here, and the stamps raw_text
  // and phonetic_text bore after it.
  struct CorrectedStamps {
    std::uint64_t pass = 0;
    std::uint64_t raw_text = 0;
    std::uint64_t phonetic_text = 0;
  };
  CorrectedStamps corrected_;
  // phonetic_text's stamp when the last refresh formatted it; 0 when that
  // refresh formatted another text.
  std::uint64_t refreshed_phonetic_stamp_ = 0;
  StagedPrefix staged_prefix_;
  std::int64_t opened_mono_ms_ = 0;
  std::int64_t last_append_mono_ms_ = 0;
  std::int64_t sentinel_actions_staged_ = 0;
  std::int64_t multi_sentinel_buffers_ = 0;
  std::int64_t sentinel_leaks_ = 0;
  std::set<std::string> overlap_seen_;
  // The corrector's list whose entries overlap_seen_ was given, up to
  // `entries`.
  struct OverlapsWalked {
    std::uint64_t serial = 0;
    std::size_t entries = 0;
  };
  std::optional<OverlapsWalked> overlaps_walked_;
};

// `text` without the control characters that frame list sentinels (U+0002,
// U+0003, U+001F): recognised text can neither forge nor break a sentinel.
std::u32string without_sentinel_controls(std::u32string_view text);

}  // namespace corvane
