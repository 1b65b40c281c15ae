/*
 * Walks the bold matches from left to right, escaping the text between them and inside them
 * separately, so that only the tags added here act as markup.
 */
#include "app/onboarding/bold_markup.h"

#include <QRegularExpression>

namespace app {

QString boldMarkupHtml(const QString& text) {
  static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
  QString html;
  qsizetype at = 0;
  for (auto it = bold.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    html += text.mid(at, match.capturedStart() - at).toHtmlEscaped();
    html += QStringLiteral("<b>") + match.captured(1).toHtmlEscaped() + QStringLiteral("</b>");
    at = match.capturedEnd();
  }
  html += text.mid(at).toHtmlEscaped();
  // Done after escaping, or the break tags would be escaped too.
  return html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

}  // namespace app
