#include "base/pii_scrub.h"

#include <functional>

#include "base/json.h"
#include "base/regex.h"
#include "base/utf.h"

namespace base {
namespace {

// A word character is a letter or decimal digit of any script, or "_"; a
// boundary is where one meets anything else (or an end).
#define BASE_PII_WORD U"[\\p{L}\\p{Nd}_]"
#define BASE_PII_NOT_AFTER_WORD U"(?<!" BASE_PII_WORD U")"
#define BASE_PII_NOT_BEFORE_WORD U"(?!" BASE_PII_WORD U")"

const Regex& email_pattern() {
  static const Regex pattern(U"[\\p{L}\\p{Nd}_.+-]+@[\\p{L}\\p{Nd}_-]+\\.[\\p{L}\\p{Nd}_.-]+");
  return pattern;
}
const Regex& ssn_pattern() {
  static const Regex pattern(BASE_PII_NOT_AFTER_WORD U"\\p{Nd}{3}-\\p{Nd}{2}-\\p{Nd}{4}" BASE_PII_NOT_BEFORE_WORD);
  return pattern;
}
const Regex& long_digits_pattern() {
  static const Regex pattern(BASE_PII_NOT_AFTER_WORD U"\\p{Nd}{7,}" BASE_PII_NOT_BEFORE_WORD);
  return pattern;
}

#undef BASE_PII_WORD
#undef BASE_PII_NOT_AFTER_WORD
#undef BASE_PII_NOT_BEFORE_WORD

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut_at_char(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// True when the patterns cannot match: plain ASCII without an "@" and
// without three digits in a row (an SSN and a long run both start so).
// Most texts logged are of this kind, and the patterns cost far more than
// the look.
bool plainlyClean(std::string_view text) {
  int digits = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || c == '@') return false;
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits >= 3) return false;
  }
  return true;
}

}  // namespace

std::string scrub_pii(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() <= MAX_SCRUBBED_TEXT_BYTES && plainlyClean(text)) return std::string(text);
  std::u32string value = utf8_to_u32(cut_at_char(text, MAX_SCRUBBED_TEXT_BYTES));
  // Fixed words, not templates: nothing to parse per call, and a text with
  // nothing to scrub is not copied.
  const auto with = [](const char32_t* word) {
    return std::function<std::u32string(const Match&)>(
        [word](const Match&) { return std::u32string(word); });
  };
  email_pattern().replace_in_place(value, with(U"<email>"));
  ssn_pattern().replace_in_place(value, with(U"<ssn>"));
  long_digits_pattern().replace_in_place(value, with(U"<num>"));
  return u32_to_utf8(value);
}

Json scrub_pii_strings(const Json& value) {
  if (value.is_string()) return scrub_pii(value.get<std::string>());
  if (value.is_object()) {
    Json copy = Json::object();
    for (const auto& [key, item] : value.items()) copy[key] = scrub_pii_strings(item);
    return copy;
  }
  if (value.is_array()) {
    Json copy = Json::array();
    for (const Json& item : value) copy.push_back(scrub_pii_strings(item));
    return copy;
  }
  return value;
}

}  // namespace base
