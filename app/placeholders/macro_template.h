#pragma once
// A macro's template as it is typed into a field: each {{name}} shown as
// {{display}}, and the space or line break that separates it from the text
// before the caret.
#include <cstdint>
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/json_value.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/text.h"

namespace app {

// The template expanded: `text` is what is typed, one placeholder per
// {{name}} in order, its span the marker {{display}} within that text.
// display is the definition's "default" (any JSON kind in its text form;
// null is none) when not empty, else "[a or b]" from its "enum" list,
// else the name. A display that holds "}" or a line break would end or
// split the marker in the field, so the name stands instead. Not yet
// inserted: anchorOffset -1, revision 0.
PlaceholderSession parseMacroTemplate(TextView macroText, const std::optional<JsonMap>& definitions);

// What goes before a macro typed after `previous`: a line break when the
// macro needs one and previous is a character other than LF or CR, else a
// space when previous is a character other than white space, else nothing.
Text insertionPrefix(std::optional<char32_t> previous, bool needsNewLine);

struct MacroInsertionPoint {
  Text prefix{};
  // Document offset where the template's own text begins; -1 without a read.
  std::int64_t insertionOffset = -1;
};

// Where a macro lands in the read field: at the selection's start, or the
// caret. A blank field takes no prefix.
MacroInsertionPoint macroInsertionPoint(const std::optional<FocusedTextInfo>& read, bool needsNewLine);

// Whether a macro text asks for a line break before it (it holds LF or CR).
bool macroNeedsNewLine(TextView macroText);

}  // namespace app
