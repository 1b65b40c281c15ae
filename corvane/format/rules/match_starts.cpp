#include "corvane/format/rules/match_starts.h"

#include <algorithm>
#include <cwchar>

namespace corvane::rules {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "the pivot search reads the text as wide characters");

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// What \s may match under Unicode properties: the ASCII whitespace, the
// information separators and, to be safe, everything outside ASCII.
bool maybe_space(char32_t c) { return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c >= 0x80; }

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// A letter of [A-Za-z] under case-insensitive matching, or outside ASCII
// (the Kelvin sign and the long s match "k" and "s").
bool maybe_letter(char32_t c) { return is_ascii_letter(c) || c >= 0x80; }

// Each position of `text` holding `mark`, ascending.
template <typename OnMark>
void each_of(std::u32string_view text, char32_t mark, OnMark&& on_mark) {
  const auto* begin = reinterpret_cast<const wchar_t*>(text.data());
  const wchar_t* at = begin;
  const wchar_t* const end = begin + text.size();
  while (at < end) {
    at = std::wmemchr(at, static_cast<wchar_t>(mark), static_cast<std::size_t>(end - at));
    if (at == nullptr) return;
    on_mark(static_cast<std::size_t>(at - begin));
    ++at;
  }
}

// Each position of `text` holding one of the ASCII `marks`, ascending.
template <typename OnMark>
void each_of_any(std::u32string_view text, std::u32string_view marks, OnMark&& on_mark) {
  bool wanted[128] = {};
  for (const char32_t m : marks) wanted[m] = true;
  for (std::size_t p = 0; p < text.size(); ++p) {
    const char32_t c = text[p];
    if (c < 128 && wanted[c]) on_mark(p);
  }
}

// Collects starts: each mark gives the positions from the first of the run
// of `in_run` characters before it up to the mark (`with_mark`: the mark
// too). Positions already given are not given again.
template <typename InRun>
class RunStarts {
 public:
  RunStarts(std::u32string_view text, InRun in_run, bool with_mark)
      : text_(text), in_run_(in_run), with_mark_(with_mark) {}
  void at(std::size_t mark) {
    std::size_t from = mark;
    while (from > next_ && in_run_(text_[from - 1])) --from;
    const std::size_t end = with_mark_ ? mark + 1 : mark;
    for (; from < end; ++from) out_.push_back(from);
    next_ = std::max(next_, end);
  }
  std::vector<std::size_t> take() && { return std::move(out_); }

 private:
  std::u32string_view text_;
  InRun in_run_;
  bool with_mark_;
  std::size_t next_ = 0;
  std::vector<std::size_t> out_;
};

template <typename InRun>
std::vector<std::size_t> run_before(std::u32string_view text, char32_t mark, InRun in_run, bool with_mark) {
  RunStarts<InRun> starts(text, in_run, with_mark);
  each_of(text, mark, [&](std::size_t p) { starts.at(p); });
  return std::move(starts).take();
}

template <typename InRun>
std::vector<std::size_t> run_before_any(std::u32string_view text, std::u32string_view marks, InRun in_run,
                                        bool with_mark) {
  RunStarts<InRun> starts(text, in_run, with_mark);
  each_of_any(text, marks, [&](std::size_t p) { starts.at(p); });
  return std::move(starts).take();
}

}  // namespace

std::vector<std::size_t> starts_at_slash(std::u32string_view text) {
  return run_before(text, U'/', maybe_space, true);
}

std::vector<std::size_t> starts_at_backslash(std::u32string_view text) {
  return run_before(text, U'\\', maybe_space, true);
}

// The position after the run of `in_run` characters from `from`.
template <typename InRun>
std::size_t past_run(std::u32string_view text, std::size_t from, InRun in_run) {
  while (from < text.size() && in_run(text[from])) ++from;
  return from;
}

bool is_clause_mark(char32_t c) { return c == U',' || c == U';'; }

// Only marks the pattern's closing character follows: an anchored attempt
// looks ahead for that character, as far as the next one, which may be far.
std::vector<std::size_t> starts_at_comma(std::u32string_view text) {
  RunStarts starts(text, maybe_space, true);
  each_of(text, U',', [&](std::size_t p) {
    const std::size_t next = past_run(text, p + 1, maybe_space);
    if (next < text.size() && text[next] == U')') starts.at(p);
  });
  return std::move(starts).take();
}

std::vector<std::size_t> starts_at_clause_mark(std::u32string_view text) {
  RunStarts starts(text, is_blank, true);
  each_of_any(text, U",;", [&](std::size_t p) {
    const std::size_t next = past_run(text, past_run(text, p, is_clause_mark), is_blank);
    if (next < text.size() && text[next] == U'\n') starts.at(p);
  });
  return std::move(starts).take();
}

std::vector<std::size_t> starts_blanks_before_closing_mark(std::u32string_view text) {
  return run_before_any(text, U".,!?;:)}]", is_blank, false);
}

std::vector<std::size_t> starts_blank_runs(std::u32string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t p = 0; p + 1 < text.size(); ++p) {
    if (is_blank(text[p]) && is_blank(text[p + 1]) && (p == 0 || !is_blank(text[p - 1]))) out.push_back(p);
  }
  return out;
}

std::vector<std::size_t> starts_at_bracket(std::u32string_view text) {
  std::vector<std::size_t> out;
  each_of_any(text, U"({[}", [&](std::size_t p) { out.push_back(p); });
  return out;
}

std::vector<std::size_t> starts_blanks_before_period(std::u32string_view text) {
  return run_before(text, U'.', maybe_space, false);
}

std::vector<std::size_t> starts_at_line_start(std::u32string_view text) {
  std::vector<std::size_t> out{0};
  each_of(text, U'\n', [&](std::size_t p) {
    if (p > 0) out.push_back(p);
  });
  return out;
}

std::vector<std::size_t> starts_word_before_slash(std::u32string_view text) {
  // The whitespace before the slash ends where an ASCII letter stands (no
  // letter is whitespace), so the word is the run of ASCII letters there.
  std::vector<std::size_t> out;
  each_of(text, U'/', [&](std::size_t slash) {
    std::size_t blanks = slash;
    while (blanks > 0 && maybe_space(text[blanks - 1])) --blanks;
    if (blanks == slash) return;
    std::size_t word = blanks;
    while (word > 0 && is_ascii_letter(text[word - 1])) --word;
    if (blanks - word >= 3 && (out.empty() || out.back() < word)) out.push_back(word);
  });
  return out;
}

std::vector<std::size_t> starts_word_before_period(std::u32string_view text) {
  // A word of ASCII letters starts where its run starts (the letters are
  // possessive and no letter may precede them); a run holding any other
  // character gives all its positions.
  std::vector<std::size_t> out;
  each_of(text, U'.', [&](std::size_t period) {
    std::size_t word = period;
    bool ascii = true;
    while (word > 0 && maybe_letter(text[word - 1])) {
      --word;
      ascii = ascii && text[word] < 0x80;
    }
    if (ascii) {
      if (period - word >= 2 && (out.empty() || out.back() < word)) out.push_back(word);
      return;
    }
    for (std::size_t p = word; p < period; ++p) {
      if (out.empty() || out.back() < p) out.push_back(p);
    }
  });
  return out;
}

std::vector<std::size_t> starts_letters_before_digit(std::u32string_view text) {
  // \d is any decimal digit: outside ASCII every character may be one.
  std::vector<std::size_t> out;
  for (std::size_t p = 2; p < text.size(); ++p) {
    const char32_t c = text[p];
    const bool maybe_digit = (c >= U'0' && c <= U'9') || c >= 0x80;
    if (maybe_digit && text[p - 1] >= U'a' && text[p - 1] <= U'z' && is_ascii_letter(text[p - 2])) out.push_back(p - 2);
  }
  return out;
}

}  // namespace corvane::rules
