#pragma once
// The last text stage of a commit before it is typed: `process` repairs the
// commit against the text already typed (the injected tail), decides how it
// meets that text (its back-delete and prefix action), and says what the
// tail will read once the commit is on screen.
//
// The processor also keeps that tail in step with the screen between
// commits (caret readings, tail synchronisations), as the caret context
// drives it through `InjectedTailPort`.
//
// Not thread-safe and holds no lock: every call, `process` and each tail
// write alike, runs on the engine's event loop, one commit at a time in
// emit order. With a loop check set, a call from anywhere else throws
// std::logic_error and changes nothing.
//
// The tail changes only when the caller says the commit was handed on
// (`record_emitted`): `process` returns the new tail with its result, so a
// commit that fails to go out leaves the tail, and every back-delete
// computed against it, as they were.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/commit/caret_context_sync.h"
#include "corvane/records/models.h"

namespace corvane {

class RegexFormatter;

// The outcome of `process` for a commit that is to be typed.
struct PostProcessResult {
  // The commit given to `process`, rewritten in place; never null.
  InjectCommit* commit = nullptr;
  // The final text with its command positions.
  FormattedText final_formatted = {};
  // The number of the numbered-list item the commit opens at a line start.
  std::optional<std::int64_t> literal_list_item_number = {};
  // What the processor holds once the commit is typed: the tail after the
  // commit's back-delete and text (at most 600 characters), and the two
  // last-commit flags.
  std::u32string injected_tail = {};
  bool trailing_punct_is_command = false;
  bool is_command = false;

  bool operator==(const PostProcessResult&) const = default;
};

// True when `caret_body` (case-folded, without whitespace) ends with the
// last 8 characters of `tail` (the same way); an empty anchor answers true.
// A caret reading taken before the last commit's back-delete has not.
bool caret_has_caught_up(std::u32string_view caret_body, std::u32string_view tail);

class CommitPostProcessor final : public InjectedTailPort {
 public:
  // The re-format of a commit's text with the text before it as context.
  using Reformatter = std::function<FormattedText(std::u32string_view text, std::u32string_view preceding_text)>;
  // Whether a dictated numbered list is open right now.
  using NumberedListActive = std::function<bool()>;
  // Whether the caller runs on the engine's event loop.
  using LoopCheck = std::function<bool()>;

  // Re-formats with `formatter` (which must outlive the processor),
  // skipping the personal dictionary and the filler strip that the commit's
  // first pass already ran.
  explicit CommitPostProcessor(const RegexFormatter& formatter, NumberedListActive numbered_list_active = {});
  explicit CommitPostProcessor(Reformatter reformat, NumberedListActive numbered_list_active = {});

  // From now on `process` and every tail write must run where `on_loop`
  // answers true.
  void set_loop_check(LoopCheck on_loop) { on_loop_ = std::move(on_loop); }

  const std::u32string& injected_tail() const { return injected_tail_; }
  bool last_commit_trailing_punct_is_command() const { return last_commit_trailing_punct_is_command_; }
  bool last_commit_is_command() const { return last_commit_is_command_; }
  bool has_processed_commit() const override { return has_processed_commit_; }

  // Verbatim dictation: the speaker voices every mark. Set by the engine at
  // each session start.
  bool no_auto_punctuation = false;
  // The recogniser punctuates its own sentences. Set by the engine when the
  // recognition mode is chosen.
  bool stream_punctuation_is_authoritative = false;

  // Session counters for the statistics, keyed by mark (UTF-8; the empty
  // text counts a blank) or by outcome name.
  std::map<std::string, std::int64_t> pause_punct_stripped;
  std::int64_t pause_period_restored = 0;
  // Commits led with a connecting mark carried over a cut, keyed by mark,
  // marks in the order they were first counted. A stopped press's
  // statistics block holds these very counts, so `reset` starts new ones
  // instead of emptying them.
  using MarkCounts = std::vector<std::pair<std::string, std::int64_t>>;
  std::shared_ptr<MarkCounts> seam_mark_prepended = std::make_shared<MarkCounts>();
  std::map<std::string, std::int64_t> boundary_decisions;

  // Back to a new session: no tail, no commit processed, counters empty
  // (the seam-mark counts as a new map).
  // The two mode flags stay.
  void reset();
  // The last 600 characters of `text` become the tail, so that a new press
  // continues the clause still on screen.
  void restore_prior_hold_tail(std::u32string_view text) override;
  // Copies a sentence stop, colon or line break that the user typed at the
  // caret onto the tail, once the reading has caught up with the tail.
  void absorb_caret_terminator(std::u32string_view caret_before) override;
  // The owner's direct write (a tail synchronisation); the last 600
  // characters are kept.
  void set_injected_tail(std::u32string tail) override;

  // Rewrites `commit` in place and returns the result to emit, or none when
  // the commit is to be dropped. Nothing of the processor's tail or
  // last-commit state changes here. A failing re-format falls back to the
  // unformatted text; any other failure propagates.
  std::optional<PostProcessResult> process(InjectCommit& commit, std::int64_t buffer_age_ms = 0);
  // The commit of `result` was handed on for typing: its tail and flags
  // become the processor's. `last_word_completion` is what the pre-inject
  // hop appended to that commit's last word ("sion" when it made
  // "hyperten" into "hypertension"), empty when it completed none; only
  // those letters are ever stripped from the start of the next commit.
  void record_emitted(const PostProcessResult& result, std::u32string last_word_completion = {});
  const std::u32string& last_word_completion() const { return last_word_completion_; }

  // One more same-line boundary decision of `outcome`.
  void count_boundary(std::string_view outcome);

  // `prev_text` as it reads once the commit's back-delete has run.
  static std::u32string tail_after_delete(std::u32string_view prev_text, const InjectCommit& commit);
  // A sentence stop the stream wrote is a real boundary: the stream is
  // authoritative and the speaker does not voice every mark.
  bool stream_sentence_punct_is_real() const { return stream_punctuation_is_authoritative && !no_auto_punctuation; }

  // The re-format of `text`; a formatter failure is logged and gives the
  // text itself without command positions.
  FormattedText format_with_fallback(std::u32string_view text, std::u32string_view preceding_text = {}) const;
  bool numbered_list_is_open() const { return numbered_list_active_ && numbered_list_active_(); }
  std::u32string normalize_leading_numbered_list_marker(std::u32string_view prev_tail, std::u32string_view text) const;

 private:
  // The values the stages of one `process` call share.
  struct Work {
    std::u32string prev_tail;
    std::u32string raw_text;
    std::u32string current_text;
    std::set<std::int64_t> command_positions;
    FormattedText curr_formatted;
    std::optional<std::int64_t> literal_list_item_number;
    bool has_line_break = false;
    bool unit_join = false;
    bool rate_join = false;
    bool notation_join = false;
    bool over_join = false;
  };

  // Re-format and cross-commit stitching.
  Work reformat_and_stitch(InjectCommit& commit) const;
  // Recogniser artifacts at the commit's edges; false when the commit is
  // dropped.
  bool clean_up(InjectCommit& commit, Work& work);
  // How the commit meets the typed text; false when the commit is dropped.
  bool join_seam(InjectCommit& commit, Work& work);
  // Every unvoiced em dash goes, counted under the dash.
  void strip_recognizer_em_dashes(const InjectCommit& commit, Work& work);
  // The deterministic same-line boundary tiers, counted by outcome.
  std::u32string resolve_same_line_boundary(const InjectCommit& commit, std::u32string_view prev_text,
                                            std::u32string_view final_text);
  // The closing stage: the commit's final fields and the result.
  PostProcessResult close(InjectCommit& commit, Work& work, std::int64_t buffer_age_ms) const;
  // The tail once `commit` (its final text set) is typed after it.
  std::u32string tail_after_commit(InjectCommit& commit, const Work& work) const;
  // The positions carried onto the current text when a step changed it.
  static void remap_onto_current(Work& work);
  // The formatted text rebuilt from the current text and positions.
  static void rebuild_formatted(Work& work);
  // Throws std::logic_error off the loop.
  void require_loop(const char* operation) const;

  Reformatter reformat_;
  NumberedListActive numbered_list_active_;
  LoopCheck on_loop_;
  std::u32string injected_tail_;
  bool last_commit_trailing_punct_is_command_ = false;
  bool last_commit_is_command_ = false;
  bool has_processed_commit_ = false;
  std::u32string last_word_completion_;
};

}  // namespace corvane
