#include "app/macros/macro_editor_text.h"

#include <algorithm>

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

std::optional<std::int64_t> macroIdOfRoute(const QString& idText) {
  if (idText.isEmpty() || !std::all_of(idText.begin(), idText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return std::nullopt;
  }
  bool ok = false;
  const qlonglong id = idText.toLongLong(&ok);
  if (!ok || id <= 0) return std::nullopt;
  return static_cast<std::int64_t>(id);
}

}  // namespace app
