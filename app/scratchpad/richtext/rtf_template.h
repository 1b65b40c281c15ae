#pragma once
// Pasting the pad's text back into a formatted EHR template as RTF: the
// pad's edits become edits of the field's own RTF source, so that every
// character the user left alone keeps its formatting and the template's
// fields stay as they were. The rewrite is checked by decoding it again;
// when the template's fields sit at the start of the note the RTF is cut to
// the body after them, so only the body is pasted. Every refusal is a value
// (an outcome, or none); the transfer falls back to plain edits.
//
// Plain-text positions are code points of the LF-only text; source
// positions are byte offsets into the RTF.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scratchpad/richtext/text_edits.h"
#include "app/store/records/text.h"

namespace app {

// One visible character of an RTF document and where it comes from.
struct RtfVisibleChar {
  char32_t text = 0;
  // Its source span, a "\u" character's fallback included.
  std::size_t start = 0;
  std::size_t end = 0;
  // A line break, tab or symbol from a control word, or a backslash before
  // a line break.
  bool structural = false;
  std::int64_t fallbackCount = 1;
  bool inFieldDefinition = false;
  bool operator==(const RtfVisibleChar&) const = default;
};

struct RtfSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const RtfSpan&) const = default;
};

struct RtfVisibleMap {
  std::vector<RtfVisibleChar> chars;
  // The groups that define a template field ("txfielddef").
  std::vector<RtfSpan> fieldGroups;
  Text visibleText() const;
};

struct RtfSourceEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string replacement;
  bool operator==(const RtfSourceEdit&) const = default;
};

namespace rewrite_outcome {
inline constexpr std::string_view kTextMismatch = "text-mismatch";
inline constexpr std::string_view kUnchanged = "unchanged";
inline constexpr std::string_view kStructural = "structural";
inline constexpr std::string_view kRoundTrip = "round-trip";
inline constexpr std::string_view kRewritten = "rewritten";
}  // namespace rewrite_outcome

struct RtfTemplateRewrite {
  std::optional<std::string> rtf;
  std::string outcome;
  std::int64_t edits = 0;
  // Edits that touch characters of a field definition.
  std::int64_t fieldEdits = 0;
  std::int64_t fields = 0;
  // One past the last visible character inside a field definition; 0 when
  // none.
  std::int64_t fieldEnd = 0;
  std::int64_t firstEdit = 0;
};

// What the formatted paste replaces: the note from `from` on, old and new.
struct FormattedPastePlan {
  std::int64_t from = 0;
  std::string sourceRtf;
  Text sourceText;
  std::string rtf;
  Text text;
  bool operator==(const FormattedPastePlan&) const = default;
};

// The longest distance from the note's start at which template fields may
// end for the body after them to be pasted alone.
inline constexpr std::int64_t kMaxFieldPrefix = 96;

RtfVisibleMap buildRtfVisibleMap(std::string_view rtf);
RtfTemplateRewrite rewriteRtfTemplate(TextView padText, std::string_view sourceRtf, TextView sourceText);
// None when an edit cannot be placed without breaking markup (a paragraph
// mark, tab or symbol word removed, a formatting change or group boundary
// spanned) or the edits are out of order or range.
std::optional<std::vector<RtfSourceEdit>> mapTextEditsToRtf(std::string_view rtf,
                                                            const std::vector<RtfVisibleChar>& chars,
                                                            const std::vector<TextEdit>& edits);
std::optional<FormattedPastePlan> planFormattedPaste(const RtfTemplateRewrite& rewrite, std::string_view sourceRtf,
                                                     TextView sourceText, TextView padText);
// The RTF with its first `n` visible characters and its field definitions
// cut out; none when that cannot be done cleanly.
std::optional<std::string> rtfBodyAfter(std::int64_t n, std::string_view rtf, TextView text);
// Equal numbers of "\txInfo" and of "\txfield" in both.
bool rtfFieldCountsMatch(std::string_view a, std::string_view b);

// Diagnostics for the transfer's log lines.
std::string summarizeRtfMarkup(std::string_view rtf);
std::string explainPasteMismatch(const std::optional<Text>& copied, TextView padText, TextView source,
                                 const std::optional<Text>& clipboardBefore);

}  // namespace app
