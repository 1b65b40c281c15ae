#include "corvane/intake/pending_buffer_manager.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>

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

// Where the command whose sentinel starts at `start` has its line break in
// `tagged`: the last line break before the sentinel with only blanks
// between, else the character just before it; -1 when the command opens the
// text.
std::int64_t list_break_source(std::u32string_view tagged, std::size_t start) {
  auto at = static_cast<std::int64_t>(start) - 1;
  std::int64_t scan = at;
  while (scan >= 0 && (tagged[scan] == U' ' || tagged[scan] == U'\t')) --scan;
  if (scan >= 0 && (tagged[scan] == U'\n' || tagged[scan] == U'\r')) at = scan;
  return at;
}

bool is_ascii_alnum(char32_t c) { return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z'); }

// The last cut in (from, to] of `tagged` after which its sentinels' staging
// reads as the stagings of the two sides put together, else `from` (itself
// such a cut): a cut right after an ASCII letter or digit outside every
// sentinel, so that neither a sentinel nor a run of punctuation at a line
// start (which holds no letter) reaches across it, and a command after it
// finds its line break no further back than that character.
std::size_t staging_cut(std::u32string_view tagged, std::size_t from, std::size_t to) {
  std::size_t cut = from;
  bool in_sentinel = false;
  for (std::size_t i = from; i < to; ++i) {
    const char32_t c = tagged[i];
    if (c == U'\x02') in_sentinel = true;
    if (c == U'\x03') in_sentinel = false;
    if (!in_sentinel && is_ascii_alnum(c)) cut = i + 1;
  }
  return cut;
}

// Adds the positions of `from` in [begin, end), moved by `shift`.
void add_positions(const std::set<std::int64_t>& from, std::size_t begin, std::size_t end, std::int64_t shift,
                   std::set<std::int64_t>& into) {
  const auto stop = from.lower_bound(static_cast<std::int64_t>(end));
  for (auto it = from.lower_bound(static_cast<std::int64_t>(begin)); it != stop; ++it) {
    into.insert(into.end(), *it + shift);
  }
}

// Drops the text from `size` on and the positions there.
void truncate(FormattedText& formatted, std::size_t size) {
  formatted.text.resize(size);
  const auto cut = static_cast<std::int64_t>(size);
  formatted.command_positions.erase(formatted.command_positions.lower_bound(cut), formatted.command_positions.end());
  formatted.closing_quote_positions.erase(formatted.closing_quote_positions.lower_bound(cut),
                                          formatted.closing_quote_positions.end());
}

// Whether `formatted` opens with `text`, the start of `staged`, with the
// same positions in it.
bool same_up_to(const FormattedText& formatted, const FormattedText& staged, std::u32string_view text) {
  if (!uc::opens_with(formatted.text, text)) return false;
  const auto end = static_cast<std::int64_t>(text.size());
  const auto same_below = [end](const std::set<std::int64_t>& x, const std::set<std::int64_t>& y) {
    const auto x_end = x.lower_bound(end);
    const auto y_end = y.lower_bound(end);
    return std::equal(x.begin(), x_end, y.begin(), y_end);
  };
  return same_below(formatted.command_positions, staged.command_positions) &&
         same_below(formatted.closing_quote_positions, staged.closing_quote_positions);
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
  staged_prefix_ = StagedPrefix{};
  overlap_seen_.clear();
  overlaps_walked_.reset();
  opened_mono_ms_ = clock_();
  last_append_mono_ms_ = opened_mono_ms_;
}

void PendingBufferManager::note_text_entering() {
  // The engine may also empty the buffer through `pending()`; the words
  // tested for overlap belong to the buffer that was emptied.
  if (pending_.raw_text.empty()) {
    overlap_seen_.clear();
    overlaps_walked_.reset();
  }
}

std::int64_t PendingBufferManager::age_ms() const { return clock_() - opened_mono_ms_; }

std::int64_t PendingBufferManager::ms_since_last_append() const { return clock_() - last_append_mono_ms_; }

// ---------------------------------------------------------------------------
// Buffer operations

const FormattedText& PendingBufferManager::append_token(std::u32string_view text, bool at_turn_end) {
  const std::u32string token = without_sentinel_controls(text);
  const bool opens = pending_.raw_text.empty();
  note_text_entering();
  const std::int64_t now = clock_();
  const bool raw_extends = pending_.raw_text.stamp() == corrected_.raw_text;
  pending_.append(token, at_turn_end);
  if (opens) opened_mono_ms_ = now;
  last_append_mono_ms_ = now;
  std::size_t same_as_refreshed = 0;
  pending_.phonetic_confidence = correct_raw_text(raw_extends, same_as_refreshed);
  if (phonetic_corrector_) count_overlaps();
  refresh_phonetic("stt_token", same_as_refreshed);
  return *pending_.formatted.get();
}

std::u32string PendingBufferManager::strip_trailing_stt_punct() {
  const std::u32string& raw = pending_.raw_text;
  std::size_t keep = raw.size();
  while (keep > 0 && kSttTrailingPunct.find(raw[keep - 1]) != std::u32string_view::npos) --keep;
  if (keep == raw.size()) return {};
  std::u32string removed = raw.substr(keep);
  pending_.raw_text.resize(keep);
  // The confidence of this pass is not the buffer's: the words are the same.
  std::size_t same_as_refreshed = 0;
  correct_raw_text(false, same_as_refreshed);
  refresh_phonetic("punct_strip", same_as_refreshed);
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
  std::size_t same_as_refreshed = 0;
  pending_.phonetic_confidence = correct_raw_text(false, same_as_refreshed);
  refresh_phonetic("final_adopt", same_as_refreshed);
  return *pending_.formatted.get();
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
    pending_.formatted = FormattedText{plain_text, pending_.formatted.get()->command_positions, {}};
  }
  pending_.regex_text = std::move(plain_text);
}

// ---------------------------------------------------------------------------
// Correction, formatting and list sentinels

double PendingBufferManager::correct_raw_text(bool raw_extends, std::size_t& same_as_refreshed) {
  // With the stamps the last pass left, the corrector need not compare the
  // texts with what it kept of that pass.
  const bool as_refreshed =
      refreshed_phonetic_stamp_ != 0 && pending_.phonetic_text.stamp() == refreshed_phonetic_stamp_;
  same_as_refreshed = 0;
  if (!phonetic_corrector_) {
    pending_.phonetic_text = pending_.raw_text.str();
    return 1.0;
  }
  PhoneticCorrector::PassFollows follows;
  follows.pass = corrected_.pass;
  follows.text_extends = raw_extends;
  follows.out_as_written = pending_.phonetic_text.stamp() == corrected_.phonetic_text;
  const double confidence =
      phonetic_corrector_->correct_text_personal_only(pending_.raw_text, pending_.phonetic_text.edit(), follows);
  corrected_ = CorrectedStamps{follows.pass, pending_.raw_text.stamp(), pending_.phonetic_text.stamp()};
  if (as_refreshed) same_as_refreshed = follows.out_kept;
  return confidence;
}

void PendingBufferManager::count_overlaps() {
  // The whole buffer is corrected again on every token, so the same
  // correction comes back each time; each uncorrected word counts once per
  // buffer. The entries this set was given from a list the corrector
  // published just before are not looked at again.
  const PhoneticCorrector::PublishedCorrections published = phonetic_corrector_->published_corrections();
  if (!published.list) return;
  const PhoneticCorrector::Corrections& corrections = *published.list;
  std::size_t from = 0;
  if (overlaps_walked_ && published.serial == overlaps_walked_->serial) {
    from = overlaps_walked_->entries;
  } else if (overlaps_walked_ && published.serial == overlaps_walked_->serial + 1) {
    from = std::min(published.kept, overlaps_walked_->entries);
  }
  overlaps_walked_.reset();
  for (std::size_t i = from; i < corrections.size(); ++i) {
    const PhoneticCorrectionEntry& entry = corrections[i];
    if (!overlap_seen_.insert(entry.original).second) continue;
    if (would_personal_dict_match_ && would_personal_dict_match_(base::utf8_to_u32(entry.original))) {
      phonetic_corrector_->record_regex_overlap();
    }
  }
  overlaps_walked_ = OverlapsWalked{published.serial, corrections.size()};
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

void PendingBufferManager::refresh_phonetic(std::string_view source, std::size_t same_as_last) {
  refresh(pending_.phonetic_text, source, same_as_last);
  refreshed_phonetic_stamp_ = pending_.phonetic_text.stamp();
}

void PendingBufferManager::refresh(std::u32string_view text, std::string_view source, std::size_t same_as_last) {
  refreshed_phonetic_stamp_ = 0;
  FormattedText whole;
  const FormattedText* tagged = &whole;
  std::size_t kept = 0;
  try {
    tagged = &tail_formatter_.format_tagged(text, same_as_last);
    kept = tail_formatter_.kept_prefix();
  } catch (...) {
    // Formatted again as a whole, which logs the failure and falls back.
    whole = format_tagged(text, source);
  }
  store_staged(consume_list_sentinels(*tagged, kept));
}

void PendingBufferManager::store_staged(std::size_t kept) {
  // The buffer's copies still hold what the last store gave them while
  // they bear the stamps it left on them; with other stamps, someone wrote
  // them since, and they are compared. Where they still open with the
  // first `kept` characters, only their part after those is written again.
  const std::u32string_view kept_text = std::u32string_view(staged_.text).substr(0, kept);
  const bool text_as_stored = stored_stamps_ && pending_.regex_text.stamp() == stored_stamps_->regex_text;
  const bool formatted_as_stored = stored_stamps_ && pending_.formatted.stamp() == stored_stamps_->formatted;
  stored_stamps_.reset();
  if (text_as_stored || uc::opens_with(pending_.regex_text, kept_text)) {
    std::u32string& text = pending_.regex_text.edit();
    text.resize(kept);
    text.append(staged_.text, kept);
  } else {
    pending_.regex_text = staged_.text;
  }
  const std::optional<FormattedText>& stored = pending_.formatted.get();
  if (formatted_as_stored || (stored && same_up_to(*stored, staged_, kept_text))) {
    FormattedText& formatted = *pending_.formatted.edit();
    truncate(formatted, kept);
    formatted.text.append(staged_.text, kept);
    constexpr auto kToEnd = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    add_positions(staged_.command_positions, kept, kToEnd, 0, formatted.command_positions);
    add_positions(staged_.closing_quote_positions, kept, kToEnd, 0, formatted.closing_quote_positions);
  } else {
    pending_.formatted = staged_;
  }
  stored_stamps_ = StoredStamps{pending_.regex_text.stamp(), pending_.formatted.stamp()};
}

std::size_t PendingBufferManager::consume_list_sentinels(const FormattedText& tagged, std::size_t kept) {
  const std::u32string_view text = tagged.text;
  StagedPrefix& prefix = staged_prefix_;
  if (prefix.tagged_end > kept) prefix = StagedPrefix{};
  std::vector<LocatedListCommand> commands = locate_commands(text.substr(prefix.tagged_end));
  // Without a list command the text stays as it is; with one, all of it
  // is stripped.
  const bool strip = !prefix.stretch.actions.empty() || !commands.empty();
  if (prefix.tagged_end > 0 && prefix.stripped != strip) {
    prefix = StagedPrefix{};
    commands = locate_commands(text);
  }
  try {
    const std::size_t kept_staged = std::min(prefix.staged_end, staged_.text.size());
    truncate(staged_, prefix.staged_end);
    const std::size_t from = prefix.tagged_end;
    const std::size_t cut = staging_cut(text, from, std::min(kept, text.size()));
    const auto settling = std::partition_point(commands.begin(), commands.end(), [&](const LocatedListCommand& c) {
      return from + c.start < cut;
    });
    const auto after_cut = static_cast<std::size_t>(settling - commands.begin());
    // The stretch up to the cut joins the prefix; the rest is staged anew
    // on every refresh.
    stage_stretch(tagged, from, cut, std::span(commands).first(after_cut), strip, prefix.stretch);
    prefix.tagged_end = cut;
    prefix.staged_end = staged_.text.size();
    prefix.stripped = strip;
    for (auto it = settling; it != commands.end(); ++it) it->start -= cut - from;
    StagedStretch staged = prefix.stretch;
    stage_stretch(tagged, cut, text.size(), std::span(commands).subspan(after_cut), strip, staged);

    const auto staged_before = static_cast<std::int64_t>(pending_.pending_list_actions.size());
    const auto found = static_cast<std::int64_t>(staged.actions.size());
    if (found > staged_before) sentinel_actions_staged_ += found - staged_before;
    if (found > 1 && staged_before <= 1) {
      ++multi_sentinel_buffers_;
      logger().info("Buffer carried {} list sentinels in one chunk: {}", found, staged_list_text(staged.actions));
    }
    pending_.pending_list_actions = std::move(staged.actions);
    pending_.pending_list_breaks = staged.breaks_lost ? std::vector<std::int64_t>{} : std::move(staged.breaks);
    return kept_staged;
  } catch (...) {
    prefix = StagedPrefix{};
    throw;
  }
}

void PendingBufferManager::stage_stretch(const FormattedText& tagged, std::size_t from, std::size_t to,
                                         std::span<const LocatedListCommand> commands, bool strip,
                                         StagedStretch& into) {
  const std::u32string_view stretch = std::u32string_view(tagged.text).substr(from, to - from);
  const auto offset = static_cast<std::int64_t>(staged_.text.size());
  const auto shift = offset - static_cast<std::int64_t>(from);
  if (!strip) {
    staged_.text += stretch;
    add_positions(tagged.command_positions, from, to, shift, staged_.command_positions);
    add_positions(tagged.closing_quote_positions, from, to, shift, staged_.closing_quote_positions);
    return;
  }
  base::RewriteTrail trail(stretch.size());
  std::u32string stripped;
  {
    const base::RewriteTrail::Recording recording(trail);
    stripped = leading_punct_after_newline_re().replace(strip_sentinels(stretch), U"\\1");
  }
  if (!trail.intact() || trail.size() != stripped.size()) {
    throw std::logic_error("the list sentinels' removal went unrecorded");
  }
  const KeptStretches kept(trail.kept());
  staged_.text += stripped;
  const auto move_surviving = [&](const std::set<std::int64_t>& positions, std::set<std::int64_t>& out) {
    const auto stop = positions.lower_bound(static_cast<std::int64_t>(to));
    for (auto it = positions.lower_bound(static_cast<std::int64_t>(from)); it != stop; ++it) {
      if (const auto moved = kept.moved(*it - static_cast<std::int64_t>(from))) out.insert(out.end(), *moved + offset);
    }
  };
  move_surviving(tagged.command_positions, staged_.command_positions);
  move_surviving(tagged.closing_quote_positions, staged_.closing_quote_positions);
  for (const LocatedListCommand& command : commands) {
    into.actions.push_back(command.command.staged());
    const std::int64_t at = list_break_source(tagged.text, from + command.start);
    if (at < 0) {
      into.breaks.push_back(-1);
    } else if (at < static_cast<std::int64_t>(from)) {
      // The letter the stretch was cut after, the last one staged before it.
      into.breaks.push_back(offset - 1);
    } else if (const auto moved = kept.moved(at - static_cast<std::int64_t>(from))) {
      into.breaks.push_back(*moved + offset);
    } else {
      into.breaks_lost = true;
    }
  }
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
  std::optional<FormattedText> formatted = pending_.formatted.get();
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
