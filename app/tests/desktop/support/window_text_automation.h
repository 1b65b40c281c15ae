#pragma once
// The app-wide text automation as the service locator builds it, over the
// host's main window: the module's own focused field through the in-app
// field editor, else the desktop's field, whose side of the text channel
// the tests' host leaves unanswered (every call gets no answer).
#include <QQuickWindow>

#include "app/injection/automation/text_automation.h"

namespace app {
class LoggingService;
}

namespace app::test {

TextAutomation windowTextAutomation(QQuickWindow& window, LoggingService& logging);

}  // namespace app::test
