#pragma once
// The records and enumerations that every engine component exchanges:
// formatted text with its command provenance, the shared enumerations, the
// session and recognition records, the pending buffer, the context ring, the
// phonetic index, the inject commit and the session statistics.
//
// Text that carries character positions is std::u32string; a position is a
// code-point index into one specific text. Ids, codes and wire labels are
// UTF-8 std::string. None of these records holds a lock: whoever shares a
// mutable record between threads serialises the access.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/records/correction_detail.h"
#include "corvane/records/session_stats.h"
#include "corvane/records/stream_spellcheck.h"

namespace corvane {

// ---------------------------------------------------------------------------
// Punctuation and joiners

// The characters that the FormattedText predicates count as punctuation.
// Dashes other than the hyphen-minus, '*', '%', '&', '|', '_' and '°' are
// deliberately not in it.
inline constexpr std::u32string_view PUNCT_CHARS = U"!\"'(),-./:;?[\\]{}";

// Characters that, when a voice command writes them, bind the words on either
// side instead of ending a clause.
inline constexpr std::u32string_view COMMAND_JOINER_CHARS =
    U"/\\-\u2013\u2014|_";

bool is_punct_char(char32_t c);
bool is_command_joiner_char(char32_t c);

// ---------------------------------------------------------------------------
// FormattedText

// A text with the positions of the characters that voice commands produced.
// A value: a pass that changes the text makes a new one.
struct FormattedText {
  std::u32string text = {};
  // Positions in `text` of every character a voice-command replacement wrote.
  std::set<std::int64_t> command_positions = {};
  // The subset of command_positions holding a '"' spoken as a closing quote.
  std::set<std::int64_t> closing_quote_positions = {};

  static FormattedText from_plain(std::u32string text);

  const std::u32string& plain() const { return text; }
  bool is_command_produced(std::int64_t index) const;
  // First non-whitespace character is punctuation a command produced.
  bool leading_punct_is_command() const;
  // First non-whitespace character, whatever it is, was command-produced.
  bool leading_char_is_command() const;
  // Last non-whitespace character is punctuation a command produced.
  bool trailing_punct_is_command() const;
  // Some in-range command position holds punctuation.
  bool has_any_command_punct() const;

  bool operator==(const FormattedText&) const = default;
};

// Moves `old_positions` of `old_text` onto `new_text`: positions whose
// character survives follow it, the others are dropped. Exactly the
// `positions` of remap_text_positions (corvane/records/text_provenance.h).
std::set<std::int64_t> remap_command_positions(
    std::u32string_view old_text, const std::set<std::int64_t>& old_positions,
    std::u32string_view new_text);

// ---------------------------------------------------------------------------
// Enumerations (wire values are lower case; parsing never guesses)

enum class PauseState { SPEAKING, TRAILING, SHORT_PAUSE, SOFT_PAUSE, HARD_PAUSE };
enum class PendingStatus { ACCUMULATING, ELIGIBLE, DISPATCHING };
enum class CommitStatus { PENDING, SENT, ACKED };
enum class BoundaryKind {
  COMMA,
  SENTENCE_END,
  SOFT_PAUSE,
  HARD_PAUSE,
  MAX_AGE,
  WORD_COUNT,
  MANUAL
};
enum class PrefixAction { KEEP_SPACE, DELETE_SPACE, JOIN_PREVIOUS };

std::string_view wire_value(PauseState value);
std::string_view wire_value(PendingStatus value);
std::string_view wire_value(CommitStatus value);
std::string_view wire_value(BoundaryKind value);
std::string_view wire_value(PrefixAction value);

std::optional<PauseState> parse_pause_state(std::string_view wire);
std::optional<PendingStatus> parse_pending_status(std::string_view wire);
std::optional<CommitStatus> parse_commit_status(std::string_view wire);
std::optional<BoundaryKind> parse_boundary_kind(std::string_view wire);
std::optional<PrefixAction> parse_prefix_action(std::string_view wire);

// ---------------------------------------------------------------------------
// Time, ids and the token counter

// Wall-clock milliseconds since the Unix epoch.
std::int64_t now_ms();

// 8 random lower-case hexadecimal digits (32 random bits).
std::string short_id();
// The 8-digit form of the given 32 bits, for callers and tests that supply
// their own randomness.
std::string short_id_from_bits(std::uint32_t bits);

// Advances the process-wide token counter atomically and returns the new
// value: 1 for the first token of the process, never reused.
std::int64_t next_token_id();

// ---------------------------------------------------------------------------
// Session and recognition records

struct Session {
  std::string session_id = "s_" + short_id();
  std::int64_t protocol_version = 1;
  std::int64_t started_ts_ms = now_ms();
  std::string audio_encoding = "pcm_s16le";
  std::int64_t sample_rate_hz = 16000;
  std::int64_t channels = 1;
  double vad_soft_pause_ms = 250.0;
  double vad_hard_pause_ms = 700.0;
  std::int64_t llm_timeout_ms = 200;
  std::int64_t llm_min_dispatch_interval_ms = 900;
  std::int64_t llm_max_pending_age_ms = 2000;
  PauseState pause_state = PauseState::SPEAKING;

  bool operator==(const Session&) const = default;
};

// One classified voice-activity frame.
struct VadState {
  std::int64_t ts_ms = now_ms();
  bool is_speech = false;
  double speech_prob = 0.0;
  PauseState derived_state = PauseState::SPEAKING;
  std::int64_t silence_duration_ms = 0;

  bool operator==(const VadState&) const = default;
};

// The proxy's verdict on punctuation spoken at a forced turn cut. Immutable;
// never carries transcript text.
struct ProxyCutMark {
  std::string outcome = {};  // required: "match", "no_mark", "no_anchor", ...
  std::optional<std::u32string> mark = {};
  std::optional<double> score = {};
  std::optional<std::string> how = {};  // "exact", "alias", "fuzzy"
  std::optional<std::int64_t> offset_ms = {};
  bool covered = false;

  // "match" with a mark present.
  bool is_match() const;

  bool operator==(const ProxyCutMark&) const = default;
};

// Where one recognition turn's audio ends on the capture clock. Immutable.
struct TurnAudioClock {
  std::int64_t generation = 0;  // required: the ring-buffer generation
  std::optional<std::int64_t> turn_audio_end_ms = {};
  std::optional<std::int64_t> force_cut_ms = {};
  std::u32string force_partial_tail_mark = {};
  std::optional<ProxyCutMark> cut_mark = {};

  // The proxy forced the cut (a cut at 0 ms counts).
  bool forced() const;
  // force_cut_ms when present, else turn_audio_end_ms.
  std::optional<std::int64_t> cut_ms() const;

  bool operator==(const TurnAudioClock&) const = default;
};

// (anchor key, word key, successor key) of a word the partials replaced.
using SupersededPartialWord =
    std::tuple<std::u32string, std::u32string, std::u32string>;

// One recognition event handed from a recognition client to the text
// pipeline. A final token with empty text is a pure end-of-turn marker.
struct SttToken {
  std::int64_t token_id = next_token_id();
  std::string session_id = {};
  std::int64_t ts_ms = now_ms();
  std::u32string text = {};
  bool is_final = false;
  std::optional<std::int64_t> turn_order = {};
  std::optional<std::u32string> turn_text = {};
  bool turn_revised = false;
  std::optional<std::u32string> streamed_turn_text = {};
  std::set<std::int64_t> retracted_streamed_word_indices = {};
  std::set<SupersededPartialWord> superseded_partial_words = {};
  std::optional<ProxySpellcheck> upstream_spellcheck = {};
  std::optional<std::int64_t> force_to_eot_ms = {};
  std::optional<std::string> force_reason = {};
  std::optional<std::int64_t> turn_open_ms = {};
  std::optional<std::int64_t> request_to_report_ms = {};
  std::optional<std::int64_t> report_to_force_ms = {};
  std::optional<std::int64_t> head_warmup_held_words = {};
  std::int64_t connection = 0;
  std::optional<TurnAudioClock> turn_audio = {};
  bool spoken_period = false;
  std::string pre_inject_status = {};
  std::string pre_inject_reason = {};
  std::string pre_inject_mode = {};
  bool pre_inject_disable_verbatim = false;
  std::string pre_inject_user_message = {};
  std::set<std::int64_t> ambiguous_command_positions = {};
  std::string applied_leading_join = {};

  bool operator==(const SttToken&) const = default;
};

inline constexpr std::string_view STT_FAILURE_CODE_PROVIDER_SHED =
    "stt_provider_shed";
inline constexpr std::string_view STT_STATE_CONNECTING = "connecting";
inline constexpr std::string_view STT_STATE_CONNECTED = "connected";
inline constexpr std::string_view STT_STATE_RECONNECTING = "reconnecting";
inline constexpr std::string_view STT_STATE_FAILED = "failed";
inline constexpr std::string_view STT_STATUS_CODE_PROVIDER_FAILOVER =
    "provider_failover";

// A terminal recognition failure, reported at most once per session.
struct SttFailure {
  std::string code = "stt_unavailable";
  std::string reason = {};  // "initial_connect", "reconnect" or the proxy's reason
  std::string detail = {};
  bool retryable = false;
  std::int64_t attempts = 0;
  // Only with STT_FAILURE_CODE_PROVIDER_SHED: seconds to open the fallback
  // provider directly.
  std::optional<std::int64_t> routing_lease_s = {};

  bool operator==(const SttFailure&) const = default;
};

// A non-terminal update of the connection to the recognition proxy. Never
// carries STT_STATE_FAILED: a give-up is an SttFailure.
struct SttStatus {
  std::string state = std::string(STT_STATE_CONNECTING);
  std::string provider = {};
  std::int64_t attempt = 0;
  std::string detail = {};

  bool operator==(const SttStatus&) const = default;
};

// Raised when the parallel start of microphone and recognition fails before
// the pipeline is live. what() is log_message().
class PipelineStartupError : public std::runtime_error {
 public:
  // An empty log message falls back to the user message.
  PipelineStartupError(std::string code, std::string user_message,
                       std::string log_message = {});

  const std::string& code() const { return code_; }
  const std::string& user_message() const { return user_message_; }
  const std::string& log_message() const { return log_message_; }

 private:
  std::string code_ = {};
  std::string user_message_ = {};
  std::string log_message_ = {};
};

// ---------------------------------------------------------------------------
// Fields that show their writes

// A fresh stamp, never handed out before (process-wide).
std::uint64_t next_content_stamp();

// A text field whose stamp names the content it holds: every write gives it
// a fresh stamp and a copy takes the stamp with the text, so two equal
// stamps mean the same text. State derived from the text and kept beside it
// stays valid while the stamp reads as it did when the state was taken,
// with no comparison of the text. Only the const members leave the stamp
// alone; the one mutable reference, edit()'s, is for the write at hand.
class StampedText {
 public:
  static constexpr std::size_t npos = std::u32string::npos;

  StampedText() = default;
  StampedText(std::u32string text) : text_(std::move(text)), stamp_(next_content_stamp()) {}
  StampedText(std::u32string_view text) : StampedText(std::u32string(text)) {}
  StampedText(const char32_t* text) : StampedText(std::u32string(text)) {}
  StampedText(const StampedText&) = default;
  StampedText(StampedText&& other) noexcept : text_(std::move(other.text_)), stamp_(other.stamp_) {
    other.stamp_ = next_content_stamp();
  }
  StampedText& operator=(const StampedText&) = default;
  StampedText& operator=(StampedText&& other) noexcept {
    text_ = std::move(other.text_);
    stamp_ = other.stamp_;
    other.stamp_ = next_content_stamp();
    return *this;
  }
  StampedText& operator=(std::u32string text) {
    edit() = std::move(text);
    return *this;
  }
  StampedText& operator=(std::u32string_view text) {
    edit() = text;
    return *this;
  }
  StampedText& operator=(const char32_t* text) {
    edit() = text;
    return *this;
  }

  std::uint64_t stamp() const { return stamp_; }
  std::u32string& edit() {
    stamp_ = next_content_stamp();
    return text_;
  }
  const std::u32string& str() const { return text_; }
  operator const std::u32string&() const { return text_; }
  operator std::u32string_view() const { return text_; }

  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  const char32_t* data() const { return text_.data(); }
  const char32_t& operator[](std::size_t i) const { return text_[i]; }
  char32_t& operator[](std::size_t i) { return edit()[i]; }
  const char32_t& front() const { return text_.front(); }
  const char32_t& back() const { return text_.back(); }
  std::u32string::const_iterator begin() const { return text_.begin(); }
  std::u32string::const_iterator end() const { return text_.end(); }
  std::u32string substr(std::size_t pos = 0, std::size_t count = npos) const { return text_.substr(pos, count); }
  template <class... Args>
  std::size_t find(Args&&... args) const {
    return text_.find(std::forward<Args>(args)...);
  }
  template <class... Args>
  std::size_t rfind(Args&&... args) const {
    return text_.rfind(std::forward<Args>(args)...);
  }

  void clear() { edit().clear(); }
  void resize(std::size_t size) { edit().resize(size); }
  template <class... Args>
  StampedText& append(Args&&... args) {
    edit().append(std::forward<Args>(args)...);
    return *this;
  }
  template <class... Args>
  StampedText& insert(std::size_t pos, Args&&... args) {
    edit().insert(pos, std::forward<Args>(args)...);
    return *this;
  }
  template <class... Args>
  StampedText& erase(Args&&... args) {
    edit().erase(std::forward<Args>(args)...);
    return *this;
  }
  template <class Arg>
  StampedText& operator+=(Arg&& arg) {
    edit() += std::forward<Arg>(arg);
    return *this;
  }

  friend bool operator==(const StampedText& a, const StampedText& b) { return a.text_ == b.text_; }
  friend bool operator==(const StampedText& a, const std::u32string& b) { return a.text_ == b; }
  friend bool operator==(const StampedText& a, std::u32string_view b) { return a.text_ == b; }
  friend bool operator==(const StampedText& a, const char32_t* b) { return a.text_ == b; }
  friend std::u32string operator+(const StampedText& a, std::u32string_view b) {
    std::u32string out = a.text_;
    out += b;
    return out;
  }
  friend std::u32string operator+(std::u32string_view a, const StampedText& b) {
    std::u32string out(a);
    out += b.text_;
    return out;
  }

 private:
  std::u32string text_;
  std::uint64_t stamp_ = 0;
};

// The formatted form in the same way: a stamp that names the content, fresh
// on every write, taken along by a copy.
class StampedFormatted {
 public:
  StampedFormatted() = default;
  StampedFormatted(std::nullopt_t) {}
  StampedFormatted(FormattedText formatted) : value_(std::move(formatted)), stamp_(next_content_stamp()) {}
  StampedFormatted(std::optional<FormattedText> formatted)
      : value_(std::move(formatted)), stamp_(next_content_stamp()) {}
  StampedFormatted(const StampedFormatted&) = default;
  StampedFormatted(StampedFormatted&& other) noexcept : value_(std::move(other.value_)), stamp_(other.stamp_) {
    other.stamp_ = next_content_stamp();
  }
  StampedFormatted& operator=(const StampedFormatted&) = default;
  StampedFormatted& operator=(StampedFormatted&& other) noexcept {
    value_ = std::move(other.value_);
    stamp_ = other.stamp_;
    other.stamp_ = next_content_stamp();
    return *this;
  }
  StampedFormatted& operator=(FormattedText formatted) {
    edit() = std::move(formatted);
    return *this;
  }
  StampedFormatted& operator=(std::optional<FormattedText> formatted) {
    edit() = std::move(formatted);
    return *this;
  }
  StampedFormatted& operator=(std::nullopt_t) {
    edit().reset();
    return *this;
  }

  std::uint64_t stamp() const { return stamp_; }
  std::optional<FormattedText>& edit() {
    stamp_ = next_content_stamp();
    return value_;
  }
  const std::optional<FormattedText>& get() const { return value_; }
  operator const std::optional<FormattedText>&() const { return value_; }

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  const FormattedText& operator*() const { return *value_; }
  FormattedText& operator*() { return *edit(); }
  const FormattedText* operator->() const { return &*value_; }
  FormattedText* operator->() { return &*edit(); }
  const FormattedText& value() const { return value_.value(); }
  FormattedText& value() { return edit().value(); }
  void reset() { edit().reset(); }

  friend bool operator==(const StampedFormatted& a, const StampedFormatted& b) { return a.value_ == b.value_; }
  friend bool operator==(const StampedFormatted& a, const std::optional<FormattedText>& b) { return a.value_ == b; }
  friend bool operator==(const StampedFormatted& a, const FormattedText& b) { return a.value_ == b; }
  friend bool operator==(const StampedFormatted& a, std::nullopt_t) { return !a.value_; }

 private:
  std::optional<FormattedText> value_;
  std::uint64_t stamp_ = 0;
};

// ---------------------------------------------------------------------------
// Pending buffer, context ring, phonetic index

// Whitespace-separated pieces of a text, and those holding a letter or a
// digit (a buffer's approximate word count).
struct PieceCounts {
  std::int64_t pieces = 0;
  std::int64_t alphanumeric = 0;
};
PieceCounts count_pieces(std::u32string_view text);

// Recognizer text since the last commit, with its corrected and formatted
// forms and the flags the commit builder copies onto the next commit.
struct PendingBuffer {
  std::string session_id = {};
  std::int64_t opened_ts_ms = now_ms();
  std::int64_t last_append_ts_ms = opened_ts_ms;
  std::u32string last_append_text = {};
  bool last_append_was_continuation = false;
  StampedText raw_text = {};
  StampedText phonetic_text = {};
  StampedText regex_text = {};
  double phonetic_confidence = 1.0;
  bool eligible_boundary = false;
  std::optional<BoundaryKind> last_boundary_kind = {};
  std::int64_t approx_word_count = 0;
  std::int64_t approx_char_count = 0;
  PendingStatus status = PendingStatus::ACCUMULATING;
  StampedFormatted formatted = {};
  bool is_command_produced = false;
  std::vector<std::string> pending_list_actions = {};
  // Where each staged command's line break stands in `regex_text`, in the
  // same order; -1 when the command opens the text.
  std::vector<std::int64_t> pending_list_breaks = {};
  bool spoken_period = false;
  bool at_turn_end = false;
  std::string pre_inject_status = {};
  std::string pre_inject_reason = {};
  std::string pre_inject_mode = {};
  bool pre_inject_disable_verbatim = false;
  std::string pre_inject_user_message = {};
  std::set<std::int64_t> ambiguous_command_positions = {};
  std::string applied_leading_join = {};
  std::optional<ProxySpellcheck> upstream_spellcheck = {};

  // Adds recognizer text. A piece that continues the word in progress is
  // joined without a separator; a capitalised piece directly after a
  // lower-case letter starts a new word and gets one space.
  void append(std::u32string_view text, bool ends_turn = false);
  void append_at(std::int64_t now, std::u32string_view text,
                 bool ends_turn = false);
  // The recognizer is still streaming pieces of the current word.
  bool is_mid_word() const { return last_append_was_continuation; }
  // Milliseconds since opened_ts_ms; not clamped.
  std::int64_t age_ms() const;
  std::int64_t age_ms_at(std::int64_t now) const;
  // Back to the empty state; session_id stays.
  void reset();
  void reset_at(std::int64_t now);

  bool operator==(const PendingBuffer&) const = default;

  // The pieces of raw_text up to its last whitespace, as an append counted
  // them, so that a token costs its own length rather than the buffer's. A
  // cache, never part of the buffer's value: any other write of raw_text
  // gives it a stamp other than `raw_stamp`, and then a raw_text that no
  // longer starts with `text` starts the count again.
  struct CountedPrefix {
    std::u32string text = {};
    std::int64_t alphanumeric = 0;
    // raw_text's stamp when it was counted.
    std::uint64_t raw_stamp = 0;

    bool operator==(const CountedPrefix&) const { return true; }
  };
  CountedPrefix counted_prefix = {};

 private:
  // count_pieces(raw_text).alphanumeric, counting only what follows the
  // counted prefix; `as_counted`: raw_text was only appended to since it
  // was counted.
  std::int64_t count_raw_words(bool as_counted);
};

// The most recent words of injected text, oldest first.
struct ContextRing {
  std::string session_id = {};
  std::int64_t max_words = 30;  // 0 or below keeps no words
  std::vector<std::u32string> words = {};

  void push(std::u32string_view text);
  void replace(std::u32string_view text);
  std::u32string as_text() const;

  bool operator==(const ContextRing&) const = default;
};

// The personal dictionary's sound-alike index. Filled and pruned by the
// phonetic corrector, which guards it with its own lock. Terms are UTF-8.
struct PhoneticIndex {
  std::string session_id = {};
  std::int64_t term_count = 0;
  std::map<std::string, std::vector<std::string>> metaphone_to_terms = {};
  std::set<std::string> valid_terms = {};
  std::map<std::string, std::string> canonical_forms = {};
  std::set<std::string> personal_terms = {};

  bool operator==(const PhoneticIndex&) const = default;
};

// ---------------------------------------------------------------------------
// Inject commit

// Joining token to its mark, in this order.
struct LeadingJoinEntry {
  std::string_view token = {};
  char32_t mark;
};
inline constexpr LeadingJoinEntry LEADING_JOIN_CHAR_BY_TOKEN[] = {
    {"comma", U','}, {"semicolon", U';'}, {"colon", U':'}, {"period", U'.'}};

// The mark of a joining token, or nothing for an unknown token.
std::optional<char32_t> leading_join_char(std::string_view token);

// The normalised token (trimmed, case-folded) when it is a known joining
// token and `text`, after its leading whitespace, starts with that token's
// mark; "" otherwise. An absent `declared` stands for a reported value that
// is not text at all; an absent `text` counts as empty.
std::string validated_applied_leading_join(
    std::optional<std::u32string_view> text,
    std::optional<std::string_view> declared);

// The marker one list command renders ("2. ", a bullet; empty for "end
// list") and the index of the line break the command left in its text, -1
// when the command opened the text.
struct ListMarker {
  std::u32string prefix = {};
  std::int64_t break_at = -1;

  bool operator==(const ListMarker&) const = default;
};

// One chunk of dictated text that the app types into the focused field.
// A new text always goes through rewrite_commit_text
// (corvane/records/text_provenance.h) so the position sets stay aligned.
struct InjectCommit {
  std::string commit_id = "k_" + short_id();
  std::string session_id = {};
  std::int64_t created_ts_ms = now_ms();
  BoundaryKind boundary_kind = BoundaryKind::COMMA;
  std::u32string final_text = {};
  std::int64_t char_count = 0;
  std::int64_t word_count = 0;
  PrefixAction prefix_action = PrefixAction::KEEP_SPACE;
  std::int64_t delete_preceding_count = 0;
  std::u32string delete_preceding_char = {};
  std::vector<CorrectionDetail> corrections = {};
  std::vector<CorrectionDetail> phonetic_corrections = {};
  CommitStatus status = CommitStatus::PENDING;
  std::optional<FormattedText> formatted = {};
  bool is_command_produced = false;
  bool casing_owned_by_model = false;
  bool at_ambiguous_boundary = false;
  // 0 or below: unordered, bypasses the ordering gate.
  std::int64_t emit_seq = 0;
  std::optional<std::int64_t> turn_order = {};
  bool carries_turn_head = false;
  std::u32string head_lookahead = {};
  bool continues_turn = false;
  std::u32string list_prefix = {};
  // A commit that carries several list commands has each one's marker here
  // instead, in spoken order, each at the line break its command left in
  // `list_markers_text` (the text as the commit was built).
  std::vector<ListMarker> list_markers = {};
  std::u32string list_markers_text = {};
  std::int64_t last_token_ts_ms = 0;
  std::int64_t buffer_age_ms_at_dispatch = 0;
  std::string pause_state_at_emit = {};
  std::int64_t last_speech_frame_ts_ms = 0;
  bool spoken_period = false;
  bool from_sync_slice = false;
  bool at_turn_end = false;
  std::u32string seam_leading_mark = {};
  std::u32string previous_cut_placed_mark = {};
  std::string pre_inject_status = {};
  std::string pre_inject_reason = {};
  std::string pre_inject_mode = {};
  bool pre_inject_disable_verbatim = false;
  std::string pre_inject_user_message = {};
  std::set<std::int64_t> ambiguous_command_positions = {};
  std::string applied_leading_join = {};
  std::optional<ProxySpellcheck> upstream_spellcheck = {};
  // The letters the pre-inject hop appended to the commit's last word
  // ("sion" when it made "hyperten" into "hypertension"); empty when it
  // completed none. The engine's own: never on the wire.
  std::u32string last_word_completion = {};

  bool operator==(const InjectCommit&) const = default;
};

// The payload of the `inject.commit` event, keys in wire order. Optional keys
// (delete_preceding_count, delete_preceding_char, turn_order,
// command_positions, corrections, phonetic_corrections) appear only when they
// carry something. `t_emit_ms` is the emission time.
base::Json inject_commit_payload(const InjectCommit& commit,
                                 std::int64_t t_emit_ms);
// The payload stamped with the current wall-clock time.
void to_json(base::Json& json, const InjectCommit& commit);
// Reads a payload back leniently: missing or mistyped keys keep the
// defaults, unknown enumeration values keep the default member, and
// `command_positions` becomes the command positions of a formatted text
// equal to `text`.
void from_json(const base::Json& json, InjectCommit& commit);

}  // namespace corvane

template <>
struct std::hash<corvane::FormattedText> {
  std::size_t operator()(const corvane::FormattedText& value) const noexcept;
};
