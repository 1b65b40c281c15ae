#include "corvane/intake/settled_tail_formatter.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/unicode.h"
#include "corvane/commands/processor.h"

namespace corvane {

namespace {

// The window's segments after its first hold at least this much input, so
// that the rules reaching back from the tail (a stage's 40-character
// context, a repeated phrase, a number spoken in words) end inside it.
constexpr std::size_t kContextChars = 160;
// A segment settles once this much input follows its end.
constexpr std::size_t kLookaheadChars = 80;
// Shorter sentences join the next one.
constexpr std::size_t kMinSegmentChars = 24;
// Cuts tried in one call.
constexpr int kTriesPerCall = 2;
// Sentences settle once the unsettled text is this long (shorter buffers
// are formatted whole, as cheaply), and only in a call that added at most
// a streamed token's worth of text.
constexpr std::size_t kSettleFromChars = 240;
constexpr std::size_t kStreamedChars = 64;

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

bool is_blank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

// Whether the input right before `end` closes a sentence: the recogniser's
// own mark, or the last word of a spoken mark or layout command.
bool ends_sentence(std::u32string_view text, std::size_t end) {
  if (end == 0) return false;
  const char32_t last = text[end - 1];
  if (last == U'.' || last == U'?' || last == U'!') return true;
  std::size_t from = end;
  while (from > 0 && is_ascii_letter(text[from - 1])) --from;
  if (from > 0 && !is_blank(text[from - 1])) return false;
  static constexpr std::array<std::u32string_view, 5> kClosingWords = {U"period", U"stop", U"mark", U"line",
                                                                        U"paragraph"};
  const std::u32string_view word = text.substr(from, end - from);
  return std::any_of(kClosingWords.begin(), kClosingWords.end(), [&](std::u32string_view closing) {
    return closing.size() == word.size() &&
           std::equal(word.begin(), word.end(), closing.begin(), [](char32_t a, char32_t b) {
             return ascii_lower(a) == b;
           });
  });
}

// The positions of `from` in [begin, end), moved by `shift`, against those of
// `settled` in [begin + shift, end + shift).
bool same_positions(const std::set<std::int64_t>& from, std::size_t begin, std::size_t end, std::int64_t shift,
                    const std::set<std::int64_t>& settled) {
  auto a = from.lower_bound(static_cast<std::int64_t>(begin));
  const auto a_end = from.lower_bound(static_cast<std::int64_t>(end));
  auto b = settled.lower_bound(static_cast<std::int64_t>(begin) + shift);
  const auto b_end = settled.lower_bound(static_cast<std::int64_t>(end) + shift);
  for (; a != a_end && b != b_end; ++a, ++b) {
    if (*a + shift != *b) return false;
  }
  return a == a_end && b == b_end;
}

// Adds the positions of `from` at or after `begin`, moved by `shift`.
void add_positions(const std::set<std::int64_t>& from, std::size_t begin, std::size_t end, std::int64_t shift,
                   std::set<std::int64_t>& into) {
  const auto stop = from.lower_bound(static_cast<std::int64_t>(end));
  for (auto it = from.lower_bound(static_cast<std::int64_t>(begin)); it != stop; ++it) {
    into.insert(into.end(), *it + shift);
  }
}

// Where `settled`, a segment formatted inside the text, ends in `fresh`, the
// same segment formatted at the start of a text: it may lose its leading
// blanks and have the case of its first letter changed there, nothing else.
std::optional<std::size_t> edge_match(std::u32string_view fresh, std::u32string_view settled) {
  if (fresh.starts_with(settled)) return settled.size();
  std::size_t lead = 0;
  while (lead < settled.size() && is_blank(settled[lead])) ++lead;
  const std::u32string_view body = settled.substr(lead);
  if (body.empty() || fresh.size() < body.size()) return std::nullopt;
  const bool head_matches = fresh[0] == body[0] || (is_ascii_letter(fresh[0]) && is_ascii_letter(body[0]) &&
                                                    ascii_lower(fresh[0]) == ascii_lower(body[0]));
  if (!head_matches || fresh.substr(1, body.size() - 1) != body.substr(1)) return std::nullopt;
  return body.size();
}

// Whether `fresh`, text formatted at the start of a text, opens as
// `settled`, the same text formatted after other text, does (blanks and
// the case of the first letter aside): a command that joins the text
// before it (a spoken mark) would not.
bool opens_alike(std::u32string_view fresh, std::u32string_view settled) {
  constexpr std::size_t kOpening = 16;
  std::size_t lead = 0;
  while (lead < settled.size() && is_blank(settled[lead])) ++lead;
  const std::u32string_view body = settled.substr(lead, kOpening);
  return body.size() <= fresh.size() && edge_match(fresh.substr(0, body.size()), body).has_value();
}

// Whether a position lies outside the text: such a position belongs to no
// segment.
bool beyond_text(const FormattedText& formatted) {
  const auto size = static_cast<std::int64_t>(formatted.text.size());
  const auto outside = [size](const std::set<std::int64_t>& positions) {
    return !positions.empty() && (*positions.begin() < 0 || *positions.rbegin() >= size);
  };
  return outside(formatted.command_positions) || outside(formatted.closing_quote_positions);
}

}  // namespace

void SettledTailFormatter::reset() {
  rejected_to_ = 0;
  last_size_ = 0;
  kept_ = 0;
  out_ = FormattedText{};
  settled_input_.clear();
  settled_ = FormattedText{};
  segments_.clear();
}

bool SettledTailFormatter::configuration_changed() {
  RegexFormatter::Configuration now = formatter_.configuration();
  if (configuration_ && *configuration_ == now) return false;
  open_gate_ = now.list_continuations_open ? nullptr : formatter_.with_list_continuations_open();
  gate_probe_.reset();
  if (open_gate_) {
    // The list state held continuations back when the configuration was read.
    gate_probe_ = formatter_.with_list_state([asked = gate_asked_] {
      *asked = true;
      return false;
    });
  }
  configuration_ = std::move(now);
  return true;
}

std::size_t SettledTailFormatter::window_start() const {
  std::size_t context = 0;
  for (std::size_t i = segments_.size(); i > 1; --i) {
    context += segments_[i - 1].input_end - input_begin(i - 1);
    if (context >= kContextChars) return i - 2;
  }
  return 0;
}

std::optional<SettledTailFormatter::WindowFormat> SettledTailFormatter::checked_window(std::u32string_view tail) const {
  const std::size_t first = window_start();
  if (!open_gate_) return format_window(formatter_, first, tail);
  // A list continuation is replaced after a list sentinel whatever the list
  // state says. After one the simple triggers wrote, every pass lets the
  // window's continuations through.
  std::optional<std::size_t> holder;
  for (std::size_t i = 0; i < first; ++i) {
    if (segments_[i].holds_simple_list_context) return format_window(*open_gate_, first, tail);
    if (segments_[i].holds_list_context && !holder) holder = i;
  }
  if (!holder) return format_window(formatter_, first, tail);
  // After one only later passes see, the window reads alone when no
  // continuation in it depends on the list state; otherwise it reaches back
  // to the first sentinel. Where the list state was never asked, nothing
  // in the window depends on it.
  *gate_asked_ = false;
  auto window = format_window(*gate_probe_, first, tail);
  if (window && !*gate_asked_) return window;
  if (window) {
    const auto open = format_window(*open_gate_, first, tail);
    if (open && open->fresh_from == window->fresh_from && open->formatted == window->formatted) return window;
  }
  return format_window(formatter_, *holder, tail);
}

std::optional<SettledTailFormatter::WindowFormat> SettledTailFormatter::format_window(
    const RegexFormatter& formatter, std::size_t first, std::u32string_view tail) const {
  std::u32string input = settled_input_.substr(input_begin(first));
  input += tail;
  WindowFormat window{formatter.format_tagged(input), 0};
  const std::u32string_view text = window.formatted.text;
  const std::u32string_view settled = settled_.text;
  // The window's first segment, at the text's start only when it is the
  // buffer's first, is read at its edge; the segments after it exactly.
  std::size_t after_first = 0;
  std::size_t checked_from = 0;
  if (first > 0 && !segments_.empty()) {
    const std::size_t begin = output_begin(first);
    const std::size_t end = segments_[first].output_end;
    const auto edge = edge_match(text, settled.substr(begin, end - begin));
    if (!edge) return std::nullopt;
    after_first = *edge;
    checked_from = end;
  }
  const std::size_t rest = settled.size() - checked_from;
  if (text.size() < after_first + rest || text.substr(after_first, rest) != settled.substr(checked_from)) {
    return std::nullopt;
  }
  const auto shift = static_cast<std::int64_t>(checked_from) - static_cast<std::int64_t>(after_first);
  if (!same_positions(window.formatted.command_positions, after_first, after_first + rest, shift,
                      settled_.command_positions) ||
      !same_positions(window.formatted.closing_quote_positions, after_first, after_first + rest, shift,
                      settled_.closing_quote_positions)) {
    return std::nullopt;
  }
  window.fresh_from = after_first + rest;
  return window;
}

void SettledTailFormatter::append_segment(std::u32string_view input, const FormattedText& formatted,
                                          std::size_t from, std::size_t to) {
  const auto shift = static_cast<std::int64_t>(settled_.text.size()) - static_cast<std::int64_t>(from);
  const std::u32string_view output = std::u32string_view(formatted.text).substr(from, to - from);
  settled_input_ += input;
  settled_.text += output;
  add_positions(formatted.command_positions, from, to, shift, settled_.command_positions);
  add_positions(formatted.closing_quote_positions, from, to, shift, settled_.closing_quote_positions);
  const commands::CommandProcessor* processor = formatter_.command_processor();
  segments_.push_back(Segment{settled_input_.size(), settled_.text.size(),
                              commands::contains_list_context_sentinel(output),
                              processor != nullptr && processor->holds_simple_list_context(output)});
}

void SettledTailFormatter::settle(std::u32string_view tail, const WindowFormat& whole_tail) {
  // A cut found not to settle is not tried again.
  std::size_t cut = kMinSegmentChars;
  if (rejected_to_ >= settled_input_.size()) cut = std::max(cut, rejected_to_ - settled_input_.size() + 1);
  for (int tries = 0; tries < kTriesPerCall && cut + kLookaheadChars <= tail.size(); ++cut) {
    if (!is_blank(tail[cut]) || !ends_sentence(tail, cut)) continue;
    ++tries;
    const auto alone = checked_window(tail.substr(0, cut));
    if (!alone) return;
    const FormattedText& ahead = whole_tail.formatted;
    const std::u32string_view segment = std::u32string_view(alone->formatted.text).substr(alone->fresh_from);
    const std::u32string_view continued = std::u32string_view(ahead.text).substr(whole_tail.fresh_from);
    const auto shift = static_cast<std::int64_t>(alone->fresh_from) - static_cast<std::int64_t>(whole_tail.fresh_from);
    const std::size_t end = whole_tail.fresh_from + segment.size();
    // What follows the cut must leave the segment's form as it is, and must
    // read the same at the start of a text: the text after a cut is
    // formatted that way once its segment opens a window.
    const bool settles =
        continued.starts_with(segment) &&
        same_positions(ahead.command_positions, whole_tail.fresh_from, end, shift, alone->formatted.command_positions) &&
        same_positions(ahead.closing_quote_positions, whole_tail.fresh_from, end, shift,
                       alone->formatted.closing_quote_positions) &&
        !beyond_text(alone->formatted) &&
        opens_alike(formatter_.format_tagged(tail.substr(cut, kLookaheadChars)).text, continued.substr(segment.size()));
    if (!settles) {
      rejected_to_ = settled_input_.size() + cut;
      continue;
    }
    append_segment(tail.substr(0, cut), alone->formatted, alone->fresh_from, alone->formatted.text.size());
    return;
  }
}

void SettledTailFormatter::keep_matching(const FormattedText& whole) {
  std::size_t kept = 0;
  while (kept < segments_.size()) {
    const std::size_t begin = output_begin(kept);
    const std::size_t end = segments_[kept].output_end;
    if (whole.text.size() < end ||
        std::u32string_view(whole.text).substr(begin, end - begin) !=
            std::u32string_view(settled_.text).substr(begin, end - begin) ||
        !same_positions(whole.command_positions, begin, end, 0, settled_.command_positions) ||
        !same_positions(whole.closing_quote_positions, begin, end, 0, settled_.closing_quote_positions)) {
      break;
    }
    ++kept;
  }
  const std::size_t input_end = input_begin(kept);
  const std::size_t output_end = output_begin(kept);
  segments_.resize(kept);
  settled_input_.resize(input_end);
  settled_.text.resize(output_end);
  const auto cut = static_cast<std::int64_t>(output_end);
  settled_.command_positions.erase(settled_.command_positions.lower_bound(cut), settled_.command_positions.end());
  settled_.closing_quote_positions.erase(settled_.closing_quote_positions.lower_bound(cut),
                                         settled_.closing_quote_positions.end());
}

void SettledTailFormatter::assemble(const WindowFormat& window) {
  // The previous result opened with the settled output as it stands now
  // (a segment settles only where it reads as that result did), so only
  // what follows it is written.
  const std::size_t settled_size = settled_.text.size();
  out_.text.resize(settled_size);
  const auto cut = static_cast<std::int64_t>(settled_size);
  out_.command_positions.erase(out_.command_positions.lower_bound(cut), out_.command_positions.end());
  out_.closing_quote_positions.erase(out_.closing_quote_positions.lower_bound(cut),
                                     out_.closing_quote_positions.end());
  const FormattedText& formatted = window.formatted;
  out_.text.append(formatted.text, window.fresh_from);
  const auto shift = static_cast<std::int64_t>(settled_size) - static_cast<std::int64_t>(window.fresh_from);
  const std::size_t to_end = std::numeric_limits<std::int64_t>::max();
  add_positions(formatted.command_positions, window.fresh_from, to_end, shift, out_.command_positions);
  add_positions(formatted.closing_quote_positions, window.fresh_from, to_end, shift, out_.closing_quote_positions);
}

const FormattedText& SettledTailFormatter::format_tagged(std::u32string_view text, std::size_t same_as_last) {
  // The settled input opens the previous call's text.
  const std::size_t known = std::min({same_as_last, settled_input_.size(), text.size()});
  const bool opens_settled =
      text.size() >= settled_input_.size() &&
      base::unicode::opens_with(text.substr(known), std::u32string_view(settled_input_).substr(known));
  if (configuration_changed() || !opens_settled) reset();
  const std::size_t grown = text.size() > last_size_ ? text.size() - last_size_ : 0;
  last_size_ = text.size();
  // Until this call reads otherwise, the previous result holds to the end
  // of the settled output.
  kept_ = settled_.text.size();
  try {
    const std::u32string_view tail = text.substr(settled_input_.size());
    const auto window = checked_window(tail);
    if (window) {
      assemble(*window);
      // A sentence settles while tokens stream in: a long text given at
      // once (a final adopted, a whole turn in one token) is committed
      // before a later call could reuse it.
      if (grown <= kStreamedChars && tail.size() >= kSettleFromChars) settle(tail, *window);
      return out_;
    }
    // The segments the whole text confirms stay settled.
    ++fallbacks_;
    out_ = formatter_.format_tagged(text);
    keep_matching(out_);
    kept_ = settled_.text.size();
    return out_;
  } catch (...) {
    reset();
    throw;
  }
}

}  // namespace corvane
