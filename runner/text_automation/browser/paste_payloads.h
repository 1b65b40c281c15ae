#pragma once
// The payloads of a structured paste into a browser editor: text with line
// breaks as HTML paragraphs, as HTML with <br> breaks, or as a Slate
// editor's clipboard fragment, each beside the plain text the clipboard
// offers with it. Pure functions; texts are code points, HTML and JSON are
// UTF-8. A line break is CR LF, a lone CR or a lone LF.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runner/text_automation/seams/seams.h"

namespace runner::text_automation {

// The lines between the breaks; the text after the last break is always a
// line ("a\nb\n" gives "a", "b", ""; "" gives one empty line).
std::vector<std::u32string> SplitLines(std::u32string_view text);

// Only &, < and > are escaped.
std::string EscapeHtml(std::u32string_view text);
// TAB, LF, CR as \t \n \r; '"' and '\' escaped; other bytes below 0x20 as
// \u00XX; every other byte as it is.
std::string EscapeJson(std::string_view utf8);
// Letters, digits and - _ . ! ~ * ' ( ) stay; every other byte is %XX.
std::string PercentEncode(std::string_view utf8);
// Standard alphabet, '=' padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

// The filler put on every empty line: before a break at the start or right
// after another break, and after a final break.
std::u32string FillBlankLines(std::u32string_view text, char32_t filler);

// <p style="white-space:pre-wrap">line</p> per line, "<br>" for an empty one.
std::string BuildParagraphHtml(std::u32string_view text);
// The lines joined by "<br>".
std::string BuildBrHtml(std::u32string_view text);
// The Slate document of the lines (blank lines left empty), without spaces.
std::string BuildSlateJson(std::u32string_view text);
// <div data-slate-fragment="Base64 of the percent-encoded JSON"> and the
// paragraphs of the text with its blank lines filled by a space.
std::string BuildSlateFragmentHtml(std::u32string_view text);

// The browser's own mark of a line break at an end of copied content: its
// paste breaks the line there without a block of its own.
inline constexpr std::string_view kInterchangeNewline = "<br class=\"Apple-interchange-newline\">";

// The paragraphs a browser editor is handed for `text`: BuildParagraphHtml,
// except that a break at the start or at the end of the text is the
// interchange newline. An editor keeps a first or last paragraph holding
// "<br>" as a block of its own next to the text around the caret, so
// "a\n" pasted in "x|y" showed an empty line before "y"; with the mark the
// pasted lines join the line at the caret as in a text field. A text of
// breaks alone keeps BuildParagraphHtml's paragraphs.
std::string BuildParagraphPasteHtml(std::u32string_view text);

// What the clipboard gets for a paste of `text` in `shape`: "text/html"
// (for the HTML shapes) and "text/plain;charset=utf-8" (its breaks as LF),
// in that order. The paragraphs are BuildParagraphPasteHtml's.
struct PastePayload {
  std::string html;   // empty for plain text
  std::string plain;  // UTF-8
};
PastePayload BuildPastePayload(std::u32string_view text, StructuralPasteShape shape);

}  // namespace runner::text_automation
