/*
 * Turns JSON text into a tree of JsonValue by recursive descent and hands out typed reads of the
 * result. ParseJson checks the size and runs one Reader, whose methods share a single cursor,
 * pos_, that only moves forward; a false from a nested method travels up unchanged and ends as no
 * value. Callers then chain FindMember into AsBool, AsUnsigned or AsString, which take its null
 * result as "no value". QuoteJsonString goes the other way, from bytes to a string literal, and
 * uses none of the reader's state.
 */
#include "updater/json/json_value.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ovelin::updater {
namespace {

// Holds only a view of the text, so the text must outlive the reader; the tree it builds owns its
// strings. The cursor never passes the end of the text, which the substr calls and the subtraction
// in Hex4 rely on. Peek does not check the end, so callers test AtEnd first.
class Reader {
 public:
  Reader(std::string_view text, std::uint64_t max_depth) : text_(text), max_depth_(max_depth) {}

  std::optional<JsonValue> Document() {
    SkipWhite();
    JsonValue value;
    if (!Value(value, 0)) return std::nullopt;
    SkipWhite();
    // Anything but white space after the first value fails the whole document: "1 2" gives no
    // value.
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  void SkipWhite() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
  }

  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Dispatches on the first byte and expects white space to be skipped already. `out` must be
  // fresh, since "false" relies on the default of `boolean`. On failure it may be left half
  // filled; Document then drops the whole tree.
  bool Value(JsonValue& out, std::uint64_t depth) {
    if (AtEnd()) return false;
    switch (Peek()) {
      case '"':
        out.kind = JsonKind::String;
        return String(out.text);
      case '[':
        // Only containers add to the depth. The top value starts at 0, so with max_depth 16
        // sixteen nested arrays pass and the seventeenth fails, which also bounds the recursion.
        return Array(out, depth + 1);
      case '{':
        return Object(out, depth + 1);
      case 't':
        out.kind = JsonKind::Bool;
        out.boolean = true;
        return Literal("true");
      case 'f':
        out.kind = JsonKind::Bool;
        return Literal("false");
      case 'n':
        out.kind = JsonKind::Null;
        return Literal("null");
      // Every other byte lands here, stray ones such as ']' or ',' included; Number refuses what
      // is neither '-' nor a digit.
      default:
        out.kind = JsonKind::Number;
        return Number(out.number);
    }
  }

  bool Array(JsonValue& out, std::uint64_t depth) {
    if (depth > max_depth_) return false;
    out.kind = JsonKind::Array;
    ++pos_;
    SkipWhite();
    if (!AtEnd() && Peek() == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      SkipWhite();
      JsonValue item;
      // After a comma a value must follow: in "[1,]" this call meets ']' and fails.
      if (!Value(item, depth)) return false;
      out.items.push_back(std::move(item));
      SkipWhite();
      if (AtEnd()) return false;
      const char c = text_[pos_++];
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  bool Object(JsonValue& out, std::uint64_t depth) {
    if (depth > max_depth_) return false;
    out.kind = JsonKind::Object;
    ++pos_;
    SkipWhite();
    if (!AtEnd() && Peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      SkipWhite();
      if (AtEnd() || Peek() != '"') return false;
      std::string name;
      if (!String(name)) return false;
      for (const auto& key : out.keys) {
        if (key == name) return false;
      }
      SkipWhite();
      if (AtEnd() || Peek() != ':') return false;
      ++pos_;
      SkipWhite();
      JsonValue item;
      if (!Value(item, depth)) return false;
      // Name and value are added together, only once the value has parsed, which keeps keys and
      // items the same length.
      out.keys.push_back(std::move(name));
      out.items.push_back(std::move(item));
      SkipWhite();
      if (AtEnd()) return false;
      const char c = text_[pos_++];
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  bool Hex4(std::uint32_t& value) {
    // Checked up front, so the loop can read four bytes without testing for the end.
    if (text_.size() - pos_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool Escape(std::string& out) {
    if (AtEnd()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '/': out += '/'; return true;
      case '\\': out += '\\'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t unit = 0;
    if (!Hex4(unit) || unit == 0) return false;
    // A low surrogate is valid only as the second half of a pair, which the next branch consumes.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") return false;
      pos_ += 2;
      std::uint32_t low = 0;
      if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) * 0x400) + (low - 0xDC00);
    }
    AppendUtf8(out, unit);
    return true;
  }

  // Starts on the opening quote and appends the decoded text up to the closing one, which it
  // consumes. Raw control bytes fail, as does a text that ends before the quote.
  bool String(std::string& out) {
    ++pos_;
    while (true) {
      // Plain bytes go over in one run.
      std::size_t run = pos_;
      while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
             static_cast<unsigned char>(text_[run]) >= 0x20) {
        ++run;
      }
      out.append(text_, pos_, run - pos_);
      pos_ = run;
      if (AtEnd()) return false;
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape(out)) return false;
      } else {
        out += static_cast<char>(c);
      }
    }
  }

  bool Digits() {
    const std::size_t start = pos_;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
    return pos_ > start;
  }

  bool Number(double& out) {
    const std::size_t start = pos_;
    if (!AtEnd() && Peek() == '-') ++pos_;
    if (AtEnd()) return false;
    if (Peek() == '0') {
      ++pos_;
      // No leading zeros: "0" and "0.5" pass, "01" does not.
      if (!AtEnd() && Peek() >= '0' && Peek() <= '9') return false;
    } else if (Peek() >= '1' && Peek() <= '9') {
      Digits();
    } else {
      return false;
    }
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      if (!Digits()) return false;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (!Digits()) return false;
    }
    // The span is plain ASCII of the JSON grammar; the "C" locale reads it
    // whatever the process's locale says about the decimal point. Underflow
    // to zero is accepted, an overflow to infinity is not.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // strtod_l needs a terminating NUL, which a view into the text does not promise, hence the
    // copy.
    const std::string span(text_.substr(start, pos_ - start));
    char* end = nullptr;
    const double value = strtod_l(span.c_str(), &end, c_locale);
    if (end != span.c_str() + span.size()) return false;
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
  }

  std::string_view text_;
  std::uint64_t max_depth_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) return std::nullopt;
  return Reader(text, limits.max_depth).Document();
}

// The pointer refers into `value` itself and holds only while that tree lives unchanged.
const JsonValue* FindMember(const JsonValue& value, std::string_view name) {
  if (value.kind != JsonKind::Object) return nullptr;
  for (std::size_t i = 0; i < value.keys.size(); ++i) {
    if (value.keys[i] == name) return &value.items[i];
  }
  return nullptr;
}

std::optional<bool> AsBool(const JsonValue* value) {
  if (value == nullptr || value->kind != JsonKind::Bool) return std::nullopt;
  return value->boolean;
}

std::optional<std::uint64_t> AsUnsigned(const JsonValue* value) {
  if (value == nullptr || value->kind != JsonKind::Number) return std::nullopt;
  const double n = value->number;
  // Written so that a NaN also fails; fractions such as 1.5 fail the floor test.
  if (!(n >= 0 || n == 0) || n > 9007199254740992.0 || std::floor(n) != n) return std::nullopt;
  return static_cast<std::uint64_t>(n == 0 ? 0 : n);
}

std::optional<std::string> AsString(const JsonValue* value) {
  if (value == nullptr || value->kind != JsonKind::String) return std::nullopt;
  return value->text;
}

std::string QuoteJsonString(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes
    // without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace ovelin::updater
