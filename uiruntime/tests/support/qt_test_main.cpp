// main() of the Qt test executables. The application is created when the
// tests start, not before: listing the tests (at build time) starts no Qt.
// Without a display setting the tests draw offscreen, with Qt Quick's
// software renderer; on a display with its default one. A widgets
// application, as the host's is (plug-ins such as the tray icon's menu are
// widgets).
#include <QApplication>

#include "uiruntime/tests/support/test_renderer.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

class QtApplication : public testing::Environment {
 public:
  QtApplication(int argc, char** argv) : argc_(argc), argv_(argv) {}

  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // On a display (the desktop tests, under Xvfb) Qt Quick draws with its
    // default renderer, as it does for a user; offscreen, and in a sanitizer
    // build, with the software one (see kDrawsWithTheDefaultRenderer).
    if ((qgetenv("QT_QPA_PLATFORM") == "offscreen" || !uiruntime::testing::kDrawsWithTheDefaultRenderer) &&
        !qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
      qputenv("QT_QUICK_BACKEND", "software");
    }
    // As the host does: Qt's own event dispatcher, so that no GLib source of
    // another thread's main context (the accessibility bus's) is dispatched
    // on the GUI thread.
    qputenv("QT_NO_GLIB", "1");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_;
  char** argv_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new QtApplication(argc, argv));
  return RUN_ALL_TESTS();
}
