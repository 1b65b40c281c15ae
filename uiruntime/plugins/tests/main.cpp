// The plug-in tests run inside one QApplication on the offscreen platform,
// with two screens of different scales so that the screen information has
// something to tell apart.
#include <cstdlib>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

constexpr const char* kScreens = R"({
  "screens": [
    {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1.0},
    {"name": "side", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 2.0}
  ]
})";

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryFile screens;
  if (!screens.open() || screens.write(kScreens) < 0 || !screens.flush()) return 2;
  QByteArray platform = "offscreen:configfile=" + screens.fileName().toLocal8Bit();
  QByteArray program = argv[0];
  QByteArray platform_flag = "-platform";
  char* qt_argv[] = {program.data(), platform_flag.data(), platform.data(), nullptr};
  int qt_argc = 3;
  QApplication app(qt_argc, qt_argv);
  // Closing and destroying windows is under test; the program goes on.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
