/*
 * Joins the span splitting to the rich text building; nothing is kept between calls, so the caller
 * passes the link colour each time.
 */
#include "app/shell/controls/link_texts.h"

#include "app/shell/controls/orbisk_link_text.h"

namespace app {

QString LinkTexts::orbiskRichText(const QString& text, const QString& linkColor) const {
  return linkSpansRichText(orbiskLinkSpans(text), linkColor);
}

bool LinkTexts::hasOrbiskLink(const QString& text) const { return orbiskLinkSpans(text).hasLink(); }

QString LinkTexts::signUpRichText(const QString& linkColor) const {
  return linkSpansRichText(orbiskSignUpSpans(), linkColor);
}

}  // namespace app
