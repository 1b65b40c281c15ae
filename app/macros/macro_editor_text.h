#pragma once
// Text conversions of the macro editor: Make Static's removal of brace
// tokens, and the display form of a macro's template (loaded, or a text
// the server turned into a macro).
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/macros/macro_wire.h"

namespace app {

// Every "{{ words }}" (no braces inside) replaced by its words without the
// white space around them.
QString stripBraceTokens(const QString& text);
bool hasBraceTokens(const QString& text);

struct MacroDisplay {
  QString text;
  // Each with its range in `text`.
  std::vector<PlaceholderDetails> placeholders;
};
// The template as the editor shows it: each token of a definition in the
// map replaced by its display text, the definition's range where its
// token stood (not where its words first occur: "range of motion {{rom}}"
// whose label is "range" keeps the second "range"); a token without a
// definition stays text.
MacroDisplay displayOfTemplate(const QString& templateText, const JsonMap& placeholders);
MacroDisplay displayOfConvertedMacro(const ConvertedMacro& converted);

// The macro a route's id names ("/settings/macros/:macroId"): a whole
// positive number, else none (a new macro, the empty form).
std::optional<std::int64_t> macroIdOfRoute(const QString& idText);

}  // namespace app
