/*
 * Implements the behaviour behind the shared records: command-position queries on formatted text,
 * enumeration labels, ids and stamps, the pending buffer and the context ring. Recognizer text
 * enters PendingBuffer through append_at, which joins it to raw_text and refreshes the counts;
 * count_raw_words reuses earlier counting as long as raw_text's stamp or its opening text still
 * agrees. ContextRing keeps a bounded list of recent words. The id, token and stamp generators may
 * be called from several threads, whereas the buffer and the ring change their own fields without
 * locking.
 */
#include "corvane/records/models.h"

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <utility>

#include "base/unicode.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

// ---------------------------------------------------------------------------
// Punctuation and joiners

bool is_punct_char(char32_t c) {
  return PUNCT_CHARS.find(c) != std::u32string_view::npos;
}

bool is_command_joiner_char(char32_t c) {
  return COMMAND_JOINER_CHARS.find(c) != std::u32string_view::npos;
}

// ---------------------------------------------------------------------------
// FormattedText

FormattedText FormattedText::from_plain(std::u32string text) {
  // Both position sets stay empty, so every command query on the result answers false.
  FormattedText value;
  value.text = std::move(text);
  return value;
}

bool FormattedText::is_command_produced(std::int64_t index) const {
  return command_positions.contains(index);
}

namespace {

// Position of the first (last) non-whitespace character, if any.
std::optional<std::int64_t> first_visible(std::u32string_view text) {
  std::u32string_view rest = uc::lstrip(text);
  if (rest.empty()) return std::nullopt;
  // lstrip leaves a suffix of `text`, so the difference in length is the position: "  ,a" has 4
  // characters, 2 remain, and the comma is at 2.
  return static_cast<std::int64_t>(text.size() - rest.size());
}

std::optional<std::int64_t> last_visible(std::u32string_view text) {
  std::u32string_view rest = uc::rstrip(text);
  if (rest.empty()) return std::nullopt;
  // rstrip leaves a prefix, so its last index is also the index in `text`: "ab. " keeps 3
  // characters and gives 2.
  return static_cast<std::int64_t>(rest.size()) - 1;
}

}  // namespace

bool FormattedText::leading_punct_is_command() const {
  auto pos = first_visible(text);
  // Testing `pos` first keeps the index valid: empty or all-whitespace text has no visible
  // character and gives false.
  return pos && is_punct_char(text[static_cast<std::size_t>(*pos)]) &&
         command_positions.contains(*pos);
}

bool FormattedText::leading_char_is_command() const {
  auto pos = first_visible(text);
  return pos && command_positions.contains(*pos);
}

bool FormattedText::trailing_punct_is_command() const {
  auto pos = last_visible(text);
  return pos && is_punct_char(text[static_cast<std::size_t>(*pos)]) &&
         command_positions.contains(*pos);
}

bool FormattedText::has_any_command_punct() const {
  const auto n = static_cast<std::int64_t>(text.size());
  for (std::int64_t p : command_positions) {
    // The range check comes before the indexing because nothing in FormattedText forces its
    // positions to lie inside `text`.
    if (p >= 0 && p < n && is_punct_char(text[static_cast<std::size_t>(p)])) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Enumerations

namespace {

// N must equal the number of rows. A larger N leaves zero-initialised entries, which pair the
// first enumerator with an empty label, and member_of would then accept an empty string.
template <class E, std::size_t N>
using WireTable = std::array<std::pair<E, std::string_view>, N>;

constexpr WireTable<PauseState, 5> kPauseStates{{
    {PauseState::SPEAKING, "speaking"},
    {PauseState::TRAILING, "trailing"},
    {PauseState::SHORT_PAUSE, "short_pause"},
    {PauseState::SOFT_PAUSE, "soft_pause"},
    {PauseState::HARD_PAUSE, "hard_pause"},
}};
constexpr WireTable<PendingStatus, 3> kPendingStatuses{{
    {PendingStatus::ACCUMULATING, "accumulating"},
    {PendingStatus::ELIGIBLE, "eligible"},
    {PendingStatus::DISPATCHING, "dispatching"},
}};
constexpr WireTable<CommitStatus, 3> kCommitStatuses{{
    {CommitStatus::PENDING, "pending"},
    {CommitStatus::SENT, "sent"},
    {CommitStatus::ACKED, "acked"},
}};
constexpr WireTable<BoundaryKind, 7> kBoundaryKinds{{
    {BoundaryKind::COMMA, "comma"},
    {BoundaryKind::SENTENCE_END, "sentence_end"},
    {BoundaryKind::SOFT_PAUSE, "soft_pause"},
    {BoundaryKind::HARD_PAUSE, "hard_pause"},
    {BoundaryKind::MAX_AGE, "max_age"},
    {BoundaryKind::WORD_COUNT, "word_count"},
    {BoundaryKind::MANUAL, "manual"},
}};
constexpr WireTable<PrefixAction, 3> kPrefixActions{{
    {PrefixAction::KEEP_SPACE, "keep_space"},
    {PrefixAction::DELETE_SPACE, "delete_space"},
    {PrefixAction::JOIN_PREVIOUS, "join_previous"},
}};

// The returned view points at a string literal and so stays valid for the whole program. A value
// without a row gives an empty view, so a new enumerator needs a row in its table as well.
template <class E, std::size_t N>
std::string_view wire_of(const WireTable<E, N>& table, E value) {
  for (const auto& [member, wire] : table) {
    if (member == value) return wire;
  }
  return {};
}

// The comparison is exact: "comma" is found, while "Comma" or " comma" gives nullopt.
template <class E, std::size_t N>
std::optional<E> member_of(const WireTable<E, N>& table, std::string_view wire) {
  for (const auto& [member, text] : table) {
    if (text == wire) return member;
  }
  return std::nullopt;
}

}  // namespace

std::string_view wire_value(PauseState value) { return wire_of(kPauseStates, value); }
std::string_view wire_value(PendingStatus value) { return wire_of(kPendingStatuses, value); }
std::string_view wire_value(CommitStatus value) { return wire_of(kCommitStatuses, value); }
std::string_view wire_value(BoundaryKind value) { return wire_of(kBoundaryKinds, value); }
std::string_view wire_value(PrefixAction value) { return wire_of(kPrefixActions, value); }

std::optional<PauseState> parse_pause_state(std::string_view wire) {
  return member_of(kPauseStates, wire);
}
std::optional<PendingStatus> parse_pending_status(std::string_view wire) {
  return member_of(kPendingStatuses, wire);
}
std::optional<CommitStatus> parse_commit_status(std::string_view wire) {
  return member_of(kCommitStatuses, wire);
}
std::optional<BoundaryKind> parse_boundary_kind(std::string_view wire) {
  return member_of(kBoundaryKinds, wire);
}
std::optional<PrefixAction> parse_prefix_action(std::string_view wire) {
  return member_of(kPrefixActions, wire);
}

// ---------------------------------------------------------------------------
// Time, ids and the token counter

std::uint64_t next_content_stamp() {
  // Counting starts at 1 because 0 is the stamp of a default-constructed StampedText or
  // StampedFormatted, which holds nothing. Relaxed order is enough, since callers need distinct
  // numbers and no ordering of other memory.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::int64_t now_ms() {
  using namespace std::chrono;
  // This is the system clock, which can be set back, so a later call may return a smaller value.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string short_id_from_bits(std::uint32_t bits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(8, '0');
  // The lowest four bits are written first, into the last place, and the leading zeros remain:
  // 0x1a2b becomes "00001a2b".
  for (int i = 7; i >= 0; --i) {
    id[static_cast<std::size_t>(i)] = kHex[bits & 0xFu];
    bits >>= 4;
  }
  return id;
}

std::string short_id() {
  // The operating system's entropy source: ids of different processes must
  // not collide by sharing a seed.
  thread_local std::random_device device;
  std::uint32_t bits = static_cast<std::uint32_t>(device());
  return short_id_from_bits(bits);
}

namespace {
std::atomic<std::int64_t> g_token_counter{0};
}  // namespace

std::int64_t next_token_id() {
  // fetch_add returns the value before the addition, so the 1 is added again to give the first
  // caller 1 rather than 0.
  return g_token_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---------------------------------------------------------------------------
// Session and recognition records

bool ProxyCutMark::is_match() const { return outcome == "match" && mark.has_value(); }

bool TurnAudioClock::forced() const { return force_cut_ms.has_value(); }

std::optional<std::int64_t> TurnAudioClock::cut_ms() const {
  // A forced cut wins even when turn_audio_end_ms is set too; with neither present the result is
  // empty.
  return force_cut_ms ? force_cut_ms : turn_audio_end_ms;
}

namespace {
std::string choose_log_message(const std::string& user_message, std::string log_message) {
  return log_message.empty() ? user_message : log_message;
}
}  // namespace

// The base class is built before the members, so user_message can still be read for the fallback
// before it is moved into user_message_. The log_message parameter has been moved from by then,
// which is why log_message_ is filled from what().
PipelineStartupError::PipelineStartupError(std::string code, std::string user_message,
                                           std::string log_message)
    : std::runtime_error(choose_log_message(user_message, std::move(log_message))),
      code_(std::move(code)),
      user_message_(std::move(user_message)),
      log_message_(what()) {}

// ---------------------------------------------------------------------------
// Pending buffer

PieceCounts count_pieces(std::u32string_view text) {
  // A piece is counted when it begins, but its alphanumeric count must wait until it ends, because
  // the letter or digit may come late. "it's 9 - ok" has 4 pieces, 3 of them alphanumeric.
  PieceCounts counts;
  bool in_piece = false;
  bool has_alnum = false;
  for (char32_t c : text) {
    if (uc::is_whitespace(c)) {
      if (in_piece && has_alnum) ++counts.alphanumeric;
      in_piece = false;
      has_alnum = false;
      continue;
    }
    if (!in_piece) ++counts.pieces;
    in_piece = true;
    // ASCII letters and digits are the only ASCII letters and numbers.
    has_alnum = has_alnum || (c < 0x80 ? (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z')
                                       : uc::is_alnum(c));
  }
  // Text that ends without whitespace leaves its last piece open, and the loop has not counted it
  // yet.
  if (in_piece && has_alnum) ++counts.alphanumeric;
  return counts;
}

void PendingBuffer::append(std::u32string_view text, bool ends_turn) {
  append_at(now_ms(), text, ends_turn);
}

// The characters on both sides of the seam are read before raw_text changes; the counts are taken
// after it. Empty text still updates at_turn_end, the last-append fields and the time stamp.
void PendingBuffer::append_at(std::int64_t now, std::u32string_view text, bool ends_turn) {
  // Overwritten on every append, so only the latest piece decides it.
  at_turn_end = ends_turn;
  const bool had_text = !raw_text.empty();
  const bool both = had_text && !text.empty();
  const char32_t prev = had_text ? raw_text.back() : U'\0';
  const char32_t first = text.empty() ? U'\0' : text.front();
  // "hyper" followed by "ten" continues a word; "hyper" followed by " ten" does not, because the
  // new piece begins with a space.
  last_append_was_continuation = both && uc::is_alnum(prev) && uc::is_alnum(first);
  // This must be read before raw_text is written, since each write gives it a fresh stamp and the
  // comparison would then fail.
  const bool as_counted = raw_text.stamp() == counted_prefix.raw_stamp;
  last_append_text = std::u32string(text);
  if (had_text) {
    if (last_append_was_continuation && uc::is_lower(prev) && uc::is_upper(first)) {
      // "wordNext": a capital after a lower-case letter starts a new word.
      raw_text += U' ';
      raw_text += text;
      // The added space has closed the earlier word, so is_mid_word() must not report a word in
      // progress.
      last_append_was_continuation = false;
    } else {
      raw_text += text;
    }
  } else {
    // The opening time moves only while the buffer holds no text, so the age runs from the first
    // piece and later appends do not make the buffer younger.
    opened_ts_ms = now;
    raw_text = std::u32string(text);
  }
  last_append_ts_ms = now;
  approx_word_count = count_raw_words(as_counted);
  approx_char_count = static_cast<std::int64_t>(raw_text.size());
}

// Splits raw_text into a closed part, whose count is stored, and an open last word, which is
// counted anew each time because the next append may extend it. For "one two thr" the stored
// prefix is "one two " with 2, and the tail adds 1. After "ee" arrives the prefix still gives 2
// and "three" adds 1, so the total remains 3.
std::int64_t PendingBuffer::count_raw_words(bool as_counted) {
  const std::u32string_view text = raw_text;
  // With matching stamps the text comparison is skipped. After another write the old count is kept
  // only if the text still opens with the counted prefix; otherwise counting restarts from zero.
  if (!as_counted && !uc::opens_with(text, counted_prefix.text)) counted_prefix = CountedPrefix{};
  // Records the stamp of the text being counted now, so that the next append can recognise it as
  // unchanged.
  counted_prefix.raw_stamp = raw_text.stamp();
  // A count is the sum of the counts of two texts split after a
  // whitespace: every piece before the split is closed there.
  std::size_t cut = text.size();
  while (cut > counted_prefix.text.size() && !uc::is_whitespace(text[cut - 1])) --cut;
  const std::u32string_view closed = text.substr(counted_prefix.text.size(), cut - counted_prefix.text.size());
  // Only the newly closed stretch is added; the prefix text must grow by the same stretch, or it
  // would be counted twice next time.
  counted_prefix.alphanumeric += count_pieces(closed).alphanumeric;
  counted_prefix.text += closed;
  return counted_prefix.alphanumeric + count_pieces(text.substr(cut)).alphanumeric;
}

std::int64_t PendingBuffer::age_ms() const { return age_ms_at(now_ms()); }

// The result is negative when `now` lies before opened_ts_ms, for instance after the system clock
// was set back.
std::int64_t PendingBuffer::age_ms_at(std::int64_t now) const { return now - opened_ts_ms; }

void PendingBuffer::reset() { reset_at(now_ms()); }

// Fields are put back one by one, so a field added to PendingBuffer needs a line here or its old
// value carries over into the next commit's text. raw_text, phonetic_text, regex_text and
// formatted also receive fresh stamps, which tells holders of an older stamp that the content was
// written.
void PendingBuffer::reset_at(std::int64_t now) {
  opened_ts_ms = now;
  last_append_ts_ms = now;
  last_append_text.clear();
  last_append_was_continuation = false;
  raw_text.clear();
  phonetic_text.clear();
  regex_text.clear();
  phonetic_confidence = 1.0;
  eligible_boundary = false;
  last_boundary_kind.reset();
  approx_word_count = 0;
  approx_char_count = 0;
  counted_prefix = CountedPrefix{};
  status = PendingStatus::ACCUMULATING;
  formatted.reset();
  is_command_produced = false;
  pending_list_actions = {};
  pending_list_breaks = {};
  spoken_period = false;
  at_turn_end = false;
  pre_inject_status.clear();
  pre_inject_reason.clear();
  pre_inject_mode.clear();
  pre_inject_disable_verbatim = false;
  pre_inject_user_message.clear();
  ambiguous_command_positions = {};
  applied_leading_join.clear();
  upstream_spellcheck.reset();
}

// ---------------------------------------------------------------------------
// Context ring

namespace {

std::vector<std::u32string> words_of(std::u32string_view text) {
  std::vector<std::u32string> words;
  for (auto& pair : split_words_keeping_separators(text)) {
    // Separators are discarded, and entries that carry no word are skipped.
    if (!pair.word.empty()) words.push_back(std::move(pair.word));
  }
  return words;
}

// A limit of 0 or below keeps none, so the ring stays bounded whatever the
// configuration says.
std::size_t word_limit(std::int64_t max_words) { return max_words > 0 ? static_cast<std::size_t>(max_words) : 0; }

// The last `count` words of `text`, found from its end: a word starts after
// whitespace, so the words after the cut are the last ones of the whole
// text's split, and a long commit costs no more than its last words.
std::vector<std::u32string> last_words_of(std::u32string_view text, std::size_t count) {
  // Each round steps back over whitespace and then over one word. For "a b c" and a count of 2 the
  // cut goes from 5 to 4 to 2, leaving "b c". A count of 0 leaves the cut at the end and yields no
  // words.
  std::size_t cut = text.size();
  for (std::size_t found = 0; found < count && cut > 0; ++found) {
    while (cut > 0 && base::unicode::is_whitespace(text[cut - 1])) --cut;
    while (cut > 0 && !base::unicode::is_whitespace(text[cut - 1])) --cut;
  }
  return words_of(text.substr(cut));
}

// Keeps the last `max_words` entries.
void keep_last(std::vector<std::u32string>& words, std::int64_t max_words) {
  const std::size_t limit = word_limit(max_words);
  if (words.size() > limit) {
    // Words are stored oldest first, so the surplus is taken from the front; a limit of 0 empties
    // the list.
    words.erase(words.begin(), words.end() - static_cast<std::ptrdiff_t>(limit));
  }
}

}  // namespace

// The new text is cut to the limit before it is added, so the list never grows by a whole long
// commit. With max_words 3, pushing "c d" onto a, b gives a, b, c, d and then b, c, d.
void ContextRing::push(std::u32string_view text) {
  for (auto& word : last_words_of(text, word_limit(max_words))) words.push_back(std::move(word));
  keep_last(words, max_words);
}

// Earlier words are dropped entirely, so text without words leaves the ring empty.
void ContextRing::replace(std::u32string_view text) {
  words = last_words_of(text, word_limit(max_words));
  keep_last(words, max_words);
}

// The original separators are not stored, so a line break between two words comes back as a single
// space.
std::u32string ContextRing::as_text() const {
  std::u32string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += U' ';
    out += words[i];
  }
  return out;
}

}  // namespace corvane

// Covers the same three fields that operator== compares, so equal values hash alike; a field added
// to FormattedText may be left out here but must not be hashed unless equality compares it too.
std::size_t std::hash<corvane::FormattedText>::operator()(
    const corvane::FormattedText& value) const noexcept {
  std::size_t seed = std::hash<std::u32string>{}(value.text);
  // Each step mixes in shifted copies of the running seed, so the result depends on order. That is
  // repeatable here because std::set iterates in ascending order, however the positions were
  // inserted.
  auto mix = [&seed](std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  for (std::int64_t p : value.command_positions) mix(std::hash<std::int64_t>{}(p));
  // Without this step, position 1 in command_positions alone and position 1 in
  // closing_quote_positions alone would feed the same sequence into the hash.
  mix(0x51ed27u);  // separates the two sets
  for (std::int64_t p : value.closing_quote_positions) mix(std::hash<std::int64_t>{}(p));
  return seed;
}
