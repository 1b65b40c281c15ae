#pragma once
// The pad's text with its character formatting: one style code per
// character (code point) of the text, a set of bits (bold 1, italic 2,
// underline 4, strikethrough 8; 0 is plain). Read out of an EHR field's
// RTF, carried over every change of the pad's text, and, for the template
// rewrite, escaped back into the field's own RTF. The scratchpad never
// builds an RTF document of its own. Pure; nothing here fails or logs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/records/text.h"

namespace app {

namespace rich_style {
inline constexpr std::int32_t kBold = 1;
inline constexpr std::int32_t kItalic = 2;
inline constexpr std::int32_t kUnderline = 4;
inline constexpr std::int32_t kStrikethrough = 8;
}  // namespace rich_style

class ScratchpadRichText {
 public:
  ScratchpadRichText() = default;
  // Line breaks of `text` are LF only; `styles` is cut or padded with
  // plain to one entry per character.
  ScratchpadRichText(Text text, std::vector<std::int32_t> styles);

  const Text& text() const { return text_; }
  const std::vector<std::int32_t>& styles() const { return styles_; }

  // `rtf` is the document's bytes.
  static ScratchpadRichText fromRtf(std::string_view rtf);
  // The document's formatting over `plainText` when the document renders
  // that text (white space aside); none otherwise.
  static std::optional<ScratchpadRichText> fromRtfMatching(std::string_view rtf, TextView plainText);

  // The same formatting over a changed text: untouched characters keep
  // their style, a replacement takes the style of the first character it
  // replaces, an insertion that of the character before it (of the one
  // after it at the start of the text or of a line).
  ScratchpadRichText rebaseOnto(TextView newText) const;

  bool operator==(const ScratchpadRichText&) const = default;

 private:
  Text text_;
  std::vector<std::int32_t> styles_;
};

// RTF body text for `text`: LF "\par ", TAB "\tab ", CR dropped, "\", "{"
// and "}" escaped, every character from U+0080 on as "\u" with the signed
// value of each of its UTF-16 units, each followed by `fallbackCount`
// (0 to 8) "?", or by the delimiting space when that is 0.
inline constexpr std::int64_t kMaxRtfFallback = 8;
std::string escapeRtfText(TextView text, std::int64_t fallbackCount);

}  // namespace app
