/*
 * Runs the link, snackbar and EHR tour services against fakes and checks the returned results,
 * what reached the fakes and the log records written. The fixture wires the URL service and the
 * snackbar to a scripted launcher, a recording presenter and a recorded log. A failed launch
 * leaves the service as a result value and ends as a snackbar, provided that the view that asked
 * still exists. The presenter builds the content at once, so tests can call the close and action
 * callbacks directly.
 */
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/ehr_tour_launcher.h"
#include "app/shell/controls/status_colors.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace {

using namespace std::chrono_literals;

// A presenter that keeps the items it shows; it can be made to fail.
class RecordingPresenter : public app::ToastPresenter {
 public:
  app::ToastItem show(app::ToastAlignment, std::chrono::milliseconds displayTime,
                      std::function<app::SnackbarContent(const app::ToastItem&)> build) override {
    if (fail) throw std::runtime_error("overlay gone");
    // Ids start at 1 and are not reused after a removal, so a stale callback cannot hit a later
    // snackbar. The content is built with the item because its callbacks need the id to remove it.
    const app::ToastItem item{++next_};
    shown.push_back({item, displayTime, build(item)});
    return item;
  }
  bool remove(app::ToastAlignment, const app::ToastItem& item) override {
    // The call is recorded before the search, so a removal of an id that is already gone still
    // shows up in calls.
    calls.push_back("remove " + std::to_string(item.id));
    for (auto it = shown.begin(); it != shown.end(); ++it) {
      if (it->item.id == item.id) {
        shown.erase(it);
        return true;
      }
    }
    return false;
  }
  struct Shown {
    app::ToastItem item;
    std::chrono::milliseconds displayTime;
    app::SnackbarContent content;
  };
  std::vector<Shown> shown;
  std::vector<std::string> calls;
  bool fail = false;

 private:
  std::uint64_t next_ = 0;
};

struct Links : ::testing::Test {
  app::test::RecordedLogging logging;
  uiruntime::FakeUrlLauncher launcher;
  // Built from the launcher and the log, so both must be declared above: members are constructed
  // in order of declaration and destroyed in reverse. The same holds for the presenter and the
  // snackbar.
  app::UrlLauncherService service{launcher, logging.service};
  RecordingPresenter presenter;
  app::AppSnackbar snackbar{presenter, logging.service};

  std::string lastMessage() { return logging.records().empty() ? "" : logging.records().back().message; }
};

TEST_F(Links, OnlyWebMailAndPhoneSchemesAreOpened) {
  // Two different failures are set up: a refused scheme is reported as having no handler, while a
  // failing launch is reported as a failed attempt. The text for the user depends on the scheme,
  // the log text on the kind of failure.
  launcher.refuse_scheme("tel");
  launcher.fail_launches_of("mailto");
  struct Case {
    const char* url;
    std::optional<std::string> failure;
    const char* log;
    app::LogLevel level;
  };
  const std::array cases{
      Case{"https://example.org/a", std::nullopt, "Launched URL: https://example.org/a", app::LogLevel::fine},
      Case{"HTTP://example.org", std::nullopt, "Launched URL: HTTP://example.org", app::LogLevel::fine},
      Case{"tel:+15550100", "Could not open phone dialer", "Cannot launch URL: tel:+15550100 - no handler available",
           app::LogLevel::warning},
      Case{"mailto:a@b.org", "Could not open email client", "Failed to launch URL: mailto:a@b.org",
           app::LogLevel::warning},
      Case{"file:///usr/bin/xterm", "Could not open link",
           "Refused to launch URL: file:///usr/bin/xterm - only https, http, mailto and tel links are opened",
           app::LogLevel::warning},
      Case{"myhandler://run", "Could not open link",
           "Refused to launch URL: myhandler://run - only https, http, mailto and tel links are opened",
           app::LogLevel::warning},
      Case{"no scheme at all", "Could not open link",
           "Refused to launch URL: no scheme at all - only https, http, mailto and tel links are opened",
           app::LogLevel::warning},
      Case{"https://exa mple.org:99999/", "Could not open link in browser",
           "Cannot launch URL: https://exa mple.org:99999/ - no handler available", app::LogLevel::warning},
  };
  for (const Case& c : cases) {
    const app::UrlLaunchResult result = service.launch(QString::fromUtf8(c.url));
    if (c.failure) {
      EXPECT_EQ(result, app::UrlLaunchResult(app::UrlLaunchFailed{*c.failure})) << c.url;
    } else {
      EXPECT_EQ(result, app::UrlLaunchResult(app::UrlLaunchOk{})) << c.url;
    }
    EXPECT_EQ(lastMessage(), c.log) << c.url;
    EXPECT_EQ(logging.records().back().level, c.level) << c.url;
  }
  // Nothing refused ever reached the desktop.
  for (const QUrl& url : launcher.launched()) {
    EXPECT_TRUE(app::isAllowedUrlScheme(url.scheme().toLower().toStdString())) << url.toString().toStdString();
  }
}

TEST_F(Links, ALauncherFaultIsOneErrorAndTheSchemesText) {
  // A fault raised by the launcher does not reach the caller: the service turns it into the usual
  // failure value and writes a severe record with the error attached.
  launcher.script().fail("launch", "launcher crashed", 1);
  const auto result = service.launch("https://example.org");
  EXPECT_EQ(result, app::UrlLaunchResult(app::UrlLaunchFailed{"Could not open link in browser"}));
  ASSERT_EQ(logging.records().size(), 1u);
  EXPECT_EQ(logging.records()[0].message, "Error launching URL: https://example.org");
  EXPECT_EQ(logging.records()[0].level, app::LogLevel::severe);
  EXPECT_TRUE(logging.records()[0].error);
}

TEST_F(Links, FeedbackOnlyWhileTheAskingViewLives) {
  launcher.refuse_scheme("https");
  auto view = std::make_unique<QObject>();
  app::openLinkWithFeedback(service, snackbar, view.get(), "https://example.org");
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].content.title, "Failed to open link");
  EXPECT_EQ(presenter.shown[0].content.message, "Could not open link in browser");
  EXPECT_EQ(presenter.shown[0].content.type, app::AlertType::danger);

  // This helper uses the failure text as the title, where the one above has a fixed title and puts
  // that text in the message.
  app::openOrbiskWebApp(service, snackbar, view.get(), "https://web.example.org");
  ASSERT_EQ(presenter.shown.size(), 2u);
  EXPECT_EQ(presenter.shown[1].content.title, "Could not open link in browser");

  // QPointer turns null when the view is destroyed, so both helpers can see that no one is left to
  // tell.
  QPointer<QObject> gone = view.get();
  view.reset();
  app::openLinkWithFeedback(service, snackbar, gone, "https://example.org");
  app::openOrbiskWebApp(service, snackbar, gone, "https://web.example.org");
  EXPECT_EQ(presenter.shown.size(), 2u);
}

TEST_F(Links, SnackbarsTheirTimesActionsAndFailures) {
  // Without a given time these snackbars stay 3 seconds, for errors and successes alike; the
  // second call shows that a given time replaces it.
  snackbar.showError("Failed to update macro", std::string("boom"));
  snackbar.showError("Failed to start update. Please try again.", std::nullopt, 6s);
  snackbar.showSuccess("Macro created");
  ASSERT_EQ(presenter.shown.size(), 3u);
  EXPECT_EQ(presenter.shown[0].displayTime, 3s);
  EXPECT_EQ(presenter.shown[1].displayTime, 6s);
  EXPECT_EQ(presenter.shown[2].displayTime, 3s);
  EXPECT_EQ(presenter.shown[2].content.type, app::AlertType::success);
  EXPECT_FALSE(presenter.shown[0].content.actionBelow);

  // A label without a callback shows no action.
  snackbar.show("Saved", std::nullopt, app::AlertType::info, 3s, "Undo");
  EXPECT_FALSE(presenter.shown.back().content.onAction);

  // The action asks for the removal first, then runs the callback.
  snackbar.show("Deleted", std::nullopt, app::AlertType::warning, 3s, "Undo",
                [this] { presenter.calls.push_back("action"); });
  const auto id = presenter.shown.back().item.id;
  // Copied out of the list first: the action removes its own entry from shown, and calling the
  // stored function in place would destroy it while it runs.
  auto action = presenter.shown.back().content.onAction;
  action();
  EXPECT_EQ(presenter.calls, (std::vector<std::string>{"remove " + std::to_string(id), "action"}));

  // Closing removes only that one; closing it again does nothing more.
  auto close = presenter.shown.front().content.onClose;
  const auto before = presenter.shown.size();
  close();
  close();
  EXPECT_EQ(presenter.shown.size(), before - 1);

  presenter.fail = true;
  // The presenter now throws. The snackbar must swallow that and leave a warning, or reporting one
  // error would raise another in the caller.
  snackbar.showError("Could not load more history");
  EXPECT_EQ(lastMessage(), "Failed to show snackbar (type=AlertType.danger, title=\"Could not load more history\")");
  EXPECT_EQ(logging.records().back().level, app::LogLevel::warning);
}

TEST(StatusColorsTest, PairsAndMarksByType) {
  const app::StatusColors colors;
  struct Case {
    app::AlertType type;
    const char* accent;
    const char* tint;
    const char* mark;
  };
  const std::array cases{
      Case{app::AlertType::danger, "#bb1411", "#fef1f1", "assets/alert.svg"},
      Case{app::AlertType::warning, "#cc7a00", "#fff5e5", "assets/alert.svg"},
      Case{app::AlertType::success, "#479e4c", "#edf7ee", "assets/check.svg"},
      Case{app::AlertType::info, "#1132ee", "#f1f3fe", "assets/alert.svg"},
  };
  // QColor::name() gives lower-case #rrggbb, so the expected texts are lower case too. Success is
  // the one type with a mark of its own.
  for (const Case& c : cases) {
    EXPECT_EQ(colors.forType(c.type).accent.name().toStdString(), c.accent);
    EXPECT_EQ(colors.forType(c.type).tint.name().toStdString(), c.tint);
    EXPECT_EQ(app::alertMarkAsset(c.type), c.mark);
  }
}

class ScriptedWindows : public app::EhrWindowAccess {
 public:
  QCoro::Task<std::optional<std::string>> bringAppWindowForward(std::vector<std::string>, bool) override {
    calls.push_back("bring");
    co_return broughtForward;
  }
  QCoro::Task<bool> openDefaultBrowserWindow() override {
    calls.push_back("browser");
    co_return browserOpens;
  }
  void minimizeMainWindow() override { calls.push_back("minimize"); }
  std::optional<std::string> broughtForward;
  bool browserOpens = false;
  std::vector<std::string> calls;
};

TEST_F(Links, EhrTourSteps) {
  using app::test::runTask;
  ScriptedWindows windows;
  app::EhrTourLauncher tour(windows, service, logging.service);
  const app::EhrWindowStep bring = app::EhrWindowStepBringAppForward({.apps = {U"ehr.exe"}, .lastUsedOnly = true});
  const app::EhrWindowStep browser = app::EhrWindowStepOpenDefaultBrowser();

  // Nothing is scripted yet, so the fake answers with an empty optional and the step counts as not
  // done.
  EXPECT_FALSE(runTask(tour.tryStep(bring)));
  windows.broughtForward = "";
  EXPECT_FALSE(runTask(tour.tryStep(bring))) << "an empty answer is no window";
  windows.broughtForward = "ehr.exe";
  EXPECT_TRUE(runTask(tour.tryStep(bring)));
  EXPECT_FALSE(runTask(tour.tryStep(browser)));
  // Neither the failed steps nor the one that brought ehr.exe forward minimized the main window.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"bring", "bring", "bring", "browser"}));  // window unchanged
  windows.browserOpens = true;
  EXPECT_TRUE(runTask(tour.tryStep(browser)));
  // This step goes through the URL service, so the address lands in the fake launcher.
  EXPECT_TRUE(runTask(tour.tryStep(app::EhrWindowStepOpenInBrowser({.address = U"https://ehr.example.org/login"}))));
  EXPECT_EQ(launcher.launched().size(), 1u);
  EXPECT_EQ(windows.calls.back(), "minimize");
  // Three steps succeeded and each left one info record; the failed ones left none at this level.
  EXPECT_EQ(logging.messages("EhrTourLauncher", app::LogLevel::info),
            (std::vector<std::string>{"Brought ehr.exe forward for the EHR tour",
                                      "Opened the default browser for the EHR tour",
                                      "Opened the EHR sign-in page in the default browser"}));
}

}  // namespace
