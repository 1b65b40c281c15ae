#pragma once
// The one set of RTF reading rules of the scratchpad. A reader (the rich
// text decoder, the template rewrite's source map) supplies its own part of
// the group state and its own control words; braces, escapes, ignored
// destinations, "bin", "uc"/"u" fallbacks and the words that emit text are
// handled here the same way for every reader.
//
// The document is taken as bytes (each byte one Latin-1 character) and
// never fails: unbalanced "}" are ignored, an open group stays open to the
// end, a cut-off escape at the very end ends the scan, a bad hexadecimal
// escape gives nothing, "bin" stops at the end of the document.
//
// What is emitted is code points: a "\u" high surrogate followed by a "\u"
// low one is one character spanning both (and their fallbacks); a unit
// left alone is U+FFFD.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

template <class Extra>
struct RtfGroup {
  // An ignored destination: nothing inside is emitted.
  bool skipping = false;
  // The latest "uc": how many characters follow a "\u" as its fallback.
  std::int64_t fallbackCount = 1;
  Extra extra{};
};

struct RtfWord {
  std::string_view name;
  std::optional<std::int64_t> parameter;
  // From the backslash to after the parameter and its delimiter.
  std::size_t start = 0;
  std::size_t end = 0;
};

struct RtfEmission {
  char32_t character = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  // A line break, tab or symbol from a control word, or a backslash before
  // a line break.
  bool structural = false;
};

// The Windows-1252 character of a byte from 0x80 to 0x9F; the five bytes
// that code page leaves undefined stand for themselves.
char32_t windows1252(unsigned byte);

namespace rtf_detail {

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
inline bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Parameters beyond this are held at it: far past any document's length,
// far from overflowing.
inline constexpr std::int64_t kParameterLimit = std::int64_t{1} << 40;

bool isDestination(std::string_view name);
// The character a text-emitting control word stands for, 0 for none.
char32_t wordCharacter(std::string_view name);

}  // namespace rtf_detail

// Reader requirements:
//   void openGroup(std::size_t braceOffset, RtfGroup<Extra>& inner);
//   void closeGroup(std::size_t afterBrace, const RtfGroup<Extra>& closing);
//   bool word(const RtfWord& word, RtfGroup<Extra>& state);  // true: handled
//   void put(const RtfEmission& emission, const RtfGroup<Extra>& state);
//   void absorb(std::size_t end);  // a fallback character dropped, ending at `end`
template <class Extra, class Reader>
void scanRtf(std::string_view rtf, Reader& reader) {
  using namespace rtf_detail;
  using Group = RtfGroup<Extra>;
  std::vector<Group> stack;
  Group state;
  std::int64_t pendingFallback = 0;
  struct Held {
    RtfEmission emission;
    Group state;
  };
  std::optional<Held> high;

  const auto flushHigh = [&] {
    if (!high) return;
    RtfEmission lone = high->emission;
    lone.character = U'\uFFFD';
    reader.put(lone, high->state);
    high.reset();
  };
  const auto put = [&](char32_t character, std::size_t start, std::size_t end, bool structural) {
    if (state.skipping) return;
    if (pendingFallback > 0) {
      --pendingFallback;
      if (high) {
        high->emission.end = end;
      } else {
        reader.absorb(end);
      }
      return;
    }
    RtfEmission emission{character, start, end, structural};
    if (high && isLowSurrogate(character)) {
      const char32_t hi = high->emission.character;
      emission.character = 0x10000 + ((hi - 0xD800) << 10) + (character - 0xDC00);
      emission.start = high->emission.start;
      emission.structural = false;
      const Group held = high->state;
      high.reset();
      reader.put(emission, held);
      return;
    }
    flushHigh();
    if (isHighSurrogate(character)) {
      high = Held{emission, state};
      return;
    }
    if (isLowSurrogate(character)) emission.character = U'\uFFFD';
    reader.put(emission, state);
  };

  const std::size_t size = rtf.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = rtf[i];
    if (c == '{') {
      stack.push_back(state);
      reader.openGroup(i, state);
      ++i;
      continue;
    }
    if (c == '}') {
      if (!stack.empty()) {
        reader.closeGroup(i + 1, state);
        state = stack.back();
        stack.pop_back();
      }
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      put(static_cast<unsigned char>(c), i, i + 1, false);
      ++i;
      continue;
    }
    if (i + 1 >= size) break;
    const char next = rtf[i + 1];
    if (next == '*') {
      state.skipping = true;
      i += 2;
      continue;
    }
    if (next == '\r' || next == '\n') {
      const std::size_t end = next == '\r' && i + 2 < size && rtf[i + 2] == '\n' ? i + 3 : i + 2;
      put(U'\n', i, end, true);
      i = end;
      continue;
    }
    if (next == '\'') {
      if (i + 3 >= size) break;
      const int h = hexValue(rtf[i + 2]);
      const int l = hexValue(rtf[i + 3]);
      if (h >= 0 && l >= 0) {
        const auto v = static_cast<unsigned>(h * 16 + l);
        put(v < 128 || v > 159 ? static_cast<char32_t>(v) : windows1252(v), i, i + 4, false);
      }
      i += 4;
      continue;
    }
    if (next == '\\' || next == '{' || next == '}') {
      put(static_cast<unsigned char>(next), i, i + 2, false);
      i += 2;
      continue;
    }
    if (next == '~' || next == '_' || next == '-') {
      put(next == '~' ? U'\u00A0' : next == '_' ? U'\u2011' : U'\u00AD', i, i + 2, false);
      i += 2;
      continue;
    }
    // A control word.
    std::size_t j = i + 1;
    while (j < size && isLetter(rtf[j])) ++j;
    RtfWord word{rtf.substr(i + 1, j - i - 1), std::nullopt, i, 0};
    {
      std::size_t k = j;
      const bool negative = k < size && rtf[k] == '-' && k + 1 < size && isDigit(rtf[k + 1]);
      if (negative) ++k;
      if (k < size && isDigit(rtf[k])) {
        std::int64_t value = 0;
        while (k < size && isDigit(rtf[k])) {
          if (value < kParameterLimit) value = value * 10 + (rtf[k] - '0');
          ++k;
        }
        value = std::min(value, kParameterLimit);
        word.parameter = negative ? -value : value;
        j = k;
      }
    }
    if (j < size && rtf[j] == ' ') ++j;
    if (word.name.empty()) {
      i = std::min(size, j + 1);
      continue;
    }
    word.end = j;
    i = j;
    if (reader.word(word, state)) continue;
    if (isDestination(word.name)) {
      state.skipping = true;
      continue;
    }
    if (word.name == "bin") {
      const std::int64_t count = std::max<std::int64_t>(0, word.parameter.value_or(0));
      i = static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(size - i))) + i;
      continue;
    }
    if (state.skipping) continue;
    if (word.name == "uc") {
      state.fallbackCount = std::max<std::int64_t>(0, word.parameter.value_or(1));
      continue;
    }
    if (word.name == "u") {
      if (!word.parameter) continue;
      pendingFallback = 0;
      const auto unit = static_cast<char32_t>(static_cast<std::uint64_t>(*word.parameter) & 0xFFFF);
      put(unit, word.start, word.end, false);
      pendingFallback = state.fallbackCount;
      continue;
    }
    if (const char32_t character = wordCharacter(word.name); character != 0) {
      put(character, word.start, word.end, true);
    }
  }
  flushHigh();
}

}  // namespace app
