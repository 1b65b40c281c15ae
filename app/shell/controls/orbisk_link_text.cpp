/*
 * Cuts a text into the parts before, in and after the link, and joins such parts into HTML with at
 * most one anchor.
 */
#include "app/shell/controls/orbisk_link_text.h"

namespace app {

LinkTextSpans orbiskLinkSpans(const QString& text) {
  const QString word = QString::fromUtf16(kOrbiskWord);
  // The search is case-sensitive. "Get Orbisk now" gives 4 and the parts "Get ", "Orbisk" and "
  // now"; without a match the whole text stays in `before`.
  const qsizetype at = text.indexOf(word);
  if (at < 0) return LinkTextSpans{text, QString(), QString()};
  return LinkTextSpans{text.left(at), word, text.mid(at + word.size())};
}

LinkTextSpans orbiskSignUpSpans() {
  return LinkTextSpans{QString::fromUtf16(kOrbiskSignUpLead), QString::fromUtf16(kOrbiskSignUpLink), QString()};
}

QString linkSpansRichText(const LinkTextSpans& spans, const QString& linkColor) {
  QString out = spans.before.toHtmlEscaped();
  if (spans.hasLink()) {
    out += QStringLiteral("<a href=\"") + QString::fromUtf16(kOrbiskLinkHref) + QStringLiteral("\" style=\"color:") +
           linkColor.toHtmlEscaped() + QStringLiteral("; text-decoration:none\">") + spans.link.toHtmlEscaped() +
           QStringLiteral("</a>");
  }
  out += spans.after.toHtmlEscaped();
  return out;
}

}  // namespace app
