#include "app/macros/macro_editor_text.h"

#include <QRegularExpression>

namespace app {
namespace {

const QRegularExpression& braceTokenPattern() {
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

MacroDisplay displayOfConvertedMacro(const ConvertedMacro& converted) {
  const QString templateText = QString::fromStdU32String(converted.text);
  const std::vector<PlaceholderDetails> parsed = parsePlaceholderDetails(templateText, converted.placeholderDetails);
  MacroDisplay out;
  out.text = replacePlaceholderTokens(templateText, parsed);
  out.placeholders = locatePlaceholderRanges(out.text, parsed);
  return out;
}

}  // namespace app
