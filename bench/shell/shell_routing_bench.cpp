// The main window's router: the auth redirect with its read of the stored
// login from the credential store (target: p99 under 0.5 ms), and a
// navigation to "/" up to the home shell's first frame, offscreen (target:
// under 150 ms).
#include <chrono>
#include <memory>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/shell/home/shell_view_models.h"
#include "app/shell/routing/route_guards.h"
#include "bench/open_store.h"
#include "bench/support/latency_samples.h"

namespace {

// A store whose credential store holds a login.
struct SignedInStore {
  SignedInStore() {
    // The vault holds a key of the exact protection length before the store is opened on it, and
    // the two login entries can only be written once that store is open.
    vault->setKey(base::Secret(std::string(platform::kProtectionKeyBytes, 'k')));
    opened = std::make_unique<app::bench::OpenStore>(root.filePath("support"), vault);
    opened->secure.write("jwt_token", "token");
    opened->secure.write("tarvik_account_id", "42");
  }

  // Members are destroyed in reverse order, so the open store goes before the vault it was given
  // and before the temporary directory that holds its files is deleted.
  QTemporaryDir root;
  std::shared_ptr<platform::FakeKeyVault> vault = std::make_shared<platform::FakeKeyVault>();
  std::unique_ptr<app::bench::OpenStore> opened;
};

// The service is built on the facility, so the facility has to stay declared first.
struct QuietLogging {
  QuietLogging() : facility([] { return std::chrono::system_clock::now(); }), service(facility) {}
  app::LogFacility facility;
  app::LoggingService service;
};

void BM_AuthRedirectWithStoreRead(benchmark::State& state) {
  SignedInStore store;
  QuietLogging logging;
  app::SecureStorageLogin login(store.opened->secure);
  corvane::bench::LatencySamples ms(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto target = app::authRedirect(login, logging.service, "/");
    benchmark::DoNotOptimize(target);
    ms.add_since(start);
  }
  ms.report(state);
}
BENCHMARK(BM_AuthRedirectWithStoreRead)->Iterations(2000);

// Start services that do nothing, so entering the home shell sets off no engine, hotkey or update
// work that would count towards the frame time.
class NoStart : public app::HomeStartServices {
 public:
  void initializeHotkeys() override {}
  void connectEngine() override {}
  void reportIncompleteInstall() override {}
  void startRelaunchScheduler() override {}
  void checkForUpdatesFromHome(std::string, int) override {}
};

// Answers without a credential store, which keeps store reads out of the navigation figure.
class AlwaysSignedIn : public app::StoredLogin {
 public:
  bool hasStoredLogin() override { return true; }
};

void BM_NavigateHomeToFirstFrame(benchmark::State& state) {
  QuietLogging logging;
  AlwaysSignedIn login;
  app::QtScheduler scheduler;
  app::IdleDareduzivController controller;
  NoStart start;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Ovelin/App/MainApp.qml")));
  if (component.isError()) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  // Nothing here pauses the timer, so an iteration covers building the view models, the QML tree
  // and the window as well as the navigation, and tearing them down again.
  for (auto _ : state) {
    app::ShellViewModels shell(login, logging.service, scheduler, controller, start);
    shell.homeModel().startPreload({});
    QQuickWindow window;
    window.resize(1280, 720);
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"shell", QVariant::fromValue<QObject*>(&shell)}}));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (item == nullptr) {
      state.SkipWithError("MainApp.qml cannot be made");
      return;
    }
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    bool drawn = false;
    // Connected before the window is shown, so the first frame cannot be missed.
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    window.show();
    shell.appRouter().go("/");
    // The wait is bounded, so a frame that never comes cannot hang the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!drawn && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The QML tree goes while the window it is parented into and the view models behind its shell
    // property are still alive.
    root.reset();
  }
}
BENCHMARK(BM_NavigateHomeToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform name while the application object is constructed, so it must be in the
  // environment by then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication application(argc, argv);
  // Qt has already taken its own options out of the arguments; the benchmark library now parses
  // what is left.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
