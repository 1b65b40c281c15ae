#include "runner/module/app_module.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::AppModule;
using uiruntime::EntryPointName;

TEST(AppModule, LoadsTheModuleAndFindsItsThreeEntryPoints) {
  std::string error;
  auto module = AppModule::load(RUNNER_APP_MODULE, error);
  ASSERT_NE(module, nullptr) << error;
  for (EntryPointName name : {EntryPointName::Main, EntryPointName::OverlayMain, EntryPointName::TourCardMain}) {
    EXPECT_NE(module->entryPoint(name, error), nullptr) << error;
  }
}

TEST(AppModule, AMissingModuleOrEntryPointIsNamed) {
  std::string error;
  EXPECT_EQ(AppModule::load("/nonexistent/data/libapp.so", error), nullptr);
  EXPECT_EQ(error.rfind("Cannot load the user-interface module /nonexistent/data/libapp.so: ", 0), 0u) << error;

  auto without = AppModule::load(RUNNER_NO_ENTRY_MODULE, error);
  ASSERT_NE(without, nullptr) << error;
  EXPECT_EQ(without->entryPoint(EntryPointName::OverlayMain, error), nullptr);
  EXPECT_EQ(error, std::string("The user-interface module ") + RUNNER_NO_ENTRY_MODULE + " has no entry point app_overlay_main");
}

struct EntryCase {
  EntryPointName entry;
  std::vector<std::string> arguments;
  const char* screen;
};

TEST(AppModule, EachEntryPointBuildsItsOwnEngineWorldInItsOwnWindow) {
  std::string error;
  auto module = AppModule::load(RUNNER_APP_MODULE, error);
  ASSERT_NE(module, nullptr) << error;
  const std::array cases{
      EntryCase{EntryPointName::Main, {"--background"}, "splashApp"},
      EntryCase{EntryPointName::OverlayMain, {"--overlay"}, "overlayEngineApp"},
      EntryCase{EntryPointName::TourCardMain, {}, "tourCardApp"},
      // main with "--overlay" runs the overlay application.
      EntryCase{EntryPointName::Main, {"--overlay"}, "overlayEngineApp"},
  };
  std::vector<std::unique_ptr<QQuickWindow>> windows;
  std::vector<std::unique_ptr<uiruntime::Engine>> engines;
  for (const auto& c : cases) {
    windows.push_back(std::make_unique<QQuickWindow>());
    windows.back()->resize(400, 300);
    engines.push_back(std::make_unique<uiruntime::Engine>(
        uiruntime::Engine::Options{std::string(uiruntime::entryPointSymbol(c.entry)), c.arguments, windows.back().get()}));
    ASSERT_TRUE(engines.back()->run(module->entryPoint(c.entry, error)));
    QQuickItem* screen = engines.back()->screen();
    ASSERT_NE(screen, nullptr) << c.screen;
    EXPECT_EQ(screen->objectName(), c.screen);
    EXPECT_EQ(screen->size(), QSizeF(400, 300)) << c.screen;
  }
  // The main boot keeps its world in its engine; the others need none yet.
  EXPECT_NE(engines[0]->objectGraph(), nullptr);
  EXPECT_EQ(windows[0]->minimumSize(), QSize(768, 700));
  for (std::size_t i = 1; i < engines.size(); ++i) EXPECT_NE(&engines[i]->qmlEngine(), &engines[0]->qmlEngine());

  // The overlay engine answers the host's relayed calls from its start.
  const uiruntime::MethodChannel control(engines[1]->messenger(), uiruntime::MessengerSide::Host,
                                         "com.lumora/overlay_control");
  const std::optional<std::optional<uiruntime::MethodResult>> answer = uiruntime::testing::awaitTask(
      control.invoke("setRecordingState", uiruntime::ChannelMap{{"recording", true}}));
  ASSERT_TRUE(answer && *answer);
  EXPECT_TRUE((*answer)->isSuccess());

  // One engine going leaves the others as they were.
  engines[1].reset();
  EXPECT_TRUE(windows[1]->contentItem()->childItems().isEmpty());
  EXPECT_EQ(engines[2]->screen()->objectName(), "tourCardApp");
}

}  // namespace
