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

// Which patterns could match a text, from one look at its bytes: an e-mail
// address needs an "@"; in ASCII text an SSN needs three digits and a
// hyphen, a long run seven digits in a row (elsewhere a digit of another
// script may count, so both are tried). A replacement puts no digit or
// hyphen in, so what the look rules out stays ruled out after the
// patterns before it ran. Most texts logged need no pattern at all, and
// the patterns cost far more than the look.
struct Candidates {
  bool email = false;
  bool ssn = false;
  bool longDigits = false;
};

Candidates candidates(std::string_view text) {
  Candidates could;
  bool ascii = true;
  std::size_t digits = 0;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (c == '@') could.email = true;
    if (c == '-' && digits >= 3) could.ssn = true;
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits >= 7) could.longDigits = true;
  }
  if (!ascii) could.ssn = could.longDigits = true;
  return could;
}

}  // namespace

std::string scrub_pii(std::string_view text) {
  if (text.empty()) return {};
  const std::string_view cut = cut_at_char(text, MAX_SCRUBBED_TEXT_BYTES);
  const Candidates could = candidates(cut);
  if (!could.email && !could.ssn && !could.longDigits) return std::string(cut);
  std::u32string value = utf8_to_u32(cut);
  // Fixed words, not templates: nothing to parse per call, and a text with
  // nothing to scrub is not copied.
  const auto with = [](const char32_t* word) {
    return std::function<std::u32string(const Match&)>(
        [word](const Match&) { return std::u32string(word); });
  };
  if (could.email) email_pattern().replace_in_place(value, with(U"<email>"));
  if (could.ssn) ssn_pattern().replace_in_place(value, with(U"<ssn>"));
  if (could.longDigits) long_digits_pattern().replace_in_place(value, with(U"<num>"));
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
