// The in-app dictation target and the app's own text editing in a real
// window on the X display, hosted by the tests' desktop host: the focus
// changes reach the host as channel calls, edits run through the field as
// typing does, and keys sent through the key-press plug-in filter the
// voice-command sheet of "/voice-commands".
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/in_app_dareduziv_bootstrap.h"
#include "app/injection/in_app_target_sync.h"
#include "app/injection/in_app_text_editor.h"
#include "app/shell/focus/focus_handlers.h"
#include "app/shell/home/main_app_screen.h"
#include "app/shell/home/shell_view_models.h"
#include "app/shell/routing/app_router.h"
#include "app/shell/routing/route_guards.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/desktop/support/desktop_test_host.h"
#include "app/tests/shell/home/fakes/recording_home_services.h"
#include "app/voice_actions/voice_command_catalogue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using app::test::findNamed;
using uiruntime::testing::waitUntil;

constexpr char kTargetMethod[] = "setInAppTextTargetActive";

class SignedIn : public app::StoredLogin {
 public:
  bool hasStoredLogin() override { return true; }
};

// The ids of the sheet's sections that are built and shown.
std::set<std::string> shownSections(QQuickItem* root) {
  std::set<std::string> ids;
  for (const auto& category : app::voiceCommandCatalogue()) {
    QQuickItem* section = findNamed(root, QStringLiteral("section_") + QString::fromUtf8(category.id.data()));
    if (section != nullptr && section->isVisible()) ids.insert(std::string(category.id));
  }
  return ids;
}

std::set<std::string> matchingSections(const QString& query) {
  std::set<std::string> ids;
  for (const auto& section : app::filterVoiceCommands(query)) {
    ids.insert(std::string(app::voiceCommandCatalogue()[section.category].id));
  }
  return ids;
}

// The main window as the boot builds it: the signed-in home shell on
// "/voice-commands", and the in-app target pushed to the host.
class InAppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs on an X display (xvfb-run)";
    shell = std::make_unique<app::ShellViewModels>(login, logging.service, scheduler, controller, start);
    shell->homeModel().setInitials("JD");
    shell->homeModel().setFirstName(std::string("Jordan"));
    shell->homeModel().startPreload({});
    ASSERT_TRUE(app::showMainApp(host.engine(), *shell));
    ASSERT_TRUE(waitUntil([this] {
      QQuickItem* home = findNamed(host.engine().screen(), QStringLiteral("homeDashboard"));
      return home != nullptr && home->isVisible();
    }));
    shell->appRouter().goTo(QStringLiteral("/voice-commands"));
    ASSERT_TRUE(waitUntil([this] {
      search = findNamed(host.engine().screen(), QStringLiteral("voiceCommandSearch"));
      return search != nullptr && search->isVisible();
    }));
    sheet = findNamed(host.engine().screen(), QStringLiteral("voiceCommandsScreen"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(host.showFocused());

    QQuickWindow* window = &host.window();
    gate = std::make_unique<app::InAppDareduziv>(host.windowManager(), logging.service,
                                                 [window] { return app::isInAppTextFieldFocused(window); });
    sync = std::make_unique<app::InAppTargetSync>(app::nativeTextTargetCall(host.engine().messenger()), scheduler,
                                                  logging.service);
    QObject* context = &focusContext;
    bootstrap = std::make_unique<app::InAppDareduzivBootstrap>(*gate, *sync, [window, context](auto onChange) {
      QObject::connect(window, &QQuickWindow::activeFocusItemChanged, context, onChange);
    });
    installing.emplace(bootstrap->install());
    ASSERT_TRUE(bootstrap->installed());
  }

  void focusSearch() {
    search->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([this] { return search->hasActiveFocus(); }));
  }

  std::string pushes() const {
    std::string out;
    for (const bool active : host.activeStates(kTargetMethod)) out += active ? "on " : "off ";
    return out;
  }
  QString searchText() const { return search->property("text").toString(); }

  app::test::DesktopTestHost host{{"com.ovelin/ui_automation"}};
  SignedIn login;
  app::test::RecordedLogging logging;
  app::test::FakeScheduler scheduler;
  app::test::RecordingDareduzivController controller;
  app::test::RecordingStartServices start;
  std::unique_ptr<app::ShellViewModels> shell;
  QQuickItem* search = nullptr;
  QQuickItem* sheet = nullptr;
  QObject focusContext;
  std::unique_ptr<app::InAppDareduziv> gate;
  std::unique_ptr<app::InAppTargetSync> sync;
  std::unique_ptr<app::InAppDareduzivBootstrap> bootstrap;
  std::optional<QCoro::Task<>> installing;
  app::InAppTextEditor editor{[this] { return &host.window(); }};
};

TEST_F(InAppWindowTest, FocusedFieldTurnsTheTargetOnAndBlurringTheWindowTurnsItOff) {
  // Focused window, no field: the first push says off.
  ASSERT_TRUE(waitUntil([this] { return host.activeStates(kTargetMethod) == std::vector<bool>{false}; }));

  focusSearch();
  ASSERT_TRUE(waitUntil([this] { return host.activeStates(kTargetMethod) == std::vector<bool>{false, true}; }));
  EXPECT_TRUE(app::isInAppTextFieldFocused(&host.window()));

  ASSERT_TRUE(host.focusElsewhere());
  ASSERT_TRUE(
      waitUntil([this] { return host.activeStates(kTargetMethod) == std::vector<bool>{false, true, false}; }));
  EXPECT_FALSE(gate->isTargetActive());
  for (const auto& call : host.calls()) EXPECT_EQ(call.channel, "com.ovelin/ui_automation");

  // Back to the window, the field still holding its focus: on again.
  ASSERT_TRUE(host.showFocused());
  ASSERT_TRUE(waitUntil(
      [this] { return host.activeStates(kTargetMethod) == std::vector<bool>{false, true, false, true}; }))
      << pushes();
}

TEST_F(InAppWindowTest, InsertAndWordMoveEditTheFieldAsTypingDoes) {
  focusSearch();
  ASSERT_TRUE(editor.insertIntoInAppField(QStringLiteral("item")));
  EXPECT_EQ(searchText(), QStringLiteral("item"));
  // The field's change handler ran: the sheet filtered.
  EXPECT_EQ(sheet->property("model").value<QObject*>()->property("query").toString(), QStringLiteral("item"));
  ASSERT_TRUE(waitUntil([this] { return shownSections(sheet) == matchingSections(QStringLiteral("item")); }));

  // A word back puts the caret before "item"; what is inserted lands there.
  ASSERT_TRUE(editor.moveByWord(false, false));
  EXPECT_EQ(search->property("cursorPosition").toInt(), 0);
  ASSERT_TRUE(editor.insertIntoInAppField(QStringLiteral("next ")));
  EXPECT_EQ(searchText(), QStringLiteral("next item"));
  // From after "next ", a word forward with the selection extended takes
  // "item", which the insert replaces.
  ASSERT_TRUE(editor.moveByWord(true, true));
  ASSERT_TRUE(editor.insertIntoInAppField(QStringLiteral("first")));
  EXPECT_EQ(searchText(), QStringLiteral("next first"));

  // A field with a length limit cuts an insert as it cuts typing: false.
  search->setProperty("maximumLength", 12);
  EXPECT_FALSE(editor.insertIntoInAppField(QStringLiteral("xyz")));
  EXPECT_EQ(searchText().size(), 12);
  EXPECT_EQ(sheet->property("model").value<QObject*>()->property("query").toString(), searchText());
}

TEST_F(InAppWindowTest, KeysThroughTheKeyPressPlugInFilterTheVoiceCommandSheet) {
  const std::set<std::string> expected = matchingSections(QStringLiteral("item"));
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), app::voiceCommandCatalogue().size());
  ASSERT_EQ(shownSections(sheet).size(), app::voiceCommandCatalogue().size());

  focusSearch();
  for (const int key : {0x49, 0x54, 0x45, 0x4D}) ASSERT_TRUE(host.keys().press({.virtual_key = key}));
  ASSERT_TRUE(waitUntil([this] { return searchText() == QStringLiteral("item"); })) << searchText().toStdString();
  ASSERT_TRUE(waitUntil([&] { return shownSections(sheet) == expected; }));
  EXPECT_FALSE(findNamed(sheet, QStringLiteral("voiceCommandsNoResults"))->isVisible());
}

}  // namespace
