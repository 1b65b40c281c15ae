/*
 * Rewrites macro text by copying the stretches between tokens and putting each token's replacement
 * in its place; a separate helper turns a route's text into an id.
 */
#include "app/macros/macro_editor_text.h"

#include <algorithm>

#include <QRegularExpression>

namespace app {
namespace {

const QRegularExpression& braceTokenPattern() {
  // The lazy group leaves trailing white space to the part after it, so "{{ name  }}" captures
  // "name". "{{}}" matches with an empty capture and is stripped to nothing.
  static const QRegularExpression pattern(QStringLiteral("\\{\\{\\s*([^{}]*?)\\s*\\}\\}"));
  return pattern;
}

}  // namespace

QString stripBraceTokens(const QString& text) {
  QString out;
  qsizetype from = 0;
  for (auto it = braceTokenPattern().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(text).sliced(from, match.capturedStart(0) - from);
    out += match.captured(1);
    from = match.capturedEnd(0);
  }
  out += QStringView(text).sliced(from);
  return out;
}

bool hasBraceTokens(const QString& text) { return braceTokenPattern().match(text).hasMatch(); }

MacroDisplay displayOfTemplate(const QString& templateText, const JsonMap& placeholders) {
  MacroDisplay out;
  out.placeholders = parsePlaceholderDetails(templateText, placeholders);
  qsizetype from = 0;
  for (PlaceholderDetails& p : out.placeholders) {
    // Parsed in text order, each with its token's range.
    const int tokenStart = *p.start;
    // Both template offsets are saved before the range is overwritten with offsets into the
    // output. In "Hi {{a}}!" with display text "Name", the token [3, 8) becomes [3, 7), and
    // copying resumes at template offset 8.
    const int tokenEnd = *p.end;
    out.text += QStringView(templateText).sliced(from, tokenStart - from);
    p.start = static_cast<int>(out.text.size());
    out.text += p.displayText();
    p.end = static_cast<int>(out.text.size());
    from = tokenEnd;
  }
  out.text += QStringView(templateText).sliced(from);
  return out;
}

MacroDisplay displayOfConvertedMacro(const ConvertedMacro& converted) {
  return displayOfTemplate(QString::fromStdU32String(converted.text), converted.placeholderDetails);
}

std::optional<std::int64_t> macroIdOfRoute(const QString& idText) {
  // toLongLong() alone would accept a sign or surrounding white space, as in "+12". Digits too
  // large for the type fail through ok, and "0" is refused below.
  if (idText.isEmpty() || !std::all_of(idText.begin(), idText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return std::nullopt;
  }
  bool ok = false;
  const qlonglong id = idText.toLongLong(&ok);
  if (!ok || id <= 0) return std::nullopt;
  return static_cast<std::int64_t>(id);
}

}  // namespace app
