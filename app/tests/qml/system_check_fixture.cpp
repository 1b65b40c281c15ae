/*
 * Puts the system check page, its registration in a shell and the onboarding card within reach of
 * QML, all over one scripted World. The page model and the registration are built on the same
 * controller and configuration, so results scripted through failCheck() and the phase read back
 * concern the same run. newPage() starts over with a new World, while cardParts() creates one just
 * when none exists. One of the two has to come before failCheck(), focusMeditechField(), phase()
 * and registerWith().
 */
#include "app/tests/qml/system_check_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>

#include "app/shell/home/shell_view_models.h"
#include "app/targets/system_check/system_check_page_model.h"
#include "app/targets/system_check/system_check_page_registration.h"
#include "app/targets/system_check/system_check_texts.h"
#include "app/tests/targets/system_check/scripted_system_check_seams.h"

// `check` comes first so that it is destroyed last: the page model and the registration hold on to
// its controller and configuration.
struct SystemCheckFixture::World {
  app::test::SystemCheckWorld check;
  std::unique_ptr<app::SystemCheckPageModel> model;
  std::unique_ptr<app::SystemCheckPageRegistration> registration;
  std::unique_ptr<app::SystemCheckCardModel> card;
};

SystemCheckFixture::SystemCheckFixture() = default;

// Defaulted here rather than in the header because deleting through the unique_ptr needs the
// complete World.
SystemCheckFixture::~SystemCheckFixture() = default;

QString SystemCheckFixture::artifactsDir() const {
  // The folder is created on reading the property, so a test can save into the path straight away;
  // an existing folder is fine.
  QDir().mkpath(QStringLiteral(APP_ARTIFACTS_DIR));
  return QStringLiteral(APP_ARTIFACTS_DIR);
}

QObject* SystemCheckFixture::newPage(bool noteField) {
  // The old World goes before the new one is built, so two never exist side by side. Page and card
  // models returned earlier die here.
  world_.reset();
  world_ = std::make_unique<World>();
  app::test::ScriptedSeams& seams = world_->check.seams;
  // The seams are set before the model is constructed over them. The surface is scripted in both
  // cases; `saved` alone follows `noteField`.
  seams.saved = noteField;
  seams.surface = app::DiagnosticFieldSurfaceSnapshot({.hasFocusedField = true,
                                                       .exeBasename = U"gedit",
                                                       .controlTypeName = U"Edit",
                                                       .environmentLabel = U"This computer"});
  world_->model = std::make_unique<app::SystemCheckPageModel>(world_->check.controller, world_->check.config);
  world_->model->setExtensionStoreUrl(QUrl(QStringLiteral("https://extensions.example.test/orbisk")));
  QQmlEngine::setObjectOwnership(world_->model.get(), QQmlEngine::CppOwnership);
  return world_->model.get();
}

void SystemCheckFixture::failCheck(const QString& id, const QString& code, const QString& message) {
  const app::DiagnosticCheckInfo* check = app::diagnosticCheck(id.toStdString());
  // The check's group comes from the catalogue, so an id it doesn't know is ignored and scripts
  // nothing.
  if (check == nullptr) return;
  // A second call for the same id replaces the first result. The code is kept whole, with its
  // "blocked" prefix.
  world_->check.seams.results[id.toStdString()] = app::DiagnosticCheckResult(
      {.id = id.toStdU32String(),
       .group = check->group,
       .status = code.startsWith("blocked") ? app::DiagnosticCheckStatus::blocked : app::DiagnosticCheckStatus::fail,
       .detailCode = code.toStdU32String(),
       .detailMessage = message.toStdU32String()});
}

void SystemCheckFixture::focusMeditechField() {
  world_->check.controller.onMeditechFocusEvent(
      app::MeditechFocusEvent({.focused = true, .controlId = app::Text(U"note-1")}));
}

QString SystemCheckFixture::phase() const {
  return QString::fromStdString(std::string(app::memberName(world_->check.controller.state()->phase)));
}

QString SystemCheckFixture::clipboardText() const { return QGuiApplication::clipboard()->text(); }

void SystemCheckFixture::registerWith(QObject* shell) {
  auto* models = qobject_cast<app::ShellViewModels*>(shell);
  if (models == nullptr) return;
  world_->registration =
      std::make_unique<app::SystemCheckPageRegistration>(*models, world_->check.controller, world_->check.config);
  QQmlEngine::setObjectOwnership(&world_->registration->model(), QQmlEngine::CppOwnership);
}

void SystemCheckFixture::unregisterShell() {
  // Drops the registration but leaves the page model and the run's state alone; harmless when
  // nothing is registered.
  if (world_) world_->registration.reset();
}

QObject* SystemCheckFixture::cardParts(const QString& health, const QString& failedIds) {
  if (!world_) world_ = std::make_unique<World>();
  app::OnboardingHealthState state;
  state.running = health == "running";
  // "never" leaves both flags false, "running" sets just `running`, and every other text counts as
  // a finished run.
  state.hasResult = health != "never" && !state.running;
  std::vector<app::DiagnosticCheckResult> results;
  for (const QString& failed : failedIds.split(',', Qt::SkipEmptyParts)) {
    // For "a:x,b" this gives two failures: "a" with code "x", and "b" with an empty code, since
    // value(1) past the end returns an empty string.
    const QStringList idAndCode = failed.split(':');
    results.push_back(app::DiagnosticCheckResult({.id = idAndCode.value(0).toStdU32String(),
                                                  .group = app::DiagnosticCheckGroup::connection,
                                                  .status = app::DiagnosticCheckStatus::fail,
                                                  .detailCode = idAndCode.value(1).toStdU32String()}));
  }
  state.results = app::List<app::DiagnosticCheckResult>(std::move(results));
  world_->card = std::make_unique<app::SystemCheckCardModel>();
  world_->card->setHealth(state, {}, health == "healthy" ? "Checked today at 9:41 AM" : "");
  QQmlEngine::setObjectOwnership(world_->card.get(), QQmlEngine::CppOwnership);
  return world_->card.get();
}
