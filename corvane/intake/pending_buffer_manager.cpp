#include "corvane/intake/pending_buffer_manager.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <tuple>

#include "base/failure.h"
#include "base/log.h"
#include "base/regex.h"
#include "base/rewrite_trail.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/records/text_provenance.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.pending_buffer_manager");
  return log;
}

// The punctuation the recogniser may have put at the end of the buffer.
constexpr std::u32string_view kSttTrailingPunct = U".,;:!?";

// A run of that punctuation at the start of a line, with the spaces and
// tabs around it (the recogniser's comma after a list command's line break).
const base::Regex& leading_punct_after_newline_re() {
  static const base::Regex re(U"(\\n)[ \\t]*[.,;:!?]+[ \\t]*");
  return re;
}

// Any list sentinel anywhere in a text.
const base::Regex& sentinel_present_re() {
  static const base::Regex re(U"\\x{02}L[^\\x{03}]*\\x{03}");
  return re;
}

// Where each command's line break stands in `tagged`: the last line break
// before its sentinel with only blanks between, else the character just
// before it; -1 when the command opens the text.
std::vector<std::int64_t> list_break_sources(std::u32string_view tagged,
                                             const std::vector<LocatedListCommand>& located) {
  std::vector<std::int64_t> before;
  for (const LocatedListCommand& command : located) {
    auto at = static_cast<std::int64_t>(command.start) - 1;
    std::int64_t scan = at;
    while (scan >= 0 && (tagged[scan] == U' ' || tagged[scan] == U'\t')) --scan;
    if (scan >= 0 && (tagged[scan] == U'\n' || tagged[scan] == U'\r')) at = scan;
    before.push_back(at);
  }
  return before;
}

// Where those line breaks land in the stripped text; empty when any of
// them did not survive the stripping.
std::vector<std::int64_t> list_breaks(const std::vector<std::int64_t>& sources, const KeptStretches& kept) {
  std::vector<std::int64_t> out;
  for (const std::int64_t at : sources) {
    if (at < 0) {
      out.push_back(-1);
      continue;
    }
    const std::optional<std::int64_t> moved = kept.moved(at);
    if (!moved) return {};
    out.push_back(*moved);
  }
  return out;
}

std::string staged_list_text(const std::vector<std::string>& staged) {
  std::string out = "[";
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (i) out += ", ";
    out += base::repr_text(staged[i]);
  }
  return out + "]";
}

}  // namespace

std::u32string without_sentinel_controls(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c != U'\x02' && c != U'\x03' && c != U'\x1f') out.push_back(c);
  }
  return out;
}

PendingBufferManager::PendingBufferManager(const RegexFormatter& formatter, PhoneticCorrector* phonetic_corrector,
                                           DictionaryProbe would_personal_dict_match, MonotonicMsClock clock)
    : formatter_(formatter),
      phonetic_corrector_(phonetic_corrector),
      would_personal_dict_match_(std::move(would_personal_dict_match)),
      clock_(clock ? std::move(clock) : MonotonicMsClock(&steady_now_ms)),
      tail_formatter_(formatter) {
  opened_mono_ms_ = clock_();
  last_append_mono_ms_ = opened_mono_ms_;
}

void PendingBufferManager::reset() {
  pending_.reset();
  tail_formatter_.reset();
  overlap_seen_.clear();
  opened_mono_ms_ = clock_();
  last_append_mono_ms_ = opened_mono_ms_;
}

void PendingBufferManager::note_text_entering() {
  // The engine may also empty the buffer through `pending()`; the words
  // tested for overlap belong to the buffer that was emptied.
  if (pending_.raw_text.empty()) overlap_seen_.clear();
}

std::int64_t PendingBufferManager::age_ms() const { return clock_() - opened_mono_ms_; }

std::int64_t PendingBufferManager::ms_since_last_append() const { return clock_() - last_append_mono_ms_; }

// ---------------------------------------------------------------------------
// Buffer operations

FormattedText PendingBufferManager::append_token(std::u32string_view text, bool at_turn_end) {
  const std::u32string token = without_sentinel_controls(text);
  const bool opens = pending_.raw_text.empty();
  note_text_entering();
  const std::int64_t now = clock_();
  pending_.append(token, at_turn_end);
  if (opens) opened_mono_ms_ = now;
  last_append_mono_ms_ = now;
  std::tie(pending_.phonetic_text, pending_.phonetic_confidence) = corrected(pending_.raw_text);
  if (phonetic_corrector_) count_overlaps();
  refresh(pending_.phonetic_text, "stt_token");
  return *pending_.formatted;
}

std::u32string PendingBufferManager::strip_trailing_stt_punct() {
  std::u32string& raw = pending_.raw_text;
  std::size_t keep = raw.size();
  while (keep > 0 && kSttTrailingPunct.find(raw[keep - 1]) != std::u32string_view::npos) --keep;
  if (keep == raw.size()) return {};
  std::u32string removed = raw.substr(keep);
  raw.resize(keep);
  // The confidence of this pass is not the buffer's: the words are the same.
  pending_.phonetic_text = corrected(raw).first;
  refresh(pending_.phonetic_text, "punct_strip");
  return removed;
}

FormattedText PendingBufferManager::replace_raw_text(std::u32string_view text) {
  note_text_entering();
  const std::u32string words = without_sentinel_controls(text);
  pending_.raw_text = words;
  pending_.last_append_text = words;
  pending_.last_append_was_continuation = false;
  pending_.approx_word_count = count_pieces(words).alphanumeric;
  pending_.approx_char_count = static_cast<std::int64_t>(words.size());
  // Those indices pointed into the old text.
  pending_.ambiguous_command_positions = {};
  std::tie(pending_.phonetic_text, pending_.phonetic_confidence) = corrected(words);
  refresh(pending_.phonetic_text, "final_adopt");
  return *pending_.formatted;
}

void PendingBufferManager::prepare_split_commit(std::u32string_view commit_part) {
  note_text_entering();
  // The corrections tracked for the whole buffer are not this shorter
  // commit's.
  if (phonetic_corrector_) phonetic_corrector_->clear_pending_corrections();
  pending_.raw_text = std::u32string(commit_part);
  pending_.at_turn_end = false;
  refresh(commit_part, "max_age_split");
  pending_.approx_word_count = count_pieces(commit_part).alphanumeric;
  pending_.approx_char_count = static_cast<std::int64_t>(commit_part.size());
}

void PendingBufferManager::seed_held_back(std::u32string_view held_back, bool at_turn_end) {
  if (uc::strip(held_back).empty()) return;
  note_text_entering();
  pending_.raw_text = std::u32string(held_back);
  pending_.at_turn_end = at_turn_end;
  pending_.phonetic_text = std::u32string(held_back);
  refresh(held_back, "max_age_holdback");
  const std::int64_t wall = now_ms();
  pending_.opened_ts_ms = wall;
  pending_.last_append_ts_ms = wall;
  opened_mono_ms_ = clock_();
  last_append_mono_ms_ = opened_mono_ms_;
  pending_.approx_word_count = count_pieces(held_back).alphanumeric;
  pending_.approx_char_count = static_cast<std::int64_t>(held_back.size());
  pending_.last_append_was_continuation = false;
}

void PendingBufferManager::update_formatted_text(std::u32string plain_text) {
  if (pending_.formatted) {
    pending_.formatted = FormattedText{plain_text, pending_.formatted->command_positions, {}};
  }
  pending_.regex_text = std::move(plain_text);
}

// ---------------------------------------------------------------------------
// Correction, formatting and list sentinels

std::pair<std::u32string, double> PendingBufferManager::corrected(std::u32string_view text) {
  if (!phonetic_corrector_) return {std::u32string(text), 1.0};
  return phonetic_corrector_->correct_text_personal_only(text);
}

void PendingBufferManager::count_overlaps() {
  // The whole buffer is corrected again on every token, so the same
  // correction comes back each time; each uncorrected word counts once per
  // buffer.
  const auto corrections = phonetic_corrector_->last_corrections();
  if (!corrections) return;
  for (const PhoneticCorrectionEntry& entry : *corrections) {
    if (!overlap_seen_.insert(entry.original).second) continue;
    if (would_personal_dict_match_ && would_personal_dict_match_(base::utf8_to_u32(entry.original))) {
      phonetic_corrector_->record_regex_overlap();
    }
  }
}

FormattedText PendingBufferManager::format_tagged(std::u32string_view text, std::string_view source) const {
  try {
    return formatter_.format_tagged(text);
  } catch (...) {
    logger().error("Tagged formatter failed during {}; using unformatted text\n{}", source,
                   base::describe_failure(std::current_exception()));
    return FormattedText::from_plain(std::u32string(text));
  }
}

std::u32string PendingBufferManager::format_plain(std::u32string_view text, std::string_view source) const {
  try {
    return formatter_.format(text);
  } catch (...) {
    logger().error("Formatter failed during {}; using unformatted text\n{}", source,
                   base::describe_failure(std::current_exception()));
    return std::u32string(text);
  }
}

FormattedText PendingBufferManager::format_buffer(std::u32string_view text, std::string_view source) {
  try {
    return tail_formatter_.format_tagged(text);
  } catch (...) {
    // Formatted again as a whole, which logs the failure and falls back.
  }
  return format_tagged(text, source);
}

void PendingBufferManager::refresh(std::u32string_view text, std::string_view source) {
  FormattedText outcome = consume_list_sentinels(format_buffer(text, source));
  pending_.regex_text = outcome.text;
  pending_.formatted = std::move(outcome);
}

FormattedText PendingBufferManager::consume_list_sentinels(FormattedText tagged) {
  const std::vector<LocatedListCommand> commands = locate_commands(tagged.text);
  if (commands.empty()) {
    pending_.pending_list_actions = {};
    pending_.pending_list_breaks = {};
    return tagged;
  }
  base::RewriteTrail trail(tagged.text.size());
  std::u32string stripped;
  {
    const base::RewriteTrail::Recording recording(trail);
    stripped = leading_punct_after_newline_re().replace(strip_sentinels(tagged.text), U"\\1");
  }
  if (!trail.intact() || trail.size() != stripped.size()) {
    throw std::logic_error("the list sentinels' removal went unrecorded");
  }
  const KeptStretches kept(trail.kept());
  const auto staged_before = static_cast<std::int64_t>(pending_.pending_list_actions.size());
  std::vector<std::string> staged;
  staged.reserve(commands.size());
  for (const LocatedListCommand& command : commands) staged.push_back(command.command.staged());
  pending_.pending_list_actions = staged;
  pending_.pending_list_breaks = list_breaks(list_break_sources(tagged.text, commands), kept);
  const auto found = static_cast<std::int64_t>(commands.size());
  if (found > staged_before) sentinel_actions_staged_ += found - staged_before;
  if (found > 1 && staged_before <= 1) {
    ++multi_sentinel_buffers_;
    logger().info("Buffer carried {} list sentinels in one chunk: {}", found, staged_list_text(staged));
  }
  return FormattedText{std::move(stripped), kept.surviving(tagged.command_positions),
                       kept.surviving(tagged.closing_quote_positions)};
}

// ---------------------------------------------------------------------------
// Commit

InjectCommit PendingBufferManager::build_commit(std::string session_id, std::optional<BoundaryKind> boundary_kind,
                                                std::int64_t emit_seq) {
  std::vector<CorrectionDetail> phonetic_corrections;
  if (phonetic_corrector_) {
    for (const PhoneticCorrectionEntry& entry : phonetic_corrector_->flush_commit_outcomes()) {
      phonetic_corrections.push_back(CorrectionDetail{entry.original, entry.corrected, "phonetic"});
    }
  }

  // A buffer the formatter emptied on purpose (fillers only) commits
  // nothing; the raw words stand in only for a buffer never formatted.
  std::u32string final_text = pending_.regex_text;
  if (final_text.empty() && !pending_.formatted) final_text = pending_.raw_text;
  if (sentinel_present_re().contains(final_text)) {
    ++sentinel_leaks_;
    logger().warning("A list sentinel survived to the commit; scrubbing it (text length {})", final_text.size());
    final_text = strip_sentinels(final_text);
  }

  std::set<std::int64_t> ambiguous;
  for (std::int64_t p : pending_.ambiguous_command_positions) {
    if (p >= 0 && p < static_cast<std::int64_t>(final_text.size())) ambiguous.insert(p);
  }
  std::optional<FormattedText> formatted = pending_.formatted;
  if (formatted && !ambiguous.empty()) {
    std::set<std::int64_t> positions = formatted->command_positions;
    positions.insert(ambiguous.begin(), ambiguous.end());
    formatted = FormattedText{formatted->text, std::move(positions), {}};
  }

  InjectCommit commit;
  commit.session_id = std::move(session_id);
  commit.boundary_kind = boundary_kind.value_or(BoundaryKind::MAX_AGE);
  commit.char_count = static_cast<std::int64_t>(final_text.size());
  commit.word_count = count_pieces(final_text).pieces;
  commit.prefix_action = PrefixAction::KEEP_SPACE;
  commit.phonetic_corrections = std::move(phonetic_corrections);
  commit.status = CommitStatus::PENDING;
  commit.formatted = std::move(formatted);
  commit.is_command_produced = pending_.is_command_produced;
  commit.emit_seq = emit_seq;
  commit.spoken_period = pending_.spoken_period;
  commit.at_turn_end = pending_.at_turn_end;
  commit.pre_inject_status = pending_.pre_inject_status;
  commit.pre_inject_reason = pending_.pre_inject_reason;
  commit.pre_inject_mode = pending_.pre_inject_mode;
  commit.pre_inject_disable_verbatim = pending_.pre_inject_disable_verbatim;
  commit.pre_inject_user_message = pending_.pre_inject_user_message;
  commit.ambiguous_command_positions = std::move(ambiguous);
  commit.applied_leading_join =
      validated_applied_leading_join(std::u32string_view(final_text), std::string_view(pending_.applied_leading_join));
  commit.upstream_spellcheck = pending_.upstream_spellcheck;
  commit.final_text = std::move(final_text);
  return commit;
}

std::vector<std::pair<std::string, std::int64_t>> PendingBufferManager::list_sentinel_stats() const {
  return {{"actions_staged", sentinel_actions_staged_},
          {"multi_sentinel_buffers", multi_sentinel_buffers_},
          {"leaked", sentinel_leaks_}};
}

}  // namespace corvane
