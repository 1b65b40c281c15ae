#include "uiruntime/engine/engine.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <QTemporaryDir>
#include <QUrl>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::Engine;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class EngineTest : public ::testing::Test {
 protected:
  QUrl qmlFile(const std::string& name, const std::string& text) {
    const std::string path = dir_.path().toStdString() + "/" + name;
    std::ofstream(path) << text;
    return QUrl::fromLocalFile(QString::fromStdString(path));
  }

  std::unique_ptr<Engine> engineIn(QQuickWindow& window) {
    return std::make_unique<Engine>(Engine::Options{"main", {"--background", "--x"}, &window});
  }

  QTemporaryDir dir_;
};

TEST_F(EngineTest, AScreenFillsItsWindowAndReplacesTheOneBefore) {
  QQuickWindow window;
  window.resize(640, 360);
  auto engine = engineIn(window);
  const QUrl first = qmlFile("First.qml", "import QtQuick\nRectangle { objectName: \"first\"; color: \"red\" }\n");
  const QUrl second = qmlFile("Second.qml", "import QtQuick\nItem { objectName: \"second\" }\n");

  QQuickItem* shown = engine->showScreen(first);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->parentItem(), window.contentItem());
  EXPECT_EQ(shown->size(), QSizeF(640, 360));
  window.resize(800, 500);
  EXPECT_EQ(shown->size(), QSizeF(800, 500));

  QPointer<QQuickItem> replaced = shown;
  QQuickItem* next = engine->showScreen(second);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->objectName(), "second");
  EXPECT_TRUE(replaced.isNull());
  EXPECT_EQ(window.contentItem()->childItems().size(), 1);
}

TEST_F(EngineTest, AScreenThatCannotBeMadeSaysWhy) {
  QQuickWindow window;
  auto engine = engineIn(window);
  QString error;
  EXPECT_EQ(engine->showScreen(qmlFile("Broken.qml", "import QtQuick\nItem { width: }\n"), &error), nullptr);
  EXPECT_TRUE(error.contains("Broken.qml")) << error.toStdString();
  EXPECT_EQ(engine->showScreen(qmlFile("NotAnItem.qml", "import QtQml\nQtObject {}\n"), &error), nullptr);
  EXPECT_TRUE(error.contains("is not an item")) << error.toStdString();
  EXPECT_EQ(engine->screen(), nullptr);
}

TEST_F(EngineTest, TheFirstFrameComesOnceTheFirstScreenIsInPlace) {
  QQuickWindow window;
  auto engine = engineIn(window);
  int frames = 0;
  engine->onFirstFrame([&] { ++frames; });
  drainEvents();
  EXPECT_EQ(frames, 0);

  ASSERT_NE(engine->showScreen(qmlFile("Splash.qml", "import QtQuick\nItem {}\n")), nullptr);
  EXPECT_EQ(frames, 0);  // through the event loop, not inside showScreen
  ASSERT_TRUE(waitUntil([&] { return frames == 1; }));
  ASSERT_NE(engine->showScreen(qmlFile("Next.qml", "import QtQuick\nItem {}\n")), nullptr);
  drainEvents();
  EXPECT_EQ(frames, 1);

  // Asked for after the screen is in place: on the next turn of the loop.
  engine->onFirstFrame([&] { ++frames; });
  ASSERT_TRUE(waitUntil([&] { return frames == 2; }));
}

TEST_F(EngineTest, EnginesShareNothingAndTearDownInOrder) {
  QQuickWindow main_window;
  QQuickWindow overlay_window;
  auto main = engineIn(main_window);
  auto overlay = std::make_unique<Engine>(Engine::Options{"overlay", {"--overlay"}, &overlay_window});
  EXPECT_NE(&main->qmlEngine(), &overlay->qmlEngine());
  EXPECT_NE(&main->messenger(), &overlay->messenger());
  EXPECT_EQ(main->arguments(), (std::vector<std::string>{"--background", "--x"}));

  // The object graph sees its QML engine and an open messenger until it is
  // destroyed itself; the screen is gone by then.
  struct Graph : QObject {
    Graph(Engine& engine, bool& checked) : engine_(engine), checked_(checked) {}
    ~Graph() override {
      checked_ = engine_.screen() == nullptr && engine_.qmlEngine().rootContext() != nullptr &&
                 !engine_.messenger().isOpen();
    }
    Engine& engine_;
    bool& checked_;
  };
  bool checked = false;
  overlay->setObjectGraph(std::make_unique<Graph>(*overlay, checked));
  ASSERT_NE(overlay->showScreen(qmlFile("Pill.qml", "import QtQuick\nItem {}\n")), nullptr);
  uiruntime::MethodChannel host(overlay->messenger(), uiruntime::MessengerSide::Host, "com.lumora/overlay_control");
  overlay.reset();

  EXPECT_TRUE(checked);
  EXPECT_FALSE(host.isConnected());
  EXPECT_TRUE(overlay_window.contentItem()->childItems().isEmpty());
  ASSERT_NE(main->showScreen(qmlFile("Main.qml", "import QtQuick\nItem {}\n")), nullptr);
}

// The textures of the pictures a screen drew go with the engine, while the
// window is still there: the window's own teardown would leave them behind.
TEST_F(EngineTest, ThePicturesTexturesGoWithTheEngine) {
  QQuickWindow window;
  window.resize(200, 200);
  window.show();
  auto engine = engineIn(window);
  const QString picture = dir_.path() + "/dot.png";
  QImage dot(32, 32, QImage::Format_ARGB32);
  dot.fill(Qt::blue);
  ASSERT_TRUE(dot.save(picture));
  bool swapped = false;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
  QQuickItem* screen = engine->showScreen(qmlFile(
      "Picture.qml", "import QtQuick\nItem { Image { objectName: \"dot\"; source: \"dot.png\" } }\n"));
  ASSERT_NE(screen, nullptr);
  auto* image = screen->findChild<QQuickItem*>("dot");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(waitUntil([&] { return swapped && image->property("status").toInt() == 1; }));

  QSGTextureProvider* provider = image->textureProvider();
  ASSERT_NE(provider, nullptr);
  QPointer<QSGTexture> texture = provider->texture();
  ASSERT_FALSE(texture.isNull());
  engine.reset();
  EXPECT_TRUE(texture.isNull());
}

TEST_F(EngineTest, TheEntryPointRunsOnceAndAThrowIsAFailure) {
  QQuickWindow window;
  auto engine = engineIn(window);
  static int runs = 0;
  runs = 0;
  EXPECT_TRUE(engine->run([](Engine* e) { runs += e->arguments().size() == 2 ? 1 : 100; }));
  EXPECT_FALSE(engine->run([](Engine*) { ++runs; }));
  EXPECT_EQ(runs, 1);

  auto failing = engineIn(window);
  EXPECT_FALSE(failing->run([](Engine*) { throw std::runtime_error("boot failed"); }));
  EXPECT_FALSE(failing->run(nullptr));
}

TEST(PluginRegistry, FindsByNameAndTypeAndReplacesByName) {
  struct Tray {
    int id;
  };
  struct Hotkeys {};
  uiruntime::PluginRegistry plugins;
  plugins.add("tray", std::make_shared<Tray>(Tray{1}));
  plugins.add("hotkeys", std::make_shared<Hotkeys>());
  plugins.add("tray", std::make_shared<Tray>(Tray{2}));

  ASSERT_NE(plugins.find<Tray>("tray"), nullptr);
  EXPECT_EQ(plugins.find<Tray>("tray")->id, 2);
  EXPECT_EQ(plugins.find<Tray>("hotkeys"), nullptr);
  EXPECT_EQ(plugins.find<Hotkeys>("window_manager"), nullptr);
  EXPECT_EQ(plugins.names(), (std::vector<std::string>{"tray", "hotkeys"}));
}

}  // namespace
