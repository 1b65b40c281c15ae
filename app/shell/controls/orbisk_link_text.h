#pragma once
// Message texts in which the sibling product's name becomes a link: only
// the first "Orbisk" is the link, later ones stay plain. The rich text is
// built from escaped parts, so a message's own markup shows as text.
#include <QString>

namespace app {

inline constexpr char16_t kOrbiskWord[] = u"Orbisk";
inline constexpr char16_t kOrbiskSignUpLead[] = u"Don't have an account? Sign up as a Pro user in ";
inline constexpr char16_t kOrbiskSignUpLink[] = u"Ovelin Orbisk";
// The link target the text elements hand to their activation handler.
inline constexpr char16_t kOrbiskLinkHref[] = u"orbisk:";

struct LinkTextSpans {
  QString before;
  // Empty when the text has no link.
  QString link;
  QString after;
  bool hasLink() const { return !link.isEmpty(); }
};

LinkTextSpans orbiskLinkSpans(const QString& text);
LinkTextSpans orbiskSignUpSpans();

// Styled text: the parts escaped, the link in `linkColor` without
// decoration.
QString linkSpansRichText(const LinkTextSpans& spans, const QString& linkColor);

}  // namespace app
