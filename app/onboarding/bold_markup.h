#pragma once
// The tours' texts mark the phrases to say as "**bold**" runs (shortest
// match, never across a line break): drawn bold, their asterisks not
// shown. The in-app cards and the tour card window draw them alike.
#include <QString>

namespace app {

// Rich text (Qt's styled subset) with everything but the bold runs
// escaped and line breaks kept; an unmatched pair of asterisks stays as
// typed.
QString boldMarkupHtml(const QString& text);

}  // namespace app
