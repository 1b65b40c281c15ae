#include "base/utf.h"

#include <cstdint>

namespace base {
namespace {

struct Decoded {
  char32_t c = kReplacementChar;
  std::size_t len = 1;  // bytes consumed, at least 1
  bool ok = false;
};

// Decodes the sequence at s[i] (a non-ASCII byte). On failure `len` is the
// length of the maximal ill-formed subpart: the longest prefix of a
// well-formed sequence that the input starts with, or 1 when the first byte
// cannot start one. The allowed range of the second byte follows the table
// of well-formed byte sequences, which rules out overlongs, surrogates and
// values above U+10FFFF.
inline Decoded decode_one(const unsigned char* s, std::size_t n, std::size_t i) {
  const unsigned char b0 = s[i];
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return Decoded{};  // stray continuation byte, C0, C1 or F5..FF
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= n || s[j] < lo || s[j] > hi) return Decoded{kReplacementChar, j - i, false};
    cp = (cp << 6) | (s[j] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return Decoded{cp, j - i, true};
}

// Writes the UTF-8 form of `c` at `out` (room for four bytes) and returns
// the end of what it wrote.
inline char* write_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
    return out;
  }
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
  if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

std::u32string utf8_to_u32(std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::u32string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {  // ASCII fast path
      out.push_back(s[i++]);
      continue;
    }
    const Decoded d = decode_one(s, n, i);
    out.push_back(d.c);
    i += d.len;
  }
  return out;
}

std::string u32_to_utf8(std::u32string_view text) {
  // Every code point takes at most four bytes: the text is written into
  // room made once, then cut to its length.
  std::string out(4 * text.size(), '\0');
  char* end = out.data();
  for (const char32_t c : text) {
    if (c < 0x80) {
      *end++ = static_cast<char>(c);
    } else {
      end = write_utf8(end, c);
    }
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

std::string u32_to_utf8(char32_t c) {
  char bytes[4];
  return std::string(bytes, write_utf8(bytes, c));
}

bool is_valid_utf8(std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode_one(s, n, i);
    if (!d.ok) return false;
    i += d.len;
  }
  return true;
}

std::size_t well_formed_sequence_length(std::string_view utf8, std::size_t at) {
  const Decoded d = decode_one(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), at);
  return d.ok ? d.len : 0;
}

}  // namespace base
