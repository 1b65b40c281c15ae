#include "app/tests/qml/macro_screens_fixture.h"

#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QUrl>

#include "app/macros/macro_screens.h"
#include "app/macros/placeholder_dialog_model.h"
#include "app/store/enums/enum_table.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/macros/fakes/scripted_macro_remote.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace {

const char* const kRegions[] = {"Knee", "shoulder", "Hip", "abdomen", "Chest", "neuro", "Skin"};

}  // namespace

struct MacroScreensFixture::World {
  bool tourRunning = false;
  app::test::ScriptedMacroRemote remote;
  app::test::MacroStack stack{remote};
  app::test::KeptToasts toasts;
  app::AppSnackbar snackbar{toasts, stack.logging.service};
  uiruntime::FakeUrlLauncher launcher;
  app::UrlLauncherService launcherService{launcher, stack.logging.service};
  app::MacroScreens screens{app::MacroScreenDeps{.viewModel = stack.viewModel,
                                                 .snackbar = snackbar,
                                                 .launcher = launcherService,
                                                 .logging = stack.logging.service,
                                                 .tasks = stack.tasks,
                                                 .helpUrl = QStringLiteral("https://docs.example.org/ovelin-dareduziv/macros"),
                                                 .tourRunning = [this] { return tourRunning; }}};
};

MacroScreensFixture::MacroScreensFixture() = default;
MacroScreensFixture::~MacroScreensFixture() = default;

void MacroScreensFixture::newWorld(int count) {
  if (world_) app::test::waitUntil([this] { return world_->stack.tasks.running() == 0; });
  // The last test's screens go first (their deletion was only posted): their
  // models listen to this world's view model.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  world_.reset();
  world_ = std::make_unique<World>();
  base::Json list = base::Json::array();
  for (int i = 1; i <= count; ++i) {
    const std::string trigger = std::string(kRegions[i % std::size(kRegions)]) + " exam " + std::to_string(i);
    const char* type = i % 3 == 0 ? "GPT" : "DAREDUZIV";
    std::optional<const char*> status = "on";
    if (i % 7 == 0) status = "off_duplicate";
    if (i % 5 == 0) status = "off_by_user";
    base::Json macro = app::test::macroJson(i, trigger.c_str(), "Findings: normal.\nPlan: follow up.", type, status,
                                            status != std::optional<const char*>("off_by_user"));
    if (i % 4 == 0) macro["placeholders"] = {{"import_source", "csv"}};
    list.push_back(std::move(macro));
  }
  world_->remote.sections = {{"Subjective", list}};
}

void MacroScreensFixture::newWorldWithTriggers(const QStringList& triggers) {
  newWorld(0);
  base::Json list = base::Json::array();
  int id = 0;
  for (const QString& trigger : triggers) {
    const std::string text = trigger.toStdString();
    list.push_back(app::test::macroJson(++id, text.c_str(), "Findings: normal.", "DAREDUZIV", "on"));
  }
  world_->remote.sections = {{"Subjective", list}};
}

void MacroScreensFixture::holdConversions(const QString& templateText, const QString& placeholdersJson) {
  if (!world_) return;
  world_->remote.holdConversions = true;
  world_->remote.convertReply = {{"text", templateText.toStdString()},
                                 {"placeholder_details", base::parse_json(placeholdersJson.toStdString())}};
}

void MacroScreensFixture::releaseHeld() {
  if (!world_) return;
  world_->remote.holdConversions = false;
  for (const auto& gate : world_->remote.gates) gate->open();
}

void MacroScreensFixture::setTourRunning(bool running) {
  if (world_) world_->tourRunning = running;
}

QObject* MacroScreensFixture::screens() {
  if (!world_) return nullptr;
  // The world owns it; the engine must not collect it.
  QQmlEngine::setObjectOwnership(&world_->screens, QQmlEngine::CppOwnership);
  return &world_->screens;
}

QStringList MacroScreensFixture::sent() const {
  QStringList out;
  if (!world_) return out;
  for (const base::Json& request : world_->remote.sent) out.push_back(QString::fromStdString(request.dump()));
  return out;
}

QStringList MacroScreensFixture::toasts() const {
  QStringList out;
  if (world_) {
    for (const std::string& toast : world_->toasts.shown) out.push_back(QString::fromStdString(toast));
  }
  return out;
}

QStringList MacroScreensFixture::launched() const {
  QStringList out;
  if (world_) {
    for (const QUrl& url : world_->launcher.launched()) out.push_back(url.toString());
  }
  return out;
}

bool MacroScreensFixture::settled() { return !world_ || world_->stack.tasks.running() == 0; }

QObject* MacroScreensFixture::newPlaceholderDialog(const QString& type, bool editing) {
  const app::PlaceholderType kind =
      app::memberByName<app::PlaceholderType>(type.toStdString()).value_or(app::PlaceholderType::text);
  std::optional<app::PlaceholderDetails> existing;
  if (editing) {
    existing = app::PlaceholderDetails{.name = QStringLiteral("side"),
                                       .type = kind,
                                       .defaultValue = QStringLiteral("left"),
                                       .options = {QStringLiteral("left"), QStringLiteral("right")}};
  }
  placeholderDialog_ = std::make_unique<app::PlaceholderDialogModel>(kind, std::move(existing), std::nullopt,
                                                                     1700000000000);
  QQmlEngine::setObjectOwnership(placeholderDialog_.get(), QQmlEngine::CppOwnership);
  return placeholderDialog_.get();
}

QString MacroScreensFixture::placeholderDialogResult() const {
  if (!placeholderDialog_ || !placeholderDialog_->finished()) return QStringLiteral("open");
  const std::optional<app::PlaceholderDialogResult>& result = placeholderDialog_->result();
  if (!result) return QStringLiteral("cancelled");
  if (result->removed) return QStringLiteral("removed");
  return QString::fromStdString(result->details->toJson().dump());
}
