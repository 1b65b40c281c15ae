#include "runner/text_automation/browser/paste_payloads.h"

#include <cstdio>

#include "base/utf.h"
#include "runner/text_automation/write/line_breaks.h"

namespace runner::text_automation {
namespace {

bool isBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

// The length of the break at `i` (2 for CR LF), 0 for none.
std::size_t breakAt(std::u32string_view text, std::size_t i) {
  if (i >= text.size() || !isBreak(text[i])) return 0;
  return text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n' ? 2 : 1;
}

std::string hex2(unsigned value) {
  char out[3];
  std::snprintf(out, sizeof out, "%02X", value & 0xFFu);
  return out;
}

}  // namespace

std::vector<std::u32string> SplitLines(std::u32string_view text) {
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = breakAt(text, i)) {
      lines.emplace_back();
      i += n;
    } else {
      lines.back().push_back(text[i++]);
    }
  }
  return lines;
}

std::string EscapeHtml(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      default: out += base::u32_to_utf8(c); break;
    }
  }
  return out;
}

std::string EscapeJson(std::string_view utf8) {
  std::string out;
  for (const char byte : utf8) {
    const auto c = static_cast<unsigned char>(byte);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          out += "\\u00" + hex2(c);
        } else {
          out += byte;
        }
    }
  }
  return out;
}

std::string PercentEncode(std::string_view utf8) {
  static constexpr std::string_view kKept = "-_.!~*'()";
  std::string out;
  for (const char byte : utf8) {
    const auto c = static_cast<unsigned char>(byte);
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(byte) != std::string_view::npos) {
      out += byte;
    } else {
      out += '%' + hex2(c);
    }
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::u32string FillBlankLines(std::u32string_view text, char32_t filler) {
  std::u32string out;
  bool line_empty = true;  // nothing since the start or the last break
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = breakAt(text, i)) {
      if (line_empty) out.push_back(filler);
      out.append(text.substr(i, n));
      i += n;
      line_empty = true;
    } else {
      out.push_back(text[i++]);
      line_empty = false;
    }
  }
  if (!text.empty() && line_empty) out.push_back(filler);
  return out;
}

std::string BuildParagraphHtml(std::u32string_view text) {
  std::string out;
  for (const std::u32string& line : SplitLines(text)) {
    out += "<p style=\"white-space:pre-wrap\">";
    out += line.empty() ? "<br>" : EscapeHtml(line);
    out += "</p>";
  }
  return out;
}

std::string BuildBrHtml(std::u32string_view text) {
  std::string out;
  bool first = true;
  for (const std::u32string& line : SplitLines(text)) {
    if (!first) out += "<br>";
    first = false;
    out += EscapeHtml(line);
  }
  return out;
}

std::string BuildSlateJson(std::u32string_view text) {
  std::string out = R"({"object":"document","data":{},"nodes":[)";
  bool first = true;
  for (const std::u32string& line : SplitLines(text)) {
    if (!first) out += ',';
    first = false;
    out += R"({"object":"block","type":"div","data":{},"nodes":[{"object":"text","text":")";
    out += EscapeJson(base::u32_to_utf8(line));
    out += R"(","marks":[]}]})";
  }
  out += "]}";
  return out;
}

std::string BuildSlateFragmentHtml(std::u32string_view text) {
  return "<div data-slate-fragment=\"" + Base64Encode(PercentEncode(BuildSlateJson(text))) + "\">" +
         BuildParagraphHtml(FillBlankLines(text, U' ')) + "</div>";
}

std::string BuildParagraphPasteHtml(std::u32string_view text) {
  const std::size_t lead = breakAt(text, 0);
  std::u32string_view inner = text.substr(lead);
  std::size_t trail = 0;
  if (!inner.empty() && inner.back() == U'\n') ++trail;
  if (inner.size() > trail && inner[inner.size() - trail - 1] == U'\r') ++trail;
  inner.remove_suffix(trail);
  // Breaks alone are no paragraphs.
  if (inner.empty()) return BuildParagraphHtml(text);
  std::string out = lead > 0 ? std::string(kInterchangeNewline) : std::string();
  out += BuildParagraphHtml(inner);
  if (trail > 0) out += kInterchangeNewline;
  return out;
}

PastePayload BuildPastePayload(std::u32string_view text, StructuralPasteShape shape) {
  // Every program on this desktop takes LF for a line break.
  const std::string plain = base::u32_to_utf8(ToLfOnly(text));
  switch (shape) {
    case StructuralPasteShape::Paragraphs:
      return {BuildParagraphPasteHtml(text), plain};
    case StructuralPasteShape::LineBreaks:
      return {BuildBrHtml(text), plain};
    case StructuralPasteShape::SlateFragment:
      return {BuildSlateFragmentHtml(text), base::u32_to_utf8(ToLfOnly(FillBlankLines(text, U' ')))};
    case StructuralPasteShape::PlainText:
      break;
  }
  return {{}, plain};
}

}  // namespace runner::text_automation
