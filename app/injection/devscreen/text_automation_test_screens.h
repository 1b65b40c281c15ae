#pragma once
// Opens the developer screen's view model each time its route is shown,
// over the program's text automation, placeholders, global hotkeys and
// clock. The page that shows a screen owns it: the screen closes, and
// gives back its own hotkeys, when that page goes. GUI thread only.
#include <QObject>

#include "app/injection/devscreen/text_automation_test_screen.h"

namespace app {

class TextAutomationTestScreens : public QObject {
  Q_OBJECT

 public:
  explicit TextAutomationTestScreens(TextAutomationTestScreenDeps deps, QObject* parent = nullptr)
      : QObject(parent), deps_(deps) {}

  // A new screen, owned by `page` (destroyed with it); none without a page.
  Q_INVOKABLE QObject* open(QObject* page);

 private:
  TextAutomationTestScreenDeps deps_;
};

}  // namespace app
