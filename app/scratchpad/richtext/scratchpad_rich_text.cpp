/*
 * Decodes RTF into text with one style code per code point, moves those styles onto a changed
 * text, and escapes text for insertion into existing RTF. scanRtf drives RichTextReader, which
 * appends to text and styles together, and the results move into a ScratchpadRichText.
 * fromRtfMatching accepts white space differences and hands over to rebaseOnto, which works on the
 * edits from computeTextEdits. Text and styles have to stay equally long, since a style is found
 * by its character's index.
 */
#include "app/scratchpad/richtext/scratchpad_rich_text.h"

#include <algorithm>
#include <utility>

#include "app/scratchpad/richtext/rtf_tokenizer.h"
#include "app/scratchpad/richtext/text_edits.h"
#include "base/unicode.h"

namespace app {

namespace {

struct NoExtra {
  std::int32_t style = 0;
};

// The decoder's words: "plain", "ulnone" and the four style bits.
class RichTextReader {
 public:
  Text text;
  std::vector<std::int32_t> styles;

  void openGroup(std::size_t, RtfGroup<NoExtra>&) {}
  void closeGroup(std::size_t, const RtfGroup<NoExtra>&) {}
  void absorb(std::size_t) {}
  void put(const RtfEmission& emission, const RtfGroup<NoExtra>& state) {
    text += emission.character;
    styles.push_back(state.extra.style);
  }
  bool word(const RtfWord& word, RtfGroup<NoExtra>& state) {
    // Declining words in a skipped group leaves them to scanRtf, which must still honour "bin"
    // there: its raw bytes could hold braces that would end the group early.
    if (state.skipping) return false;
    std::int32_t& style = state.extra.style;
    if (word.name == "plain") {
      style = 0;
      return true;
    }
    if (word.name == "ulnone") {
      style &= ~rich_style::kUnderline;
      return true;
    }
    const std::int32_t bit = word.name == "b"        ? rich_style::kBold
                             : word.name == "i"      ? rich_style::kItalic
                             : word.name == "ul"     ? rich_style::kUnderline
                             : word.name == "strike" ? rich_style::kStrikethrough
                                                     : 0;
    if (bit == 0) return false;
    // "\b0" clears the bit; "\b" without a number, or with any other number, sets it.
    if (word.parameter == std::int64_t{0}) {
      style &= ~bit;
    } else {
      style |= bit;
    }
    return true;
  }
};

bool isBlank(TextView text) { return base::unicode::strip(text).empty(); }

}  // namespace

ScratchpadRichText::ScratchpadRichText(Text text, std::vector<std::int32_t> styles)
    : text_(std::move(text)), styles_(std::move(styles)) {
  styles_.resize(text_.size(), 0);
}

ScratchpadRichText ScratchpadRichText::fromRtf(std::string_view rtf) {
  RichTextReader reader;
  scanRtf<NoExtra>(rtf, reader);
  return {std::move(reader.text), std::move(reader.styles)};
}

std::optional<ScratchpadRichText> ScratchpadRichText::fromRtfMatching(std::string_view rtf, TextView plainText) {
  ScratchpadRichText decoded = fromRtf(rtf);
  const Text target = normalizeLineEndings(plainText);
  if (decoded.text_ == target) return decoded;
  for (const TextEdit& edit : computeTextEdits(decoded.text_, target)) {
    const TextView replaced =
        TextView(decoded.text_).substr(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start));
    // Both sides of an edit must be blank: a space turned into a line break passes, while a
    // dropped letter means the RTF renders another text.
    if (!isBlank(edit.text) || !isBlank(replaced)) return std::nullopt;
  }
  return decoded.rebaseOnto(target);
}

ScratchpadRichText ScratchpadRichText::rebaseOnto(TextView newText) const {
  Text target = normalizeLineEndings(newText);
  if (target == text_) return *this;
  const std::vector<TextEdit> edits = computeTextEdits(text_, target);
  std::vector<std::int32_t> next = styles_;
  const auto size = static_cast<std::int64_t>(styles_.size());
  const auto styleAt = [&](std::int64_t index) { return index >= 0 && index < size ? styles_[static_cast<std::size_t>(index)] : 0; };
  // Going from the last edit to the first keeps the offsets of earlier edits valid in next, whose
  // length changes; styles are read from styles_, which does not change.
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    std::int32_t style = 0;
    if (edit->start < edit->end && edit->start < size) {
      style = styleAt(edit->start);
    } else if (edit->start == 0 || (edit->start <= static_cast<std::int64_t>(text_.size()) &&
                                    text_[static_cast<std::size_t>(edit->start - 1)] == U'\n')) {
      // After a line feed the style comes from the character that follows; at the end of the text
      // there is none, so styleAt gives plain.
      style = styleAt(edit->start);
    } else {
      style = styleAt(edit->start - 1);
    }
    const auto first = next.begin() + edit->start;
    const auto last = next.begin() + std::min(edit->end, static_cast<std::int64_t>(next.size()));
    next.insert(next.erase(first, last), edit->text.size(), style);
  }
  return {std::move(target), std::move(next)};
}

std::string escapeRtfText(TextView text, std::int64_t fallbackCount) {
  const std::string fallback(static_cast<std::size_t>(std::clamp<std::int64_t>(fallbackCount, 0, kMaxRtfFallback)), '?');
  std::string out;
  out.reserve(text.size());
  const auto unit = [&](std::uint32_t value) {
    out += "\\u";
    out += std::to_string(value >= 0x8000 ? static_cast<std::int64_t>(value) - 65536 : static_cast<std::int64_t>(value));
    // Without a fallback the number needs its delimiter: a digit or space
    // after it would otherwise be read as part of the word.
    out += fallback.empty() ? std::string_view(" ") : std::string_view(fallback);
  };
  for (const char32_t c : text) {
    switch (c) {
      case U'\n':
        out += "\\par ";
        break;
      case U'\t':
        out += "\\tab ";
        break;
      case U'\r':
        break;
      case U'\\':
      case U'{':
      case U'}':
        out += '\\';
        out += static_cast<char>(c);
        break;
      default:
        if (c < 128) {
          out += static_cast<char>(c);
        } else if (c > 0xFFFF && c <= 0x10FFFF) {
          const std::uint32_t v = c - 0x10000;
          unit(0xD800 + (v >> 10));
          unit(0xDC00 + (v & 0x3FF));
        } else {
          unit(c > 0xFFFF ? 0xFFFD : static_cast<std::uint32_t>(c));
        }
    }
  }
  return out;
}

}  // namespace app
