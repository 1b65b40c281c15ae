#pragma once
// Text conversions of the macro editor's actions: Make Static's removal of
// brace tokens, and the display form of a text the server turned into a
// macro.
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
// The converted template as the editor shows it.
MacroDisplay displayOfConvertedMacro(const ConvertedMacro& converted);

// The macro a route's id names ("/settings/macros/:macroId"): a whole
// positive number, else none (a new macro, the empty form).
std::optional<std::int64_t> macroIdOfRoute(const QString& idText);

}  // namespace app
