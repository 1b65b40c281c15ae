/*
 * Turns facts already read from the focused field into log text and yes/no or which-paste
 * decisions. The functions keep no state and touch no field, so the result depends on the
 * arguments alone and callers must pass fresh reads.
 */
#include "runner/text_automation/write/insert_decisions.h"

#include <algorithm>
#include <cctype>

namespace runner::text_automation {
namespace {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // UTF-8 bytes can be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

void appendFlag(std::string& out, const char* name, bool value) {
  out += ' ';
  out += name;
  out += value ? "=1" : "=0";
}

}  // namespace

std::string FormatInsertSurface(const InsertSurface& surface) {
  constexpr std::size_t kClassBytes = 120;
  std::string out = "class=\"";
  const std::string_view name = surface.class_name;
  // Quotes are replaced so that the quoted value ends where it seems to. The cut counts bytes, so
  // it may split a multi-byte character.
  for (std::size_t i = 0; i < name.size() && i < kClassBytes; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    out += (c < 0x20 || c == '"' || c == 0x7F) ? '_' : static_cast<char>(c);
  }
  if (name.size() > kClassBytes) out += "...";
  out += '"';
  appendFlag(out, "browser", surface.browser);
  appendFlag(out, "edit_like", surface.edit_like);
  appendFlag(out, "text_pattern", surface.text_pattern);
  appendFlag(out, "word", surface.word);
  appendFlag(out, "slate", surface.slate);
  appendFlag(out, "wysihtml5", surface.wysihtml5);
  appendFlag(out, "own_process", surface.own_process);
  return out;
}

bool IsComposeNoteEditorClass(std::string_view class_name) {
  // The searched word has 17 letters, so a shorter name cannot match and is not lowercased at all.
  return class_name.size() > 16 && lowerAscii(class_name).find("composenoteeditor") != std::string::npos;
}

StructuralPasteDecision DecideStructuralPaste(const StructuralPasteInputs& in) {
  using K = StructuralPasteKind;
  if (in.already_injected) return {K::none, "already_injected"};
  if (!in.browser) return {K::none, "not_browser_surface"};
  if (in.edit_like) return {K::none, "win32_edit"};
  if (in.in_app_target) return {K::none, "in_app_target"};
  if (!in.has_line_break) return {K::none, "no_line_break"};
  // Slate is decided before br_mode, so a Slate editor with both flags never gets br_html. A
  // browser field with a line break and no other flag falls through to cf_html.
  if (in.slate && in.has_blank_line_run) return {K::slate_fragment, "slate_blank_lines_fragment"};
  if (in.slate) return {K::slate_plain_text, "slate_plain_text"};
  if (in.br_mode) return {K::br_html, "br_mode_br_html"};
  return {K::cf_html, "cf_html"};
}

bool IsMenuTrigger(char32_t c) { return c == U'.' || c == U'/' || c == U'@'; }

bool CaretFollowsMenuTrigger(std::u32string_view document, int caret) {
  // A caret at the very end is valid: in "ab/" caret 3 looks at index 2, the '/'. Caret 0 has
  // nothing before it.
  if (caret <= 0 || static_cast<std::size_t>(caret) > document.size()) return false;
  return IsMenuTrigger(document[static_cast<std::size_t>(caret) - 1]);
}

bool ShouldDismissSuggestionMenu(bool browser, bool edit_like, bool live_read_trigger, char32_t last_tail,
                                 bool same_target, std::uint64_t age_ms) {
  if (!browser || edit_like) return false;
  if (live_read_trigger) return true;
  // Without a live trigger the last insertion decides, but only in the same target and up to 2000
  // ms old, that age included.
  return same_target && age_ms <= static_cast<std::uint64_t>(kSuggestionMenuMemoAge.count()) &&
         IsMenuTrigger(last_tail);
}

bool EnterRunLanded(int caret_before, int length_before, int caret_after, int length_after, int n) {
  // Either measure is enough. With caret 10, length 50 and n = 2, caret 11 with length 52 counts
  // as landed, while caret 11 with length 51 does not.
  return !(n > 0 && caret_after < caret_before + n && length_after < length_before + n);
}

bool IsShortPunctuationToken(std::u32string_view text) {
  // The empty check is needed because all_of is true for no characters. "?!" passes, "..." is too
  // long.
  if (text.empty() || text.size() > 2) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char32_t c) { return std::u32string_view(U".,;:!?").find(c) != std::u32string_view::npos; });
}

}  // namespace runner::text_automation
